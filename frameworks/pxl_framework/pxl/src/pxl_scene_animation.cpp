#include "pxl/pxl_scene_handler.h"

// The per-frame pass over cameras and actors belongs with the content loader.
namespace PXL {

void SceneHandler::Animate() { ++m_frame_counter; }

}  // namespace PXL
