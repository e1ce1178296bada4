/*
 * Builds display texts. FormatStrHelper moves text from rest_ to done_ as each argument fills a
 * placeholder, and run() joins the two. The number functions print through snprintf into fixed
 * buffers, and formatNumberMetric scales first, then sends the result through msvcDouble.
 */
#include "lx/format.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace lx {

FormatStrHelper::FormatStrHelper(const char* format) : rest_(format ? format : "") {}

FormatStrHelper& FormatStrHelper::argText(const std::string& text)
{
    std::size_t pos = 0;
    while ((pos = rest_.find('%', pos)) != std::string::npos) {
        // Other '%' signs are passed over and stay in the text. In "5% of %s" the first one is
        // followed by a blank, so the argument goes to the second.
        if (pos + 1 < rest_.size() && (rest_[pos + 1] == 's' || rest_[pos + 1] == 'd')) {
            done_.append(rest_, 0, pos);
            done_ += text;
            // Inserted text goes to done_, which is not searched again, so a "%s" inside an
            // argument stays literal.
            rest_.erase(0, pos + 2);
            return *this;
        }
        ++pos;
    }
    return *this;  // no placeholder left: the argument is dropped
}

std::string FormatStrHelper::run() const { return done_ + rest_; }

namespace format {

std::string msvcDouble(double value, const char* conversion)
{
    char buffer[64];
    int n = std::snprintf(buffer, sizeof buffer, conversion ? conversion : "%g", value);
    if (n < 0) return std::string();
    // snprintf returns the full length even when it had to cut the text, so the length is limited
    // to the 63 characters stored.
    std::string text(buffer, static_cast<std::size_t>(n) < sizeof buffer ? n : sizeof buffer - 1);
    // widen a two-digit exponent to three digits
    std::size_t e = text.find_first_of("eE");
    if (e != std::string::npos && e + 1 < text.size() && (text[e + 1] == '+' || text[e + 1] == '-')) {
        std::size_t digits = text.size() - (e + 2);
        if (digits < 3) text.insert(e + 2, 3 - digits, '0');
    }
    return text;
}

std::string score(double value) { return msvcDouble(value, "%g"); }

std::string u64(std::uint64_t value)
{
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%llu", static_cast<unsigned long long>(value));
    return buffer;
}

}  // namespace format

std::string formatNumberMetric(double value, int digits)
{
    if (digits < 1) digits = 1;
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    static const char* const suffixes[] = {"", "k", "M", "G", "T"};
    double scaled = value;
    int index = 0;
    // Scaling stops at T, so 5e15 gives "5000T" with four digits.
    while (std::fabs(scaled) >= 1000.0 && index < 4) {
        scaled /= 1000.0;
        ++index;
    }
    char conversion[16];
    std::snprintf(conversion, sizeof conversion, "%%.%dg", digits);
    std::string text = format::msvcDouble(scaled, conversion);
    // rounding can carry into the next unit: 999.96 with 4 digits is "1000"
    if (index < 4 && std::fabs(std::strtod(text.c_str(), nullptr)) >= 1000.0) {
        // Here 0.99996 prints as "1", giving "1k".
        text = format::msvcDouble(scaled / 1000.0, conversion);
        ++index;
    }
    return text + suffixes[index];
}

}  // namespace lx
