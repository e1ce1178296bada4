// Every primitive kernel that writes device memory, launched by the primitives' own plans on
// caller buffers of exactly the elements they hold: a write past them reaches the test
// driver's guard zone and fails the launch. The sizes take one block, several blocks and
// levels, and counts that are no multiple of the block.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "primitive_checks.h"
#include "primitives_exec_fixture.h"
#include "qb/cu/base.h"
#include "qb/cu/context.h"
#include "qb/cu/testing/guard_cases.h"
#include "qb/raytrace_cu/primitives.h"
#include "qb/resources.h"

namespace {

using namespace primitive_checks;

// Public for the case table.
class PrimitivesGuardCases : public primitives_exec::PrimitivesExecTest {
public:
    void sort(std::int32_t count)
    {
        CURTM_BitonicMerge_INT sort;
        sort.init(0, context, stream);
        sort.setup(count, 128);
        sort.setBuffers(upload(randomPairs(count, random)));
        sort.run();
        sort.release();
    }

    // In place or into an output; the total into a buffer of the caller's or the scan's own.
    void scan(std::int32_t count, std::int32_t block, bool inPlace, bool callersTotal)
    {
        CURTM_Scan_INTSUM scan;
        scan.init(0, context, stream, qb::Resources::instance().readPath());
        scan.setup(count, block);
        qb::cu::Buffer* output = inPlace ? nullptr : upload(std::vector<std::int32_t>(std::size_t(count)));
        scan.setBuffers(upload(randomInts(count, random)), output,
                        callersTotal ? upload(std::vector<std::int32_t>(1)) : nullptr);
        scan.run();
        scan.release();
    }

    void reduceBoxes(std::int32_t count, std::int32_t block)
    {
        CURTM_Reduction_AABB reduce;
        reduce.init(0, context, stream);
        std::int64_t bytes = 0;
        reduce.setup(count, block, bytes);
        reduce.setBuffers(upload(randomBoxes(std::size_t(count), random)), upload(std::vector<Box>(1)));
        reduce.run();
        reduce.release();
    }

    void reducePoints(std::int32_t count, std::int32_t block)
    {
        CURTM_Reduction_F4MINMAX minmax;
        minmax.init(0, context, stream);
        minmax.setup(count, block);
        minmax.setBuffers(upload(std::vector<float>(4)), upload(std::vector<float>(4)),
                          upload(randomPoints(count, random)));
        minmax.run();
        minmax.release();
        minmax.unloadModule();
    }

    // The staged files of the primitives' modules, as the driver reads them.
    std::vector<std::string> modules() const
    {
        std::vector<std::string> files;
        for (const char* file : {CURTM_BitonicMerge_INT::kFile, CURTM_Scan_INTSUM::kFile, CURTM_Reduction_AABB::kFile,
                                 CURTM_Reduction_F4MINMAX::kFile})
            files.push_back(qb::cu::ptxFilePath(file, qb::Resources::instance().readPath(), context->capability));
        return files;
    }
};

using GuardCase = qb_cu_testing::CuGuardCase<PrimitivesGuardCases>;

const std::vector<GuardCase>& guardCases()
{
    using T = PrimitivesGuardCases;
    // one chunk (the local sort alone); four chunks (local and global merges)
    const auto oneChunk = [](T& t) { t.sort(512); };
    const auto fourChunks = [](T& t) { t.sort(2048); };
    // the level-wise primitives over the box reduction's sizes
    const auto scans = [](T& t) {
        for (const SizeCase& s : boxReductionCases()) {
            t.scan(s.count, s.block, true, false);
            t.scan(s.count, s.block, false, true);
        }
    };
    const auto boxes = [](T& t) {
        for (const SizeCase& s : boxReductionCases()) t.reduceBoxes(s.count, s.block);
    };
    const auto points = [](T& t) {
        for (const SizeCase& s : boxReductionCases()) t.reducePoints(s.count, s.block);
    };
    static const std::vector<GuardCase> cases = {
        {"bitonicLocal", oneChunk},       {"bitonicLocalEx", fourChunks}, {"bitonicMergeLocal", fourChunks},
        {"bitonicMergeGlobal", fourChunks}, {"scanTraverse_INT", scans},    {"scanBlockAdd_INT", scans},
        {"reduction_AABB", boxes},         {"extend_f4", points},          {"collapse_f4", points},
    };
    return cases;
}

TEST_F(PrimitivesGuardCases, NoKernelWritesOutsideItsMemory)
{
    qb_cu_testing::expectEveryCaseWithinBounds(*this, guardCases());
}

TEST_F(PrimitivesGuardCases, EveryKernelThatWritesMemoryHasACase)
{
    qb_cu_testing::expectEveryMemoryWriterCovered(modules(), guardCases());
}

}  // namespace
