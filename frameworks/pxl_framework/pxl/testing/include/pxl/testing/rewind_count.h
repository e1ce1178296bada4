#pragma once

// Bounds how often a test lets the video reader go back to the start of its clip. This header
// defines the program's ogg_sync_reset, which the reader calls once per rewind, in front of
// libogg's: include it in one source file of a test program only.

#include <dlfcn.h>
#include <ogg/ogg.h>

#include <stdexcept>

namespace pxltest {

struct TooManyRewinds : std::runtime_error {
    TooManyRewinds() : std::runtime_error("the clip was rewound more often than the test allows") {}
};

// Rewinds allowed from now on; one more throws TooManyRewinds out of the reader.
class RewindBudget {
public:
    explicit RewindBudget(int rewinds) { left() = rewinds; }
    ~RewindBudget() { left() = kUnlimited; }
    RewindBudget(const RewindBudget&) = delete;
    RewindBudget& operator=(const RewindBudget&) = delete;

    static void spend()
    {
        if (left() == kUnlimited) return;
        if (left() == 0) throw TooManyRewinds();
        --left();
    }

private:
    static constexpr int kUnlimited = -1;
    static int& left()
    {
        static int value = kUnlimited;
        return value;
    }
};

}  // namespace pxltest

extern "C" int ogg_sync_reset(ogg_sync_state* state)
{
    using Reset = int (*)(ogg_sync_state*);
    static const Reset real = reinterpret_cast<Reset>(dlsym(RTLD_NEXT, "ogg_sync_reset"));
    pxltest::RewindBudget::spend();
    return real(state);
}
