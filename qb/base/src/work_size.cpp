/*
 * Arithmetic on work sizes of up to three dimensions, and lists of local sizes worth trying under
 * a given limit. The operators share one component-wise helper, and checkPadding builds on two of
 * them. Products, multiples and text look only at the active dimensions.
 */
#include "qb/work_size.h"

#include <algorithm>
#include <cmath>

#include "lx/log.h"

namespace qb {

namespace {

using Op = std::uint64_t (*)(std::uint64_t, std::uint64_t);

WorkSize componentWise(const WorkSize& a, const WorkSize& b, Op op)
{
    // The result has the smaller number of dimensions, but all three components are computed,
    // inactive ones included.
    return WorkSize(std::min(a.dims(), b.dims()), op(a.x(), b.x()), op(a.y(), b.y()), op(a.z(), b.z()));
}

bool isMultiple(std::uint64_t value, std::uint64_t of) { return value % of == 0; }

}  // namespace

std::uint64_t WorkSize::product() const
{
    std::uint64_t p = 1;
    // With no active dimension the product is the empty one, 1.
    for (int i = 0; i < dims_ && i < 3; ++i) p *= (*this)[i];
    return p;
}

bool WorkSize::isMultipleOf(const WorkSize& b) const
{
    // Each active component of b must be nonzero, as it is used as a divisor here.
    for (int i = 0; i < dims_ && i < 3; ++i)
        if ((*this)[i] % b[i] != 0) return false;
    return true;
}

void WorkSize::clampTo(const WorkSize& b)
{
    if (dims_ >= 1) x_ = std::min(x_, b.x_);
    if (dims_ >= 2) y_ = std::min(y_, b.y_);
    if (dims_ >= 3) z_ = std::min(z_, b.z_);
}

WorkSize WorkSize::toSquare2D() const
{
    const std::uint64_t n = product();
    // Adding 0.5 rounds the root to the nearest integer. For 12 it is 3.46, so s = 3 and the
    // result is (3, 4). The division drops a remainder: 10 gives (3, 3). The product must be at
    // least 1.
    const auto s = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(n)) + 0.5);
    return WorkSize(s, n / s);
}

WorkSize WorkSize::toPowerOfTwo2D() const
{
    const auto n = static_cast<double>(product());
    // p is the largest power of two within the product and q the largest within the root of p, so
    // the first side is equal to the second or twice it. A product of 100 gives p = 64 and (8, 8);
    // 32 gives q = 4 and (8, 4).
    const double p = std::exp2(std::floor(std::log2(n)));
    const double q = std::exp2(std::floor(std::log2(std::sqrt(p))));
    return WorkSize(static_cast<std::uint64_t>(p / q + 0.5), static_cast<std::uint64_t>(q + 0.5));
}

std::string WorkSize::toString() const
{
    std::string text = "{" + std::to_string(x_);
    for (int i = 1; i < dims_ && i < 3; ++i) text += ", " + std::to_string((*this)[i]);
    return text + "}";
}

WorkSize WorkSize::checkPadding(const WorkSize& global, const WorkSize& local)
{
    const WorkSize rest = global % local;
    // Uneven division only produces a warning; the truncated quotient is returned either way. A
    // zero local component counts as no remainder and gives a quotient of 0.
    if (rest.x() != 0 || rest.y() != 0 || rest.z() != 0) {
        auto i32 = [](std::uint64_t v) { return static_cast<std::int32_t>(v); };
        lx::log::logf(lx::log::kWarning, "[WorkSize]: Worksize padding may needed: global(%d,%d,%d), local((%d,%d,%d)",
                      i32(global.x()), i32(global.y()), i32(global.z()), i32(local.x()), i32(local.y()),
                      i32(local.z()));
    }
    return global / local;
}

WorkSize operator/(const WorkSize& a, const WorkSize& b)
{
    return componentWise(a, b, [](std::uint64_t x, std::uint64_t y) -> std::uint64_t { return y ? x / y : 0; });
}

WorkSize operator%(const WorkSize& a, const WorkSize& b)
{
    return componentWise(a, b, [](std::uint64_t x, std::uint64_t y) -> std::uint64_t { return y ? x % y : 0; });
}

WorkSize operator+(const WorkSize& a, const WorkSize& b)
{
    return componentWise(a, b, [](std::uint64_t x, std::uint64_t y) { return x + y; });
}

WorkSize operator-(const WorkSize& a, const WorkSize& b)
{
    return componentWise(a, b, [](std::uint64_t x, std::uint64_t y) { return x - y; });
}

std::vector<WorkSize> workSizeCandidates1D(std::uint64_t limit, std::uint64_t minimum)
{
    std::vector<WorkSize> list;
    // Largest first: limit 100 with minimum 16 gives 64, 32, 16. Nothing below 8 is offered, so a
    // limit under 8 gives an empty list.
    for (std::uint64_t c = floorPowerOfTwo(limit); c != 0 && c >= 8 && c >= minimum; c /= 2) list.emplace_back(c);
    return list;
}

std::vector<WorkSize> workSizeCandidates2D(std::uint64_t limit, std::uint64_t)
{
    struct Step {
        std::uint64_t least;
        WorkSize size;
    };
    // Ordered from large to small; least is the number of items in the size, so 128 admits
    // everything but 16 by 16.
    static const Step steps[] = {{256, WorkSize(16, 16)}, {128, WorkSize(8, 16)}, {128, WorkSize(16, 8)},
                                 {64, WorkSize(8, 8)},    {32, WorkSize(4, 8)},   {32, WorkSize(8, 4)}};
    std::vector<WorkSize> list;
    for (const Step& s : steps)
        if (limit >= s.least) list.push_back(s.size);
    return list;
}

void workSizeCandidatesForGlobal1D(std::uint64_t limit, std::uint32_t global, std::vector<WorkSize>& list)
{
    // Appends in ascending order to whatever the list already holds. Limit 256 with global 192
    // adds 32 and 64, as 128 does not divide 192.
    for (std::uint64_t c = 32; c <= 1024; c *= 2)
        if (c <= limit && isMultiple(global, c)) list.emplace_back(c);
}

void workSizeCandidatesForGlobal2D(std::uint64_t limit, std::uint32_t gx, std::uint32_t gy,
                                   std::vector<WorkSize>& list)
{
    // Sizes with a side of 32 must also divide the global size; the smaller ones below depend on
    // the limit alone.
    if (limit >= 1024 && isMultiple(gx, 32) && isMultiple(gy, 32)) list.emplace_back(32, 32);
    if (limit >= 512) {
        if (isMultiple(gx, 32) && isMultiple(gy, 16)) list.emplace_back(32, 16);
        if (isMultiple(gx, 16) && isMultiple(gy, 32)) list.emplace_back(16, 32);
    }
    if (limit >= 256) list.emplace_back(16, 16);
    if (limit >= 128) {
        list.emplace_back(16, 8);
        list.emplace_back(8, 16);
    }
    if (limit >= 64) list.emplace_back(8, 8);
}

std::uint64_t floorPowerOfTwo(std::uint64_t value)
{
    if (value == 0) return 0;
    std::uint64_t p = 1;
    while (p <= value / 2) p *= 2;
    return p;
}

// Needs a and b of at least 1. Unlike a + b - 1, this form cannot overflow: 9 over 4 gives 8 / 4 +
// 1 = 3.
std::uint64_t divideRoundUp(std::uint64_t a, std::uint64_t b) { return (a - 1) / b + 1; }

// Integer division truncates toward zero, which already rounds a negative a up: -5 with b = 4
// gives -4, and 5 gives 8. b must be positive.
std::int32_t roundUp(std::int32_t a, std::int32_t b) { return a >= 0 ? ((a + b - 1) / b) * b : (a / b) * b; }

// Here the negative side needs the correction: -5 with b = 4 becomes -8 / 4 * 4 = -8.
std::int32_t roundDown(std::int32_t a, std::int32_t b) { return a >= 0 ? (a / b) * b : ((a - b + 1) / b) * b; }

}  // namespace qb
