/*
 * Checks how a Descriptor reads and writes JSON text: text that does not parse leaves the record
 * as it was, while a failure at one field keeps what was read before it. readError() turns a
 * failed read into its error text.
 */
#include <gtest/gtest.h>

#include "test_support.h"
#include "tfw/descriptor.h"

using tfw_test::readError;

namespace {

tfw::Descriptor knownDescriptor()
{
    tfw::Descriptor d;
    d.setVersion(5);
    d.setTestId("cu_swarm_128k");
    d.setFactoryMethod("cu_swarm");
    return d;
}

}  // namespace

TEST(SerializableText, UnparsableTextFailsAndLeavesRecordUnchanged)
{
    for (const char* text : {"", "{", "{\"version\": 1,", "nonsense"}) {
        tfw::Descriptor d = knownDescriptor();
        const lx::JsonValue before = d.toJsonValue();
        // A leftover value shows that a failed read replaces the text and does not just leave it
        // non-empty.
        std::string error = "previous text";
        EXPECT_FALSE(d.fromJsonString(text, &error)) << text;
        EXPECT_NE(error, "previous text") << text;
        EXPECT_FALSE(error.empty()) << text;
        EXPECT_EQ(d.toJsonValue(), before) << text;
    }
}

TEST(SerializableText, NullLiteralGivesTheRecordsNullMessage)
{
    tfw::Descriptor d;
    EXPECT_EQ(readError(d, "null"), "Object is null.");
}

TEST(SerializableText, WithoutErrorOutParameterFailureIsOnlyReported)
{
    tfw::Descriptor d;
    bool ok = true;
    // This text parses but holds a string where a number belongs; the next one does not parse at
    // all.
    EXPECT_NO_THROW(ok = d.fromJsonString("{\"version\": \"1\"}"));
    EXPECT_FALSE(ok);
    EXPECT_NO_THROW(ok = d.fromJsonString("{"));
    EXPECT_FALSE(ok);
}

TEST(SerializableText, FailureKeepsWhatWasReadBeforeIt)
{
    tfw::Descriptor d;
    // The number in test_id stops the read: version came earlier and stays 2, factory_method is
    // not reached.
    EXPECT_EQ(readError(d, R"({"version": 2, "test_id": 7, "factory_method": "x"})"),
              "Type of required field  is incorrect: 'test_id'");
    EXPECT_EQ(d.version(), 2);
    EXPECT_EQ(d.factoryMethod(), "");
}

TEST(SerializableText, WrittenTextReadsBack)
{
    const tfw::Descriptor d = knownDescriptor();
    tfw::Descriptor back;
    std::string error;
    ASSERT_TRUE(back.fromJsonString(d.toJsonString(false), &error)) << error;
    EXPECT_EQ(back.version(), 5);
    EXPECT_EQ(back.testId(), "cu_swarm_128k");
    EXPECT_EQ(back.factoryMethod(), "cu_swarm");
}
