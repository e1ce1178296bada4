#pragma once

namespace os {

enum class ThreadPriority { Normal, Highest };

// Sets the calling thread's scheduling priority, best effort: without the right to raise
// it, the priority stays and false is returned.
bool setCurrentThreadPriority(ThreadPriority priority);

}  // namespace os
