// The ocean's field transpose (src_cl/ocean/transpose.cl) as CUDA C.
#include "kernel_dialect.h"
#include "src_cl/ocean/ocean_common.h"
#include "src_cl/ocean/transpose.cl"
