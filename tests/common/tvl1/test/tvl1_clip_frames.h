#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pxl/pxl_video.h"
#include "tvl1/ogg_decoder.h"

namespace tvl1_test {

// The luma plane (stride x height bytes) the player shows at a time of the clip, decoded on
// its own. The pxl file paths must point at the clip's folder.
inline std::vector<std::uint8_t> lumaAt(float time)
{
    PXL::VideoPlayer player(tvl1::kClipName);
    player.Update(time, true);
    unsigned char *y, *u, *v;
    int ys, us, vs, hd, vd;
    EXPECT_TRUE(player.GetYUVPlanes(y, u, v, ys, us, vs, hd, vd));
    return std::vector<std::uint8_t>(y, y + std::size_t(ys) * player.height);
}

}  // namespace tvl1_test
