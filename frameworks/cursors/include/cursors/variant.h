#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace bsvc {

// One cell of a cursor row.
struct Variant {
    enum Type : std::int32_t { Null = 0, Integer = 1, Double = 2, String = 3, Blob = 4 };

    Variant() = default;
    // Integers of every width, std::int64_t among them, and bools become Integer cells.
    Variant(long long value) : type(Integer), integer(static_cast<std::int64_t>(value)) {}
    Variant(long value) : Variant(static_cast<long long>(value)) {}
    Variant(int value) : Variant(static_cast<long long>(value)) {}
    Variant(bool value) : Variant(value ? 1LL : 0LL) {}
    Variant(double value) : type(Double), real(value) {}
    Variant(std::string value) : type(String), text(std::move(value)) {}
    Variant(const char* value) : Variant(std::string(value ? value : "")) {}
    // Bytes rather than text when blob is set.
    Variant(std::string bytes, bool blob) : type(blob ? Blob : String), text(std::move(bytes)) {}

    bool toBool() const;
    std::int64_t toInt() const;
    double toDouble() const;
    // Integers in decimal, doubles through lx::formatNumberMetric with 4 digits, texts and bytes as held.
    std::string toString() const;

    Type type = Null;
    std::int64_t integer = 0;
    double real = 0.0;
    std::string text;
};

}  // namespace bsvc
