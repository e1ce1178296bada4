/*
 * Checks the tables that turn OpenCL and OpenGL values into names. The first test looks up chosen
 * values through enumToString, the second pins the size of each table and its number of adjacent
 * duplicates, and the third limits where the compressed format table may repeat a value. The
 * tables are plain arrays ended by an entry with a null name, and the helpers here rely on that
 * terminator.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "sysinf/api_enum_tables.h"

using enum_names::EnumName;
using enum_names::enumToString;

namespace {

// Counts the entries before the null name; the terminator itself is not included.
std::size_t entryCount(const EnumName* table)
{
    std::size_t n = 0;
    while (table[n].name) ++n;
    return n;
}

// Entries whose value equals the value of the entry just before them.
std::size_t shadowedByPrevious(const EnumName* table)
{
    // Values A, A, B give 1. The scan starts at index 1 to have a predecessor, so the table must
    // hold at least one named entry before its terminator.
    std::size_t n = 0;
    for (std::size_t i = 1; table[i].name; ++i)
        if (table[i].value == table[i - 1].value) ++n;
    return n;
}

}  // namespace

// Covers both outcomes of a lookup: a listed value gives its name, any other gives its decimal
// text, such as 0x8D9A giving "36250". Each table is searched alone, so 0x93B0 is an ASTC name
// among the compressed formats but "37808" among the binary formats.
TEST(ApiEnumTables, NamesOfDriverValues)
{
    struct Case {
        const char* tableName;
        const EnumName* table;
        // Signed, so that -1, which a failed GL query leaves behind, is expected as "-1" and not
        // as 4294967295.
        std::int32_t value;
        const char* expected;
    } cases[] = {
        {"clDeviceTypeNames", sysinf::clDeviceTypeNames, 2, "CL_DEVICE_TYPE_CPU"},
        {"clDeviceTypeNames", sysinf::clDeviceTypeNames, 4, "CL_DEVICE_TYPE_GPU"},
        {"clDeviceTypeNames", sysinf::clDeviceTypeNames, 8, "CL_DEVICE_TYPE_ACCELERATOR"},
        {"clDeviceTypeNames", sysinf::clDeviceTypeNames, 1, "CL_DEVICE_TYPE_DEFAULT"},
        {"clDeviceTypeNames", sysinf::clDeviceTypeNames, 5, "5"},  // GPU | DEFAULT: no single name
        {"clDeviceTypeNames", sysinf::clDeviceTypeNames, 0, "0"},
        {"clCacheTypeNames", sysinf::clCacheTypeNames, 0, "CL_NONE"},
        {"clCacheTypeNames", sysinf::clCacheTypeNames, 2, "CL_READ_WRITE_CACHE"},
        {"clLocalMemTypeNames", sysinf::clLocalMemTypeNames, 1, "CL_LOCAL"},
        {"clLocalMemTypeNames", sysinf::clLocalMemTypeNames, 2, "CL_GLOBAL"},
        {"clLocalMemTypeNames", sysinf::clLocalMemTypeNames, 0, "0"},
        {"glPixelTypeNames", sysinf::glPixelTypeNames, 0x1401, "GL_UNSIGNED_BYTE"},
        {"glPixelTypeNames", sysinf::glPixelTypeNames, 0x8368, "GL_UNSIGNED_INT_2_10_10_10_REV"},
        {"glPixelFormatNames", sysinf::glPixelFormatNames, 0x80E1, "GL_BGRA"},
        {"glPixelFormatNames", sysinf::glPixelFormatNames, 0x1906, "GL_ALPHA"},
        {"glPixelFormatNames", sysinf::glPixelFormatNames, 0x8D9A, "36250"},
        {"glBinaryFormatNames", sysinf::glBinaryFormatNames, 0x93A6, "GL_PROGRAM_BINARY_ANGLE"},
        {"glBinaryFormatNames", sysinf::glBinaryFormatNames, 0x8740, "GL_Z400_BINARY_AMD"},
        {"glBinaryFormatNames", sysinf::glBinaryFormatNames, 0x93B0, "37808"},
        {"glCompressedFormatNames", sysinf::glCompressedFormatNames, 0x83F2, "GL_COMPRESSED_RGBA_S3TC_DXT3_ANGLE"},
        {"glCompressedFormatNames", sysinf::glCompressedFormatNames, 0x83F3, "GL_COMPRESSED_RGBA_S3TC_DXT5_ANGLE"},
        {"glCompressedFormatNames", sysinf::glCompressedFormatNames, 0x84ED, "GL_COMPRESSED_RGB"},
        {"glCompressedFormatNames", sysinf::glCompressedFormatNames, 0x8DBD, "GL_COMPRESSED_RED_GREEN_RGTC2_EXT"},
        {"glCompressedFormatNames", sysinf::glCompressedFormatNames, 0x8DBE, "GL_COMPRESSED_SIGNED_RED_GREEN_RGTC2_EXT"},
        {"glCompressedFormatNames", sysinf::glCompressedFormatNames, 0x8225, "GL_COMPRESSED_RED"},
        {"glCompressedFormatNames", sysinf::glCompressedFormatNames, 0x93B0, "GL_COMPRESSED_RGBA_ASTC_4x4_KHR"},
        {"glCompressedFormatNames", sysinf::glCompressedFormatNames, 0x8D64, "GL_ETC1_RGB8_OES"},
        {"glCompressedFormatNames", sysinf::glCompressedFormatNames, 0x83A5, "GL_RGBA4_DXT5_S3TC"},
        {"glCompressedFormatNames", sysinf::glCompressedFormatNames, 0x9274, "GL_COMPRESSED_RGB8_ETC2"},
        {"glCompressedFormatNames", sysinf::glCompressedFormatNames, -1, "-1"},
        {"glCompressedFormatNames", sysinf::glCompressedFormatNames, 0x1907, "6407"},
    };
    // The table name and value are streamed into the message, because a failure in a loop would
    // not show which case it came from.
    for (const Case& c : cases)
        EXPECT_EQ(enumToString(c.table, c.value), c.expected) << c.tableName << " " << c.value;
}

// Pins exact counts, so adding or removing an entry in a table means updating its row here. For
// the compressed formats, 157 entries with 35 repeats leave 122 distinct values, given that the
// next test rules out other repeats.
TEST(ApiEnumTables, SizesAndRepeatedValues)
{
    struct Case {
        const char* tableName;
        const EnumName* table;
        std::size_t entries;
        // Repeated values are aliases: two names for one number, of which a lookup returns the
        // first.
        std::size_t repeatsOfPrevious;
    } cases[] = {
        {"clDeviceTypeNames", sysinf::clDeviceTypeNames, 4, 0},
        {"clCacheTypeNames", sysinf::clCacheTypeNames, 3, 0},
        {"clLocalMemTypeNames", sysinf::clLocalMemTypeNames, 2, 0},
        {"glPixelTypeNames", sysinf::glPixelTypeNames, 9, 0},
        {"glPixelFormatNames", sysinf::glPixelFormatNames, 16, 0},
        {"glBinaryFormatNames", sysinf::glBinaryFormatNames, 9, 0},
        {"glCompressedFormatNames", sysinf::glCompressedFormatNames, 157, 35},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(entryCount(c.table), c.entries) << c.tableName;
        EXPECT_EQ(shadowedByPrevious(c.table), c.repeatsOfPrevious) << c.tableName;
    }
}

// Two names for one value are allowed side by side. Further apart, the losing name would be easy
// to miss when reading the table, and the count of adjacent repeats above would not include it.
TEST(ApiEnumTables, CompressedFormatsRepeatOnlyTheirNeighbour)
{
    // Every name that can never be returned sits right after the name that wins.
    const EnumName* table = sysinf::glCompressedFormatNames;
    for (std::size_t i = 0; table[i].name; ++i) {
        for (std::size_t j = i + 2; table[j].name; ++j) {
            // Equal values at i and i + 2 fail here, so a run of three names for one value is
            // rejected too.
            EXPECT_NE(table[i].value, table[j].value) << table[i].name << " " << table[j].name;
        }
    }
}
