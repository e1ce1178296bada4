#include "qb/cm_common/kd_arrays_check.h"

namespace qb {
namespace cm {

namespace {

std::string n(std::size_t value) { return std::to_string(value); }

}  // namespace

std::string checkKdTreeArrays(const SceneGeometry& kd)
{
    if (kd.kdAABB.size() != 1) return "kdaabb.dat holds " + n(kd.kdAABB.size()) + " boxes, not 1";
    if (kd.tris.size() % 12 != 0)
        return "tris.dat holds " + n(kd.tris.size()) + " floats, not a whole number of triangles (12 floats each)";
    const std::size_t nodes = kd.kdNodePool.size();
    const std::size_t leaves = kd.kdNodeTriId.size();
    const std::size_t registry = kd.kdTriRegistry.size();
    const std::size_t triangles = kd.tris.size() / 12;
    if (nodes == 0) return "kdnodepool.dat holds no nodes";
    if (kd.kdNodeAABBpp.size() != 6 * leaves)
        return "kdnodeAABBpp.dat holds " + n(kd.kdNodeAABBpp.size()) + " floats for " + n(leaves) + " leaves (6 each)";
    if (kd.kdNodeRope.size() != 6 * leaves)
        return "kdnoderope.dat holds " + n(kd.kdNodeRope.size()) + " ropes for " + n(leaves) + " leaves (6 each)";
    for (std::size_t i = 0; i < nodes; ++i) {
        const KDNode& node = kd.kdNodePool[i];
        const std::size_t index = node.index();
        if (node.isLeaf()) {
            if (index >= leaves)
                return "kdnodepool.dat record " + n(i) + ": leaf number " + n(index) + " past the " + n(leaves) + " leaves";
        } else if (index <= i || index + 1 >= nodes) {
            return "kdnodepool.dat record " + n(i) + ": children " + n(index) + " and " + n(index + 1) +
                   " not after it among the " + n(nodes) + " nodes";
        }
    }
    for (std::size_t i = 0; i < kd.kdNodeRope.size(); ++i) {
        const std::int32_t rope = kd.kdNodeRope[i];
        if (rope < -1 || rope >= std::int64_t(nodes))
            return "kdnoderope.dat entry " + n(i) + ": node " + std::to_string(rope) + " outside the " + n(nodes) + " nodes";
    }
    if (registry == 0 || kd.kdTriRegistry.back() != -1) return "kdtriregistry.dat does not end with -1";
    for (std::size_t i = 0; i < registry; ++i) {
        const std::int32_t id = kd.kdTriRegistry[i];
        if (id < -1 || id >= std::int64_t(triangles))
            return "kdtriregistry.dat entry " + n(i) + ": triangle " + std::to_string(id) + " outside the " +
                   n(triangles) + " triangles";
    }
    for (std::size_t i = 0; i < leaves; ++i) {
        const std::int32_t offset = kd.kdNodeTriId[i];
        if (offset < 0 || std::size_t(offset) >= registry)
            return "kdnodetriid.dat entry " + n(i) + ": offset " + std::to_string(offset) + " outside the " +
                   n(registry) + " registry entries";
    }
    return "";
}

}  // namespace cm
}  // namespace qb
