#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qb {

// A global or local (work-group, block) size of 0 to 3 dimensions. The active components
// are the first `dims` of x, y, z; the 1- and 2-dimensional constructors set the others to 1.
class WorkSize {
public:
    // (1, 1, 1), 0 dimensions.
    WorkSize() = default;
    explicit WorkSize(std::uint64_t x) : x_(x), dims_(1) {}
    WorkSize(std::uint64_t x, std::uint64_t y) : x_(x), y_(y), dims_(2) {}
    WorkSize(std::uint64_t x, std::uint64_t y, std::uint64_t z) : x_(x), y_(y), z_(z), dims_(3) {}
    // Stores all four as given.
    WorkSize(std::int32_t dims, std::uint64_t x, std::uint64_t y, std::uint64_t z) : x_(x), y_(y), z_(z), dims_(dims) {}

    std::uint64_t x() const { return x_; }
    std::uint64_t y() const { return y_; }
    std::uint64_t z() const { return z_; }
    std::int32_t dims() const { return dims_; }
    // Component i (0 x, 1 y, 2 z).
    std::uint64_t operator[](int i) const { return i == 0 ? x_ : i == 1 ? y_ : z_; }

    // Product of the active components; 1 for 0 dimensions.
    std::uint64_t product() const;
    // Every active component divisible by b's (which must not be 0 there).
    bool isMultipleOf(const WorkSize& b) const;
    // Each active component becomes the smaller of itself and b's.
    void clampTo(const WorkSize& b);
    WorkSize flatten() const { return WorkSize(product()); }
    // (s, n / s) with n = product, s = sqrt(n) rounded.
    WorkSize toSquare2D() const;
    // (p / q, q) with p the largest power of two up to the product and q = 2^floor(log2 sqrt p).
    WorkSize toPowerOfTwo2D() const;
    // "{x}", "{x, y}", "{x, y, z}" (x also for 0 dimensions).
    std::string toString() const;

    // Group counts global / local; logs a warning when a component does not divide evenly.
    // Local components must not be 0.
    static WorkSize checkPadding(const WorkSize& global, const WorkSize& local);

private:
    std::uint64_t x_ = 1;
    std::uint64_t y_ = 1;
    std::uint64_t z_ = 1;
    std::int32_t dims_ = 0;
};

// Component-wise on all three components; a component divided by 0 gives 0. The dimension
// count is the smaller of the two.
WorkSize operator/(const WorkSize& a, const WorkSize& b);
WorkSize operator%(const WorkSize& a, const WorkSize& b);
WorkSize operator+(const WorkSize& a, const WorkSize& b);
WorkSize operator-(const WorkSize& a, const WorkSize& b);

// 1-D local-size candidates, largest first: the powers of two from floorPowerOfTwo(limit)
// down to max(8, minimum).
std::vector<WorkSize> workSizeCandidates1D(std::uint64_t limit, std::uint64_t minimum = 0);
// 2-D local-size candidates for a group-size limit, in a fixed order; the second argument
// is not used.
std::vector<WorkSize> workSizeCandidates2D(std::uint64_t limit, std::uint64_t unused = 0);
// Appends 32 ... 1024 (ascending) up to the limit that divide the global size.
void workSizeCandidatesForGlobal1D(std::uint64_t limit, std::uint32_t global, std::vector<WorkSize>& list);
// Appends the 2-D candidates up to the limit that fit the global size.
void workSizeCandidatesForGlobal2D(std::uint64_t limit, std::uint32_t globalX, std::uint32_t globalY,
                                   std::vector<WorkSize>& list);

// The value when it is 0 or a power of two, else the largest power of two below it.
std::uint64_t floorPowerOfTwo(std::uint64_t value);
// (a - 1) / b + 1; b must not be 0.
std::uint64_t divideRoundUp(std::uint64_t a, std::uint64_t b);
// To a multiple of b > 0, toward +infinity / -infinity.
std::int32_t roundUp(std::int32_t a, std::int32_t b);
std::int32_t roundDown(std::int32_t a, std::int32_t b);

}  // namespace qb
