#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lx/export.h"
#include "lx/result.h"

namespace lx {

class JsonValue;

namespace JsonDetail {
class ObjectIterator;
class ConstObjectIterator;
}  // namespace JsonDetail

// One JSON value. Objects keep their members in insertion order; integers stay integers.
// Const lookups of absent members or elements answer a shared null value.
// References to members and elements stay valid while members/elements are appended.
class LX_API JsonValue {
public:
    enum class Type { Null, Boolean, Integer, Unsigned, Double, String, Array, Object };

    JsonValue();
    JsonValue(const JsonValue& other);
    JsonValue(JsonValue&& other) noexcept;
    JsonValue& operator=(const JsonValue& other);
    JsonValue& operator=(JsonValue&& other) noexcept;
    ~JsonValue();

    JsonValue(const std::string& text);  // a string value
    JsonValue(const char* text);         // a string value (null pointer: null)
    JsonValue(bool value);
    JsonValue(int value);
    JsonValue(unsigned value);
    JsonValue(long value);
    JsonValue(unsigned long value);
    JsonValue(long long value);
    JsonValue(unsigned long long value);
    JsonValue(double value);

    JsonValue& operator=(const std::string& text);
    JsonValue& operator=(const char* text);
    JsonValue& operator=(bool value);
    JsonValue& operator=(int value);
    JsonValue& operator=(unsigned value);
    JsonValue& operator=(long value);
    JsonValue& operator=(unsigned long value);
    JsonValue& operator=(long long value);
    JsonValue& operator=(unsigned long long value);
    JsonValue& operator=(double value);

    static JsonValue array();
    static JsonValue object();
    static const JsonValue& null();

    Type type() const { return type_; }
    bool isNull() const { return type_ == Type::Null; }
    bool isBoolean() const { return type_ == Type::Boolean; }
    bool isNumber() const;
    bool isInteger() const { return type_ == Type::Integer || type_ == Type::Unsigned; }
    bool isString() const { return type_ == Type::String; }
    bool isArray() const { return type_ == Type::Array; }
    bool isObject() const { return type_ == Type::Object; }

    // Values; a value of another type gives false / 0 / "".
    bool boolean() const;
    double number() const;
    std::int64_t integer() const;     // numbers truncated toward zero and saturated
    std::uint64_t uinteger() const;   // as integer(), for the unsigned range
    const char* string() const;
    const std::string& str() const;

    // Value when it has the type, the default otherwise.
    bool booleanD(bool defaultValue) const;
    double numberD(double defaultValue) const;
    const char* stringD(const char* defaultValue) const;

    // Objects. The non-const form creates the member (null becomes an object; any
    // other non-object is replaced by an empty object).
    JsonValue& operator[](const char* key);
    JsonValue& operator[](const std::string& key) { return (*this)[key.c_str()]; }
    const JsonValue& operator[](const char* key) const { return find(key); }
    const JsonValue& operator[](const std::string& key) const { return find(key.c_str()); }
    const JsonValue& find(const char* key) const;
    const JsonValue& find(const std::string& key) const { return find(key.c_str()); }
    bool has(const char* key) const;
    bool erase(const char* key);

    JsonDetail::ObjectIterator beginObject();
    JsonDetail::ObjectIterator endObject();
    JsonDetail::ConstObjectIterator beginObject() const;
    JsonDetail::ConstObjectIterator endObject() const;

    // Arrays. The non-const index form grows the array with nulls up to the index
    // (null becomes an array); the const form answers null outside the elements.
    JsonValue& operator[](int index);
    JsonValue& operator[](std::size_t index);
    const JsonValue& operator[](int index) const;
    const JsonValue& operator[](std::size_t index) const;
    JsonValue& operator[](unsigned index) { return (*this)[static_cast<std::size_t>(index)]; }
    const JsonValue& operator[](unsigned index) const { return (*this)[static_cast<std::size_t>(index)]; }
    void resize(std::size_t n);
    void push_back(const JsonValue& value);
    // Element count of an array, member count of an object, 0 otherwise.
    std::size_t size() const;

    // Parses JSON text. On failure the value is null and the result records the fault
    // (or throws when given Result::s_throwingResult).
    bool fromString(const char* text, Result& result);
    bool fromString(const std::string& text, Result& result) { return fromString(text.c_str(), result); }
    bool fromFile(const std::string& path, Result& result);

    // Writes JSON text; pretty adds line breaks and an indent of four blanks.
    void toString(std::string& out, bool pretty) const;
    std::string toString(bool pretty = false) const;

    bool operator==(const JsonValue& other) const;
    bool operator!=(const JsonValue& other) const { return !(*this == other); }

private:
    void clear();
    void becomeArray();
    void becomeObject();
    JsonValue* findMember(const char* key);
    const JsonValue* findMember(const char* key) const;

    Type type_ = Type::Null;
    union {
        bool b_;
        std::int64_t i_;
        std::uint64_t u_;
        double d_;
    };
    std::string s_;
    std::unique_ptr<std::deque<JsonValue>> array_;
    std::unique_ptr<std::deque<std::pair<std::string, JsonValue>>> members_;
};

namespace JsonDetail {

using Member = std::pair<std::string, JsonValue>;

// Iterates the members of an object in insertion order; dereferences to (name, value).
template <typename MemberT, typename BaseIt, typename Derived>
class BasicObjectIterator {
public:
    BasicObjectIterator() = default;
    explicit BasicObjectIterator(BaseIt it) : it_(it) {}

    MemberT& operator*() const { return *it_; }
    MemberT* operator->() const { return &*it_; }
    Derived& operator++() { ++it_; return static_cast<Derived&>(*this); }
    Derived operator++(int) { Derived old = static_cast<Derived&>(*this); ++it_; return old; }
    bool operator==(const BasicObjectIterator& o) const { return it_ == o.it_; }
    bool operator!=(const BasicObjectIterator& o) const { return it_ != o.it_; }

private:
    BaseIt it_{};
};

class ObjectIterator
    : public BasicObjectIterator<Member, std::deque<Member>::iterator, ObjectIterator> {
public:
    using BasicObjectIterator::BasicObjectIterator;
};

class ConstObjectIterator
    : public BasicObjectIterator<const Member, std::deque<Member>::const_iterator, ConstObjectIterator> {
public:
    using BasicObjectIterator::BasicObjectIterator;
};

}  // namespace JsonDetail

}  // namespace lx
