#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qb/math/vector4.h"

// What every n-body back end holds: the render size, the body count and tree sizes, the
// initial bodies (4 floats per body) and the GL names of the renderer's body buffers. The
// host calls, in this order: setPositionBuffer, setVelocityBuffer, init, setBodies,
// initCompute, the back end's own allocation, then mapBuffers / warmUp / unmapBuffers once,
// then per frame mapBuffers, step, unmapBuffers, readResults. One thread, with the test's
// OpenGL context current.
class QB_NBodyCalculator {
public:
    static constexpr std::int32_t kLevels = 10;

    QB_NBodyCalculator() = default;
    virtual ~QB_NBodyCalculator() = default;
    QB_NBodyCalculator(const QB_NBodyCalculator&) = delete;
    QB_NBodyCalculator& operator=(const QB_NBodyCalculator&) = delete;

    // Only interop is used by the back ends here.
    virtual void initCompute(int reserved, bool interop, const std::string& readPath, const std::string& writePath) = 0;
    // Advances the bodies by dt; returns once the work has finished.
    virtual void step(float dt) = 0;
    // One step that also tunes the force kernel, then the initial bodies back in file order.
    virtual void warmUp() = 0;
    // The bodies into the renderer's buffers (without interop) and the black hole's position.
    virtual qb::math::Vector4 readResults() = 0;
    virtual void mapBuffers() = 0;
    virtual void unmapBuffers() = 0;

    void setPositionBuffer(std::uint32_t glBuffer) { glPositionBuffer_ = glBuffer; }
    void setVelocityBuffer(std::uint32_t glBuffer) { glVelocityBuffer_ = glBuffer; }
    // nodeCapacity = 2 x bodyCount, levels = 10.
    void init(std::int32_t bodyCount, std::int32_t width, std::int32_t height)
    {
        width_ = width;
        height_ = height;
        bodyCount_ = bodyCount;
        nodeCapacity_ = 2 * bodyCount;
        levels_ = kLevels;
    }
    // Copies both arrays (4 floats per body).
    void setBodies(const std::vector<float>& positions, const std::vector<float>& velocities)
    {
        positions_ = positions;
        velocities_ = velocities;
    }

    std::int32_t bodyCount() const { return bodyCount_; }
    std::int32_t nodeCapacity() const { return nodeCapacity_; }
    std::int32_t levels() const { return levels_; }
    bool interop() const { return interop_; }
    // The host sides of the body buffers: the initial bodies, and without interop the bodies
    // of the last readResults.
    const std::vector<float>& hostPositions() const { return positions_; }
    const std::vector<float>& hostVelocities() const { return velocities_; }

protected:
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t bodyCount_ = 0;
    std::int32_t nodeCapacity_ = 0;
    std::int32_t levels_ = 0;
    std::vector<float> positions_;
    std::vector<float> velocities_;
    bool interop_ = false;
    bool tune_ = false;
    std::uint32_t glPositionBuffer_ = 0;
    std::uint32_t glVelocityBuffer_ = 0;
    std::int32_t zero_ = 0;
    qb::math::Vector4 focus_{0, 0, 0, 1};
};
