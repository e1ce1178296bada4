/*
 * Looks a value up in a name table, giving its decimal text when the table is null or has no entry
 * for it.
 */
#include "sysinf/enum_names.h"

namespace sysinf {

std::string enumToString(const EnumName* table, std::int32_t value)
{
    for (const EnumName* entry = table; entry && entry->name; ++entry) {
        if (entry->value == value) return entry->name;
    }
    return std::to_string(value);
}

}  // namespace sysinf
