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

// A fresh random salt for each call.
PasswordHash hashPassword(const std::string& password, int iterations = 100000);
// Constant-time comparison; false for a malformed hash.
bool verifyPassword(const PasswordHash& hash, const std::string& password);

}  // namespace datahost
