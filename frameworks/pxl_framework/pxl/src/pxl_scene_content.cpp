#include "pxl/pxl_scene_handler.h"

// The scene's content (lists, tracks, rooms, portals) is read by the content loader; an
// empty scene has none of it.
namespace PXL {

int SceneHandler::LoadContent(int) { return STATUS_OK; }

void SceneHandler::DeleteRoomGraph()
{
    m_rooms.clear();
    m_portals.clear();
    m_room_connections.clear();
}

}  // namespace PXL
