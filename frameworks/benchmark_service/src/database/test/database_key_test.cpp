/*
 * Checks how a passphrase becomes the raw key for an encrypted database file. The first tests
 * compare the key derivation alone with published vectors and with OpenSSL. The later ones call
 * keyForEncryptedFile, which takes the file's path because the salt comes from the file: one lets
 * the database library encrypt a real file and opens it with the derived key, the others cover
 * files without a salt and keys that must not be derived again.
 */
#include "database_key.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sqlcipher/sqlite3.h>

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "database_fixture.h"

using namespace bsvc;
using namespace database_test;

using namespace std::string_literals;

namespace {

std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    // The bytes are read as unsigned char because a negative char would make c >> 4 a negative
    // index. 0xa5 gives "a" from the high half, then "5" from the low one.
    for (unsigned char c : bytes) text += std::string{digits[c >> 4], digits[c & 15]};
    return text;
}

struct Vector {
    std::string passphrase;
    std::string salt;
    int rounds;
    int bytes;
    const char* expected;
};

// RFC 6070's vectors: one block, two blocks cut short, zero bytes in both inputs.
TEST(DatabaseKey, Pbkdf2HmacSha1GivesTheStandardVectors)
{
    // The last vector gives its lengths, 9 and 5, explicitly: built from the bare literals the
    // strings would end at the embedded zero byte.
    const Vector vectors[] = {
        {"password", "salt", 1, 20, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
        {"password", "salt", 2, 20, "ea600e44311f192490414fa62d3027f05da0c066"},
        {"password", "salt", 4096, 20, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, 16, "56fa6aa75548099dcc37d7f03425e0c3"},
    };
    for (const Vector& v : vectors)
        EXPECT_EQ(hex(pbkdf2HmacSha1(v.passphrase, v.salt, v.rounds, v.bytes)), v.expected) << v.passphrase;
}

// A passphrase longer than a block is hashed first; the database's own size and rounds.
TEST(DatabaseKey, Pbkdf2HmacSha1AgreesWithOpenSsl)
{
    // The s suffix keeps the bytes behind \x00; as a plain C string the salt would be cut to three
    // bytes.
    const std::string salt = "\x01\x80\xff\x00sixteen bytes"s;
    // The lengths 9, 64 and 100 lie below, at and above the 64-byte block of SHA-1, so both sides
    // of the rule for long passphrases are covered.
    for (const std::string& passphrase : {std::string("tornemilo"), std::string(64, 'k'), std::string(100, 'p')}) {
        unsigned char expected[kDatabaseKeyBytes];
        ASSERT_EQ(PKCS5_PBKDF2_HMAC_SHA1(passphrase.data(), static_cast<int>(passphrase.size()),
                                         reinterpret_cast<const unsigned char*>(salt.data()),
                                         static_cast<int>(salt.size()), kDatabaseKeyRounds, kDatabaseKeyBytes,
                                         expected),
                  1);
        EXPECT_EQ(pbkdf2HmacSha1(passphrase, salt, kDatabaseKeyRounds, kDatabaseKeyBytes),
                  std::string(reinterpret_cast<const char*>(expected), sizeof expected))
            << passphrase.size();
    }
}

int execute(sqlite3* db, const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }

// A file the database library encrypted from the passphrase opens with the derived raw key, and
// a wrong passphrase's key does not open it.
TEST(DatabaseKey, TheDerivedKeyOpensAFileTheLibraryEncrypted)
{
    TempFolder folder;
    const std::string file = folder.file("results.sqlite");
    // The quote inside the passphrase would show up any step that pastes it into SQL text
    // unescaped.
    const std::string passphrase = "o'ther key";
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_key(db, passphrase.data(), static_cast<int>(passphrase.size())), SQLITE_OK);
        // Creating and filling the table makes the library write the file, and with it the salt
        // that keyForEncryptedFile reads further down.
        ASSERT_EQ(execute(db, "CREATE TABLE t(v TEXT); INSERT INTO t VALUES('kept')"), SQLITE_OK);
        sqlite3_close(db);
    }
    const auto opens = [&](const std::string& key) {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_key(db, key.data(), static_cast<int>(key.size())), SQLITE_OK);
        // sqlite3_key accepts a wrong key without complaint; only the first statement that reads
        // the file shows whether the key fits.
        const bool readable = execute(db, "SELECT v FROM t") == SQLITE_OK;
        sqlite3_close(db);
        return readable;
    };
    const std::string key = keyForEncryptedFile(file, passphrase);
    // The raw key is written as x'...': two characters in front, two hex digits for each key byte,
    // one closing quote.
    ASSERT_EQ(key.size(), 2 + 2 * kDatabaseKeyBytes + 1u);
    EXPECT_EQ(key.substr(0, 2), "x'");
    EXPECT_TRUE(opens(key));
    EXPECT_FALSE(opens(keyForEncryptedFile(file, "tornemilo")));
}

// Without a salt to read the passphrase goes to the library as it is.
TEST(DatabaseKey, FilesWithoutASaltKeepThePassphrase)
{
    TempFolder folder;
    const std::string shortFile = folder.file("short.sqlite");
    // Fifteen bytes are one fewer than the 16-byte salt at the start of an encrypted file.
    std::ofstream(shortFile) << "fifteen bytes!!";
    // Opening a pipe that has no writer for plain reading blocks, so a lookup that treated it like
    // a file would hang the test here.
    ASSERT_EQ(::mkfifo(folder.file("pipe.sqlite").c_str(), 0600), 0);
    const std::string saltless[] = {folder.file("missing.sqlite"), shortFile, folder.path(), folder.file("pipe.sqlite")};
    for (const std::string& path : saltless) EXPECT_EQ(keyForEncryptedFile(path, "tornemilo"), "tornemilo") << path;
}

// What the library takes as a raw key, or as no key at all, goes to it unchanged.
TEST(DatabaseKey, RawAndEmptyKeysGoAsTheyAre)
{
    TempFolder folder;
    const std::string file = folder.file("long.sqlite");
    // 64 bytes are enough to hold a salt, so a key that comes back unchanged was kept because of
    // its form and not for want of a salt.
    std::ofstream(file) << std::string(64, 's');
    // 64 hex digits are a 32-byte key; 96 are such a key followed by a 16-byte salt.
    const std::string hex64(64, 'a'), hex96(96, 'F');
    // The cases that are not raw each miss the form in one way: a "g" among 64 characters, 62
    // digits instead of 64, or no closing quote.
    struct Case {
        std::string key;
        bool raw;
    } const cases[] = {
        {"x'" + hex64 + "'", true},        {"X'" + hex64 + "'", true},
        {"x'" + hex96 + "'", true},        {"x'" + hex64.substr(1) + "g'", false},
        {"x'" + hex64.substr(2) + "'", false}, {"x'" + hex64, false},
        {"", true},
    };
    for (const Case& c : cases) {
        const std::string key = keyForEncryptedFile(file, c.key);
        if (c.raw)
            EXPECT_EQ(key, c.key) << c.key;
        else
            EXPECT_NE(key, c.key) << c.key;  // derived: a passphrase to the library
    }
}

}  // namespace
