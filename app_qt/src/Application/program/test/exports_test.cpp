#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

TEST(CalcuviaExports, OnlyTheHybridGraphicsSymbols)
{
    const std::string command = std::string("nm -D --defined-only '") + CALCUVIA_EXECUTABLE + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    ASSERT_EQ(pclose(pipe), 0) << output;

    // "<address> <type> <name>" per symbol
    std::set<std::string> names;
    std::set<std::string> types;
    std::istringstream lines(output);
    std::string address, type, name;
    while (lines >> address >> type >> name) {
        names.insert(name);
        types.insert(type);
    }
    EXPECT_EQ(names, (std::set<std::string>{"AmdPowerXpressRequestHighPerformance", "NvOptimusEnablement"})) << output;
    EXPECT_EQ(types, std::set<std::string>{"D"}) << output;  // initialised data
}
