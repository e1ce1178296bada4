#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qb/math/geometry.h"
#include "qb/scene/mesh_description.h"
#include "qb/scene/scene_arrays.h"

namespace qb {
class SceneLoader;
}

namespace sss {

// Faces of a node's box, in rope order: 2a is the low side of axis a, 2a + 1 the high side.
enum KDFace : int { kFaceMinX = 0, kFaceMaxX, kFaceMinY, kFaceMaxY, kFaceMinZ, kFaceMaxZ, kFaceCount };

// A triangle of the tree: its plane (n, -n.p0), then its corners (w = 1).
struct KDTriangle {
    qb::math::Vector4 plane;
    qb::math::Vector4 p0, p1, p2;
};

// One node of the tree under construction; owns its children.
struct KDTreeNode {
    explicit KDTreeNode(const qb::math::AABB& box) : box(box) {}

    bool isLeaf() const { return !left && !right; }

    std::int32_t id = -1;                          // breadth-first index, set by finalize
    KDTreeNode* ropes[kFaceCount] = {};            // neighbours of a leaf across each face
    qb::math::AABB box;
    std::int32_t axis = 0;
    float split = 0.0f;
    std::vector<std::uint32_t> triangles;          // of a leaf
    std::unique_ptr<KDTreeNode> left, right;
};

// A start (0) or end (1) of a triangle's box along one axis; events order by position, a
// start before an end at equal positions.
struct SplitEvent {
    float position = 0.0f;
    std::uint32_t triangle = 0;
    std::int32_t index = 0;  // in the node's list
    std::int32_t type = 0;

    bool operator<(const SplitEvent& b) const
    {
        return position < b.position || (position == b.position && type < b.type);
    }
};

// The empty box (+max float corner low, -max float corner high, w = 1); expanding by points,
// enlarging on every side and the surface area, as the builder uses them.
qb::math::AABB emptyBox();
void expandBox(qb::math::AABB& box, const qb::math::Vector4& point);
void enlargeBox(qb::math::AABB& box, float by);
float surfaceArea(const qb::math::AABB& box);

// Whether a triangle overlaps a box: their boxes touch or overlap, the box is not wholly in
// front of the triangle's plane, and no axis (unit axis x edge) separates them.
bool triangleOverlapsBox(const KDTriangle& triangle, const qb::math::AABB& triangleBox, const qb::math::AABB& box);

// Builds the kd-tree of a scene's static triangles for stackless ray casting, and writes it
// as the seven kd-tree files. Call once each, in this order: addTriangles, build (root, all
// ids, all boxes, 0), finalize, buildRopes (root, its empty ropes), writeFiles. One thread.
class KDTreeBuilder {
public:
    // Spatial median split; surface area heuristic.
    static constexpr std::int32_t kMedianSplit = 0;
    static constexpr std::int32_t kSurfaceAreaHeuristic = 2;

    KDTreeBuilder(std::int32_t maxDepth, std::int32_t maxLeafTriangles, std::int32_t intersectionCost,
                  std::int32_t traversalCost, float emptyBonus, std::int32_t mode);
    ~KDTreeBuilder();
    KDTreeBuilder(const KDTreeBuilder&) = delete;
    KDTreeBuilder& operator=(const KDTreeBuilder&) = delete;

    // The triangles of the first meshCountStatic meshes, their three plane records each, the
    // scene box (enlarged by 0.00001) and the root. Throws std::runtime_error when a mesh's
    // indices or vertices lie outside the arrays.
    void addTriangles(const qb::SceneDesc& desc, const qb::SceneGeometry& geometry);
    void addTriangles(qb::SceneLoader& loader);

    // Builds the subtree of the node from the ids and their boxes (entry k of boxes belongs
    // to entry k of ids).
    void build(KDTreeNode* node, const std::vector<std::uint32_t>& ids, const std::vector<qb::math::AABB>& boxes,
               std::int32_t depth);
    // Numbers the nodes breadth-first and makes the node records and the triangle registry.
    void finalize();
    // Gives every leaf below the node its six neighbours, starting from the node's.
    void buildRopes(KDTreeNode* node, KDTreeNode* const (&ropes)[kFaceCount]);
    // Completes the per-leaf arrays and writes the seven files into the folder (ending in
    // "/", created when missing). Throws std::runtime_error "Could not save <path>: ..." for
    // a file that cannot be written.
    void writeFiles(const std::string& folder, const qb::math::AABB& sceneBox);

    // The kd-tree arrays as writeFiles leaves them (the seven kd fields of the record).
    const qb::SceneGeometry& arrays() const { return out_; }
    // Completes the per-leaf arrays without writing them.
    void completeArrays(const qb::math::AABB& sceneBox);

    KDTreeNode* root() const { return root_.get(); }
    const qb::math::AABB& sceneBox() const { return sceneBox_; }
    const std::vector<std::uint32_t>& allIds() const { return ids_; }
    const std::vector<qb::math::AABB>& triangleBoxes() const { return boxes_; }
    const std::vector<KDTriangle>& triangles() const { return triangles_; }
    std::uint32_t triangleCount() const { return triangleCount_; }
    // Nodes in breadth-first order (after finalize).
    const std::vector<KDTreeNode*>& breadthFirst() const { return bfsNodes_; }

    // The whole sequence the test host runs: build from the root, finalize, ropes, then
    // the per-leaf arrays, or the files.
    void buildArrays();
    void buildAndWrite(const std::string& folder);

private:
    void makeLeaf(KDTreeNode* node, const std::vector<std::uint32_t>& ids);
    void splitSurfaceArea(KDTreeNode* node, const std::vector<std::uint32_t>& ids,
                          const std::vector<qb::math::AABB>& boxes, std::int32_t depth);
    void splitMedian(KDTreeNode* node, const std::vector<std::uint32_t>& ids,
                     const std::vector<qb::math::AABB>& boxes, std::int32_t depth);
    void addTriangle(const qb::math::Vector4& p0, const qb::math::Vector4& p1, const qb::math::Vector4& p2);

    std::int32_t maxDepth_;
    std::int32_t maxLeafTriangles_;
    std::int32_t intersectionCost_;
    std::int32_t traversalCost_;
    float emptyBonus_;
    std::int32_t mode_;

    std::unique_ptr<KDTreeNode> root_;
    std::vector<KDTriangle> triangles_;
    std::vector<qb::math::AABB> boxes_;
    std::vector<std::uint32_t> ids_;
    std::uint32_t triangleCount_ = 0;
    qb::math::AABB sceneBox_ = emptyBox();
    std::vector<SplitEvent> events_[3];

    std::vector<KDTreeNode*> bfsNodes_;
    std::vector<std::int32_t> registryOffsets_;  // per breadth-first node; 0 for interior and empty ones
    qb::SceneGeometry out_;                      // tris, node records, registry and per-leaf arrays
};

// The kd-tree of the scene's static triangles as the test hosts build it (1024, 8, 1, 1,
// 0.0, surface area heuristic), its seven arrays into the geometry's kd-tree fields.
void buildKdTree(const qb::SceneDesc& desc, qb::SceneGeometry& geometry);

}  // namespace sss
