#pragma once

#include <memory>

#include "qb/cl/buffer.h"
#include "qb/cl/command_queue.h"
#include "qb/cl/context.h"
#include "qb/cl/kernel.h"
#include "qb/cl/program.h"
#include "qb_lsseg/lsseg_calculator.h"
#include "qb_lsseg/lsseg_device_objects.h"

// The OpenCL back end of the level set: the four kernels of src_cl/lsseg/lsseg_img.cl on
// {CL_R, CL_FLOAT} 3-D images. With interop (and a context that shares with OpenGL) the
// level-set pair wraps the renderer's two 3-D textures; otherwise they are device images
// and the host reads the level set back (syncImages). Every OpenCL status is checked; a
// failure throws qb::cl::CLException. Used on the thread that owns the GL context.
class CL_CONTOURCalculator : public QB_LSSegCalculator {
public:
    static constexpr const char* kProgramName = "lsseg";
    static constexpr const char* kKernelSource = "src_cl/lsseg/lsseg_img.cl";

    CL_CONTOURCalculator() = default;
    // Releases the four images; program, kernels and queue belong to the context.
    ~CL_CONTOURCalculator();

    // Builds everything on the context (not owned; it must outlive the calculator) once the
    // inputs are set. interop is kept only when the context shares with OpenGL; the host
    // reads interop back to choose its copy path.
    void init(qb::cl::Context& context, bool interop);

    void acquireGLObjects() override;
    void releaseGLObjects() override;
    void reserved() override {}
    void syncImages() override;
    void compute() override;
    void initLevelSet() override;

    // One seed launch: current plus the box (values divided by scale) into other, then swap.
    void addSeed(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t a, std::int32_t b, std::int32_t c);

private:
    std::unique_ptr<qb::cl::Image3D> levelSetImage(std::uint32_t texture);
    void swapLevelSets();

    qb::cl::Context* context = nullptr;
    qb::cl::CommandQueue* queue = nullptr;
    qb::cl::Program* program = nullptr;
    LSSegKernels<qb::cl::Kernel> k_;
    LSSegImages<qb::cl::Image3D> images_;
};
