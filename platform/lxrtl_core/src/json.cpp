#include "lx/json.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

namespace lx {

namespace {

using Ordered = nlohmann::ordered_json;

JsonValue fromNlohmann(const Ordered& j)
{
    switch (j.type()) {
    case Ordered::value_t::boolean: return JsonValue(j.get<bool>());
    case Ordered::value_t::number_integer: return JsonValue(j.get<long long>());
    case Ordered::value_t::number_unsigned: return JsonValue(j.get<unsigned long long>());
    case Ordered::value_t::number_float: return JsonValue(j.get<double>());
    case Ordered::value_t::string: return JsonValue(j.get_ref<const std::string&>());
    case Ordered::value_t::array: {
        JsonValue a = JsonValue::array();
        for (const auto& e : j) a.push_back(fromNlohmann(e));
        return a;
    }
    case Ordered::value_t::object: {
        JsonValue o = JsonValue::object();
        for (auto it = j.begin(); it != j.end(); ++it) o[it.key()] = fromNlohmann(it.value());
        return o;
    }
    default: return JsonValue();
    }
}

Ordered toNlohmann(const JsonValue& v)
{
    switch (v.type()) {
    case JsonValue::Type::Boolean: return v.boolean();
    case JsonValue::Type::Integer: return v.integer();
    case JsonValue::Type::Unsigned: return v.uinteger();
    case JsonValue::Type::Double: {
        double d = v.number();
        if (!std::isfinite(d)) return nullptr;  // JSON has no text for NaN or infinity
        return d;
    }
    case JsonValue::Type::String: return v.str();
    case JsonValue::Type::Array: {
        Ordered a = Ordered::array();
        for (std::size_t i = 0; i < v.size(); ++i) a.push_back(toNlohmann(v[i]));
        return a;
    }
    case JsonValue::Type::Object: {
        Ordered o = Ordered::object();
        for (auto it = v.beginObject(); it != v.endObject(); ++it) o[it->first] = toNlohmann(it->second);
        return o;
    }
    default: return nullptr;
    }
}

// Converting, writing and destroying values recurse once per level, so outside text may
// not nest deeper than this.
constexpr int kMaxNesting = 512;

bool nestsTooDeep(const char* text)
{
    int depth = 0;
    bool inString = false;
    for (const char* p = text; *p; ++p) {
        if (inString) {
            if (*p == '\\' && p[1]) ++p;
            else if (*p == '"') inString = false;
        } else if (*p == '"') {
            inString = true;
        } else if (*p == '[' || *p == '{') {
            if (++depth > kMaxNesting) return true;
        } else if (*p == ']' || *p == '}') {
            --depth;
        }
    }
    return false;
}

const std::string& emptyString()
{
    static const std::string empty;
    return empty;
}

}  // namespace

JsonValue::JsonValue() : i_(0) {}

JsonValue::~JsonValue() = default;

JsonValue::JsonValue(const JsonValue& other) : type_(other.type_), i_(other.i_), s_(other.s_)
{
    if (other.array_) array_ = std::make_unique<std::deque<JsonValue>>(*other.array_);
    if (other.members_) members_ = std::make_unique<std::deque<JsonDetail::Member>>(*other.members_);
}

JsonValue::JsonValue(JsonValue&& other) noexcept
    : type_(other.type_), i_(other.i_), s_(std::move(other.s_)), array_(std::move(other.array_)),
      members_(std::move(other.members_))
{
    other.type_ = Type::Null;
    other.i_ = 0;
}

JsonValue& JsonValue::operator=(const JsonValue& other)
{
    if (this != &other) {
        JsonValue copy(other);  // other may be a member of this value
        *this = std::move(copy);
    }
    return *this;
}

JsonValue& JsonValue::operator=(JsonValue&& other) noexcept
{
    if (this != &other) {
        // keep the old content alive until the move is done: other may live inside it
        auto oldArray = std::move(array_);
        auto oldMembers = std::move(members_);
        type_ = other.type_;
        i_ = other.i_;
        s_ = std::move(other.s_);
        array_ = std::move(other.array_);
        members_ = std::move(other.members_);
        other.type_ = Type::Null;
        other.i_ = 0;
    }
    return *this;
}

JsonValue::JsonValue(const std::string& text) : type_(Type::String), i_(0), s_(text) {}
JsonValue::JsonValue(const char* text) : i_(0)
{
    if (text) {
        type_ = Type::String;
        s_ = text;
    }
}
JsonValue::JsonValue(bool value) : type_(Type::Boolean), i_(0) { b_ = value; }
JsonValue::JsonValue(int value) : type_(Type::Integer), i_(value) {}
JsonValue::JsonValue(long value) : type_(Type::Integer), i_(value) {}
JsonValue::JsonValue(long long value) : type_(Type::Integer), i_(value) {}
JsonValue::JsonValue(unsigned value) : type_(Type::Integer), i_(value) {}
JsonValue::JsonValue(unsigned long value) : JsonValue(static_cast<unsigned long long>(value)) {}
JsonValue::JsonValue(unsigned long long value) : i_(0)
{
    if (value <= static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max())) {
        type_ = Type::Integer;
        i_ = static_cast<std::int64_t>(value);
    } else {
        type_ = Type::Unsigned;
        u_ = value;
    }
}
JsonValue::JsonValue(double value) : type_(Type::Double), i_(0) { d_ = value; }

JsonValue& JsonValue::operator=(const std::string& text) { return *this = JsonValue(text); }
JsonValue& JsonValue::operator=(const char* text) { return *this = JsonValue(text); }
JsonValue& JsonValue::operator=(bool value) { return *this = JsonValue(value); }
JsonValue& JsonValue::operator=(int value) { return *this = JsonValue(value); }
JsonValue& JsonValue::operator=(unsigned value) { return *this = JsonValue(value); }
JsonValue& JsonValue::operator=(long value) { return *this = JsonValue(value); }
JsonValue& JsonValue::operator=(unsigned long value) { return *this = JsonValue(value); }
JsonValue& JsonValue::operator=(long long value) { return *this = JsonValue(value); }
JsonValue& JsonValue::operator=(unsigned long long value) { return *this = JsonValue(value); }
JsonValue& JsonValue::operator=(double value) { return *this = JsonValue(value); }

JsonValue JsonValue::array()
{
    JsonValue v;
    v.becomeArray();
    return v;
}

JsonValue JsonValue::object()
{
    JsonValue v;
    v.becomeObject();
    return v;
}

const JsonValue& JsonValue::null()
{
    static const JsonValue sharedNull;
    return sharedNull;
}

void JsonValue::clear()
{
    type_ = Type::Null;
    i_ = 0;
    s_.clear();
    array_.reset();
    members_.reset();
}

void JsonValue::becomeArray()
{
    if (type_ == Type::Array) return;
    clear();
    type_ = Type::Array;
    array_ = std::make_unique<std::deque<JsonValue>>();
}

void JsonValue::becomeObject()
{
    if (type_ == Type::Object) return;
    clear();
    type_ = Type::Object;
    members_ = std::make_unique<std::deque<JsonDetail::Member>>();
}

bool JsonValue::isNumber() const
{
    return type_ == Type::Integer || type_ == Type::Unsigned || type_ == Type::Double;
}

bool JsonValue::boolean() const { return type_ == Type::Boolean && b_; }

double JsonValue::number() const
{
    switch (type_) {
    case Type::Integer: return static_cast<double>(i_);
    case Type::Unsigned: return static_cast<double>(u_);
    case Type::Double: return d_;
    default: return 0.0;
    }
}

std::int64_t JsonValue::integer() const
{
    switch (type_) {
    case Type::Integer: return i_;
    case Type::Unsigned: return std::numeric_limits<std::int64_t>::max();
    case Type::Double: {
        if (std::isnan(d_)) return 0;
        if (d_ >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
        if (d_ <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(d_);
    }
    default: return 0;
    }
}

std::uint64_t JsonValue::uinteger() const
{
    switch (type_) {
    case Type::Integer: return i_ < 0 ? 0 : static_cast<std::uint64_t>(i_);
    case Type::Unsigned: return u_;
    case Type::Double: {
        if (std::isnan(d_) || d_ <= 0) return 0;
        if (d_ >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
        return static_cast<std::uint64_t>(d_);
    }
    default: return 0;
    }
}

const char* JsonValue::string() const { return str().c_str(); }

const std::string& JsonValue::str() const { return type_ == Type::String ? s_ : emptyString(); }

bool JsonValue::booleanD(bool defaultValue) const { return isBoolean() ? b_ : defaultValue; }

double JsonValue::numberD(double defaultValue) const { return isNumber() ? number() : defaultValue; }

const char* JsonValue::stringD(const char* defaultValue) const
{
    return isString() ? s_.c_str() : defaultValue;
}

JsonValue* JsonValue::findMember(const char* key)
{
    if (type_ != Type::Object || !key) return nullptr;
    for (auto& m : *members_)
        if (m.first == key) return &m.second;
    return nullptr;
}

const JsonValue* JsonValue::findMember(const char* key) const
{
    return const_cast<JsonValue*>(this)->findMember(key);
}

JsonValue& JsonValue::operator[](const char* key)
{
    if (JsonValue* found = findMember(key)) return *found;
    becomeObject();
    members_->emplace_back(key ? key : "", JsonValue());
    return members_->back().second;
}

const JsonValue& JsonValue::find(const char* key) const
{
    const JsonValue* found = findMember(key);
    return found ? *found : null();
}

bool JsonValue::has(const char* key) const { return findMember(key) != nullptr; }

bool JsonValue::erase(const char* key)
{
    if (type_ != Type::Object || !key) return false;
    for (auto it = members_->begin(); it != members_->end(); ++it) {
        if (it->first == key) {
            members_->erase(it);
            return true;
        }
    }
    return false;
}

JsonDetail::ObjectIterator JsonValue::beginObject()
{
    if (type_ != Type::Object) return {};
    return JsonDetail::ObjectIterator(members_->begin());
}

JsonDetail::ObjectIterator JsonValue::endObject()
{
    if (type_ != Type::Object) return {};
    return JsonDetail::ObjectIterator(members_->end());
}

JsonDetail::ConstObjectIterator JsonValue::beginObject() const
{
    if (type_ != Type::Object) return {};
    return JsonDetail::ConstObjectIterator(members_->cbegin());
}

JsonDetail::ConstObjectIterator JsonValue::endObject() const
{
    if (type_ != Type::Object) return {};
    return JsonDetail::ConstObjectIterator(members_->cend());
}

JsonValue& JsonValue::operator[](std::size_t index)
{
    becomeArray();
    if (index >= array_->size()) array_->resize(index + 1);
    return (*array_)[index];
}

JsonValue& JsonValue::operator[](int index)
{
    return (*this)[static_cast<std::size_t>(index < 0 ? 0 : index)];
}

const JsonValue& JsonValue::operator[](std::size_t index) const
{
    if (type_ != Type::Array || index >= array_->size()) return null();
    return (*array_)[index];
}

const JsonValue& JsonValue::operator[](int index) const
{
    if (index < 0) return null();
    return (*this)[static_cast<std::size_t>(index)];
}

void JsonValue::resize(std::size_t n)
{
    becomeArray();
    array_->resize(n);
}

void JsonValue::push_back(const JsonValue& value)
{
    JsonValue copy(value);  // value may be an element of this array
    becomeArray();
    array_->push_back(std::move(copy));
}

std::size_t JsonValue::size() const
{
    if (type_ == Type::Array) return array_->size();
    if (type_ == Type::Object) return members_->size();
    return 0;
}

bool JsonValue::fromString(const char* text, Result& result)
{
    Ordered parsed;
    if (text && nestsTooDeep(text)) {
        clear();
        result.fail("JSON parse error: nested deeper than " + std::to_string(kMaxNesting) + " levels");
        return false;
    }
    try {
        parsed = Ordered::parse(text ? text : "");
    } catch (const nlohmann::json::exception& e) {
        clear();
        result.fail(std::string("JSON parse error: ") + e.what());
        return false;
    }
    *this = fromNlohmann(parsed);
    result.setOk();
    return true;
}

bool JsonValue::fromFile(const std::string& path, Result& result)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        clear();
        result.fail("cannot open JSON file: " + path);
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return fromString(text.str(), result);
}

void JsonValue::toString(std::string& out, bool pretty) const
{
    out = toNlohmann(*this).dump(pretty ? 4 : -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string JsonValue::toString(bool pretty) const
{
    std::string out;
    toString(out, pretty);
    return out;
}

bool JsonValue::operator==(const JsonValue& other) const
{
    if (isNumber() && other.isNumber()) {
        if (isInteger() && other.isInteger()) return type_ == other.type_ && i_ == other.i_;
        return number() == other.number();
    }
    if (type_ != other.type_) return false;
    switch (type_) {
    case Type::Null: return true;
    case Type::Boolean: return b_ == other.b_;
    case Type::String: return s_ == other.s_;
    case Type::Array: return *array_ == *other.array_;
    case Type::Object: return *members_ == *other.members_;
    default: return false;
    }
}

}  // namespace lx
