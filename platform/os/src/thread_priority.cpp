#include "os/thread_priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace os {

bool setCurrentThreadPriority(ThreadPriority priority)
{
    // On Linux the nice value of a thread id is per thread.
    const pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
    const int nice = priority == ThreadPriority::Highest ? -2 : 0;
    return setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) == 0;
}

}  // namespace os
