/*
 * A linear walk; a null table behaves like an empty one and gives the decimal text.
 */
#include "enum_names/enum_names.h"

namespace enum_names {

std::string enumToString(const EnumName* table, std::int32_t value)
{
    for (const EnumName* entry = table; entry && entry->name; ++entry) {
        if (entry->value == value) return entry->name;
    }
    return std::to_string(value);
}

}  // namespace enum_names
