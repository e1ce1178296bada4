// The subdivision kernels (src_cl/subdiv/subdiv.cl) as CUDA C.
#include "kernel_dialect.h"
#include "src_cl/subdiv/subdiv.cl"
