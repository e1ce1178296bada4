/*
 * Checks that the symbol reader lists the core library's dynamic symbols in demangled or mangled
 * form, and that it reports failure for a file that is not a library.
 */
#include "lx/testing/dynamic_symbols.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(DynamicSymbols, DemangledNamesKeepTheirParameters)
{
    const lx::testing::DynamicSymbols table = lx::testing::readDynamicSymbols(LXRTL_CORE_LIBRARY, true);
    ASSERT_TRUE(table.ok) << table.output;
    const auto atof = std::find_if(table.symbols.begin(), table.symbols.end(), [](const lx::testing::DynamicSymbol& s) {
        return s.name == "lx::atof(lx::substring const&)";
    });
    // Has to end the test on a miss, since the next check dereferences the iterator.
    ASSERT_NE(atof, table.symbols.end()) << table.output;
    EXPECT_EQ(atof->type, "T");
}

TEST(DynamicSymbols, ExportsAreTheMangledNames)
{
    const std::set<std::string> names = lx::testing::dynamicExports(LXRTL_CORE_LIBRARY);
    EXPECT_EQ(names.count("_ZN2lx4atofERKNS_9substringE"), 1u);
    EXPECT_EQ(names.count("lx::atof(lx::substring const&)"), 0u);
}

TEST(DynamicSymbols, AFileThatIsNoLibraryFails)
{
    // This source file itself is the bad input; the output must still mention nm so that the
    // failure can be traced.
    const lx::testing::DynamicSymbols table = lx::testing::readDynamicSymbols(__FILE__);
    EXPECT_FALSE(table.ok);
    EXPECT_TRUE(table.symbols.empty()) << table.output;
    EXPECT_NE(table.output.find("nm"), std::string::npos) << table.output;
    EXPECT_TRUE(lx::testing::dynamicExports(__FILE__).empty());
}

}  // namespace
