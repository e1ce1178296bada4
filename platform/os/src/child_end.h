#pragma once

// How ChildProcess waits for a child's end, apart so that both of its ways can be tested.

#include <sys/types.h>

#include <chrono>

namespace os {
namespace child_end {

// True once the child `pid` has ended before `deadline` (it is left to be reaped), false at the
// deadline. With a pidfd of the child it waits on that; without one (a kernel or a sandbox
// without pidfd_open) it looks every few milliseconds. Once the deadline has passed it still
// looks once, so an end that is there already is never judged late.
bool endsBefore(pid_t pid, int pidfd, std::chrono::steady_clock::time_point deadline);

}  // namespace child_end
}  // namespace os
