// The primitives through qb_cu on the executing test driver: sorted, scanned and reduced
// random arrays equal the host's std::sort, std::inclusive_scan and min / max, from the
// smallest size each serves to ones over many blocks and levels.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "primitive_checks.h"
#include "primitives_exec_fixture.h"
#include "qb/raytrace_cu/primitives.h"

namespace {

using namespace primitive_checks;
using primitives_exec::PrimitivesExecTest;

}  // namespace

// Every value is the pair's index, so a lost or doubled pair shows up even where keys repeat.
// Pairs with equal keys may come back in either order, because the check compares the pairs as a
// set and demands only the keys' order.
TEST_F(PrimitivesExecTest, TheSortOrdersPairsByKeyLikeStdSort)
{
    CURTM_BitonicMerge_INT sort;
    sort.init(0, context, stream);
    // one block (the local sort only), two blocks, and a longer global merge network
    for (std::int32_t n : {512, 1024, 8192}) {
        SCOPED_TRACE(n);
        const std::vector<Pair> pairs = randomPairs(n, random);
        qb::cu::Buffer* data = upload(pairs);
        // The count goes in first, then the buffer, then the launches; the sort works in place, so
        // the same buffer is read back.
        sort.setup(n, 128);
        sort.setBuffers(data);
        sort.run();
        expectSortedLikeStdSort(download<Pair>(data, pairs.size()), pairs);
    }
    sort.release();
}

TEST_F(PrimitivesExecTest, TheScanMakesInclusivePrefixSumsAndTheTotal)
{
    struct Case {
        std::int32_t count;
        std::int32_t block;
        bool inPlace;
    };
    // The number of levels follows from the block: 100 elements fit one, 1000 make 8 block sums,
    // 70000 make 547 and then 5. Values average 475, so 3000000 of them sum to about 1.4 billion,
    // still within 32 bits.
    const Case cases[] = {{1, 128, true},     {100, 128, false}, {1000, 128, true},
                          {70000, 128, false}, {777, 96, true},  {3000000, 512, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " in blocks of " + std::to_string(c.block) +
                     (c.inPlace ? ", in place" : ", into an output"));
        const std::vector<std::int32_t> values = randomInts(c.count, random);
        qb::cu::Buffer* in = upload(values);
        // A null output makes the scan overwrite its input.
        qb::cu::Buffer* out = c.inPlace ? nullptr : upload(std::vector<std::int32_t>(values.size(), 0));
        CURTM_Scan_INTSUM scan;
        scan.init(0, context, stream, QB_STAGE_DATA "/qb/");
        scan.setup(c.count, c.block);
        // With no total buffer given the scan provides its own, which has to be read through
        // totalBuffer() before release().
        scan.setBuffers(in, out, nullptr);
        scan.run();

        std::vector<std::int32_t> want(values.size());
        std::inclusive_scan(values.begin(), values.end(), want.begin());
        EXPECT_EQ(download<std::int32_t>(out ? out : in, values.size()), want);
        EXPECT_EQ(download<std::int32_t>(scan.totalBuffer(), 1).front(), want.back());
        if (out) {
            EXPECT_EQ(download<std::int32_t>(in, values.size()), values) << "the input is kept";
        }
        scan.release();
    }
}

TEST_F(PrimitivesExecTest, TheBoxReductionGivesTheBoundsOfAllBoxes)
{
    for (const SizeCase& c : boxReductionCases()) {
        SCOPED_TRACE(c.name());
        const std::vector<Box> boxes = randomBoxes(std::size_t(c.count), random);
        // The result starts as zeros, so its w of 0 differs from the host's 1 until the reduction
        // has written it.
        qb::cu::Buffer* out = upload(std::vector<Box>(1));
        CURTM_Reduction_AABB reduce;
        reduce.init(0, context, stream);
        std::int64_t bytes = 0;
        reduce.setup(c.count, c.block, bytes);
        reduce.setBuffers(upload(boxes), out);
        reduce.run();
        expectSameBox(download<Box>(out, 1).front(), hostBounds(boxes));
        reduce.release();
    }
}

TEST_F(PrimitivesExecTest, ThePointReductionGivesTheSmallestAndLargestComponents)
{
    // One object serves all three sizes: release() ends each size but leaves the kernels usable
    // for the next setup(), and the module is unloaded only after the last.
    CURTM_Reduction_F4MINMAX minmax;
    minmax.init(0, context, stream);
    for (std::int32_t n : {1, 1000, 20000}) {
        SCOPED_TRACE(n);
        const std::vector<float> points = randomPoints(n, random);
        qb::cu::Buffer* smallest = upload(std::vector<float>(4, 0.0f));
        qb::cu::Buffer* largest = upload(std::vector<float>(4, 0.0f));
        minmax.setup(n, 64);
        minmax.setBuffers(smallest, largest, upload(points));
        minmax.run();
        // Exact comparison of floats holds here, since a minimum or maximum is one of the inputs
        // and is never rounded.
        expectComponentBounds(points, download<float>(smallest, 4), download<float>(largest, 4));
        minmax.release();
    }
    minmax.unloadModule();
}
