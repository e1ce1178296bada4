#pragma once

#include <string>

#include "lx/json.h"

namespace datahost {

// A salted PBKDF2-HMAC-SHA256 hash of a password; the password itself is never kept.
struct PasswordHash {
    std::string salt;  // hexadecimal
    int iterations = 0;
    std::string hash;  // hexadecimal

    lx::JsonValue toJson() const;
    static PasswordHash fromJson(const lx::JsonValue& value);
};

// The PBKDF2 iterations of new hashes.
constexpr int kPasswordIterations = 100000;

// A fresh random salt for each call.
PasswordHash hashPassword(const std::string& password, int iterations = kPasswordIterations);
// Constant-time comparison; false for a malformed hash.
bool verifyPassword(const PasswordHash& hash, const std::string& password);
// A well-formed hash that no password matches (random salt and digest): verifying against it
// costs what verifying against a real hash of `iterations` costs.
PasswordHash decoyHash(int iterations = kPasswordIterations);

}  // namespace datahost
