// The executing test driver's test kernels (exec_kernels.cl) as CUDA C.
#include "kernel_dialect.h"
#include "exec_kernels.cl"
