/*
 * Reads the built executable's dynamic symbols and compares whole sets, so an additional export
 * fails as surely as a lost one; a failed read stops first.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "lx/testing/dynamic_symbols.h"

TEST(CalcuviaExports, OnlyTheHybridGraphicsSymbols)
{
    const lx::testing::DynamicSymbols table = lx::testing::readDynamicSymbols(CALCUVIA_EXECUTABLE);
    ASSERT_TRUE(table.ok) << table.output;
    EXPECT_EQ(table.names(), (std::set<std::string>{"AmdPowerXpressRequestHighPerformance", "NvOptimusEnablement"}))
        << table.output;
    EXPECT_EQ(table.types(), std::set<std::string>{"D"}) << table.output;  // initialised data
}
