#pragma once

// The generated bar scene from the stage and the camera the path tracer's tests view it with.

#include <cstdint>
#include <string>

#include "qb/camera.h"
#include "qb/scene/scene_loader.h"

namespace lumen_exec {

// The view into the bar over a picture of the size.
inline qb::FreeCamera barCamera(std::int32_t width, std::int32_t height)
{
    qb::FreeCamera c;
    c.setup("", width, height, 49.0f, 0.01f, 100.0f, false);
    c.setView(qb::math::Vector4(0.948644f, 0.712644f, 3.17346f, 1),
              qb::math::Vector4(0.953622f, 0.736231f, 2.17375f, 1),
              qb::math::Vector4(-0.000105183f, 0.999722f, 0.0235862f, 0));
    c.updateCornerRays();
    return c;
}

// The flat scene and its kd-tree from the stage folder.
inline void loadBar(qb::SceneLoader& loader, const std::string& stage)
{
    loader.selectScene(qb::PXLMEDIA_MARTINI);
    loader.setPaths(stage, stage);
    loader.loadScene(qb::kFlatScene);
    loader.loadKdTree();
}

}  // namespace lumen_exec
