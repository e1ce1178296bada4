#pragma once

// Random inputs of the primitives and the host's answers, for their tests on either API.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "qb/raytrace_cu/launch_plan.h"

namespace primitive_checks {

struct Pair {
    std::int32_t key;
    std::int32_t value;
};
struct Box {
    float min[4];
    float max[4];
};
static_assert(sizeof(Box) == qb::rtm::kBoxBytes, "boxes are 32 bytes");
constexpr float kLargest = 3.4028235e38f;

// A level-wise primitive's element count and block size: one element, one block, two
// levels, three, and a block size that is no power of two.
struct SizeCase {
    std::int32_t count;
    std::int32_t block;
    std::string name() const { return std::to_string(count) + " in blocks of " + std::to_string(block); }
};
inline const std::vector<SizeCase>& boxReductionCases()
{
    static const std::vector<SizeCase> cases{{1, 128}, {128, 128}, {1000, 128}, {70000, 128}, {333, 50}};
    return cases;
}

// n pairs with keys in [-n/4, n/4] (so with repeats), each value its index.
inline std::vector<Pair> randomPairs(std::int32_t n, std::mt19937& random)
{
    std::uniform_int_distribution<std::int32_t> key(-n / 4, n / 4);
    std::vector<Pair> pairs(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < pairs.size(); ++i) pairs[i] = {key(random), std::int32_t(i)};
    return pairs;
}

// The keys in std::sort's order, and the same pairs, only reordered.
inline void expectSortedLikeStdSort(std::vector<Pair> got, std::vector<Pair> pairs)
{
    ASSERT_EQ(got.size(), pairs.size());
    std::vector<std::int32_t> gotKeys, wantKeys;
    for (const Pair& p : got) gotKeys.push_back(p.key);
    for (const Pair& p : pairs) wantKeys.push_back(p.key);
    std::sort(wantKeys.begin(), wantKeys.end());
    EXPECT_EQ(gotKeys, wantKeys);
    auto byBoth = [](const Pair& a, const Pair& b) { return a.key != b.key ? a.key < b.key : a.value < b.value; };
    std::sort(got.begin(), got.end(), byBoth);
    std::sort(pairs.begin(), pairs.end(), byBoth);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        ASSERT_EQ(got[i].key, pairs[i].key) << i;
        ASSERT_EQ(got[i].value, pairs[i].value) << i;
    }
}

inline std::vector<std::int32_t> randomInts(std::int32_t n, std::mt19937& random)
{
    std::uniform_int_distribution<std::int32_t> v(-50, 1000);
    std::vector<std::int32_t> values(static_cast<std::size_t>(n));
    for (std::int32_t& x : values) x = v(random);
    return values;
}

// Random boxes, each a valid box with min <= max; w stays 1.
inline std::vector<Box> randomBoxes(std::size_t n, std::mt19937& random)
{
    std::uniform_real_distribution<float> v(-100.0f, 100.0f);
    std::vector<Box> boxes(n);
    for (Box& b : boxes) {
        for (int c = 0; c < 3; ++c) {
            const float a = v(random), z = v(random);
            b.min[c] = std::min(a, z);
            b.max[c] = std::max(a, z);
        }
        b.min[3] = b.max[3] = 1.0f;
    }
    return boxes;
}

inline Box hostBounds(const std::vector<Box>& boxes)
{
    Box out{{kLargest, kLargest, kLargest, 1.0f}, {-kLargest, -kLargest, -kLargest, 1.0f}};
    for (const Box& b : boxes)
        for (int c = 0; c < 4; ++c) {
            out.min[c] = std::min(out.min[c], b.min[c]);
            out.max[c] = std::max(out.max[c], b.max[c]);
        }
    return out;
}

inline void expectSameBox(const Box& got, const Box& want)
{
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(got.min[c], want.min[c]) << "min " << c;
        EXPECT_EQ(got.max[c], want.max[c]) << "max " << c;
    }
}

// 4 n random floats: n four-float points.
inline std::vector<float> randomPoints(std::int32_t n, std::mt19937& random)
{
    std::uniform_real_distribution<float> v(-1000.0f, 1000.0f);
    std::vector<float> p(4 * std::size_t(n));
    for (float& x : p) x = v(random);
    return p;
}

// The smallest and largest of each component of the points.
inline void expectComponentBounds(const std::vector<float>& points, const std::vector<float>& smallest,
                                  const std::vector<float>& largest)
{
    std::vector<float> wantSmallest(4, kLargest), wantLargest(4, -kLargest);
    for (std::size_t i = 0; i < points.size(); ++i) {
        wantSmallest[i % 4] = std::min(wantSmallest[i % 4], points[i]);
        wantLargest[i % 4] = std::max(wantLargest[i % 4], points[i]);
    }
    EXPECT_EQ(smallest, wantSmallest);
    EXPECT_EQ(largest, wantLargest);
}

}  // namespace primitive_checks
