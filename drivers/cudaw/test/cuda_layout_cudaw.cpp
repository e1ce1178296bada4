/*
 * Measures cudaw's declarations in a file of its own, because cuda_types.h refuses to meet cuda.h.
 */
#include <cstddef>

#include "cuda_layout.h"
#include "cudaw/cuda_types.h"

CudaLayout cudawLayout()
{
    return {
#define LAYOUT_TYPE(type) {#type, sizeof(type)},
#define LAYOUT_FIELD(type, field) {#type "." #field, offsetof(type, field)},
#include "cuda_layout_fields.inc"
#undef LAYOUT_FIELD
#undef LAYOUT_TYPE
    };
}
