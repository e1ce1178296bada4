#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pxl/pxl_aabb.h"
#include "pxl/pxl_math.h"
#include "pxl/pxl_object.h"

// Rooms, the portals and plain links between them, and the queries over rooms: portal
// visibility traversal, box walks and plane-set tests. A plane is (a, b, c, d); a point p is
// outside when a p.x + b p.y + c p.z + d > 0. Plane-set tests answer -1 outside, 0 on or
// crossing, 1 inside. The traversal state (stamp, stack, switch) is process-wide: one
// traversal or box walk at a time, on one thread.

namespace PXL {

class Camera2;
class Mesh;
class MeshInstanceOwner2;
class XRoomConnection;

// A planar reflection record: the traversal reads its box and stamp.
struct PlanarMap {
    AABB m_box;
    std::int32_t m_visit_stamp = 0;
};

// A cell of an indoor scene; owns its meshes.
class XRoom : public Object {
public:
    explicit XRoom(const std::string& name);
    ~XRoom() override;
    XRoom(const XRoom&) = delete;
    XRoom& operator=(const XRoom&) = delete;

    std::int32_t m_index = 0;  // position in the scene's rooms, row of the visibility matrix
    std::vector<Mesh*> m_meshes;  // owned
    std::vector<void*> m_unused_lists[2];
    std::vector<PlanarMap*> m_planar_maps;  // not owned
    std::vector<XRoomConnection*> m_connections;  // not owned
    std::vector<Vector4D> m_planes;  // convex volume; empty: no part in point lookups
    AABB m_box;
    std::int32_t m_visit_stamp = 0;
};

// A planar polygon through which one room sees another.
struct XPortal {
    explicit XPortal(const std::string& name) : m_name(name) {}

    // From the first three corners; false (plane unchanged) with fewer than three.
    bool CalculatePlane();
    // Front is the room whose box centre lies outside the plane; nothing when both do or
    // a room is missing.
    void ConnectRooms(XRoom* a, XRoom* b);
    // The room on the other side, or null (also for a room of neither side).
    XRoom* OtherRoom(const XRoom* room) const;

    std::string m_name;
    std::vector<Vector3D> m_corners;
    Vector4D m_plane{0, 0, 0, 1};
    XRoom* m_front = nullptr;
    XRoom* m_back = nullptr;
};

// A link between two rooms, through a portal or plain.
struct XRoomConnection {
    XRoomConnection(XRoom* a, XRoom* b, XPortal* portal) : m_room_a(a), m_room_b(b), m_portal(portal) {}
    XRoom* OtherRoom(const XRoom* room) const { return room == m_room_a ? m_room_b : m_room_a; }

    XRoom* m_room_a;
    XRoom* m_room_b;
    XPortal* m_portal;
    bool m_flag = true;
};

// The caller's extra test of the traversal; restricted mode (mode 1, flag false) takes only
// meshes with flag bit 2.
class VisibilityFilter {
public:
    virtual ~VisibilityFilter() = default;
    virtual bool Reject(const Camera2& camera, const Mesh& mesh) = 0;

    std::int32_t m_mode = 0;
    bool m_flag = false;
};

// Links the last rooms named a and b once (in either order), through the first portal
// named portalName when it is not null, connecting the portal's rooms; appends the new
// link to connections and both rooms. Nothing when a room is missing. A named portal absent
// from portals throws std::runtime_error("Missing portals.txt").
void LinkRoomsByName(std::vector<XRoom*>& rooms, std::vector<XRoomConnection*>& connections,
                     const std::vector<XPortal*>& portals, const std::string& a, const std::string& b,
                     const char* portalName);
// The last room of that name, or null.
XRoom* FindLastRoom(const std::vector<XRoom*>& rooms, const std::string& name);

// Rooms x rooms: cell [a][b] true when room b may be seen from room a.
struct RoomVisibility {
    const bool* const* cells;
    std::size_t rooms;
    bool At(std::size_t a, std::size_t b) const { return a < rooms && b < rooms && cells[a][b]; }
};

// The visible meshes by kind.
enum MeshBucket { BUCKET_OPAQUE = 0, BUCKET_TRANSPARENT = 1, BUCKET_DECAL = 2, BUCKET_COUNT = 3 };
using MeshBuckets = std::array<std::vector<Mesh*>, BUCKET_COUNT>;

extern std::int32_t g_visit_stamp;
extern bool g_portal_culling;
extern std::vector<XRoom*> g_room_stack;

void SetPortalCulling(bool enabled);
bool IsRoomOnStack(const XRoom* room);

float PlaneDistance(const Vector4D& plane, const Vector3D& p);
bool IsBehindPlane(const Vector3D& p, const Vector4D& plane);  // not outside
void IntersectEdgePlane(Vector3D& out, const Vector3D& a, const Vector3D& b, const Vector4D& plane);
void EdgeDirection(Vector3D& out, const Vector3D& a, const Vector3D& b);  // normalize(a - b)
// The plane through the eye and the edge from q along d, facing away from the portal's
// inside for an eye in front of (or behind) the portal.
void MakePortalEdgePlane(const Vector3D& d, bool eyeInFront, const Vector3D& eye, const Vector3D& q, Vector4D& out);
int CullBox(const Vector4D* planes, int count, const AABB& box);
int PointInConvexVolume(const Vector4D* planes, int count, const Vector3D& p);
// Whether the boxes overlap on every axis (touching counts).
bool BoxesOverlap(const AABB& a, const AABB& b);

// Visible meshes of camera from start room through the portals: opaque, transparent and
// decal meshes appended to buckets, the meshes of visible instance groups to groupMeshes
// (tessellated groups first in visit order, the others after in reverse visit order).
// visibility (optional) is indexed by the camera room's index; filter is optional.
void CollectVisibleMeshes(std::vector<XRoom*>& visitedRooms, std::vector<PlanarMap*>& visibleMaps,
                          MeshBuckets& buckets, std::vector<std::vector<Mesh*>>& groupMeshes, XRoom* start,
                          const Camera2& camera, const Vector4D* planes, int planeCount, const XRoom* cameraRoom,
                          const RoomVisibility* visibility, VisibilityFilter* filter);

// Breadth-first walks from start over the connections, taking the rooms whose box overlaps
// box (rooms) or their meshes whose world box does (meshes).
void CollectRoomsInBox(std::vector<XRoom*>& out, XRoom* start, const AABB& box);
void CollectMeshesInBox(std::vector<Mesh*>& out, XRoom* start, const AABB& box);

}  // namespace PXL
