#pragma once

#include <cstdint>
#include <initializer_list>

#include "qb/cu/testing/fake_cuda_driver.h"
#include "qb/device_objects.h"

namespace qb_cu_testing {

// Gives the textures the GL names firstHandle, firstHandle + 1, ... in order and has the fake
// register each as a 2-D array of the texture's size, four channels of `format`.
inline void describeGLTextures(FakeCudaDriver& driver, std::initializer_list<qb::BaseTexture2D*> textures,
                               std::uint32_t firstHandle, CUarray_format format)
{
    std::uint32_t handle = firstHandle;
    for (qb::BaseTexture2D* texture : textures) {
        texture->handle = handle;
        CUDA_ARRAY_DESCRIPTOR array{};
        array.Width = texture->width;
        array.Height = texture->height;
        array.Format = format;
        array.NumChannels = 4;
        driver.setGLTexture(handle++, array);
    }
}

}  // namespace qb_cu_testing
