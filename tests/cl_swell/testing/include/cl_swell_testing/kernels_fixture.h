/*
 * Google Test builds a new fixture for each test, so SetUp prepares a fresh calculator for a 512 x
 * 512 grid before the test body runs. Tests then move data through the calculator's own queue:
 * complex fields as interleaved float pairs, real part first, and images as four floats per pixel.
 */
#pragma once

// The ocean back end on the machine's OpenCL device, initialised as the plug-in does but
// without OpenGL, with field transfers for the tests.

#include <gtest/gtest.h>

#include <vector>

#include "cl_swell_calculator.h"
#include "qb/cl/testing/device_context.h"
#include "ocean_reference/ocean_reference.h"
#include "qb/cl/command_queue.h"
#include "qb/device_objects.h"
#include "qb/resources.h"

namespace ocean_test {

using ocean_reference::Complex;
using ocean_reference::Field;

constexpr int kN = 512;

class OceanKernels : public qbcl_test::DeviceTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because init below dereferences the context.
        qbcl_test::DeviceTest::SetUp();
        qb::Resources::instance().setReadPath(OCEAN_DATA_DIR);
        calculator.setTextures(&displacement, &normal);
        calculator.initSpectrum(kN);
        calculator.init(*context, false);
    }

    void upload(qb::cl::Buffer* buffer, const Field& field)
    {
        std::vector<float> host(2 * field.size());
        for (std::size_t i = 0; i < field.size(); ++i) {
            host[2 * i] = static_cast<float>(field[i].real());
            host[2 * i + 1] = static_cast<float>(field[i].imag());
        }
        // A failed assertion leaves only this function, so the calling test goes on.
        ASSERT_EQ(calculator.queue()->enqueueWriteBuffer(buffer, true, 0, host.size() * 4, host.data()), CL_SUCCESS);
    }

    Field download(qb::cl::Buffer* buffer)
    {
        // The size is fixed at 2 x 512 x 512 = 524288 floats, whatever was uploaded.
        std::vector<float> host(2 * kN * kN);
        // EXPECT is used because ASSERT cannot return from a function that yields a value.
        EXPECT_EQ(calculator.queue()->enqueueReadBuffer(buffer, true, 0, host.size() * 4, host.data()), CL_SUCCESS);
        Field field(kN * kN);
        for (std::size_t i = 0; i < field.size(); ++i) field[i] = Complex(host[2 * i], host[2 * i + 1]);
        return field;
    }

    std::vector<float> readImage(qb::cl::Image2D* image)
    {
        std::vector<float> host(4 * kN * kN);
        EXPECT_EQ(calculator.queue()->enqueueReadImage(image, true, host.data()), CL_SUCCESS);
        return host;
    }

    // Declared before the calculator, as are the textures: it is built from this generator and
    // given the textures' addresses, and reverse destruction ends it first.
    qb::CmwcRandom random;
    // Texture records without an OpenGL name: the images stay OpenCL-only.
    qb::BaseTexture2D displacement{qb::ImageFormat::RGBA32F, kN, kN};
    qb::BaseTexture2D normal{qb::ImageFormat::RGBA32F, kN, kN};
    CL_FFTCalculator calculator{random};
};

}  // namespace ocean_test
