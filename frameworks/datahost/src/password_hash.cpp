/*
 * Turns passwords into salted PBKDF2-SHA256 hashes, checks passwords against them and converts
 * them to and from JSON. Salt and hash travel as lower-case hex text and become bytes only for the
 * derivation and the comparison. The iteration count is stored with each hash, so hashes made with
 * different counts can still be verified.
 */
#include "datahost/password_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace datahost {

namespace {

constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;

std::string toHex(const std::vector<unsigned char>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// Accepts only what toHex writes: an even number of lower-case digits. "4f" gives 4 * 16 + 15 =
// 79. Empty text succeeds with no bytes, so callers must check the length themselves.
bool fromHex(const std::string& text, std::vector<unsigned char>& bytes)
{
    if (text.size() % 2 != 0) return false;
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int value = 0;
        for (std::size_t j = i; j < i + 2; ++j) {
            const char c = text[j];
            int digit;
            if (c >= '0' && c <= '9') digit = c - '0';
            else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            else return false;
            value = value * 16 + digit;
        }
        bytes.push_back(static_cast<unsigned char>(value));
    }
    return true;
}

std::vector<unsigned char> derive(const std::string& password, const std::vector<unsigned char>& salt,
                                  int iterations)
{
    std::vector<unsigned char> out(kHashBytes);
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), static_cast<int>(out.size()),
                          out.data()) != 1)
        throw std::runtime_error("PBKDF2 failed");
    return out;
}

std::vector<unsigned char> randomBytes(std::size_t count)
{
    std::vector<unsigned char> bytes(count);
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) throw std::runtime_error("no random bytes");
    return bytes;
}

}  // namespace

lx::JsonValue PasswordHash::toJson() const
{
    lx::JsonValue value = lx::JsonValue::object();
    value["scheme"] = "pbkdf2-sha256";
    value["iterations"] = iterations;
    value["salt"] = salt;
    value["hash"] = hash;
    return value;
}

// Another scheme yields a default PasswordHash. The fields are copied unchecked; verifyPassword
// judges them.
PasswordHash PasswordHash::fromJson(const lx::JsonValue& value)
{
    PasswordHash hash;
    if (value["scheme"].str() != "pbkdf2-sha256") return hash;
    hash.iterations = static_cast<int>(value["iterations"].integer());
    hash.salt = value["salt"].str();
    hash.hash = value["hash"].str();
    return hash;
}

PasswordHash hashPassword(const std::string& password, int iterations)
{
    const std::vector<unsigned char> salt = randomBytes(kSaltBytes);
    PasswordHash hash;
    hash.salt = toHex(salt);
    hash.iterations = iterations;
    hash.hash = toHex(derive(password, salt, iterations));
    return hash;
}

bool verifyPassword(const PasswordHash& hash, const std::string& password)
{
    std::vector<unsigned char> salt, expected;
    // Stored values may be damaged, so they are checked before the costly derivation. The length
    // check also guards the comparison below, which reads kHashBytes from both buffers.
    if (hash.iterations <= 0 || !fromHex(hash.salt, salt) || salt.empty() || !fromHex(hash.hash, expected) ||
        expected.size() != kHashBytes)
        return false;
    const std::vector<unsigned char> actual = derive(password, salt, hash.iterations);
    // CRYPTO_memcmp takes the same time wherever the bytes differ, unlike memcmp.
    return CRYPTO_memcmp(actual.data(), expected.data(), kHashBytes) == 0;
}

// The hash is random rather than derived, so no password is known to match it. Its shape passes
// the checks of verifyPassword, which therefore runs the full derivation for the given iterations.
PasswordHash decoyHash(int iterations)
{
    PasswordHash hash;
    hash.salt = toHex(randomBytes(kSaltBytes));
    hash.iterations = iterations;
    hash.hash = toHex(randomBytes(kHashBytes));
    return hash;
}

}  // namespace datahost
