/*
 * Hashes short passwords at 1000 iterations and checks which pairs of record and password
 * verifyPassword accepts. A record carries its salt, iteration count and hash, so verification
 * needs nothing else, and the tests reach the failure paths by damaging one field of a good record
 * or by using a decoy.
 */
#include <gtest/gtest.h>

#include "datahost/password_hash.h"

using datahost::decoyHash;
using datahost::hashPassword;
using datahost::PasswordHash;
using datahost::verifyPassword;

TEST(PasswordHash, VerifiesOnlyTheSamePassword)
{
    const PasswordHash hash = hashPassword("correct horse", 1000);
    EXPECT_TRUE(verifyPassword(hash, "correct horse"));
    EXPECT_FALSE(verifyPassword(hash, "correct horsf"));
    EXPECT_FALSE(verifyPassword(hash, ""));
    EXPECT_EQ(hash.hash.find("correct"), std::string::npos);
    EXPECT_EQ(hash.hash.size(), 64u);
}

TEST(PasswordHash, EachHashHasItsOwnSalt)
{
    const PasswordHash a = hashPassword("same", 1000);
    const PasswordHash b = hashPassword("same", 1000);
    EXPECT_NE(a.salt, b.salt);
    EXPECT_NE(a.hash, b.hash);
}

TEST(PasswordHash, SurvivesItsJsonForm)
{
    const PasswordHash hash = hashPassword("secret", 1000);
    const PasswordHash back = PasswordHash::fromJson(hash.toJson());
    EXPECT_TRUE(verifyPassword(back, "secret"));
    EXPECT_EQ(back.iterations, 1000);
}

TEST(PasswordHash, MalformedHashesNeverVerify)
{
    const PasswordHash good = hashPassword("pw", 1000);
    PasswordHash noIterations = good;
    noIterations.iterations = 0;
    PasswordHash badSalt = good;
    badSalt.salt = "xyz";
    PasswordHash shortHash = good;
    // 62 of the 64 characters are the right ones, so a comparison that stopped at the shorter
    // length would accept this record.
    shortHash.hash = good.hash.substr(0, 62);
    for (const PasswordHash& hash : {noIterations, badSalt, shortHash, PasswordHash()})
        EXPECT_FALSE(verifyPassword(hash, "pw"));
}

TEST(PasswordHash, ADecoyIsWellFormedAndMatchesNothing)
{
    const PasswordHash real = hashPassword("pw", 1000);
    const PasswordHash decoy = decoyHash(1000);
    EXPECT_EQ(decoy.iterations, 1000);
    // Equal field lengths keep a decoy from being told apart from a real record by its size.
    EXPECT_EQ(decoy.salt.size(), real.salt.size());
    EXPECT_EQ(decoy.hash.size(), real.hash.size());
    EXPECT_NE(decoy.salt, decoyHash(1000).salt);
    for (const char* password : {"", "pw", "decoy"}) EXPECT_FALSE(verifyPassword(decoy, password)) << password;
}
