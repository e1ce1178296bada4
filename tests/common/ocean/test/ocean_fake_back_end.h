#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ocean/ocean_calculator.h"
#include "qb/api_version.h"
#include "qb/testing/fake_compute_base.h"

namespace ocean_test {

// A compute back end whose calls take a modelled time on a clock of its own: each compute
// call advances it by batch count x stepUs. Records what the host asks of it.
class FakeBackEnd : public QB_FFTCalculator {
public:
    FakeBackEnd() : QB_FFTCalculator(random_)
    {
        setClock([this] { return nowUs_; });
    }

    void init(qb::testing::FakeContext& given, bool interop)
    {
        context = &given;
        calls.push_back(interop ? "init interop" : "init");
    }
    void acquireGLObjects() override { calls.push_back("acquire"); }
    void releaseGLObjects() override { calls.push_back("release"); }
    void reserved() override {}
    void syncImages() override { calls.push_back("sync"); }
    void compute(float time) override
    {
        calls.push_back("compute");
        times.push_back(time);
        batches.push_back(batchCount_);
        nowUs_ += static_cast<std::int64_t>(batchCount_) * stepUs;
    }

    std::int64_t stepUs = 100;
    const qb::testing::FakeContext* context = nullptr;  // the one init was given
    std::vector<std::string> calls;
    std::vector<float> times;
    std::vector<int> batches;

private:
    qb::CmwcRandom random_;
    std::int64_t nowUs_ = 0;
};

// A renderer that draws nothing and counts frames.
class FakeRenderer {
public:
    void setApiVersions(qb::ApiVersion gl, qb::ApiVersion) { glMajor = gl.major; }
    void setup(int w, int h)
    {
        width = w;
        height = h;
    }
    qb::BaseTexture2D* displacementTexture() { return nullptr; }
    qb::BaseTexture2D* normalTexture() { return nullptr; }
    void render() { ++frames; }
    void finish() {}

    int width = 0;
    int height = 0;
    int glMajor = 0;
    int frames = 0;
};

}  // namespace ocean_test
