#pragma once

#include <string>

#include "lx/json.h"

namespace tfw {

// Base of every record that crosses between the program and the plug-ins as JSON text.
class Serializable {
public:
    Serializable() = default;
    // The base holds nothing: copying it copies nothing.
    Serializable(const Serializable&) {}
    Serializable& operator=(const Serializable&) { return *this; }
    virtual ~Serializable();

    // Fills the record in place; throws std::runtime_error when a reading rule fails.
    virtual void fromJsonValue(const lx::JsonValue& value) = 0;
    virtual lx::JsonValue toJsonValue() const = 0;

    // Parses the text and reads the record. On failure returns false and, when error is
    // given, stores the fault's message there; what was read before the fault stays.
    bool fromJsonString(const std::string& text, std::string* error = nullptr);
    std::string toJsonString(bool pretty = false) const;
};

}  // namespace tfw
