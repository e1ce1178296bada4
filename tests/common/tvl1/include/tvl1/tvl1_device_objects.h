#pragma once

// What both optical-flow back ends hold the same way on either compute API: the kernels of
// the flow program and the calculator's own per-level objects.

#include <array>
#include <memory>
#include <vector>

#include "tvl1/tvl1_calculator.h"

// The decoder (from the back end's decoder program) and the kernels of the flow program,
// found by name through kernel(name).
template <class Kernel>
struct TVL1Kernels {
    template <class Find>
    void find(Find kernel)
    {
        gauss5x5 = kernel("gauss5x5");
        initU = kernel("init_u");
        gradInitP = kernel("grad_init_p");
        warping = kernel("warping");
        gradRhoC = kernel("grad_rho_c");
        updateU = kernel("update_u");
        updateP = kernel("update_p");
        updateUP = kernel("update_u_p");
        median3x3 = kernel("median3x3");
        colorCode = kernel("color_code");
        downSample = kernel("binom5x5DownSample");
        upSample = kernel("binom5x5UpSample");
    }

    Kernel *oggDecode = nullptr, *gauss5x5 = nullptr, *initU = nullptr, *gradInitP = nullptr, *warping = nullptr,
           *gradRhoC = nullptr, *updateU = nullptr, *updateP = nullptr, *updateUP = nullptr, *median3x3 = nullptr,
           *colorCode = nullptr, *downSample = nullptr, *upSample = nullptr;
};

// The pipeline objects the calculator owns: per level the two flow sets (two floats a pixel,
// Flow) and the two pyramids and the gradient (Pixels); at the work size the residual (a
// flow object), the warped image and the two dual images. The accessors follow the slots
// of the calculator (u the current flow of a level, u' the other; p, p'; B the current
// frame's pyramid, A the previous one).
template <class Flow, class Pixels>
class TVL1LevelObjects {
public:
    explicit TVL1LevelObjects(const TVL1Slots& slots) : slots_(slots) {}

    // makeFlow(width, height), makePyramid(width, height) and makePixels(width, height)
    // each make one object; the sizes are the calculator's levels.
    template <class MakeFlow, class MakePyramid, class MakePixels>
    void create(const QB_TVL1Calculator& calculator, MakeFlow makeFlow, MakePyramid makePyramid,
                MakePixels makePixels)
    {
        const int levels = calculator.levelCount();
        for (int set = 0; set < 2; ++set) {
            flow_[set].clear();
            pyramid_[set].clear();
            for (int l = 0; l < levels; ++l) {
                flow_[set].push_back(makeFlow(calculator.levelWidth(l), calculator.levelHeight(l)));
                pyramid_[set].push_back(makePyramid(calculator.levelWidth(l), calculator.levelHeight(l)));
            }
        }
        gradient_.clear();
        for (int l = 0; l < levels; ++l)
            gradient_.push_back(makePixels(calculator.levelWidth(l), calculator.levelHeight(l)));
        const int width = calculator.levelWidth(0), height = calculator.levelHeight(0);
        residual_ = makeFlow(width, height);
        warp_ = makePixels(width, height);
        for (auto& dual : dual_) dual = makePixels(width, height);
    }

    // Before the first frame: the previous frame's pyramid black (clearPixels(object)) and
    // every flow zero (clearFlow(object)).
    template <class ClearPixels, class ClearFlow>
    void clearForFirstFrame(ClearPixels clearPixels, ClearFlow clearFlow)
    {
        for (auto& level : pyramid_[1]) clearPixels(level.get());
        for (auto& set : flow_)
            for (auto& flow : set) clearFlow(flow.get());
    }

    Flow* u(int l) const { return flow_[slots_.flow[l]][l].get(); }
    Flow* uNext(int l) const { return flow_[slots_.flow[l] ^ 1][l].get(); }
    Pixels* p() const { return dual_[slots_.dual].get(); }
    Pixels* pNext() const { return dual_[slots_.dual ^ 1].get(); }
    Pixels* pyramidB(int l) const { return pyramid_[slots_.pyramid][l].get(); }
    Pixels* pyramidA(int l) const { return pyramid_[slots_.pyramid ^ 1][l].get(); }
    Pixels* gradient(int l) const { return gradient_[l].get(); }
    Flow* residual() const { return residual_.get(); }
    Pixels* warp() const { return warp_.get(); }

private:
    const TVL1Slots& slots_;
    std::array<std::vector<std::unique_ptr<Flow>>, 2> flow_;
    std::array<std::vector<std::unique_ptr<Pixels>>, 2> pyramid_;
    std::vector<std::unique_ptr<Pixels>> gradient_;
    std::unique_ptr<Flow> residual_;
    std::unique_ptr<Pixels> warp_;
    std::array<std::unique_ptr<Pixels>, 2> dual_;
};
