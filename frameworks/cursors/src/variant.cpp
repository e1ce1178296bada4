#include "cursors/variant.h"

#include <cassert>
#include <cmath>
#include <limits>
#include <sstream>

#include "lx/format.h"

namespace bsvc {

namespace {

// Toward zero; NaN gives 0 and values beyond the range saturate.
std::int64_t truncateToInt64(double value)
{
    // NaN would pass both comparisons below and reach a cast that is undefined for it.
    if (std::isnan(value)) return 0;
    constexpr double limit = 9223372036854775808.0;  // 2^63
    // The largest int64 has no exact double but 2^63 has, so >= catches all that is too large.
    if (value >= limit) return std::numeric_limits<std::int64_t>::max();
    // Strict, because -2^63 itself fits.
    if (value < -limit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// Called only inside assert, which NDEBUG removes.
[[maybe_unused]] bool isKnownType(Variant::Type type)
{
    return type >= Variant::Null && type <= Variant::Blob;
}

}  // namespace

bool Variant::toBool() const
{
    assert(isKnownType(type));
    switch (type) {
    case Integer: return integer != 0;
    case Double: return real != 0.0;  // NaN compares unequal: true
    case String:
    // Only empty text and exactly "no" are false; "0" and "false" are true.
    case Blob: return !text.empty() && text != "no";
    default: return false;
    }
}

std::int64_t Variant::toInt() const
{
    assert(isKnownType(type));
    switch (type) {
    case Integer: return integer;
    case Double: return truncateToInt64(real);
    default: return 0;
    }
}

double Variant::toDouble() const
{
    assert(isKnownType(type));
    switch (type) {
    case Integer: return static_cast<double>(integer);
    case Double: return real;
    default: return 0.0;
    }
}

std::string Variant::toString() const
{
    assert(isKnownType(type));
    switch (type) {
    case Integer: {
        std::ostringstream out;
        out << integer;
        return out.str();
    }
    case Double: return lx::formatNumberMetric(real, 4);
    case String:
    case Blob: return text;
    default: return std::string();
    }
}

}  // namespace bsvc
