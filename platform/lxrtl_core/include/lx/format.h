#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <type_traits>

#include "lx/export.h"

namespace lx {

// Fills a format text: each "%s" or "%d" in turn takes the next argument as an output
// string stream writes it (integers in decimal, doubles with six significant digits,
// booleans as 1 or 0, pointers as addresses). Placeholders without an argument stay.
class LX_API FormatStrHelper {
public:
    explicit FormatStrHelper(const char* format);
    explicit FormatStrHelper(const std::string& format) : FormatStrHelper(format.c_str()) {}

    template <typename T>
    FormatStrHelper& arg(const T& value)
    {
        std::ostringstream out;
        write(out, value);
        return argText(out.str());
    }
    template <typename T>
    FormatStrHelper& operator%(const T& value) { return arg(value); }

    FormatStrHelper& argText(const std::string& text);
    std::string run() const;

private:
    template <typename T>
    static void write(std::ostream& out, const T& value)
    {
        using D = std::decay_t<T>;
        if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>) {
            const char* text = value;
            out << (text ? text : "(null)");
        } else if constexpr (std::is_same_v<T, bool>) {
            out << (value ? 1 : 0);
        } else if constexpr (std::is_same_v<T, signed char> || std::is_same_v<T, unsigned char>) {
            out << static_cast<int>(value);
        } else {
            out << value;
        }
    }

    std::string done_;  // text up to and including the last filled placeholder
    std::string rest_;  // the format after it
};

namespace format {

// The text of a FormatStrHelper fed with the arguments in order.
template <typename... Args>
std::string str(const char* format, const Args&... args)
{
    FormatStrHelper helper(format);
    (helper.arg(args), ...);
    return helper.run();
}

template <typename... Args>
std::string str(const std::string& format, const Args&... args)
{
    return str(format.c_str(), args...);
}

// One number through a printf conversion ("%g", "%.3f", "%e", ...), with the exponent
// written with at least three digits: 1e+06 becomes "1e+006".
LX_API std::string msvcDouble(double value, const char* conversion = "%g");

// A score as every list and page shows it: six significant digits, fixed or exponent form as
// the value needs ("%g" through msvcDouble), as in 7.54119, 0.0896 or 1e+006.
LX_API std::string score(double value);

// A 64-bit unsigned integer in decimal.
LX_API std::string u64(std::uint64_t value);

}  // namespace format

// A short display text: `digits` significant digits; values of 1000 and more are scaled
// with the suffixes k, M, G and T ("1.235k", "2.5M").
LX_API std::string formatNumberMetric(double value, int digits);

}  // namespace lx
