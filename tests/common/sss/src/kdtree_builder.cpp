/*
 * Turns the static meshes of a scene into a kd-tree with ropes, held in flat arrays. Adding
 * triangles fills the plane records and boxes and creates the root; build then splits recursively,
 * by surface-area cost or at the middle of the box. finalize numbers the nodes breadth first,
 * buildRopes links leaves to their neighbours by pointer, and completeArrays turns those pointers
 * into node numbers. buildArrays keeps this order, which matters because later steps read what
 * earlier ones left in the members.
 */
#include "sss/kdtree_builder.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <filesystem>
#include <stdexcept>

#include "qb/scene/scene_loader.h"

namespace sss {

using qb::math::AABB;
using qb::math::Vector4;

namespace {

// The largest finite float: it starts boxes inside out and is the cost that a first split
// candidate has to beat.
constexpr float kMaxFloat = 3.4028235e38f;
// Gives a flat scene some thickness: a floor at y = 0 gets a box from -0.00001 to 0.00001, so its
// plane lies strictly inside and can be a split candidate.
constexpr float kSceneMargin = 0.00001f;

// The plane through onEdge with the normal normalise(normal x edge), scaled to evaluate to 1
// at `one`: 0 on the edge, 1 at the opposite corner.
Vector4 edgePlane(const Vector4& normal, const Vector4& edge, const Vector4& onEdge, const Vector4& one)
{
    const Vector4 m = qb::math::normalized(qb::math::cross(normal, edge));
    Vector4 plane(m.x, m.y, m.z, -qb::math::dot(m, onEdge));
    // Dividing by the value at the opposite corner turns a distance into a barycentric weight, so
    // a ray test needs no further scaling.
    return plane * (1.0f / qb::math::dot(one, plane));
}

// The comparisons are strict, so boxes that merely touch count as overlapping and a triangle lying
// on a split plane is kept on both sides.
bool boxesDisjoint(const AABB& a, const AABB& b)
{
    for (int i = 0; i < 3; ++i)
        if (a.max[i] < b.min[i] || a.min[i] > b.max[i]) return true;
    return false;
}

// One of the nine axes e x f (e a unit axis, f = p[l+1] - p[l]) separates the triangle
// (corners relative to the box centre) from the box of half extent h.
bool axisSeparates(const Vector4 (&p)[3], const Vector4& h)
{
    for (int e = 0; e < 3; ++e) {
        Vector4 unit(0, 0, 0, 0);
        unit[e] = 1.0f;
        for (int l = 0; l < 3; ++l) {
            const Vector4 f = p[(l + 1) % 3] - p[l];
            const Vector4 axis = qb::math::cross(unit, f);
            // Both ends of edge f project to the same value, as the axis is perpendicular to f, so
            // one end and the opposite corner give the triangle's whole interval.
            const float a = axis.x * p[l].x + axis.y * p[l].y + axis.z * p[l].z;
            const Vector4& opposite = p[(l + 2) % 3];
            const float b = axis.x * opposite.x + axis.y * opposite.y + axis.z * opposite.z;
            // The box is centred at the origin, so its projection is the interval from -radius to
            // radius. Touching it does not separate.
            const float radius = h.x * std::fabs(axis.x) + h.y * std::fabs(axis.y) + h.z * std::fabs(axis.z);
            if (std::min(a, b) > radius || std::max(a, b) < -radius) return true;
        }
    }
    return false;
}

AABB childBox(const AABB& box, int axis, float split, bool left)
{
    AABB child = box;
    if (left)
        child.max[axis] = split;
    else
        child.min[axis] = split;
    return child;
}

}  // namespace

// Minimum above maximum makes the box neutral: the first point given to expandBox becomes both
// bounds.
AABB emptyBox()
{
    AABB box;
    box.min = Vector4(kMaxFloat, kMaxFloat, kMaxFloat, 1.0f);
    box.max = Vector4(-kMaxFloat, -kMaxFloat, -kMaxFloat, 1.0f);
    return box;
}

void expandBox(AABB& box, const Vector4& point)
{
    for (int i = 0; i < 3; ++i) {
        box.min[i] = std::min(box.min[i], point[i]);
        box.max[i] = std::max(box.max[i], point[i]);
    }
}

void enlargeBox(AABB& box, float by)
{
    // The zero in w leaves the w of both corners as it was.
    const Vector4 e(by, by, by, 0.0f);
    box.min = box.min - e;
    box.max = box.max + e;
}

float surfaceArea(const AABB& box)
{
    const Vector4 d = box.max - box.min;
    return 2.0f * (d.x * d.y + d.x * d.z + d.y * d.z);
}

// The cheap box and plane tests come first, and the nine edge axes are tried only when those do
// not rule the triangle out. The corners are moved to the box centre because axisSeparates
// compares against an interval symmetric about 0.
bool triangleOverlapsBox(const KDTriangle& triangle, const AABB& triangleBox, const AABB& box)
{
    if (boxesDisjoint(triangleBox, box)) return false;
    if (!qb::math::boxNotInFront(triangle.plane, box)) return false;
    const Vector4 centre = (box.min + box.max) * 0.5f;
    const Vector4 h = (box.max - box.min) * 0.5f;
    const Vector4 p[3] = {triangle.p0 - centre, triangle.p1 - centre, triangle.p2 - centre};
    return !axisSeparates(p, h);
}

KDTreeBuilder::KDTreeBuilder(std::int32_t maxDepth, std::int32_t maxLeafTriangles, std::int32_t intersectionCost,
                             std::int32_t traversalCost, float emptyBonus, std::int32_t mode)
    : maxDepth_(maxDepth),
      maxLeafTriangles_(maxLeafTriangles),
      intersectionCost_(intersectionCost),
      traversalCost_(traversalCost),
      emptyBonus_(emptyBonus),
      mode_(mode)
{
}

KDTreeBuilder::~KDTreeBuilder() = default;

void KDTreeBuilder::addTriangles(qb::SceneLoader& loader) { addTriangles(loader.meshInfo(), loader.geometry()); }

// The id is the triangle's position in triangles_, in boxes_ and, times 12, in out_.tris, so the
// four lists must grow together and the id must be taken before the push.
void KDTreeBuilder::addTriangle(const Vector4& p0, const Vector4& p1, const Vector4& p2)
{
    ids_.push_back(static_cast<std::uint32_t>(triangles_.size()));
    expandBox(sceneBox_, p0);
    expandBox(sceneBox_, p1);
    expandBox(sceneBox_, p2);

    const Vector4 plane = qb::math::planeFromPoints(p0, p1, p2);
    const Vector4 n(plane.x, plane.y, plane.z, 0.0f);
    // u is 0 on the edge p0 p2 and 1 at p1, v is 0 on the edge p0 p1 and 1 at p2: the weights of
    // the second and third corner, in the record order that hitTriangle reads.
    const Vector4 u = edgePlane(n, p0 - p2, p2, p1);
    const Vector4 v = edgePlane(n, p1 - p0, p0, p2);
    for (const Vector4& record : {plane, u, v}) out_.tris.insert(out_.tris.end(), {record.x, record.y, record.z, record.w});

    triangles_.push_back({plane, p0, p1, p2});
    AABB box = emptyBox();
    expandBox(box, p0);
    expandBox(box, p1);
    expandBox(box, p2);
    boxes_.push_back(box);
}

// Appends the triangles of the static meshes, then prepares the build: it pads the scene box,
// makes a new root from it and sizes the event buffers. An index range or a vertex outside the
// arrays throws, and triangles added up to then stay in the builder.
void KDTreeBuilder::addTriangles(const qb::SceneDesc& desc, const qb::SceneGeometry& geometry)
{
    // Limited to the meshes present, and a negative count is taken as 0.
    const std::size_t meshes = std::min<std::size_t>(std::max(desc.meshCountStatic, 0), desc.meshes.size());
    for (std::size_t m = 0; m < meshes; ++m) {
        const qb::MeshDesc& mesh = desc.meshes[m];
        const qb::VertexKey& key = mesh.vertexKey;
        const std::int32_t triangles = key.indicesCount / 3;
        if (triangles > 0 && (key.indicesOffset < 0 || key.offset < 0 ||
                              std::size_t(key.indicesOffset) + 3 * std::size_t(triangles) > geometry.vertexIndices.size()))
            throw std::runtime_error("kd-tree builder: the indices of mesh " + mesh.name + " lie outside the " +
                                     std::to_string(geometry.vertexIndices.size()) + " indices");
        auto corner = [&](std::size_t entry) {
            const std::size_t v = std::size_t(geometry.vertexIndices[entry]) + std::size_t(key.offset);
            if (v >= geometry.vertexPoints.size())
                throw std::runtime_error("kd-tree builder: mesh " + mesh.name + " names vertex " + std::to_string(v) +
                                         " past the " + std::to_string(geometry.vertexPoints.size()) + " vertices");
            const PXL::Vector3D& p = geometry.vertexPoints[v];
            return Vector4(p.x, p.y, p.z, 1.0f);
        };
        for (std::int32_t j = 0; j < triangles; ++j) {
            const std::size_t first = std::size_t(key.indicesOffset) + 3 * std::size_t(j);
            addTriangle(corner(first), corner(first + 1), corner(first + 2));
        }
    }
    enlargeBox(sceneBox_, kSceneMargin);
    triangleCount_ = static_cast<std::uint32_t>(triangles_.size());
    root_ = std::make_unique<KDTreeNode>(sceneBox_);
    // Two events per triangle and axis are enough at any depth, since a node lists a triangle at
    // most once.
    for (std::vector<SplitEvent>& events : events_) events.assign(2 * std::size_t(triangleCount_), SplitEvent());
}

void KDTreeBuilder::makeLeaf(KDTreeNode* node, const std::vector<std::uint32_t>& ids) { node->triangles = ids; }

// With the surface-area rule, boxes[k] belongs to ids[k] and is clipped to the node; the median
// rule passes the list through unread and looks boxes up by id in boxes_. Both rules recurse back
// into this method, which ends at the depth limit or at a small enough list.
void KDTreeBuilder::build(KDTreeNode* node, const std::vector<std::uint32_t>& ids, const std::vector<AABB>& boxes,
                          std::int32_t depth)
{
    if (depth == maxDepth_ || std::int64_t(ids.size()) <= maxLeafTriangles_) {
        makeLeaf(node, ids);
        return;
    }
    if (mode_ == kSurfaceAreaHeuristic)
        splitSurfaceArea(node, ids, boxes, depth);
    else
        splitMedian(node, ids, boxes, depth);
}

// Sweeps the box bounds along the three axes and splits at the cheapest one, if that beats testing
// the whole list in one leaf. A unit cube halved with 5 of 10 triangles on either side and both
// costs 1 has child areas 4 of 6, so the cost is 1 + 2/3 * 5 + 2/3 * 5 = 7.67 against 10 for a
// leaf.
void KDTreeBuilder::splitSurfaceArea(KDTreeNode* node, const std::vector<std::uint32_t>& ids,
                                     const std::vector<AABB>& boxes, std::int32_t depth)
{
    const std::size_t n = ids.size();
    const AABB& box = node->box;
    const float leafCost = float(n) * float(intersectionCost_);
    const float sa = surfaceArea(box);
    const Vector4 d = box.max - box.min;

    float bestCost = kMaxFloat;
    int bestAxis = -1;
    std::size_t bestEvent = 0;
    for (int a = 0; a < 3; ++a) {
        std::vector<SplitEvent>& events = events_[a];
        for (std::size_t k = 0; k < n; ++k) {
            events[2 * k] = {boxes[k].min[a], ids[k], std::int32_t(k), 0};
            events[2 * k + 1] = {boxes[k].max[a], ids[k], std::int32_t(k), 1};
        }
        std::sort(events.begin(), events.begin() + std::ptrdiff_t(2 * n));
        const int a1 = (a + 1) % 3;
        const int a2 = (a + 2) % 3;
        // nl counts the boxes begun before the current event and nr those that end after it. That
        // is why an end is subtracted before the cost is taken and a start is added only after it.
        std::size_t nl = 0, nr = n;
        for (std::size_t e = 0; e < 2 * n; ++e) {
            const SplitEvent& event = events[e];
            if (event.type == 1) --nr;
            const float p = event.position;
            // A position on the box's border would make a child as large as the node itself, so it
            // is no candidate.
            if (box.min[a] < p && p < box.max[a]) {
                const float saL = 2.0f * (d[a1] * d[a2] + (p - box.min[a]) * (d[a1] + d[a2]));
                const float saR = 2.0f * (d[a1] * d[a2] + (box.max[a] - p) * (d[a1] + d[a2]));
                // The bonus lowers the cost only of splits that leave one side empty.
                const float bonus = (nl != 0 && nr != 0) ? 0.0f : emptyBonus_;
                const float cost = float(traversalCost_) + float(intersectionCost_) * (1.0f - bonus) *
                                                               (saL / sa * float(nl) + saR / sa * float(nr));
                if (cost < bestCost) {
                    bestCost = cost;
                    bestAxis = a;
                    bestEvent = e;
                }
            }
            if (event.type == 0) ++nl;
        }
    }
    // bestAxis stays -1 when no bound lies strictly inside the box. An equal cost also makes a
    // leaf.
    if (bestAxis < 0 || !(leafCost > bestCost)) {
        makeLeaf(node, ids);
        return;
    }

    const std::vector<SplitEvent>& events = events_[bestAxis];
    const float split = events[bestEvent].position;
    node->axis = bestAxis;
    node->split = split;
    std::vector<std::uint32_t> leftIds, rightIds;
    std::vector<AABB> leftBoxes, rightBoxes;
    // Uses the same event order as the sweep, so the lists come out with exactly the nl and nr
    // that were priced. A triangle that starts before the chosen event and ends after it goes to
    // both children, its box cut at the split.
    for (std::size_t e = 0; e < 2 * n; ++e) {
        const SplitEvent& event = events[e];
        if (e < bestEvent && event.type == 0) {
            AABB clipped = boxes[std::size_t(event.index)];
            if (!(split > clipped.max[bestAxis])) clipped.max[bestAxis] = split;
            leftIds.push_back(event.triangle);
            leftBoxes.push_back(clipped);
        } else if (e > bestEvent && event.type == 1) {
            AABB clipped = boxes[std::size_t(event.index)];
            if (!(clipped.min[bestAxis] > split)) clipped.min[bestAxis] = split;
            rightIds.push_back(event.triangle);
            rightBoxes.push_back(clipped);
        }
    }
    node->left = std::make_unique<KDTreeNode>(childBox(box, bestAxis, split, true));
    node->right = std::make_unique<KDTreeNode>(childBox(box, bestAxis, split, false));
    // The event buffers are shared by all levels and the recursion overwrites them, so both
    // children's lists have to be complete before the first call.
    build(node->left.get(), leftIds, leftBoxes, depth + 1);
    build(node->right.get(), rightIds, rightBoxes, depth + 1);
}

// Halves the box along its longest axis and hands a triangle to whichever children it overlaps,
// possibly both. No cost is compared, so only the limits in build stop the splitting. On a tie the
// later axis wins: a cube is split along z.
void KDTreeBuilder::splitMedian(KDTreeNode* node, const std::vector<std::uint32_t>& ids,
                                const std::vector<AABB>& boxes, std::int32_t depth)
{
    const AABB& box = node->box;
    const Vector4 d = box.max - box.min;
    const int axis = (d.x > d.y && d.x > d.z) ? 0 : (d.y > d.z ? 1 : 2);
    const float split = (box.min[axis] + box.max[axis]) * 0.5f;
    node->axis = axis;
    node->split = split;
    node->left = std::make_unique<KDTreeNode>(childBox(box, axis, split, true));
    node->right = std::make_unique<KDTreeNode>(childBox(box, axis, split, false));
    std::vector<std::uint32_t> leftIds, rightIds;
    for (std::uint32_t id : ids) {
        if (triangleOverlapsBox(triangles_[id], boxes_[id], node->left->box)) leftIds.push_back(id);
        if (triangleOverlapsBox(triangles_[id], boxes_[id], node->right->box)) rightIds.push_back(id);
    }
    build(node->left.get(), leftIds, boxes, depth + 1);
    build(node->right.get(), rightIds, boxes, depth + 1);
}

// Lays the nodes out breadth first. The k-th interior node, counted from 0, finds its children at
// 2k + 1 and 2k + 2, because interior nodes queue their children in pairs behind the root; one
// index per record is therefore enough.
void KDTreeBuilder::finalize()
{
    // Slot 0 holds a lone -1 that the empty leaves share, so offset 0 reads as an empty list and
    // real lists start at 1.
    out_.kdTriRegistry.assign(1, -1);
    out_.kdNodePool.clear();
    bfsNodes_.clear();
    registryOffsets_.clear();
    std::int32_t offset = 1;
    std::uint32_t interior = 0;
    std::deque<KDTreeNode*> queue;
    if (root_) queue.push_back(root_.get());
    while (!queue.empty()) {
        KDTreeNode* node = queue.front();
        queue.pop_front();
        qb::KDNode record;
        std::int32_t nodeOffset = 0;
        if (!node->isLeaf()) {
            record.split = node->split;
            // The low two bits hold the axis and the rest the left child's index: a root split
            // along y gets (1 << 2) | 1 = 5.
            record.word = ((2 * interior + 1) << 2) | std::uint32_t(node->axis);
            ++interior;
            queue.push_back(node->left.get());
            queue.push_back(node->right.get());
        } else if (node->triangles.empty()) {
            record.word = qb::KDNode::kLeaf;
        } else {
            nodeOffset = offset;
            record.word = (std::uint32_t(offset) << 2) | qb::KDNode::kLeaf;
            for (std::uint32_t id : node->triangles) out_.kdTriRegistry.push_back(std::int32_t(id));
            out_.kdTriRegistry.push_back(-1);
            // The extra 1 is for the closing -1: a first leaf with triangles 4 and 7 makes the
            // registry -1, 4, 7, -1 and the next list starts at 4.
            offset += std::int32_t(node->triangles.size()) + 1;
        }
        node->id = std::int32_t(bfsNodes_.size());
        bfsNodes_.push_back(node);
        // Kept apart from the record because completeArrays replaces a leaf's word with its leaf
        // number.
        registryOffsets_.push_back(nodeOffset);
        out_.kdNodePool.push_back(record);
    }
}

// Passes the six neighbours down the tree. Face 2a is the low side of axis a and 2a + 1 the high
// side, null meaning outside the scene; castRopes computes its exit face with the same numbering.
void KDTreeBuilder::buildRopes(KDTreeNode* node, KDTreeNode* const (&ropes)[kFaceCount])
{
    if (node->isLeaf()) {
        std::copy(std::begin(ropes), std::end(ropes), node->ropes);
        return;
    }
    KDTreeNode* narrowed[kFaceCount];
    for (int face = 0; face < kFaceCount; ++face) {
        KDTreeNode* r = ropes[face];
        while (r && !r->isLeaf() && r->axis == face / 2) r = (face % 2 == 0) ? r->right.get() : r->left.get();
        narrowed[face] = r;
    }
    KDTreeNode* leftRopes[kFaceCount];
    std::copy(std::begin(narrowed), std::end(narrowed), leftRopes);
    // The children are each other's neighbours across the split: the left one's high face leads
    // right, and below, the right one's low face leads left.
    leftRopes[2 * node->axis + 1] = node->right.get();
    buildRopes(node->left.get(), leftRopes);
    KDTreeNode* rightRopes[kFaceCount];
    std::copy(std::begin(narrowed), std::end(narrowed), rightRopes);
    rightRopes[2 * node->axis] = node->left.get();
    buildRopes(node->right.get(), rightRopes);
}

// Writes the per-leaf arrays in breadth-first leaf order, so leaf n owns entry n of the list
// offsets and six entries each of boxes and ropes. It needs the ids from finalize and the ropes
// from buildRopes. It clears its arrays and takes offsets from registryOffsets_, so a second run
// gives the same result.
void KDTreeBuilder::completeArrays(const AABB& sceneBox)
{
    qb::KDAABB record;
    for (int i = 0; i < 4; ++i) {
        record.min[i] = sceneBox.min[i];
        record.max[i] = sceneBox.max[i];
    }
    out_.kdAABB.assign(1, record);
    out_.kdNodeTriId.clear();
    out_.kdNodeAABBpp.clear();
    out_.kdNodeRope.clear();
    std::uint32_t leaf = 0;
    for (std::size_t i = 0; i < bfsNodes_.size(); ++i) {
        const KDTreeNode* node = bfsNodes_[i];
        if (!node->isLeaf()) continue;
        out_.kdNodeTriId.push_back(registryOffsets_[i]);
        // The leaf's word now leads to its number in the per-leaf arrays; the way to its triangles
        // goes through kdNodeTriId.
        out_.kdNodePool[i].word = qb::KDNode::kLeaf | (leaf << 2);
        const AABB& b = node->box;
        out_.kdNodeAABBpp.insert(out_.kdNodeAABBpp.end(), {b.min.x, b.min.y, b.min.z, b.max.x, b.max.y, b.max.z});
        for (const KDTreeNode* rope : node->ropes) out_.kdNodeRope.push_back(rope ? rope->id : -1);
        ++leaf;
    }
}

// File names are appended directly to folder, so it must end in a separator. The arrays are
// completed again here, with the box the caller passes.
void KDTreeBuilder::writeFiles(const std::string& folder, const AABB& sceneBox)
{
    completeArrays(sceneBox);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    qb::writeArray(out_.kdAABB, folder + "kdaabb.dat");
    qb::writeArray(out_.kdTriRegistry, folder + "kdtriregistry.dat");
    qb::writeArray(out_.kdNodePool, folder + "kdnodepool.dat");
    qb::writeArray(out_.kdNodeTriId, folder + "kdnodetriid.dat");
    qb::writeArray(out_.kdNodeAABBpp, folder + "kdnodeAABBpp.dat");
    qb::writeArray(out_.kdNodeRope, folder + "kdnoderope.dat");
    qb::writeArray(out_.tris, folder + "tris.dat");
}

void KDTreeBuilder::buildArrays()
{
    // Needs the root that addTriangles creates; the ids and boxes passed here are in matching
    // order, as build expects.
    build(root_.get(), ids_, boxes_, 0);
    finalize();
    // Nothing lies beyond the root's six faces, so ropes that leave the scene end up as -1.
    KDTreeNode* const none[kFaceCount] = {};
    buildRopes(root_.get(), none);
    completeArrays(sceneBox_);
}

void KDTreeBuilder::buildAndWrite(const std::string& folder)
{
    buildArrays();
    writeFiles(folder, sceneBox_);
}

// Builds with at most 8 triangles as the aim for a leaf, equal costs and no bonus for empty space.
// Leaves can hold more when splitting does not pay. The tree arrays in geometry are replaced only
// after the build, so an exception from addTriangles leaves them as they were.
void buildKdTree(const qb::SceneDesc& desc, qb::SceneGeometry& geometry)
{
    KDTreeBuilder builder(1024, 8, 1, 1, 0.0f, KDTreeBuilder::kSurfaceAreaHeuristic);
    builder.addTriangles(desc, geometry);
    builder.buildArrays();
    const qb::SceneGeometry& kd = builder.arrays();
    geometry.kdAABB = kd.kdAABB;
    geometry.kdTriRegistry = kd.kdTriRegistry;
    geometry.kdNodePool = kd.kdNodePool;
    geometry.kdNodeTriId = kd.kdNodeTriId;
    geometry.kdNodeAABBpp = kd.kdNodeAABBpp;
    geometry.kdNodeRope = kd.kdNodeRope;
    geometry.tris = kd.tris;
}

}  // namespace sss
