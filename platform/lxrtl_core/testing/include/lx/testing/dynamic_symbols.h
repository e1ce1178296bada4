#pragma once

// What a shared library or an executable exports, as nm lists it. For tests that check that a
// built file exports only what it should.

#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "lx/testing/command_output.h"

namespace lx {
namespace testing {

struct DynamicSymbol {
    std::string type;  // nm's letter: "T" code, "D" initialised data, ...
    std::string name;  // demangled when asked for, parameters and all
};

struct DynamicSymbols {
    bool ok = false;     // nm ran and succeeded
    std::string output;  // what nm printed, its errors included
    std::vector<DynamicSymbol> symbols;

    std::set<std::string> names() const
    {
        std::set<std::string> out;
        for (const DynamicSymbol& s : symbols) out.insert(s.name);
        return out;
    }
    std::set<std::string> types() const
    {
        std::set<std::string> out;
        for (const DynamicSymbol& s : symbols) out.insert(s.type);
        return out;
    }
};

// The defined dynamic symbols of a file: nm -D --defined-only, with -C when demangled.
inline DynamicSymbols readDynamicSymbols(const std::string& file, bool demangled = false)
{
    DynamicSymbols table;
    const std::string command =
        std::string("nm -D --defined-only ") + (demangled ? "-C " : "") + "'" + file + "' 2>&1";
    CommandOutput run = runCommand(command);
    table.ok = run.ok;
    table.output = std::move(run.text);

    // "<hex address> <type letter> <name>"; anything else is one of nm's messages
    std::istringstream lines(table.output);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t space = line.find(' ');
        if (space == 0 || space == std::string::npos || line.size() < space + 4 || line[space + 2] != ' ' ||
            line.find_first_not_of("0123456789abcdef") != space)
            continue;
        table.symbols.push_back({line.substr(space + 1, 1), line.substr(space + 3)});
    }
    return table;
}

// The names of the defined dynamic symbols of a file; none when nm fails.
inline std::set<std::string> dynamicExports(const std::string& file)
{
    const DynamicSymbols table = readDynamicSymbols(file);
    return table.ok ? table.names() : std::set<std::string>();
}

}  // namespace testing
}  // namespace lx
