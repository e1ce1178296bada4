#pragma once

#include <array>
#include <cstdint>

namespace qb {

// Marsaglia's complement-multiply-with-carry generator with lag 4096, starting from a fixed
// table (the same sequence on every run). Not thread-safe; one per user.
class CmwcRandom {
public:
    static constexpr std::uint32_t kLag = 4096;

    CmwcRandom();

    std::uint32_t next();
    // (b - a) * next / 2^32 + a in float; may round to exactly b.
    float uniform(float a, float b);

    // The process-wide generator of a plug-in (each plug-in links its own), never reseeded.
    static CmwcRandom& shared();

private:
    std::array<std::uint32_t, kLag> q_;
    std::uint32_t carry_;
    std::uint32_t index_;
};

}  // namespace qb
