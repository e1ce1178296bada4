/*
 * Produces a repeatable number stream from a table, a carry and an index that next() advances
 * together, so a result depends on how many draws came before.
 */
#include "qb/cmwc_random.h"

namespace qb {

namespace {
constexpr std::uint32_t kGolden = 0x9E3779B9u;
constexpr std::uint64_t kMultiplier = 18782;
constexpr std::uint32_t kInitialCarry = 362436;
constexpr std::uint32_t kSeed = 666;
}  // namespace

// Starting at the last index makes the first next() wrap to entry 0: (4095 + 1) & 4095 = 0.
CmwcRandom::CmwcRandom() : carry_(kInitialCarry), index_(kLag - 1)
{
    q_[0] = kSeed;
    q_[1] = kSeed + kGolden;
    q_[2] = kSeed + 2 * kGolden;
    for (std::uint32_t k = 3; k < kLag; ++k) q_[k] = q_[k - 3] ^ q_[k - 2] ^ kGolden ^ k;
}

std::uint32_t CmwcRandom::next()
{
    index_ = (index_ + 1) & (kLag - 1);
    const std::uint64_t t = kMultiplier * q_[index_] + carry_;
    carry_ = static_cast<std::uint32_t>(t >> 32);
    std::uint32_t x = static_cast<std::uint32_t>(t) + carry_;
    // A sum below the carry means the 32-bit addition wrapped, so the lost overflow is added back
    // to both.
    if (x < carry_) {
        ++x;
        ++carry_;
    }
    q_[index_] = 0xFFFFFFFEu - x;
    return q_[index_];
}

float CmwcRandom::uniform(float a, float b)
{
    return static_cast<float>((b - a) * (static_cast<float>(next()) / 4294967296.0) + a);
}

CmwcRandom& CmwcRandom::shared()
{
    static CmwcRandom generator;
    return generator;
}

}  // namespace qb
