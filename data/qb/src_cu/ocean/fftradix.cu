// The radix FFT passes of the ocean (src_cl/ocean/fftradix.cl) as CUDA C.
#include "kernel_dialect.h"
#include "src_cl/ocean/ocean_common.h"
#include "src_cl/ocean/fftradix.cl"
