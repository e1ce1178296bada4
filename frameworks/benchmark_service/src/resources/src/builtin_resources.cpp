/*
 * Finds built-in files by walking the table from its start up to the entry with a null name, which
 * therefore has to stay last.
 */
#include "resources/builtin_resources.h"

namespace bsvc::builtin_resources {

int count()
{
    int n = 0;
    while (table[n].name) ++n;
    return n;
}

const char* nameAt(int index)
{
    if (index < 0 || index >= count()) return nullptr;
    return table[index].name;
}

const BuiltinResource* find(const std::string& name)
{
    for (const BuiltinResource* entry = table; entry->name; ++entry)
        if (name == entry->name) return entry;
    return nullptr;
}

}  // namespace bsvc::builtin_resources
