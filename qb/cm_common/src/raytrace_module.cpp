/*
 * Stores the settings of a ray tracing run, finds the first reason they cannot be used, and
 * chooses work-group sizes. Both setParameters overloads end in one settings_ record, and
 * settingsFault reads such a record and answers with an empty string when nothing is wrong. For
 * sizes, tuningCandidates lists what the device limit allows, fastestCandidate times the list and
 * keeps the quickest, and a two-dimensional winner has the form intersectionLocalSize expects as
 * its tuned size.
 */
#include "qb/cm_common/raytrace_module.h"

#include <limits>

#include "lx/log.h"
#include "qb/cm_common/kd_arrays_check.h"
#include "qb/scene/scene_loader.h"

namespace qb {
namespace cm {

void RaytraceParameters::setParameters(qb::SceneLoader* loader, std::int32_t width, std::int32_t height,
                                       bool packTextures, bool primaryRays, bool extendedIntersection,
                                       float extendedParameter, bool meshUpdate, bool extraBuffers, bool secondInput)
{
    // Pointers into the loader's own scene are stored, so the loader has to outlive the use of
    // these settings.
    setParameters(&loader->meshInfo(), &loader->geometry(), width, height, packTextures, primaryRays,
                  extendedIntersection, extendedParameter, meshUpdate, extraBuffers, secondInput);
}

void RaytraceParameters::setParameters(SceneDesc* desc, SceneGeometry* geometry, std::int32_t width,
                                       std::int32_t height, bool packTextures, bool primaryRays,
                                       bool extendedIntersection, float extendedParameter, bool meshUpdate,
                                       bool extraBuffers, bool secondInput)
{
    settings_ = {desc,         geometry,          width,      height,       packTextures, primaryRays,
                 extendedIntersection, extendedParameter, meshUpdate, extraBuffers, secondInput};
}

std::string settingsFault(const RaytraceSettings& s, MeshUpdateProgram meshUpdate)
{
    // Has to come first: the kd-tree check below dereferences the geometry.
    if (!s.desc || !s.geometry) return "no scene set";
    if (s.meshUpdate && meshUpdate == MeshUpdateProgram::Absent) return "mesh update is not available";
    if (s.extendedIntersection && !s.packTextures)
        return "the extended intersection reads the mask textures, which only packed textures provide";
    // Zero passes, so an empty ray grid is not a fault here.
    if (s.width < 0 || s.height < 0) return "negative ray grid size";
    const std::string kd = checkKdTreeArrays(*s.geometry);
    return kd.empty() ? kd : "kd-tree: " + kd;
}

qb::WorkSize firstLocalSize(const qb::WorkSize& range, const qb::WorkSize& otherwise)
{
    if (range.dims() == 1) return qb::WorkSize(64);
    if (range.dims() == 2) return qb::WorkSize(8, 8);
    return otherwise;
}

qb::WorkSize intersectionLocalSize(const qb::WorkSize& range, const qb::WorkSize& tuned, const qb::WorkSize& otherwise)
{
    // A flat range gets the same number of work items per group as the tuned rectangle, for
    // example 16 x 8 becomes 128.
    if (range.dims() == 1) return qb::WorkSize(tuned.x() * tuned.y());
    if (range.dims() == 2) return tuned;
    return otherwise;
}

std::vector<qb::WorkSize> tuningCandidates(std::uint64_t maxWorkGroupSize)
{
    // A limit of 64 gives 8 x 8, 8 x 4 and 4 x 8; below 32 the list stays empty.
    std::vector<qb::WorkSize> candidates;
    if (maxWorkGroupSize >= 128) candidates.insert(candidates.end(), {qb::WorkSize(16, 8), qb::WorkSize(8, 16)});
    if (maxWorkGroupSize >= 64) candidates.push_back(qb::WorkSize(8, 8));
    if (maxWorkGroupSize >= 32) candidates.insert(candidates.end(), {qb::WorkSize(8, 4), qb::WorkSize(4, 8)});
    return candidates;
}

qb::WorkSize fastestCandidate(const std::vector<qb::WorkSize>& candidates, const char* label,
                              const std::function<std::uint32_t(const qb::WorkSize&)>& timeUs,
                              const qb::WorkSize& current)
{
    std::uint32_t bestTime = std::numeric_limits<std::uint32_t>::max();
    // Returned unchanged when there are no candidates.
    qb::WorkSize best = current;
    for (const qb::WorkSize& candidate : candidates) {
        const std::uint32_t elapsed = timeUs(candidate);
        lx::log::logf(lx::log::kInfo, (std::string("tune ") + label + " %s x %s").c_str(), candidate.x(),
                      candidate.y());
        lx::log::logf(lx::log::kInfo, "\t%s ms", float(elapsed) / 1000.0f);
        // Strictly less, so on a tie the earlier candidate stays.
        if (elapsed < bestTime) {
            bestTime = elapsed;
            best = candidate;
        }
    }
    lx::log::logf(lx::log::kInfo, (std::string("best ") + label + " %s x %s").c_str(), best.x(), best.y());
    lx::log::logf(lx::log::kInfo, "\n");
    return best;
}

}  // namespace cm
}  // namespace qb
