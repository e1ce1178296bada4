#define OPENSSL_SUPPRESS_DEPRECATED  // SHA1_Transform: the one-block step the rounds are made of
#include "database_key.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <openssl/sha.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <future>
#include <vector>

namespace bsvc {

namespace {

// The states of SHA-1 after the key's inner and outer pad block.
struct HmacStart {
    SHA_CTX inner;
    SHA_CTX outer;
};

HmacStart hmacStart(const std::string& passphrase)
{
    unsigned char key[SHA_CBLOCK] = {};
    if (passphrase.size() > SHA_CBLOCK)
        SHA1(reinterpret_cast<const unsigned char*>(passphrase.data()), passphrase.size(), key);
    else
        std::memcpy(key, passphrase.data(), passphrase.size());
    unsigned char innerPad[SHA_CBLOCK], outerPad[SHA_CBLOCK];
    for (int i = 0; i < SHA_CBLOCK; ++i) {
        innerPad[i] = key[i] ^ 0x36;
        outerPad[i] = key[i] ^ 0x5c;
    }
    HmacStart start;
    SHA1_Init(&start.inner);
    SHA1_Update(&start.inner, innerPad, SHA_CBLOCK);
    SHA1_Init(&start.outer);
    SHA1_Update(&start.outer, outerPad, SHA_CBLOCK);
    return start;
}

// Hashes the digest in the first 20 bytes of `block` (padded as the second block of an 84-byte
// message) on from `state`, and writes the new digest there.
inline void hashDigestBlock(const SHA_CTX& state, unsigned char* block)
{
    SHA_CTX c = state;
    SHA1_Transform(&c, block);
    const SHA_LONG h[5] = {c.h0, c.h1, c.h2, c.h3, c.h4};
    for (int i = 0; i < 5; ++i) {
        block[4 * i] = static_cast<unsigned char>(h[i] >> 24);
        block[4 * i + 1] = static_cast<unsigned char>(h[i] >> 16);
        block[4 * i + 2] = static_cast<unsigned char>(h[i] >> 8);
        block[4 * i + 3] = static_cast<unsigned char>(h[i]);
    }
}

// Block `index` (from 1) of the output: 20 bytes.
std::string outputBlock(const HmacStart& start, const std::string& salt, int rounds, unsigned index)
{
    unsigned char block[SHA_CBLOCK] = {};
    block[SHA_DIGEST_LENGTH] = 0x80;
    const unsigned bits = (SHA_CBLOCK + SHA_DIGEST_LENGTH) * 8;
    block[SHA_CBLOCK - 2] = static_cast<unsigned char>(bits >> 8);
    block[SHA_CBLOCK - 1] = static_cast<unsigned char>(bits);

    const unsigned char number[4] = {static_cast<unsigned char>(index >> 24), static_cast<unsigned char>(index >> 16),
                                     static_cast<unsigned char>(index >> 8), static_cast<unsigned char>(index)};
    SHA_CTX first = start.inner;
    SHA1_Update(&first, salt.data(), salt.size());
    SHA1_Update(&first, number, sizeof number);
    SHA1_Final(block, &first);
    hashDigestBlock(start.outer, block);
    unsigned char sum[SHA_DIGEST_LENGTH];
    std::memcpy(sum, block, sizeof sum);
    for (int round = 1; round < rounds; ++round) {
        hashDigestBlock(start.inner, block);
        hashDigestBlock(start.outer, block);
        for (int k = 0; k < SHA_DIGEST_LENGTH; ++k) sum[k] ^= block[k];
    }
    return std::string(reinterpret_cast<const char*>(sum), sizeof sum);
}

std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

}  // namespace

std::string pbkdf2HmacSha1(const std::string& passphrase, const std::string& salt, int rounds, int bytes)
{
    const HmacStart start = hmacStart(passphrase);
    const int blocks = (bytes + SHA_DIGEST_LENGTH - 1) / SHA_DIGEST_LENGTH;
    // the blocks are independent: all but the first on threads of their own
    std::vector<std::future<std::string>> later;
    for (int index = 2; index <= blocks; ++index)
        later.push_back(std::async(std::launch::async, outputBlock, std::cref(start), std::cref(salt), rounds,
                                   static_cast<unsigned>(index)));
    std::string key = outputBlock(start, salt, rounds, 1);
    for (std::future<std::string>& block : later) key += block.get();
    key.resize(static_cast<std::size_t>(std::max(0, bytes)));
    return key;
}

bool isRawKey(const std::string& key)
{
    // x'<64 hex digits>' or x'<96 hex digits>' (key and salt), the x in either case
    if ((key.size() != 67 && key.size() != 99) || (key[0] != 'x' && key[0] != 'X') || key[1] != '\'' ||
        key.back() != '\'')
        return false;
    return std::all_of(key.begin() + 2, key.end() - 1, [](unsigned char c) { return std::isxdigit(c) != 0; });
}

std::string keyForEncryptedFile(const std::string& path, const std::string& passphrase)
{
    // an empty key is the library's to judge (it refuses one)
    if (passphrase.empty() || isRawKey(passphrase)) return passphrase;
    // never waits for the writer of a named pipe, never follows a link
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return passphrase;
    struct ::stat info {};
    char salt[kDatabaseSaltBytes];
    const bool read = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                      ::read(fd, salt, sizeof salt) == static_cast<ssize_t>(sizeof salt);
    ::close(fd);
    if (!read) return passphrase;
    return "x'" + hex(pbkdf2HmacSha1(passphrase, std::string(salt, sizeof salt), kDatabaseKeyRounds,
                                     kDatabaseKeyBytes)) +
           "'";
}

}  // namespace bsvc
