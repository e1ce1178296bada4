/*
 * Holds the solver's parameters and level sizes and fixes the order of kernel launches for a
 * frame. runFrame builds the pyramid and walks from the coarsest level down, handing each one to
 * solveLevel. The slots tell which buffer of a pair is current and flip right after the launches
 * that fill the partner. setup() must come first, since it sets the level count that sizes
 * everything else.
 */
#include "tvl1/tvl1_calculator.h"

// Rounds up to the next multiple of kPadding: with 16, 360 becomes 368 and 720 stays.
int QB_TVL1Calculator::padded(int size) { return (size + kPadding - 1) / kPadding * kPadding; }

void QB_TVL1Calculator::setTextures(qb::BaseTexture2D* left, qb::BaseTexture2D* right)
{
    leftTexture = left;
    rightTexture = right;
}

void QB_TVL1Calculator::setup(int mode_, bool medianFilter_, bool fusedUpdate_, bool stopAtLevel1_, bool use8Bit)
{
    mode = mode_;
    medianFilter = medianFilter_;
    fusedUpdate = fusedUpdate_;
    stopAtLevel1 = stopAtLevel1_;
    use8BitImages = use8Bit;
    tau = 0.25f;
    lambda = 0.15f;
    theta = 0.3f;
    levels = 5;
    warps = 5;
    innerIterations = 20;
    colorScale = 30.0f;
    lambdaTheta = lambda * theta;
    tauTheta = tau / theta;
    // Needs levels, so it must follow the assignments above.
    setWorkSize(kWorkWidth, kWorkHeight);
    slots = TVL1Slots();
    slots.flow.assign(levels, 0);
}

void QB_TVL1Calculator::setWorkSize(int width, int height)
{
    workWidth = width;
    workHeight = height;
    levelWidths.assign(levels, 0);
    levelHeights.assign(levels, 0);
    paddedWidths.assign(levels, 0);
    paddedHeights.assign(levels, 0);
    for (int i = 0; i < levels; ++i) {
        levelWidths[i] = i == 0 ? workWidth : levelWidths[i - 1] / 2;
        levelHeights[i] = i == 0 ? workHeight : levelHeights[i - 1] / 2;
        paddedWidths[i] = padded(levelWidths[i]);
        paddedHeights[i] = padded(levelHeights[i]);
    }
}

void QB_TVL1Calculator::setFrame(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v)
{
    planeY = y;
    planeU = u;
    planeV = v;
}

void QB_TVL1Calculator::setFrameLayout(int strideY_, int strideU_, int strideV_, int hdec_, int vdec_)
{
    strideY = strideY_;
    strideU = strideU_;
    strideV = strideV_;
    hdec = hdec_;
    vdec = vdec_;
}

std::uint64_t QB_TVL1Calculator::planeSizeY() const { return std::uint64_t(strideY) * workHeight; }
// Chroma has half the luma rows, as in 4:2:0: stride 672 at height 720 gives 241920 bytes.
std::uint64_t QB_TVL1Calculator::planeSizeU() const { return std::uint64_t(strideU) * workHeight / 2; }
std::uint64_t QB_TVL1Calculator::planeSizeV() const { return std::uint64_t(strideV) * workHeight / 2; }

void QB_TVL1Calculator::runFrame(TVL1FrameKernels& k)
{
    const int last = levels - 1;
    k.oggDecode();
    k.gauss(0);
    for (int i = 1; i < levels; ++i) k.downSample(i);
    k.initU(last);
    for (int l = last; l >= 0; --l) {
        solveLevel(k, l);
        if (l == 0) break;
        k.upSample(l);
        // Leaves after upSample, so level 0 holds an enlarged flow for colorCode without being
        // solved.
        if (stopAtLevel1 && l == 1) break;
    }
    k.colorCode();
    k.finish();
    // This frame's pyramid becomes the previous one for the next call.
    slots.pyramid ^= 1;
    slots.frame ^= 1;
}

void QB_TVL1Calculator::solveLevel(TVL1FrameKernels& k, int l)
{
    k.gradInitP(l);
    for (int warp = 0; warp < warps; ++warp) {
        k.warping(l);
        k.gradRhoC(l);
        if (fusedUpdate) {
            // One fused launch stands for four iterations, so 20 become 5 launches.
            for (int i = 0; i < innerIterations / 4; ++i) {
                k.updateUP(l);
                slots.dual ^= 1;
                slots.flow[l] ^= 1;
            }
        } else {
            for (int i = 0; i < innerIterations; ++i) {
                k.updateU(l);
                k.updateP(l);
                // Only the dual buffers swap here; the flow slot stays, unlike in the fused
                // branch.
                slots.dual ^= 1;
            }
        }
        if (medianFilter) {
            k.median(l);
            slots.flow[l] ^= 1;
        }
    }
}
