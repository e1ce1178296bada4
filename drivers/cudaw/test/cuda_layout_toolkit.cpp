// The toolkit's header for its types only; nothing here calls the driver.
#include <cuda.h>

#include <cstddef>

#include "cuda_layout.h"

CudaLayout toolkitLayout()
{
    return {
#define LAYOUT_TYPE(type) {#type, sizeof(type)},
#define LAYOUT_FIELD(type, field) {#type "." #field, offsetof(type, field)},
#include "cuda_layout_fields.inc"
#undef LAYOUT_FIELD
#undef LAYOUT_TYPE
    };
}
