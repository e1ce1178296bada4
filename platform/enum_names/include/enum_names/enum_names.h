#pragma once

// Names of enumerated driver values: table lookup with a decimal fallback. The EGL contexts
// name their error codes with it, the system-information collectors the OpenCL and OpenGL
// values they store by name.

#include <cstdint>
#include <string>

namespace enum_names {

// One entry of a name table. A table is an array of entries ended by one whose name is null.
struct EnumName {
    const char* name;
    std::int32_t value;
};

// The name of the first entry holding the value; the value in signed decimal when none does.
std::string enumToString(const EnumName* table, std::int32_t value);

// The same lookup, under the name the EGL and driver error reports use.
inline std::string lookupCodeName(const EnumName* table, std::int32_t code)
{
    return enumToString(table, code);
}

}  // namespace enum_names
