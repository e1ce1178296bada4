#pragma once

#include <cstdint>
#include <vector>

#include "qb/device_objects.h"
#include "qb/work_size.h"

// The kernel launches of one frame, in the order runTVL1Frame issues them. A calculator
// binds each call to its device objects: `slots` says which of the ping-pong objects is
// the current one when the call is made.
struct TVL1Slots {
    std::vector<int> flow;  // per level: 0 = u is flow set 0 (u' is set 1), 1 = the reverse
    int dual = 0;           // 0 = p is dual image 0 (p' is 1)
    int pyramid = 0;        // the pyramid set that is B (the current frame); A is the other
    int frame = 0;          // the frame image the current frame is decoded into
};

class TVL1FrameKernels {
public:
    virtual void oggDecode() = 0;
    virtual void gauss(int level) = 0;
    virtual void downSample(int level) = 0;   // level - 1 -> level
    virtual void initU(int level) = 0;
    virtual void gradInitP(int level) = 0;
    virtual void warping(int level) = 0;
    virtual void gradRhoC(int level) = 0;
    virtual void updateUP(int level) = 0;     // fused: u, p -> u', p'
    virtual void updateU(int level) = 0;      // u in place from p
    virtual void updateP(int level) = 0;      // p -> p'
    virtual void median(int level) = 0;       // u -> u'
    virtual void upSample(int level) = 0;     // flow u of level -> flow u of level - 1
    virtual void colorCode() = 0;
    virtual void finish() = 0;

protected:
    ~TVL1FrameKernels() = default;
};

// The API-neutral part of the optical-flow calculators: parameters, pyramid sizes, frame
// layout, the renderer's display textures, and the sequence of one frame. No virtual
// destructor: the host deletes the concrete calculator.
class QB_TVL1Calculator {
public:
    static constexpr int kWorkWidth = 1280;
    static constexpr int kWorkHeight = 720;
    static constexpr int kPadding = 16;

    // Stores the plane pointers that uploadFrame reads.
    virtual void setFrame(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v);
    virtual void acquireGLObjects() = 0;
    virtual void releaseGLObjects() = 0;
    virtual void uploadFrame() = 0;
    virtual void syncImages() = 0;
    virtual void reserved() {}

    void setTextures(qb::BaseTexture2D* left, qb::BaseTexture2D* right);
    void setup(int mode, bool medianFilter, bool fusedUpdate, bool stopAtLevel1, bool use8BitImages);
    void setFrameLayout(int strideY, int strideU, int strideV, int hdec, int vdec);
    // A work size other than 1280 x 720 (tests on small frames: multiples of 8): after
    // setup, before init; the display textures must have this size.
    void setWorkSize(int width, int height);

    int levelCount() const { return levels; }
    int levelWidth(int level) const { return levelWidths[level]; }
    int levelHeight(int level) const { return levelHeights[level]; }
    int paddedWidth(int level) const { return paddedWidths[level]; }
    int paddedHeight(int level) const { return paddedHeights[level]; }
    // Bytes of the three plane buffers.
    std::uint64_t planeSizeY() const;
    std::uint64_t planeSizeU() const;
    std::uint64_t planeSizeV() const;
    bool fused() const { return fusedUpdate; }
    const TVL1Slots& currentSlots() const { return slots; }

    // Raised to the next multiple of kPadding.
    static int padded(int size);

protected:
    QB_TVL1Calculator() = default;
    ~QB_TVL1Calculator() = default;

    // One frame of the pipeline through the calculator's kernels; swaps the ping-pong slots
    // as it goes and, at the end, the pyramids and the frame images.
    void runFrame(TVL1FrameKernels& kernels);
    // The launch grid of a level: its padded size.
    qb::WorkSize levelGlobal(int level) const { return qb::WorkSize(paddedWidth(level), paddedHeight(level)); }

    bool interop = false;
    int mode = 2;
    bool medianFilter = true;
    bool fusedUpdate = true;
    bool stopAtLevel1 = false;
    bool use8BitImages = false;
    const std::uint8_t* planeY = nullptr;
    const std::uint8_t* planeU = nullptr;
    const std::uint8_t* planeV = nullptr;
    int strideY = 0, strideU = 0, strideV = 0, hdec = 0, vdec = 0;
    int workWidth = kWorkWidth;
    int workHeight = kWorkHeight;
    qb::BaseTexture2D* leftTexture = nullptr;
    qb::BaseTexture2D* rightTexture = nullptr;
    std::vector<int> levelWidths, levelHeights, paddedWidths, paddedHeights;
    float tau = 0.25f;
    float lambda = 0.15f;
    float theta = 0.3f;
    int levels = 5;
    int warps = 5;
    int innerIterations = 20;
    float colorScale = 30.0f;
    float lambdaTheta = 0.0f;
    float tauTheta = 0.0f;
    TVL1Slots slots;

private:
    void solveLevel(TVL1FrameKernels& kernels, int level);
};
