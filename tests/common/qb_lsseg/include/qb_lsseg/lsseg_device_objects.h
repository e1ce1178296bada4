#pragma once

// The device objects both level-set back ends hold, the same on either compute API.

#include <memory>
#include <utility>

// The four kernels, found by name through kernel(name).
template <class Kernel>
struct LSSegKernels {
    template <class Find>
    void find(Find kernel)
    {
        gauss = kernel("gauss3x3x3");
        initLs = kernel("init_ls");
        createLs = kernel("create_ls");
        updateLs = kernel("update_ls");
    }

    Kernel* gauss = nullptr;
    Kernel* initLs = nullptr;
    Kernel* createLs = nullptr;
    Kernel* updateLs = nullptr;
};

// The four 3-D images of the volume size, owned by the calculator and destroyed in reverse:
// the level-set pair, then the smoothed volume and the volume.
template <class Image>
struct LSSegImages {
    // After a seed or update launch the newest level set is current again.
    void swapLevelSets() { std::swap(current, other); }

    std::unique_ptr<Image> V;
    std::unique_ptr<Image> S;
    std::unique_ptr<Image> current;
    std::unique_ptr<Image> other;
};
