// The n-body step (src_cl/nbody/nbody.cl) as CUDA C.
#include "kernel_dialect.h"
#include "src_cl/nbody/nbody.cl"
