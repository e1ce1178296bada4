#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

// The n-body step on the CPU in plain multithreaded C++: the device's octree method (the
// same keys, levels, leaves, opening rule and softening) and the direct O(n^2) sum, for tests
// and benches. Bodies are 4 floats each (x, y, z, mass); accelerations come back as
// (ax, ay, az, 0) per body in the bodies' order. Gravitational constant 1.
namespace nbody_reference {

// Runs body(first, end) over ranges covering [0, count) once and returns when all are done (a
// thread pool, say).
using RangeRunner =
    std::function<void(std::size_t count, const std::function<void(std::size_t first, std::size_t end)>& body)>;

struct TreeParameters {
    int levels = 10;
    int leafBodies = 40;     // a node with more bodies has children
    float theta = 0.5f;      // a node is used whole when edge < theta x distance
    float softening2 = 0.01f;
};

// The device's tree over a set of bodies: built at construction (bodies sorted by key,
// nodes level by level, centres of mass), walked by accelerations.
class Octree {
public:
    Octree(const std::vector<float>& bodies, const TreeParameters& parameters);
    ~Octree();
    Octree(const Octree&) = delete;
    Octree& operator=(const Octree&) = delete;
    // In the bodies' order; threads 0: the machine's hardware threads.
    std::vector<float> accelerations(unsigned threads = 0) const;
    // The same, the bodies' ranges run by `runner`.
    std::vector<float> accelerations(const RangeRunner& runner) const;
    std::size_t nodeCount() const;

private:
    struct Tree;
    std::unique_ptr<Tree> tree_;
};

// threads 0: the machine's hardware threads.
std::vector<float> directAccelerations(const std::vector<float>& bodies, float softening2, unsigned threads = 0);
std::vector<float> directAccelerations(const std::vector<float>& bodies, float softening2, const RangeRunner& runner);
std::vector<float> octreeAccelerations(const std::vector<float>& bodies, const TreeParameters& parameters = {},
                                       unsigned threads = 0);

// The cell of v along one axis of a cube from low with edge, cut into cells cells (the
// device's nbCell): clamped before it becomes an integer, so a coordinate outside the cube
// or infinite takes the nearest end cell, and one that is not a number cell 0.
int cellOf(float v, float low, float edge, int cells);

// The device's integration: v += a dt, then p += v dt; w components kept.
void kickDrift(std::vector<float>& positions, std::vector<float>& velocities, const std::vector<float>& accelerations,
               float dt);

// The relative error of each acceleration against the reference: |a - r| / |r|.
struct Errors {
    double rms = 0.0;
    double max = 0.0;
};
Errors relativeErrors(const std::vector<float>& accelerations, const std::vector<float>& reference);

}  // namespace nbody_reference
