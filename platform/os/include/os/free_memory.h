#pragma once

namespace os {

// Hands the allocator's free memory back to the system (the free pages of every arena of the
// C library's allocator). A test that ends leaves much of it behind: its driver and compiler
// threads allocate in arenas of their own. Any thread; may take a few milliseconds.
void releaseFreeMemory();

}  // namespace os
