// The ocean spectrum, displacement and normal kernels (src_cl/ocean/ocean.cl) as CUDA C.
#include "kernel_dialect.h"
#include "src_cl/ocean/ocean_common.h"
#include "src_cl/ocean/ocean.cl"
