// The executing test driver: the recording fake driver in this library's own entry table,
// with device memory guarded on both sides, modules loaded as the emulated modules the build
// table names (each CUDA C source compiled as C++ with its CUDA branch), and launches run by
// them on the host's cores.

#include "exec_driver.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "qb/cu/emu/emu_module.h"
#include "qb/cu/testing/fake_cuda_driver.h"

namespace qb_cu_exec {

namespace {

using qb_cu_testing::FakeCudaDriver;
using qb_cu_testing::FakeLaunch;

// The module table beside this library: PTX name, the emulated module built from its source.
struct ModuleRow {
    // Compared by rowOf with the whole path given to cuModuleLoad, or with its tail after a slash.
    std::string ptx;
    std::string module;
};

struct ExecModule {
    const QbEmuModule* table = nullptr;  // of the loaded module, which stays loaded
};

// What a function handle stands for. getFunction fills it once its checks have passed,
// launchKernel and execute read it, and moduleUnload drops it together with its module.
struct ExecKernel {
    std::string name;
    CUmodule module = nullptr;
    // Position in the module's entry table, the form in which the emulated launch takes it.
    unsigned int entry = 0;
    std::size_t parameters = 0;
    bool barriers = false;  // its PTX waits at block barriers
};

// Bytes on either side of every allocation that a kernel must leave as they were; each
// changes with its place, so a copy or swap that runs past the data into a neighbouring
// guard zone shows too. Places count from the allocation's 16-byte aligned start, and the top
// byte of every 4-byte word stays 0xA7: as a float or double each word is tiny and finite, so
// a kernel that adds to an element past its data writes back a changed word.
constexpr std::size_t kGuardBytes = 64;
// Place 0 gives 0xA7 and place 1 gives 0xA7 ^ 37 = 0x82. The low byte of place * 37 repeats every
// 256 places; adding place >> 8 makes the next 256 differ from the last.
unsigned char guardByte(std::size_t place)
{
    if (place % 4 == 3) return 0xA7;
    return static_cast<unsigned char>(0xA7 ^ (place * 37 + (place >> 8)));
}

std::string libraryFolder()
{
    // dladdr names the library that holds this function, so the table is looked for beside it,
    // whatever the working directory. A failed lookup or a name without a slash falls back to the
    // current folder.
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&installed), &info) || !info.dli_fname) return ".";
    const std::string path = info.dli_fname;
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool endsWith(const std::string& text, const std::string& tail)
{
    // The sizes are compared first, as the subtraction would wrap round for a text shorter than
    // the tail.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Builds on the recording fake, which keeps the handles, arrays and objects. This class puts its
// own functions over some of the fake's entries, calls the saved ones from them, and hooks in
// guarded memory and execution as callbacks. A launch is checked in launchKernel, goes to the
// fake, and is run by execute in the emulated module.
class ExecDriver {
public:
    ExecDriver() : fake_(devices())
    {
        tablePath_ = libraryFolder() + "/kernel_modules.txt";
        readTable();
        fake_.onUnexpected = [this](const char* name) { say("%s is not supported", name); };
        fake_.allocateDevice = [this](std::size_t bytes) { return allocateGuarded(bytes); };
        fake_.releaseDevice = [this](void* memory) { releaseGuarded(memory); };
        fake_.executor = [this](const FakeLaunch& launch) { return execute(launch); };
        // Saved before the entries are replaced below, since the replacements call them for the
        // bookkeeping. Saved afterwards, they would point back at this class and call themselves
        // without end.
        fakeModuleLoad_ = cudaw::cuModuleLoad;
        fakeModuleUnload_ = cudaw::cuModuleUnload;
        fakeGetFunction_ = cudaw::cuModuleGetFunction;
        fakeLaunch_ = cudaw::cuLaunchKernel;
        // The entries are plain function pointers, so these lambdas cannot capture this and find
        // the driver through instance() instead.
        cudaw::cuModuleLoad = [](CUmodule* module, const char* path) { return instance().moduleLoad(module, path); };
        cudaw::cuModuleUnload = [](CUmodule module) { return instance().moduleUnload(module); };
        cudaw::cuModuleGetFunction = [](CUfunction* function, CUmodule module, const char* name) {
            return instance().getFunction(function, module, name);
        };
        cudaw::cuLaunchKernel = [](CUfunction f, unsigned int gx, unsigned int gy, unsigned int gz, unsigned int bx,
                                   unsigned int by, unsigned int bz, unsigned int shared, CUstream stream,
                                   void** params, void** extra) {
            return instance().launchKernel(f, gx, gy, gz, bx, by, bz, shared, stream, params, extra);
        };
        installEvents();
        installCopyChecks();
        cudaw::cuDeviceGetAttribute = [](int* value, CUdevice_attribute attribute, CUdevice device) {
            return instance().deviceAttribute(value, attribute, device);
        };
        // no OpenGL on the device: hosts take their host-copy path
        cudaw::cuGraphicsGLRegisterBuffer = [](CUgraphicsResource*, GLuint, unsigned int) {
            return instance().unsupported("cuGraphicsGLRegisterBuffer");
        };
        cudaw::cuGraphicsGLRegisterImage = [](CUgraphicsResource*, GLuint, GLenum, unsigned int) {
            return instance().unsupported("cuGraphicsGLRegisterImage");
        };
        // Every replaced entry goes through this pointer without a null check, so it has to be set
        // before the first of them is called.
        gInstance = this;
    }

    static ExecDriver& instance() { return *gInstance; }
    FakeCudaDriver& record() { return fake_; }
    const std::vector<std::string>& messages() const { return messages_; }

private:
    static std::vector<qb_cu_testing::FakeCudaDevice> devices()
    {
        // A single device: the fixture for these tests expects exactly one context. The version
        // set here is also what the compute capability attributes report.
        qb_cu_testing::FakeCudaDevice device;
        device.name = "Test CUDA Device";
        device.major = 7;
        device.minor = 5;
        return {device};
    }

    // Keeps the message and prints it. The list only grows, so a count taken before a launch marks
    // where that launch's messages begin; a guard case fails on any message after its mark. Text
    // beyond 1023 characters is cut.
    void say(const char* format, ...)
    {
        char text[1024];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        messages_.emplace_back(text);
        std::fprintf(stderr, "[test CUDA driver] %s\n", text);
    }

    // The limits of a device of capability 7.5; other attributes are unknown.
    CUresult deviceAttribute(int* value, CUdevice_attribute attribute, CUdevice device)
    {
        // CUDA_SUCCESS is 0, so the branch is taken for errors only. An error from enter goes back
        // before the arguments are looked at.
        if (const CUresult failure = fake_.enter("cuDeviceGetAttribute")) return failure;
        if (device < 0 || static_cast<std::size_t>(device) >= fake_.devices().size()) return CUDA_ERROR_INVALID_DEVICE;
        const qb_cu_testing::FakeCudaDevice& d = fake_.devices()[static_cast<std::size_t>(device)];
        const std::map<CUdevice_attribute, int> values = {
            {CU_DEVICE_ATTRIBUTE_MAX_THREADS_PER_BLOCK, 1024},
            {CU_DEVICE_ATTRIBUTE_MAX_BLOCK_DIM_X, 1024},
            {CU_DEVICE_ATTRIBUTE_MAX_BLOCK_DIM_Y, 1024},
            {CU_DEVICE_ATTRIBUTE_MAX_BLOCK_DIM_Z, 64},
            {CU_DEVICE_ATTRIBUTE_MAX_GRID_DIM_X, 2147483647},
            {CU_DEVICE_ATTRIBUTE_MAX_GRID_DIM_Y, 65535},
            {CU_DEVICE_ATTRIBUTE_MAX_GRID_DIM_Z, 65535},
            {CU_DEVICE_ATTRIBUTE_MAX_SHARED_MEMORY_PER_BLOCK, 49152},
            {CU_DEVICE_ATTRIBUTE_TOTAL_CONSTANT_MEMORY, 65536},
            {CU_DEVICE_ATTRIBUTE_WARP_SIZE, 32},
            {CU_DEVICE_ATTRIBUTE_MAX_PITCH, 2147483647},
            {CU_DEVICE_ATTRIBUTE_MAX_REGISTERS_PER_BLOCK, 65536},
            {CU_DEVICE_ATTRIBUTE_CLOCK_RATE, d.clockRateKHz},
            {CU_DEVICE_ATTRIBUTE_TEXTURE_ALIGNMENT, 512},
            {CU_DEVICE_ATTRIBUTE_MULTIPROCESSOR_COUNT, d.multiprocessors},
            {CU_DEVICE_ATTRIBUTE_KERNEL_EXEC_TIMEOUT, 0},
            {CU_DEVICE_ATTRIBUTE_INTEGRATED, 0},
            {CU_DEVICE_ATTRIBUTE_CAN_MAP_HOST_MEMORY, 0},
            {CU_DEVICE_ATTRIBUTE_COMPUTE_MODE, 0},
            {CU_DEVICE_ATTRIBUTE_CONCURRENT_KERNELS, 0},
            {CU_DEVICE_ATTRIBUTE_ECC_ENABLED, 0},
            {CU_DEVICE_ATTRIBUTE_PCI_BUS_ID, 0},
            {CU_DEVICE_ATTRIBUTE_PCI_DEVICE_ID, 0},
            {CU_DEVICE_ATTRIBUTE_TCC_DRIVER, 0},
            {CU_DEVICE_ATTRIBUTE_MEMORY_CLOCK_RATE, d.memoryClockRateKHz},
            {CU_DEVICE_ATTRIBUTE_GLOBAL_MEMORY_BUS_WIDTH, 256},
            {CU_DEVICE_ATTRIBUTE_L2_CACHE_SIZE, 4194304},
            {CU_DEVICE_ATTRIBUTE_MAX_THREADS_PER_MULTIPROCESSOR, 1024},
            {CU_DEVICE_ATTRIBUTE_ASYNC_ENGINE_COUNT, 0},
            {CU_DEVICE_ATTRIBUTE_UNIFIED_ADDRESSING, 1},
            {CU_DEVICE_ATTRIBUTE_PCI_DOMAIN_ID, 0},
            {CU_DEVICE_ATTRIBUTE_COMPUTE_CAPABILITY_MAJOR, d.major},
            {CU_DEVICE_ATTRIBUTE_COMPUTE_CAPABILITY_MINOR, d.minor},
            {CU_DEVICE_ATTRIBUTE_MAX_SHARED_MEMORY_PER_MULTIPROCESSOR, 65536},
            {CU_DEVICE_ATTRIBUTE_MAX_REGISTERS_PER_MULTIPROCESSOR, 65536},
            {CU_DEVICE_ATTRIBUTE_MANAGED_MEMORY, 0},
            {CU_DEVICE_ATTRIBUTE_MULTI_GPU_BOARD, 0},
        };
        // An attribute outside the table is refused and value stays as it was, so a caller does
        // not mistake a made-up 0 for an answer.
        auto found = values.find(attribute);
        if (found == values.end()) return CUDA_ERROR_INVALID_VALUE;
        *value = found->second;
        return CUDA_SUCCESS;
    }

    CUresult unsupported(const char* name)
    {
        // The result of enter is not used, as the answer is the same either way. The message makes
        // a guard case that comes through here fail.
        fake_.enter(name);
        say("%s is not supported", name);
        return CUDA_ERROR_NOT_SUPPORTED;
    }

    // Every launch and copy has finished when its call returns, so an event is complete when
    // recorded and holds the time it was recorded at.
    void installEvents()
    {
        cudaw::cuEventCreate = [](CUevent* event, unsigned int) {
            ExecDriver& d = instance();
            if (const CUresult failure = d.fake_.enter("cuEventCreate")) return failure;
            *event = reinterpret_cast<CUevent>(d.fake_.nextHandle());
            // A new event is unrecorded, so cuEventElapsedTime refuses it until cuEventRecord has
            // run.
            d.events_[*event] = {};
            return CUDA_SUCCESS;
        };
        cudaw::cuEventDestroy = [](CUevent event) {
            ExecDriver& d = instance();
            if (const CUresult failure = d.fake_.enter("cuEventDestroy")) return failure;
            return d.events_.erase(event) ? CUDA_SUCCESS : CUDA_ERROR_INVALID_HANDLE;
        };
        cudaw::cuEventRecord = [](CUevent event, CUstream stream) {
            ExecDriver& d = instance();
            if (const CUresult failure = d.fake_.enter("cuEventRecord", stream)) return failure;
            auto found = d.events_.find(event);
            if (found == d.events_.end()) return CUDA_ERROR_INVALID_HANDLE;
            // Recording again replaces the time, so elapsed times are taken from the latest
            // recording of each event.
            found->second = {true, std::chrono::steady_clock::now()};
            return CUDA_SUCCESS;
        };
        cudaw::cuEventQuery = [](CUevent event) { return instance().eventKnown("cuEventQuery", event); };
        cudaw::cuEventSynchronize = [](CUevent event) { return instance().eventKnown("cuEventSynchronize", event); };
        cudaw::cuEventElapsedTime = [](float* milliseconds, CUevent start, CUevent end) {
            ExecDriver& d = instance();
            if (const CUresult failure = d.fake_.enter("cuEventElapsedTime")) return failure;
            auto first = d.events_.find(start);
            auto last = d.events_.find(end);
            if (first == d.events_.end() || last == d.events_.end()) return CUDA_ERROR_INVALID_HANDLE;
            // An unrecorded event has no time to subtract. The result below is end minus start, so
            // it is negative when end was recorded first.
            if (!first->second.recorded || !last->second.recorded) return CUDA_ERROR_INVALID_HANDLE;
            *milliseconds = std::chrono::duration<float, std::milli>(last->second.at - first->second.at).count();
            return CUDA_SUCCESS;
        };
        cudaw::cuStreamWaitEvent = [](CUstream stream, CUevent event, unsigned int) {
            ExecDriver& d = instance();
            if (const CUresult failure = d.fake_.enter("cuStreamWaitEvent", stream)) return failure;
            // There is nothing to wait for, so only the handle is checked; an event not yet
            // recorded is accepted too.
            return d.events_.count(event) ? CUDA_SUCCESS : CUDA_ERROR_INVALID_HANDLE;
        };
        cudaw::cuStreamQuery = [](CUstream stream) {
            ExecDriver& d = instance();
            if (const CUresult failure = d.fake_.enter("cuStreamQuery", stream)) return failure;
            // A null stream means the default stream, which needs no lookup. The || binds tighter
            // than the ?:, so either side of it gives success.
            return !stream || d.fake_.streams().count(stream) ? CUDA_SUCCESS : CUDA_ERROR_INVALID_HANDLE;
        };
    }

    // Shared by query and synchronize, which have the same answer here: a known event is complete,
    // so neither reports it as pending nor waits. An event that was never recorded also gives
    // success.
    CUresult eventKnown(const char* name, CUevent event)
    {
        if (const CUresult failure = fake_.enter(name)) return failure;
        return events_.count(event) ? CUDA_SUCCESS : CUDA_ERROR_INVALID_HANDLE;
    }

    void readTable()
    {
        std::ifstream in(tablePath_);
        std::string line;
        // A line holds the PTX name, a tab, and the module's path up to the line's end. Blank
        // lines and lines without a tab leave a field empty and are skipped. A missing file leaves
        // the table empty, and moduleLoad then reports each path it cannot find.
        while (std::getline(in, line)) {
            std::stringstream fields(line);
            ModuleRow row;
            std::getline(fields, row.ptx, '\t');
            std::getline(fields, row.module);
            if (!row.ptx.empty() && !row.module.empty()) table_.push_back(row);
        }
    }

    const ModuleRow* rowOf(const std::string& path) const
    {
        // The added slash stops a name from matching the end of a longer one: a.ptx matches
        // data/a.ptx but not data/ba.ptx. The first row that fits wins.
        for (const ModuleRow& row : table_)
            if (path == row.ptx || endsWith(path, "/" + row.ptx)) return &row;
        return nullptr;
    }

    // ---- device memory: each allocation between two guard zones, checked after every
    // launch and copy and when it is freed ----

    static std::size_t paddedBytes(std::size_t bytes) { return (bytes + 15) / 16 * 16; }

    void* allocateGuarded(std::size_t bytes)
    {
        const std::size_t padded = paddedBytes(bytes);
        // 20 bytes are padded to 32, so the block is 64 + 32 + 64 = 160 bytes. The front zone is a
        // multiple of 16, so the data keeps malloc's 16-byte alignment.
        auto* block = static_cast<unsigned char*>(std::malloc(kGuardBytes + padded + kGuardBytes));
        if (!block) return nullptr;
        unsigned char* memory = block + kGuardBytes;
        // Keeps the size asked for, not the padded one, so that a write one byte past the data is
        // found.
        guarded_[memory] = bytes;
        paintGuards(memory, bytes);
        return memory;
    }

    void releaseGuarded(void* memory)
    {
        auto* bytes = static_cast<unsigned char*>(memory);
        auto found = guarded_.find(bytes);
        // A pointer that did not come from allocateGuarded is left alone: the address 64 bytes
        // before it need not be a malloc block.
        if (found == guarded_.end()) return;
        if (!guardsIntact(bytes, found->second))
            say("cuMemFree: the allocation of %zu bytes at %p was written outside its bounds", found->second, memory);
        guarded_.erase(found);
        // The malloc block starts one guard zone before the data. The map entry goes first, so no
        // later check reads freed memory.
        std::free(bytes - kGuardBytes);
    }

    // The guard zones' places count from the front zone's start; the back zone goes on from
    // the data's end with its own places, so equal-sized neighbours do not match.
    static void paintGuards(unsigned char* memory, std::size_t bytes)
    {
        for (std::size_t i = 0; i < kGuardBytes; ++i) (memory - kGuardBytes)[i] = guardByte(i);
        // The padding is guarded as well. For 20 bytes that is 32 - 20 + 64 = 76 guard bytes
        // directly behind the data, at places 84 to 159.
        const std::size_t back = paddedBytes(bytes) - bytes + kGuardBytes;
        for (std::size_t i = 0; i < back; ++i) memory[bytes + i] = guardByte(kGuardBytes + bytes + i);
    }

    // Has to count places exactly as paintGuards does, or zones nobody touched would look written.
    // A change to the layout must be made in both.
    static bool guardsIntact(const unsigned char* memory, std::size_t bytes)
    {
        for (std::size_t i = 0; i < kGuardBytes; ++i)
            if ((memory - kGuardBytes)[i] != guardByte(i)) return false;
        const std::size_t back = paddedBytes(bytes) - bytes + kGuardBytes;
        for (std::size_t i = 0; i < back; ++i)
            if (memory[bytes + i] != guardByte(kGuardBytes + bytes + i)) return false;
        return true;
    }

    // The allocations written outside their bounds since the last check, named for the
    // message (with the launch's argument that points into one, if any); their guards are
    // painted again.
    std::string overruns(const FakeLaunch* launch)
    {
        std::string names;
        for (const auto& [memory, bytes] : guarded_) {
            // Only the size is at hand here, not which call wrote, so the caller adds the call's
            // name to the message.
            if (guardsIntact(memory, bytes)) continue;
            char text[160];
            std::snprintf(text, sizeof text, "%sthe allocation of %zu bytes at %p", names.empty() ? "" : "; ", bytes,
                          static_cast<const void*>(memory));
            names += text;
            const auto start = reinterpret_cast<std::uint64_t>(memory);
            // Copies pass no launch, which ends this loop before it starts.
            for (std::size_t i = 0; launch && i < launch->arguments.size(); ++i) {
                // Only an 8-byte argument can hold a device address. It counts when it points
                // anywhere into the data, so a kernel given the address of a later element is
                // named too, while one given the address just past the data is not.
                if (launch->arguments[i].size() != sizeof(std::uint64_t)) continue;
                const auto value = launch->argumentAs<std::uint64_t>(i);
                if (value >= start && value < start + bytes) names += " (argument " + std::to_string(i) + ")";
            }
            // Without the repaint the same damage would be reported again after every later call
            // and blamed on calls that did nothing wrong. The map's keys are const, but the memory
            // itself came from malloc and may be written.
            paintGuards(const_cast<unsigned char*>(memory), bytes);
        }
        return names;
    }

    // Copies and clears go through the fake; afterwards every guard zone is checked.
    void installCopyChecks()
    {
// Each use opens a block of its own, so original is a separate static for each entry. Being static
// it needs no capture, and the lambda can still become the entry's function pointer. It is set
// before the entry is replaced. A copy that fails keeps its own error and is not checked.
#define QB_CU_EXEC_CHECKED(entry)                                                                  \
    {                                                                                              \
        static cudaw::PFN_##entry original = cudaw::entry;                                         \
        cudaw::entry = [](auto... args) {                                                          \
            const CUresult result = original(args...);                                             \
            return result == CUDA_SUCCESS ? instance().checkedAfter(#entry) : result;              \
        };                                                                                         \
    }
        QB_CU_EXEC_CHECKED(cuMemcpyHtoD)
        QB_CU_EXEC_CHECKED(cuMemcpyHtoDAsync)
        QB_CU_EXEC_CHECKED(cuMemcpyDtoH)
        QB_CU_EXEC_CHECKED(cuMemcpyDtoHAsync)
        QB_CU_EXEC_CHECKED(cuMemcpyDtoD)
        QB_CU_EXEC_CHECKED(cuMemcpy2D)
        QB_CU_EXEC_CHECKED(cuMemcpy2DAsync)
        QB_CU_EXEC_CHECKED(cuMemcpy3D)
        QB_CU_EXEC_CHECKED(cuMemcpy3DAsync)
        QB_CU_EXEC_CHECKED(cuMemsetD32)
        QB_CU_EXEC_CHECKED(cuMemsetD32Async)
#undef QB_CU_EXEC_CHECKED
    }

    // Turns a copy that succeeded into an address error when it left a guard zone changed, so the
    // caller sees the failure at the call that caused it.
    CUresult checkedAfter(const char* call)
    {
        const std::string written = overruns(nullptr);
        if (written.empty()) return CUDA_SUCCESS;
        say("%s: written outside its bounds: %s", call, written.c_str());
        return CUDA_ERROR_ILLEGAL_ADDRESS;
    }

    // ---- modules ----

    static bool hasBarrier(const std::string& text)
    {
        // bar.red is a reduction over the block and waits as a barrier does. This is a plain text
        // search: a match too many only costs the slower run with fibers, while a missed barrier
        // would make syncThreads fail the launch.
        return text.find("bar.sync") != std::string::npos || text.find("barrier.sync") != std::string::npos ||
               text.find("bar.red") != std::string::npos;
    }

    CUresult moduleLoad(CUmodule* module, const char* path)
    {
        // The fake loads first because its handle is the key of every module map here. If no
        // emulated module can be put behind that handle, forget takes it back and the caller gets
        // null.
        const CUresult loaded = fakeModuleLoad_(module, path);
        if (loaded != CUDA_SUCCESS) return loaded;
        auto forget = [&] {
            fake_.dropModule(*module);
            *module = nullptr;
        };
        const ModuleRow* row = rowOf(path);
        if (!row) {
            say("cuModuleLoad: no kernel module for %s in %s", path, tablePath_.c_str());
            forget();
            return CUDA_ERROR_INVALID_SOURCE;
        }
        // All modules export their table function under the same name, so RTLD_LOCAL keeps them
        // apart and dlsym asks this library's handle. RTLD_NOW lets an unresolved symbol fail here
        // instead of in the middle of a launch.
        void* library = dlopen(row->module.c_str(), RTLD_NOW | RTLD_LOCAL);
        auto* table = library ? reinterpret_cast<QbEmuModuleFunction>(dlsym(library, QB_EMU_MODULE_SYMBOL)) : nullptr;
        if (!table) {
            say("cuModuleLoad: cannot load the module %s for %s: %s", row->module.c_str(), path, dlerror());
            // Closed only after the message has been written, since dlclose can replace the text
            // that dlerror returns.
            if (library) dlclose(library);
            forget();
            return CUDA_ERROR_INVALID_SOURCE;
        }
        std::ifstream ptxFile(path);
        std::stringstream ptx;
        ptx << ptxFile.rdbuf();
        // an entry waits at block barriers when its body does, or, to be safe, when the
        // module's functions might
        const bool functionBarriers = ptx.str().find(".func") != std::string::npos && hasBarrier(ptx.str());
        // getFunction reads both maps later: the parameter sizes to compare with the emulated
        // kernel, the barrier flag to choose between fibers and plain calls.
        for (const auto& entry : qb_cu_testing::ptxEntries(ptx.str())) {
            ptxParameters_[*module][entry.name] = entry.parameterBytes;
            ptxBarriers_[*module][entry.name] = functionBarriers || hasBarrier(entry.body);
        }
        // The entry table belongs to the library, so this pointer holds because the library is not
        // closed after a successful load.
        modules_[*module] = {table()};
        return CUDA_SUCCESS;
    }

    CUresult moduleUnload(CUmodule module)
    {
        const CUresult unloaded = fakeModuleUnload_(module);
        auto found = modules_.find(module);
        // After a failed unload the handle is still in use, so its records stay.
        if (unloaded != CUDA_SUCCESS || found == modules_.end()) return unloaded;
        for (auto it = kernels_.begin(); it != kernels_.end();)
            it = it->second.module == module ? kernels_.erase(it) : std::next(it);
        // the library stays loaded: its worker threads and fiber stacks serve the next load
        modules_.erase(found);
        // These maps are keyed by the handle as well; entries left behind would mix with those of
        // a later module given the same handle.
        ptxBarriers_.erase(module);
        ptxParameters_.erase(module);
        return CUDA_SUCCESS;
    }

    CUresult getFunction(CUfunction* function, CUmodule module, const char* name)
    {
        const CUresult found = fakeGetFunction_(function, module, name);
        if (found != CUDA_SUCCESS) return found;
        // A handle that is already known has passed the checks below, so its record is kept as it
        // is.
        if (kernels_.count(*function)) return CUDA_SUCCESS;
        const QbEmuModule& table = *modules_.at(module).table;
        const QbEmuEntry* entry = nullptr;
        for (std::size_t i = 0; i < table.entryCount; ++i)
            if (name == std::string(table.entries[i].name)) entry = &table.entries[i];
        if (!entry) {
            say("cuModuleGetFunction: the emulated module has no kernel %s", name);
            return CUDA_ERROR_NOT_FOUND;
        }
        // Sizes are compared in order, so a kernel taking a pointer and an int has 8 and 4 on both
        // sides. If the lists differ, the emulated kernel would read its arguments with the wrong
        // widths, so the function is refused before it can be launched.
        std::vector<std::size_t> hostBytes(entry->parameterBytes, entry->parameterBytes + entry->parameterCount);
        const std::vector<std::size_t>& ptxBytes = ptxParameters_.at(module)[name];
        if (hostBytes != ptxBytes) {
            std::string sizes[2];
            for (int side = 0; side < 2; ++side)
                for (std::size_t b : side ? ptxBytes : hostBytes) sizes[side] += " " + std::to_string(b);
            say("cuModuleGetFunction(%s): the emulated kernel's parameters (bytes:%s) differ from the PTX's (bytes:%s)",
                name, sizes[0].c_str(), sizes[1].c_str());
            return CUDA_ERROR_INVALID_IMAGE;
        }
        ExecKernel kernel;
        kernel.name = name;
        kernel.module = module;
        // The distance from the table's start is the index that launch() uses to find the entry
        // again.
        kernel.entry = static_cast<unsigned int>(entry - table.entries);
        kernel.parameters = entry->parameterCount;
        kernel.barriers = ptxBarriers_.at(module)[name];
        kernels_[*function] = kernel;
        return CUDA_SUCCESS;
    }

    CUresult launchKernel(CUfunction f, unsigned int gx, unsigned int gy, unsigned int gz, unsigned int bx,
                          unsigned int by, unsigned int bz, unsigned int shared, CUstream stream, void** params,
                          void** extra)
    {
        auto found = kernels_.find(f);
        // Unknown handles and launches that pass extra go to the fake unchecked, as there is no
        // argument array here to count.
        if (found != kernels_.end() && params && !extra) {
            const ExecKernel& kernel = found->second;
            // Counts arguments up to the first null. With three parameters, {a, b, null} stops at
            // 2 and is refused as too few; {a, b, c, d, null} reaches 3 but has d where the null
            // should be and is refused as more. The array is not read past its first null.
            std::size_t given = 0;
            while (given < kernel.parameters && params[given]) ++given;
            // the argument array ends with a null entry after the last argument
            if (given < kernel.parameters || params[kernel.parameters]) {
                say("cuLaunchKernel(%s): %s arguments given, the kernel declares %zu", kernel.name.c_str(),
                    given < kernel.parameters ? std::to_string(given).c_str() : "more", kernel.parameters);
                // A refused launch does not reach the fake's launch function, so the call is
                // entered here.
                fake_.enter("cuLaunchKernel", stream);
                return CUDA_ERROR_INVALID_VALUE;
            }
        }
        return fakeLaunch_(f, gx, gy, gz, bx, by, bz, shared, stream, params, extra);
    }

    // The launch's view of a surface or texture object over an array.
    bool describeImage(std::uint64_t object, const CUDA_RESOURCE_DESC& resource, QbEmuImage& image)
    {
        FakeCudaDriver::Array* array =
            resource.resType == CU_RESOURCE_TYPE_ARRAY ? fake_.findArray(resource.res.array.hArray) : nullptr;
        if (!array) return false;
        image.handle = object;
        // Points at the array's own bytes, not at a copy, so what a kernel stores through a
        // surface is there for later launches and copies without being written back.
        image.texels = array->bytes.data();
        image.width = array->descriptor.Width;
        // A 1-D array has height 0 in its descriptor and counts as one row here, so that the slice
        // size is not 0 and row 0 passes the bounds check of a store.
        image.height = array->descriptor.Height ? array->descriptor.Height : 1;
        image.depth = array->slices();
        // Read from the descriptor itself, since the height set above no longer tells a 1-D array
        // from a 2-D array of one row.
        image.dims = array->depth ? 3 : array->descriptor.Height ? 2 : 1;
        image.rowBytes = array->rowBytes;
        image.sliceBytes = array->rowBytes * image.height;
        image.format = array->descriptor.Format;
        image.channels = array->descriptor.NumChannels;
        auto texture = fake_.textures().find(object);
        // An object without a texture descriptor is a surface. The emulated runtime matches this
        // flag as well as the handle, so a fetch from a surface fails by name.
        image.surface = texture == fake_.textures().end();
        if (!image.surface) {
            const CUDA_TEXTURE_DESC& t = texture->second;
            for (int d = 0; d < 3; ++d) image.addressMode[d] = t.addressMode[d];
            image.filterMode = t.filterMode;
            image.flags = t.flags;
            std::memcpy(image.borderColor, t.borderColor, sizeof image.borderColor);
        }
        return true;
    }

    // Runs one launch in its emulated module and turns the outcome into a driver result. The
    // module gets pointers into the launch's arguments and into local vectors; these stay valid
    // long enough because the module returns only when its last block has ended.
    CUresult execute(const FakeLaunch& launch)
    {
        auto found = kernels_.find(launch.handle);
        if (found == kernels_.end()) return CUDA_ERROR_INVALID_HANDLE;
        const ExecKernel& kernel = found->second;
        const char* name = kernel.name.c_str();
        // An empty launch would run no thread at all and pass as a success.
        for (int d = 0; d < 3; ++d)
            if (launch.grid[d] == 0 || launch.block[d] == 0) {
                say("cuLaunchKernel(%s): an empty grid or block", name);
                return CUDA_ERROR_INVALID_VALUE;
            }
        // These are the limits deviceAttribute reports, so the two must change together. 32x32x1
        // is 1024 threads and passes, 16x16x5 is 1280 and fails, and 1x1x128 fails on z alone. The
        // product is taken in size_t, so large sizes do not wrap at 32 bits.
        if (std::size_t(launch.block[0]) * launch.block[1] * launch.block[2] > 1024 || launch.block[2] > 64) {
            say("cuLaunchKernel(%s): a block of %ux%ux%u threads is over the device's limits", name, launch.block[0],
                launch.block[1], launch.block[2]);
            return CUDA_ERROR_INVALID_VALUE;
        }
        // Every object over an array is handed over, as the arguments do not show which ones the
        // kernel will use. Others are left out, and a kernel that reaches for one fails with the
        // message that it is no such object.
        std::vector<QbEmuImage> images;
        for (const auto& [object, resource] : fake_.objects()) {
            QbEmuImage image;
            if (describeImage(object, resource, image)) images.push_back(image);
        }
        std::vector<void*> params;
        for (const std::vector<std::uint8_t>& bytes : launch.arguments)
            params.push_back(const_cast<std::uint8_t*>(bytes.data()));
        // Ends the array with a null, the same form launchKernel expects from its callers.
        params.push_back(nullptr);
        QbEmuLaunch run;
        run.entry = kernel.entry;
        std::copy(launch.grid, launch.grid + 3, run.grid);
        std::copy(launch.block, launch.block + 3, run.block);
        run.params = params.data();
        run.barriers = kernel.barriers;
        // Taken after the last push_back, which could have moved the elements.
        run.images = images.data();
        run.imageCount = images.size();
        const int failed = modules_.at(kernel.module).table->launch(&run);
        // Checked even when the launch failed, because this also repaints the guards; otherwise
        // the next call would be blamed for this damage. If both happened, the launch's own
        // failure is the one reported.
        const std::string written = overruns(&launch);
        if (failed) {
            say("cuLaunchKernel(%s): %s", name, run.message);
            return CUDA_ERROR_LAUNCH_FAILED;
        }
        if (!written.empty()) {
            say("cuLaunchKernel(%s): written outside its bounds: %s", name, written.c_str());
            return CUDA_ERROR_ILLEGAL_ADDRESS;
        }
        return CUDA_SUCCESS;
    }

    static ExecDriver* gInstance;
    // Built before the constructor's body runs, so the body finds the fake's entries in place and
    // can save them.
    FakeCudaDriver fake_;
    std::string tablePath_;
    std::vector<ModuleRow> table_;
    std::vector<std::string> messages_;
    std::map<CUmodule, ExecModule> modules_;
    std::map<CUmodule, std::map<std::string, bool>> ptxBarriers_;
    std::map<CUmodule, std::map<std::string, std::vector<std::size_t>>> ptxParameters_;
    std::map<CUfunction, ExecKernel> kernels_;
    // Maps each live allocation's data start to the size asked for. It is walked in full after
    // every successful checked copy and every launch run by execute.
    std::map<const unsigned char*, std::size_t> guarded_;
    struct Event {
        // Tells an event that has a time from one that was only created, whose time point means
        // nothing yet.
        bool recorded = false;
        std::chrono::steady_clock::time_point at;
    };
    std::map<CUevent, Event> events_;
    cudaw::PFN_cuModuleLoad fakeModuleLoad_ = nullptr;
    cudaw::PFN_cuModuleUnload fakeModuleUnload_ = nullptr;
    cudaw::PFN_cuModuleGetFunction fakeGetFunction_ = nullptr;
    cudaw::PFN_cuLaunchKernel fakeLaunch_ = nullptr;
};

ExecDriver* ExecDriver::gInstance = nullptr;

// The first call builds the driver and with it replaces the entries; later calls return the same
// object.
ExecDriver& driver()
{
    // never destroyed: the process may call in until it exits
    static ExecDriver* d = new ExecDriver();
    return *d;
}

}  // namespace

// Makes sure the driver is built. Its address also serves libraryFolder, which asks which library
// contains it.
void installed() { driver(); }

}  // namespace qb_cu_exec

// C linkage and default visibility let a process find this by its plain name with dlsym. A call
// made before anything else builds the driver first.
extern "C" __attribute__((visibility("default"))) qb_cu_testing::FakeCudaDriver* qbCuExecRecord()
{
    return &qb_cu_exec::driver().record();
}

// The pointer stays good until the process ends, and the list behind it grows as the driver
// speaks, so a caller can fetch it once and compare sizes.
extern "C" __attribute__((visibility("default"))) const std::vector<std::string>* qbCuExecMessages()
{
    return &qb_cu_exec::driver().messages();
}
