#pragma once

// The OpenCL twin of the CUDA flow calculator on the CUDA calculator's image format:
// CL_FLOWCalculator in image mode on four-channel float pipeline images, its programs built
// without USE_UNORM, and RGBA8 display images. CL_FLOWCalculator itself always runs on 8-bit
// images, CU_FLOWCalculator on float ones: the two flows part by the rounding of every
// stored value to a byte, up to a quarter of a pixel on average on the clip pair, which would
// hide a real fault. This twin differs from the CUDA calculator only by the compiler and its
// maths. Fused update kept (PoCL's groups take 16 x 16), interop off.

#include "cl_flow_calculator.h"

namespace flow_test {

class FloatClFlowTwin : public CL_FLOWCalculator {
public:
    FloatClFlowTwin() : CL_FLOWCalculator(true) {}
};

}  // namespace flow_test
