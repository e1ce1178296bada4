#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cl_flow_calculator.h"
#include "qb/cl/base.h"
#include "qb/cl/buffer.h"
#include "qb/cl/command_queue.h"
#include "qb/cl/context.h"
#include "qb/cl/kernel.h"
#include "qb/cl/program.h"
#include "qb/cl/testing/run_kernel.h"
#include "qb/exception.h"
#include "tvl1_reference/tvl1_reference.h"

namespace flow_test {

// Single kernels of the flow program of one mode on objects of the calculator's kind: 8-bit
// images (image mode) or buffers of four bytes per pixel (buffer mode), float buffers for
// flows and residuals. Every call waits for the device.
class KernelSteps {
public:
    KernelSteps(qb::cl::Context* context, qb::cl::CommandQueue* queue, int mode) : context_(context), queue_(queue), mode_(mode)
    {
        program_ = context->createProgram(CL_FLOWCalculator::flowProgramName(mode), CL_FLOWCalculator::flowSources(mode),
                                          options());
    }

    // The calculator's build options of both programs.
    static qb::cl::BuildOptions options() { return CL_FLOWCalculator::buildOptions(false); }
    // The decoder program, built as the calculator builds it.
    qb::cl::Program* ogg() const
    {
        return context_->createProgram(CL_FLOWCalculator::kOggProgramName, CL_FLOWCalculator::oggSources(), options());
    }

    bool buffers() const { return mode_ == CL_FLOWCalculator::kBufferMode; }
    qb::cl::Program* program() const { return program_; }

    std::unique_ptr<qb::cl::Buffer> pixels(int width, int height) const
    {
        if (buffers())
            return std::make_unique<qb::cl::Buffer>(context_, CL_MEM_READ_WRITE, std::uint64_t(4) * width * height, nullptr,
                                                    0, nullptr, false, true);
        return image(width, height);
    }
    std::unique_ptr<qb::cl::Buffer> pixels(const tvl1::reference::Pixels& p) const
    {
        auto object = pixels(p.width, p.height);
        write(object.get(), p.values.data());
        return object;
    }
    // An 8-bit image in both modes (the display images).
    std::unique_ptr<qb::cl::Image2D> image(int width, int height) const
    {
        return std::make_unique<qb::cl::Image2D>(context_, CL_MEM_READ_WRITE, CL_FLOWCalculator::kImageFormat, width,
                                                 height, nullptr, 0, nullptr, false, true);
    }
    tvl1::reference::Pixels read(qb::cl::Buffer* object, int width, int height) const
    {
        tvl1::reference::Pixels p(width, height);
        if (auto* i = dynamic_cast<qb::cl::Image2D*>(object))
            QB_CL_CHECK(queue_->enqueueReadImage(i, true, p.values.data()));
        else
            QB_CL_CHECK(queue_->enqueueReadBuffer(object, p.values.data(), false));
        return p;
    }

    // A buffer holding the values.
    template <typename T>
    std::unique_ptr<qb::cl::Buffer> buffer(const std::vector<T>& values) const
    {
        auto b = std::make_unique<qb::cl::Buffer>(context_, CL_MEM_READ_WRITE, values.size() * sizeof(T), nullptr, 0,
                                                  nullptr, false, true);
        QB_CL_CHECK(queue_->enqueueWriteBuffer(b.get(), values.data(), false));
        return b;
    }
    template <int N>
    tvl1::reference::Grid<float, N> readFloats(qb::cl::Buffer* b, int width, int height) const
    {
        tvl1::reference::Grid<float, N> g(width, height);
        QB_CL_CHECK(queue_->enqueueReadBuffer(b, g.values.data(), false));
        return g;
    }

    // One launch of a kernel of `program` with the arguments in order.
    template <typename... Args>
    void run(qb::cl::Program* program, const char* name, const qb::WorkSize& global, const qb::WorkSize& local,
             Args... args) const
    {
        qb::cl::testing::runKernel(queue_, program->kernel(name), global, local, args...);
    }
    // The same on the flow program, over the padded size of width x height in 8 x 8 groups.
    template <typename... Args>
    void run(const char* name, int width, int height, Args... args) const
    {
        run(program_, name, qb::WorkSize(QB_TVL1Calculator::padded(width), QB_TVL1Calculator::padded(height)),
            qb::WorkSize(8, 8), args...);
    }

private:
    void write(qb::cl::Buffer* object, const void* data) const
    {
        if (auto* i = dynamic_cast<qb::cl::Image2D*>(object))
            QB_CL_CHECK(queue_->enqueueWriteImage(i, true, data));
        else
            QB_CL_CHECK(queue_->enqueueWriteBuffer(object, data, false));
    }

    qb::cl::Context* context_;
    qb::cl::CommandQueue* queue_;
    int mode_;
    qb::cl::Program* program_ = nullptr;
};

}  // namespace flow_test
