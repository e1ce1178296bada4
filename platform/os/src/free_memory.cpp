/*
 * Returns unused heap memory to the system through glibc's malloc_trim.
 */
#include "os/free_memory.h"

#include <malloc.h>

namespace os {

void releaseFreeMemory() { ::malloc_trim(0); }

}  // namespace os
