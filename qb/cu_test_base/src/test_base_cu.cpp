/*
 * Brings a test's CUDA side up and takes it down again. Set-up loads the driver if needed, checks
 * the configured device index, logs and records that device in the first result, and only then
 * fetches the shared environment, creates its contexts and makes the chosen one current. Until
 * that point the environment pointer stays null, which tells tear-down that there is nothing to
 * release and computeContext that there is nothing to hand out. OpenGL sharing is settled last and
 * can only be switched off here.
 */
#include "qb/cu/test_base_cu.h"

#include <GL/glew.h>

#include "lx/log.h"
#include "qb/cu/base.h"
#include "qb/exception.h"
#include "qb/gl/fsq_renderer.h"
#include "qb/image_files.h"

namespace qb {
namespace cu {

namespace {

constexpr int kDeviceNameBytes = 256;

constexpr const char* kBase = "TestBaseCU";

void info(const char* line) { lx::log::Logger::log(lx::log::kInfo, line); }

// The version text of the current OpenGL context; empty without one.
std::string glVersionText()
{
    const auto* text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return text ? text : "";
}

// Whether the current OpenGL context runs on the CUDA device, so that its objects can be
// shared; a driver that cannot tell counts as not.
bool glContextOnDevice(std::int32_t deviceId)
{
    CUdevice device = 0;
    if (cudaw::cuDeviceGet(&device, deviceId) != CUDA_SUCCESS) return false;
    constexpr unsigned int kMaxDevices = 16;
    CUdevice devices[kMaxDevices] = {};
    unsigned int count = 0;
    // An error from this query also means no sharing, so a context the driver rejects costs the
    // test interop, not its set-up.
    if (cudaw::cuGLGetDevices(&count, devices, kMaxDevices, CU_GL_DEVICE_LIST_ALL) != CUDA_SUCCESS) return false;
    // The second bound keeps the loop inside the array if the driver reports more devices than
    // there was room for.
    for (unsigned int i = 0; i < count && i < kMaxDevices; ++i)
        if (devices[i] == device) return true;
    return false;
}

}  // namespace

TestBaseCU::TestBaseCU() = default;

// Derived parts are already gone here, so the call names this class's own version. After an
// explicit terminate it finds a null pointer and does nothing.
TestBaseCU::~TestBaseCU() { TestBaseCU::envTerminate(); }

bool TestBaseCU::envInitialize()
{
    info("TestBaseCU::envInitialize");
    // Set before the first step that can fail, so that a failed result still says it was a CUDA
    // test.
    resultGroup.results().front().descriptor().environment().compute().setType(tfw::Compute::CU);
    const std::int32_t deviceId = descriptor.environment().compute().configIndex();

    // A driver that is already loaded is used as it stands: cuInit runs only together with the
    // load.
    if (!cudawIsLoaded()) {
        if (cudawInit(nullptr, nullptr) != 0)
            return failEnvironment(kBase, kDriverLoadError,
                                   std::string("the CUDA driver library ") + kCudawDefaultLibrary +
                                       " could not be loaded");
        QB_CU_CHECK(cudaw::cuInit(0));
    }

    int count = 0;
    QB_CU_CHECK(cudaw::cuDeviceGetCount(&count));
    if (count > 0)
        lx::log::logf(lx::log::kInfo, "Found %s CUDA Capable Device(s).", count);
    else
        info("There is no device supporting CUDA.");
    info("");

    // With no devices count is 0, so index 0 fails here too (0 >= 0) and needs no separate branch.
    if (deviceId < 0 || deviceId >= count) {
        info("Invalid CUDA device id");
        return failEnvironment(
            kBase, lx::format::str("Invalid CUDA device id: config_index %s, %s CUDA device(s)", deviceId, count),
            "no such device");
    }

    // Runs before the environment is fetched: a driver call failing in here leaves no environment
    // behind.
    describeDevice(deviceId);
    environment = Environment::instance();
    environment->createContexts();
    environment->setCurrentDevice(deviceId);
    // Without sharing the images are copied into the textures after each step.
    if (interop && !glContextOnDevice(deviceId)) {
        interop = false;
        info("[TestBaseCU] interop off: the OpenGL context is not on the CUDA device");
    }
    return true;
}

void TestBaseCU::describeDevice(std::int32_t deviceId)
{
    int version = 0;
    QB_CU_CHECK(cudaw::cuDriverGetVersion(&version));
    CUdevice device = 0;
    QB_CU_CHECK(cudaw::cuDeviceGet(&device, deviceId));
    char name[kDeviceNameBytes] = {};
    QB_CU_CHECK(cudaw::cuDeviceGetName(name, kDeviceNameBytes, device));
    int major = 0;
    int minor = 0;
    QB_CU_CHECK(cudaw::cuDeviceComputeCapability(&major, &minor, device));
    int multiprocessors = 0;
    int clockRate = 0;
    int memoryClockRate = 0;
    QB_CU_CHECK(cudaw::cuDeviceGetAttribute(&multiprocessors, CU_DEVICE_ATTRIBUTE_MULTIPROCESSOR_COUNT, device));
    QB_CU_CHECK(cudaw::cuDeviceGetAttribute(&clockRate, CU_DEVICE_ATTRIBUTE_CLOCK_RATE, device));
    QB_CU_CHECK(cudaw::cuDeviceGetAttribute(&memoryClockRate, CU_DEVICE_ATTRIBUTE_MEMORY_CLOCK_RATE, device));

    lx::log::logf(lx::log::kInfo, "CUDA Driver Version: %s.%s", version / 1000, (version % 100) / 10);
    lx::log::logf(lx::log::kInfo, "CUDA Device Name: %s", name);
    lx::log::logf(lx::log::kInfo, "CUDA Device Compute Capability: %s.%s", major, minor);
    lx::log::logf(lx::log::kInfo, "CUDA Device MultiProcessor Count: %s", multiprocessors);
    // The driver reports clock rates in kHz: 1530000 is logged as 1530 MHz.
    lx::log::logf(lx::log::kInfo, "CUDA Device GPU Clock Rate: %s MHz", static_cast<float>(clockRate * 0.001));
    lx::log::logf(lx::log::kInfo, "CUDA Device Mem Clock Rate: %s MHz", static_cast<float>(memoryClockRate * 0.001));
    info("");

    tfw::ComputeResult& compute = resultGroup.results().front().computeResult();
    compute.setConfigId(deviceId);
    compute.setPlatformId(0);
    compute.setDeviceId(deviceId);
    compute.setDeviceVendor("NVIDIA");
    compute.setDeviceName(name);
    // This field takes the OpenGL version text, not the CUDA driver version logged above.
    compute.setDeviceDriver(glVersionText());
    compute.setDeviceType("GPU");
}

bool TestBaseCU::envTerminate()
{
    if (!environment) return true;
    info("TestBaseCU::envTerminate");
    environment->releaseContexts();
    Environment::release();
    // Clearing the pointer makes a repeated call return early, without a second release or log
    // line.
    environment = nullptr;
    return true;
}

Context& TestBaseCU::computeContext()
{
    return currentContextOf<Context>(environment, "[TestBaseCU] the CUDA environment holds no context");
}

void TestBaseCU::initNoViz()
{
    // Needs the test's OpenGL context current, and the picture must load as RGBA8 or the renderer
    // throws.
    noVizRenderer = qb::gl::createNoVizRenderer(loadPNG(kNoVizImage, false), glVersion, esVersion, width, height);
}

}  // namespace cu
}  // namespace qb
