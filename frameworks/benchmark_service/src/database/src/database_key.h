#pragma once

// The cipher key of an existing encrypted results database, derived here rather than by the
// database library: the same PBKDF2-HMAC-SHA1 over the passphrase and the file's salt (64,000
// rounds, 32 bytes), computed in a fraction of the library's time, and handed to it in its
// raw-key form.
#include <string>

namespace bsvc {

constexpr int kDatabaseKeyRounds = 64000;
constexpr int kDatabaseSaltBytes = 16;
constexpr int kDatabaseKeyBytes = 32;

// PBKDF2-HMAC-SHA1 of `passphrase` and `salt` with `rounds` rounds, `bytes` long.
std::string pbkdf2HmacSha1(const std::string& passphrase, const std::string& salt, int rounds, int bytes);

// Whether the library takes `key` as a raw key rather than a passphrase.
bool isRawKey(const std::string& key);

// The key to give the database library for the encrypted file at `path`: "x'<64 hex digits>'",
// the key it would derive from `passphrase` and the file's salt (its first 16 bytes), or the
// passphrase itself when it is empty or a raw key, or when the file is missing,
// not a regular file or too short.
std::string keyForEncryptedFile(const std::string& path, const std::string& passphrase);

}  // namespace bsvc
