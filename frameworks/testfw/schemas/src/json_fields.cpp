/*
 * Reads typed members out of a JSON object, testing the type before taking the value. Scalar
 * readers come in two forms: without a default a wrong type throws std::runtime_error, with one it
 * yields the default. The list readers get the array through arrayMember, then hand it to elements
 * with a matching test and getter, so a bad array or element throws and no partial list is
 * returned.
 */
#include "tfw/json_fields.h"

#include <stdexcept>

namespace tfw {

namespace {

// Must not return: the readers go straight on to the typed getter after calling it, so a return
// here would read a value of the wrong type.
[[noreturn]] void failScalar(const std::string& key)
{
    throw std::runtime_error("'" + key + "' not set or invalid type");
}

const lx::JsonValue& arrayMember(const lx::JsonValue& object, const std::string& key)
{
    const lx::JsonValue& value = object.find(key);
    if (!value.isArray()) throw std::runtime_error("'" + key + "' not set or not array type");
    return value;
}

// is and get are pointers to JsonValue member functions and must belong to the same JSON type, as
// the test guards the getter. An empty array gives an empty vector.
template <typename T, typename Is, typename Get>
std::vector<T> elements(const lx::JsonValue& array, Is is, Get get, const char* elementMessage)
{
    std::vector<T> out(array.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        const lx::JsonValue& e = array[i];
        if (!(e.*is)()) throw std::runtime_error(elementMessage);
        // With bool as T, out[i] is a vector proxy: it can be assigned to but not bound to a bool
        // reference.
        out[i] = (e.*get)();
    }
    return out;
}

}  // namespace

bool fieldBool(const lx::JsonValue& object, const std::string& key)
{
    const lx::JsonValue& value = object.find(key);
    if (!value.isBoolean()) failScalar(key);
    return value.boolean();
}

double fieldNumber(const lx::JsonValue& object, const std::string& key)
{
    const lx::JsonValue& value = object.find(key);
    if (!value.isNumber()) failScalar(key);
    return value.number();
}

std::string fieldString(const lx::JsonValue& object, const std::string& key)
{
    const lx::JsonValue& value = object.find(key);
    if (!value.isString()) failScalar(key);
    return value.str();
}

bool fieldBool(const lx::JsonValue& object, const std::string& key, bool defaultValue)
{
    const lx::JsonValue& value = object.find(key);
    return value.isBoolean() ? value.boolean() : defaultValue;
}

double fieldNumber(const lx::JsonValue& object, const std::string& key, double defaultValue)
{
    const lx::JsonValue& value = object.find(key);
    return value.isNumber() ? value.number() : defaultValue;
}

std::string fieldString(const lx::JsonValue& object, const std::string& key, const std::string& defaultValue)
{
    const lx::JsonValue& value = object.find(key);
    return value.isString() ? value.str() : defaultValue;
}

std::vector<bool> fieldBools(const lx::JsonValue& object, const std::string& key)
{
    return elements<bool>(arrayMember(object, key), &lx::JsonValue::isBoolean, &lx::JsonValue::boolean,
                          "array element is not boolean value");
}

std::vector<double> fieldNumbers(const lx::JsonValue& object, const std::string& key)
{
    return elements<double>(arrayMember(object, key), &lx::JsonValue::isNumber, &lx::JsonValue::number,
                            "array element is not number value");
}

std::vector<std::string> fieldStrings(const lx::JsonValue& object, const std::string& key)
{
    return elements<std::string>(arrayMember(object, key), &lx::JsonValue::isString, &lx::JsonValue::str,
                                 "array element is not type of string");
}

}  // namespace tfw
