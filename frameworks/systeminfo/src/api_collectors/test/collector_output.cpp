/*
 * Filters the loaders' reports out of a child's output and prints result lines, flushing them so
 * none wait in the stdio buffer.
 */
#include "collector_output.h"

#include <cstdio>

std::vector<std::string> withoutLoaderLines(const std::vector<std::string>& lines)
{
    std::vector<std::string> kept;
    for (const std::string& line : lines)
        if (line.rfind("[clew]", 0) != 0 && line.rfind("[cudaw]", 0) != 0) kept.push_back(line);
    return kept;
}

void printLines(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}
