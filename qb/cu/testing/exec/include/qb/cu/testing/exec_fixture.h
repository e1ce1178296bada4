#pragma once

// For tests on the executing test driver (libcuda.so.1 from the library path): the
// environment with its first context current, one stream and the memory-object list, the
// staged data folder as the read path; all released afterwards.

#include <gtest/gtest.h>

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "qb/cu/base.h"
#include "qb/cu/context.h"
#include "qb/cu/environment.h"
#include "qb/cu/memory.h"
#include "qb/cu/stream.h"
#include "qb/resources.h"

namespace exec_fixture {

class ExecDriverTest : public ::testing::Test {
protected:
    explicit ExecDriverTest(std::string readPath) : readPath_(std::move(readPath)) {}

    void SetUp() override
    {
        qb::Resources::instance().setReadPath(readPath_);
        environment = qb::cu::Environment::instance();
        environment->createContexts();
        ASSERT_EQ(environment->contextCount(), 1u) << "the test driver is not on the library path";
        environment->setCurrentDevice(0);
        context = environment->currentContext();
        stream = context->createStream(0);
        list = environment->memoryObjects();
    }
    void TearDown() override
    {
        environment->releaseContexts();
        qb::cu::Environment::release();
        qb::Resources::instance().setReadPath("");
    }

    // A buffer holding the values on the device (at least 4 bytes); the host copy it was
    // written from lives as long as the test.
    template <class T>
    qb::cu::Buffer* upload(const std::vector<T>& values)
    {
        if (values.empty()) return qb::cu::createBuffer(list, 4);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(values.data());
        hostCopies_.emplace_back(bytes, bytes + values.size() * sizeof(T));
        return qb::cu::createBuffer(list, hostCopies_.back().size(), hostCopies_.back().data(), stream);
    }
    // The first `count` elements the device holds in the buffer, after the stream's work.
    template <class T>
    std::vector<T> download(qb::cu::Buffer* buffer, std::size_t count)
    {
        EXPECT_EQ(stream->synchronize(), CUDA_SUCCESS);
        std::vector<T> out(buffer->size / sizeof(T));
        EXPECT_EQ(cudaw::cuMemcpyDtoH(out.data(), buffer->devicePointer, buffer->size), CUDA_SUCCESS);
        out.resize(count);
        return out;
    }

    qb::cu::Environment* environment = nullptr;
    qb::cu::Context* context = nullptr;
    qb::cu::Stream* stream = nullptr;
    qb::cu::MemoryObjectList* list = nullptr;

private:
    std::string readPath_;
    std::list<std::vector<std::uint8_t>> hostCopies_;
};

}  // namespace exec_fixture
