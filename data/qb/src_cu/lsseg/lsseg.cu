// The level-set kernels (src_cl/lsseg/lsseg_img.cl) as CUDA C.
#include "kernel_dialect.h"
#include "src_cl/lsseg/lsseg_img.cl"
