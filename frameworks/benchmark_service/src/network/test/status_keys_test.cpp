/*
 * Checks the dialog keys against literal codes instead of the Status constants, so a changed
 * constant fails here too.
 */
#include <gtest/gtest.h>

#include <string>

#include "network/status_keys.h"

using namespace bsvc;

TEST(StatusKeys, HandshakeOnlyCodeTwoIsOutdated)
{
    EXPECT_STREQ(handshakeErrorKey(2), "OutdatedDialog");
    // 3 and 6 contain the bit 2 and still give the general key: the handshake compares whole
    // codes.
    for (int code : {1, 3, 6, 256, 512, -1}) EXPECT_STREQ(handshakeErrorKey(code), "NetworkError") << code;
}

TEST(StatusKeys, LoginTestsBitOne)
{
    // 17 is 16 + 1 and 257 is 256 + 1; the other bits do not matter.
    for (int code : {1, 3, 17, 257}) EXPECT_STREQ(loginErrorKey(code), "InvalidCredentials") << code;
    for (int code : {2, 4, 256, 512}) EXPECT_STREQ(loginErrorKey(code), "NetworkError") << code;
}

TEST(StatusKeys, SignUpTestsBitsInOrder)
{
    struct Case {
        int code;
        const char* key;
    };
    // Combined codes fix the order: 24 is 8 + 16 and reports the taken address, 17 is 16 + 1 and
    // reports the invalid one.
    const Case cases[] = {
        {4, "UsernameTakenDialog"}, {12, "UsernameTakenDialog"}, {4 | 8 | 16 | 1, "UsernameTakenDialog"},
        {8, "EmailTakenDialog"},    {24, "EmailTakenDialog"},    {16, "InvalidEmailDialog"},
        {17, "InvalidEmailDialog"}, {1, "InvalidCredentials"},   {2, "NetworkError"},
        {256, "NetworkError"},
    };
    for (const Case& c : cases) EXPECT_STREQ(signUpErrorKey(c.code), c.key) << c.code;
}
