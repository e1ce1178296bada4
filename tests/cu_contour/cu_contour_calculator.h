#pragma once

#include <cstdint>
#include <memory>

#include "qb/cu/image.h"
#include "qb_lsseg/lsseg_calculator.h"
#include "qb_lsseg/lsseg_device_objects.h"

namespace qb {
namespace cu {
class Context;
class Kernel;
class Program;
class Stream;
}  // namespace cu
}  // namespace qb

// The CUDA back end of the level set: the four kernels of the PTX module "lsseg" on
// single-channel float 3-D arrays, read through texture objects and written through surface
// objects. With interop the level-set pair are the renderer's two 3-D textures, registered
// with CUDA; otherwise they are arrays of their own and the host reads the level set back
// (syncImages) into the textures. The four images belong to the calculator. Every driver
// result is checked (qb::cu::CUException); a kernel missing from the module throws at init.
// Used on the test's thread with its OpenGL context and the CUDA context current.
class CU_CONTOURCalculator : public QB_LSSegCalculator {
public:
    static constexpr const char* kProgramName = "lsseg";
    static constexpr const char* kModule = "src_cu/lsseg/lsseg.ptx";
    // The update kernel's candidates come from this limit.
    static constexpr std::uint32_t kCandidateLimit = 256;

    CU_CONTOURCalculator() = default;
    // With interop unregisters the two textures, otherwise destroys the level-set arrays;
    // then destroys the volume's two arrays (failures logged). Stream, program and kernels
    // belong to the context; the views go with it.
    ~CU_CONTOURCalculator();

    // Builds everything on the context (not owned; it must outlive the calculator and be
    // current) once the inputs are set, builds the initial level set, and fills the
    // candidates when none are set.
    void init(qb::cu::Context& context, bool interop);

    void acquireGLObjects() override;
    void releaseGLObjects() override;
    void reserved() override {}
    void syncImages() override;
    void compute() override;
    void initLevelSet() override;

    // One seed launch: current plus the box (values divided by scale) into other, then swap.
    void addSeed(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t a, std::int32_t b, std::int32_t c);

    const qb::cu::Image3D& volume() const { return *images_.V; }
    const qb::cu::Image3D& smoothed() const { return *images_.S; }
    const qb::cu::Image3D& currentLevelSet() const { return *images_.current; }
    const qb::cu::Image3D& otherLevelSet() const { return *images_.other; }

private:
    // A single-channel float image of the volume size: over the renderer's texture with
    // interop (texture not 0), else an array of its own.
    std::unique_ptr<qb::cu::Image3D> volumeImage(std::uint32_t texture = 0);
    void launch(qb::cu::Kernel* kernel, const qb::WorkSize& local);
    void map(bool on);
    void swapLevelSets();

    qb::cu::Context* context = nullptr;
    qb::cu::Stream* stream = nullptr;
    qb::cu::Program* program = nullptr;
    LSSegKernels<qb::cu::Kernel> k_;
    LSSegImages<qb::cu::Image3D> images_;
    // Read by the driver at each create_ls launch.
    LSSegSeed seed{0, 0, 0, 0, 0, 0};
};
