#pragma once

#include <cstddef>
#include <string>

namespace bsvc {

// One file compiled into the program. data holds size bytes followed by one zero byte that
// size does not count.
struct BuiltinResource {
    const char* name;
    const char* data;
    std::size_t size;
};

namespace builtin_resources {

// Every built-in file in table order, then one entry whose name is null.
extern const BuiltinResource table[];

// Entries before the terminating one.
int count();
// The name of the entry at index, or null outside 0..count()-1.
const char* nameAt(int index);
// The first entry whose name equals name exactly, or null.
const BuiltinResource* find(const std::string& name);

}  // namespace builtin_resources

}  // namespace bsvc
