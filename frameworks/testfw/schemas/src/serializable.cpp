/*
 * Connects JSON text to the value conversions of the records; parse errors and exceptions thrown
 * while reading both come back as false, with the message in error if given.
 */
#include "tfw/serializable.h"

#include <exception>

namespace tfw {

Serializable::~Serializable() = default;

bool Serializable::fromJsonString(const std::string& text, std::string* error)
{
    try {
        lx::JsonValue value;
        value.fromString(text, lx::Result::s_throwingResult);
        fromJsonValue(value);
        return true;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
}

std::string Serializable::toJsonString(bool pretty) const { return toJsonValue().toString(pretty); }

}  // namespace tfw
