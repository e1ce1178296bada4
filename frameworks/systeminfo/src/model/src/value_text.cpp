/*
 * Formats byte counts and adapter identifiers as display text with integer arithmetic, without
 * touching any shared state.
 */
#include "sysinf/value_text.h"

#include "lx/format.h"

namespace sysinf {

std::string formatByteSize(std::int64_t bytes)
{
    static const char* const units[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB", "ZiB", "YiB"};
    const int unitCount = static_cast<int>(sizeof units / sizeof units[0]);
    const char* unit = units[0];
    // 1536 is divided once and gives "1 KiB"; negative counts fail the test at once and keep "B".
    for (int index = 1; index < unitCount && bytes >= 1024; ++index) {
        bytes /= 1024;
        unit = units[index];
    }
    return std::to_string(bytes) + " " + unit;
}

std::string luidToString(std::uint64_t luid) { return lx::format::u64(luid); }

}  // namespace sysinf
