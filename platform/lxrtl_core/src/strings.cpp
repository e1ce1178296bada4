#include "lx/strings.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace lx {

double atof(const substring& text)
{
    const char* p = text.begin();
    const char* end = text.end();
    while (p < end && std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (p < end && *p == '+') ++p;
    double value = 0.0;
    auto result = std::from_chars(p, end, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars leaves the value untouched; keep the sign and magnitude class
        return (p < end && *p == '-') ? -HUGE_VAL : HUGE_VAL;
    }
    return result.ec == std::errc() ? value : 0.0;
}

}  // namespace lx
