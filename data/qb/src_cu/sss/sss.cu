// The scattering kernels (src_cl/sss/sss.cl) as CUDA C: one module for every scene and image
// (the strides come with the camera parameter), 256 samples per pixel and a 16-sample
// warm-up variant.
#define SAMPLE_COUNT 256
#define SSS_WARM_UP_SAMPLES 16
#define SSS_RUNTIME_LAYOUT
#include "kernel_dialect.h"
#include "src_cl/raytrace_common/rt_types.cl"
#include "src_cl/sss/sss.cl"
