#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "lx/export.h"
#include "lx/result.h"

namespace lx {

class JsonValue;

namespace JsonDetail {
template <typename Value>
struct MemberRef;
template <typename Owner, typename Value, typename Derived>
class BasicObjectIterator;
class ObjectIterator;
class ConstObjectIterator;
}  // namespace JsonDetail

// One JSON value. Objects keep their members in insertion order; integers stay integers.
// Const lookups of absent members or elements answer a shared null value.
// References to members and elements stay valid while members/elements are appended
// (removing members or elements may move the ones after them).
// Member lookup takes constant time on average, parsing and writing time linear in the
// text; a value takes 16 bytes plus its members, elements or string.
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

    Type type() const { return static_cast<Type>(type_); }
    bool isNull() const { return type() == Type::Null; }
    bool isBoolean() const { return type() == Type::Boolean; }
    bool isNumber() const;
    bool isInteger() const { return type() == Type::Integer || type() == Type::Unsigned; }
    bool isString() const { return type() == Type::String; }
    bool isArray() const { return type() == Type::Array; }
    bool isObject() const { return type() == Type::Object; }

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
    // other non-object is replaced by an empty object; a null key names the member "").
    JsonValue& operator[](const char* key);
    JsonValue& operator[](const std::string& key) { return (*this)[key.c_str()]; }
    const JsonValue& operator[](const char* key) const { return find(key); }
    const JsonValue& operator[](const std::string& key) const { return find(key.c_str()); }
    const JsonValue& find(const char* key) const;
    const JsonValue& find(const std::string& key) const { return find(key.c_str()); }
    bool has(const char* key) const;
    bool erase(const char* key);

    // Members in insertion order, as (name, value); names cannot be changed through them.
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
    // (or throws when given Result::s_throwingResult). Text nested deeper than 512 levels
    // is refused. The string form parses its whole length: a NUL byte in it is a fault, as
    // JSON allows none outside strings and only escaped ones inside.
    bool fromString(const char* text, Result& result);
    bool fromString(const std::string& text, Result& result);
    bool fromFile(const std::string& path, Result& result);

    // Writes JSON text; pretty adds line breaks and an indent of four blanks. Doubles are
    // written as the shortest text that reads back as the same double; NaN and infinities
    // as null; bytes that are not UTF-8 as U+FFFD.
    void toString(std::string& out, bool pretty) const;
    std::string toString(bool pretty = false) const;

    bool operator==(const JsonValue& other) const;
    bool operator!=(const JsonValue& other) const { return !(*this == other); }

private:
    struct Member;                      // name and value of an object member
    template <typename T>
    class Items;                        // the elements or members of a container
    class Builder;                      // builds values while the text is parsed
    template <typename, typename, typename>
    friend class JsonDetail::BasicObjectIterator;

    void take(JsonValue& other) noexcept;
    void release() noexcept;
    void clear() noexcept;
    void becomeArray();
    void becomeObject();
    Member* findMember(const char* key) const;
    JsonDetail::MemberRef<JsonValue> memberAt(std::size_t index);
    JsonDetail::MemberRef<const JsonValue> memberAt(std::size_t index) const;
    void write(std::string& out, int indent, int level) const;
    bool parse(const char* text, std::size_t size, Result& result);

    std::uint8_t type_ = static_cast<std::uint8_t>(Type::Null);
    bool grown_ = false;            // containers: items_ holds a table of blocks
    std::uint32_t count_ = 0;       // containers: elements or members
    union {
        bool b_;
        std::int64_t i_ = 0;
        std::uint64_t u_;
        double d_;
        std::string* s_;            // null for ""
        void* items_;               // containers: the items, or their table when grown_
    };
};

namespace JsonDetail {

// A member seen through an iterator: its name and its value.
template <typename Value>
struct MemberRef {
    const std::string& first;
    Value& second;
};

// Iterates the members of an object in insertion order; dereferences to (name, value).
template <typename Owner, typename Value, typename Derived>
class BasicObjectIterator {
public:
    // Holds a member for it->first and it->second.
    class Arrow {
    public:
        explicit Arrow(MemberRef<Value> ref) : ref_(ref) {}
        const MemberRef<Value>* operator->() const { return &ref_; }

    private:
        MemberRef<Value> ref_;
    };

    BasicObjectIterator() = default;
    BasicObjectIterator(Owner* owner, std::size_t index) : owner_(owner), index_(index) {}

    MemberRef<Value> operator*() const { return owner_->memberAt(index_); }
    Arrow operator->() const { return Arrow(**this); }
    Derived& operator++() { ++index_; return static_cast<Derived&>(*this); }
    Derived operator++(int) { Derived old = static_cast<Derived&>(*this); ++index_; return old; }
    bool operator==(const BasicObjectIterator& o) const { return owner_ == o.owner_ && index_ == o.index_; }
    bool operator!=(const BasicObjectIterator& o) const { return !(*this == o); }

private:
    Owner* owner_ = nullptr;
    std::size_t index_ = 0;
};

class ObjectIterator : public BasicObjectIterator<JsonValue, JsonValue, ObjectIterator> {
public:
    using BasicObjectIterator::BasicObjectIterator;
};

class ConstObjectIterator
    : public BasicObjectIterator<const JsonValue, const JsonValue, ConstObjectIterator> {
public:
    using BasicObjectIterator::BasicObjectIterator;
};

}  // namespace JsonDetail

}  // namespace lx
