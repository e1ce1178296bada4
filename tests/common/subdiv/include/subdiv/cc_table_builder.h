#pragma once

#include <vector>

#include "subdiv/cc_index_table.h"

class CCSubdivScene;

// Builds the level-0 tables of the mesh set's control meshes, the counts of every mesh at its
// level, and holds the processor's reference level step with a table comparison. Runs on the
// test's thread during initialisation; nothing throws.
class CCSubdivTableBuilder {
public:
    // The mesh set whose tables and counts the operations read and fill; not owned.
    void setScene(CCSubdivScene* scene) { scene_ = scene; }

    // faceCount, cornerCount and vertexCount of every mesh from its loaded arrays.
    void countElements();
    // Edges, vertex neighbourhoods and face sides of every mesh; table set A then holds a
    // copy of the last mesh.
    void buildTables();
    // Counts of every mesh at its level and its place in the shared buffers.
    void computeLevelSizes();

    // The three steps of buildTables for one table (i: the mesh whose edgeCount is set).
    void buildEdges(CCIndexTable& mesh, int i);
    static void buildVertexTables(CCIndexTable& mesh);
    static void buildFaceEdges(CCIndexTable& mesh);

    // The reference level step repeated from table set A; returns levels. The newest level
    // is in set B after an odd number of steps, in set A after an even one.
    int subdivideCpu(int levels);
    // Equal positions (nearly) and equal tables over a's sizes; b shorter than a differs.
    static bool compareMeshes(CCIndexTable a, CCIndexTable b, const std::vector<qb::math::Vector4>& positionsA,
                              const std::vector<qb::math::Vector4>& positionsB);
    // The length of a - b is below 1e-4.
    static bool nearlyEqual(const qb::math::Vector4& a, const qb::math::Vector4& b);

    CCIndexTable& tableA() { return a_; }
    CCIndexTable& tableB() { return b_; }

    // The face, edge and vertex points of the next level from the values P of the current
    // one (positions or any other vertex attribute), in that order, into out.
    static void applyRules(const CCIndexTable& cur, const std::vector<qb::math::Vector4>& P,
                           std::vector<qb::math::Vector4>& out);
    // One reference step: the next level's points from cur into next.position, then its
    // tables; next's topology and cur's positions are replaced. cur as the builder makes it
    // or the cache reader accepts it: the indices it follows are then inside its arrays.
    static void levelStep(CCIndexTable& cur, CCIndexTable& next);

private:
    CCSubdivScene* scene_ = nullptr;
    CCIndexTable a_;
    CCIndexTable b_;
};
