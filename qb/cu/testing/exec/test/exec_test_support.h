#pragma once

// What the tests on the executing test driver share: the driver's messages, and arrays with
// load/store access copied to and from host memory.

#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cudaw/cudaw.h"
#include "qb/cu/testing/exec_driver.h"

namespace exec_test {

// How many messages the driver has written so far.
inline std::size_t messageCount()
{
    const std::vector<std::string>* messages = qb_cu_testing::execDriverMessages();
    return messages ? messages->size() : 0;
}

// Whether a message from the first-th on contains part.
inline bool saidSince(std::size_t first, const std::string& part)
{
    const std::vector<std::string>* messages = qb_cu_testing::execDriverMessages();
    for (std::size_t i = first; messages && i < messages->size(); ++i)
        if ((*messages)[i].find(part) != std::string::npos) return true;
    return false;
}

// The messages from the first-th on, one a line, for a failure's text.
inline std::string messagesSince(std::size_t first)
{
    const std::vector<std::string>* messages = qb_cu_testing::execDriverMessages();
    std::string text;
    for (std::size_t i = first; messages && i < messages->size(); ++i) text += "\n  " + (*messages)[i];
    return text;
}

// An array with load/store access: 2-D when depth is 0.
inline CUarray newArray(CUarray_format format, unsigned int channels, std::size_t width, std::size_t height,
                        std::size_t depth)
{
    CUDA_ARRAY3D_DESCRIPTOR descriptor{};
    descriptor.Width = width;
    descriptor.Height = height;
    descriptor.Depth = depth;
    descriptor.Format = format;
    descriptor.NumChannels = channels;
    descriptor.Flags = CUDA_ARRAY3D_SURFACE_LDST;
    CUarray array = nullptr;
    EXPECT_EQ(cudaw::cuArray3DCreate(&array, &descriptor), CUDA_SUCCESS);
    return array;
}

// Host memory of rows of `pitch` bytes and slices of `rows` rows (0: tight) to or from the
// array's first `rowBytes` bytes of `height` rows of `depth` slices (1 for a 2-D array).
inline CUresult copyArray(CUarray array, void* host, bool toArray, std::size_t rowBytes, std::size_t height,
                          std::size_t depth, std::size_t pitch = 0, std::size_t rows = 0)
{
    CUDA_MEMCPY3D copy{};
    copy.WidthInBytes = rowBytes;
    copy.Height = height;
    copy.Depth = depth;
    if (toArray) {
        copy.srcMemoryType = CU_MEMORYTYPE_HOST;
        copy.srcHost = host;
        copy.srcPitch = pitch;
        copy.srcHeight = rows;
        copy.dstMemoryType = CU_MEMORYTYPE_ARRAY;
        copy.dstArray = array;
    } else {
        copy.srcMemoryType = CU_MEMORYTYPE_ARRAY;
        copy.srcArray = array;
        copy.dstMemoryType = CU_MEMORYTYPE_HOST;
        copy.dstHost = host;
        copy.dstPitch = pitch;
        copy.dstHeight = rows;
    }
    return cudaw::cuMemcpy3D(&copy);
}

}  // namespace exec_test
