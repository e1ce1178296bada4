/*
 * Finds what a camera or a box can reach in a graph of rooms joined by connections, some of them
 * with portals. CollectVisibleMeshes goes depth first from a start room, tests contents against
 * the current planes and narrows those planes at each portal it passes. The box queries go breadth
 * first instead. Planes face outwards throughout, so a positive distance means outside. Visit
 * stamps and the room stack are globals, so only one query may run at a time.
 */
#include "pxl/pxl_room.h"

#include <algorithm>
#include <stdexcept>

#include "pxl/pxl_camera2.h"
#include "pxl/pxl_material.h"
#include "pxl/pxl_mesh.h"

namespace PXL {

// An item counts as visited when its own stamp equals this one, so raising the number resets all
// marks at once without touching the items.
std::int32_t g_visit_stamp = 1;
bool g_portal_culling = true;
// Holds the path from the start room to the current one, which keeps the recursion from running in
// circles.
std::vector<XRoom*> g_room_stack;

XRoom::XRoom(const std::string& name) : Object(name, OBJECT_ROOM) {}

XRoom::~XRoom()
{
    // The room owns its meshes; planar maps and connections are left alone.
    for (Mesh* mesh : m_meshes) delete mesh;
}

// The corner order decides which side is the front. Corners (0,0,5), (1,0,5), (0,1,5) give the
// normal (0,0,1) and w = -5. With fewer than three corners the old plane stays.
bool XPortal::CalculatePlane()
{
    if (m_corners.size() < 3) return false;
    const Vector3D& p0 = m_corners[0];
    Vector3D e0 = m_corners[1] - p0;
    Vector3D e1 = m_corners[2] - p0;
    e0.normalize();
    e1.normalize();
    Vector3D n = Vector3D::cross(e0, e1);
    n.normalize();
    m_plane.set(n, -Vector3D::dot(n, p0));
    return true;
}

namespace {

Vector3D BoxCenter(const AABB& box)
{
    Vector3D half, center;
    box.CalculateHalfExtentCenter(half, center);
    return center;
}

}  // namespace

// Needs m_plane, so CalculatePlane has to run first. The room centers decide the sides: distances
// 2 for a and -3 for b make a the front room. If both lie in front, the portal stays as it was.
void XPortal::ConnectRooms(XRoom* a, XRoom* b)
{
    if (!a || !b) return;
    const float s1 = PlaneDistance(m_plane, BoxCenter(a->m_box));
    const float s2 = PlaneDistance(m_plane, BoxCenter(b->m_box));
    if (s1 > 0 && s2 > 0) return;
    m_front = s1 > 0 ? a : b;
    m_back = s1 > 0 ? b : a;
}

XRoom* XPortal::OtherRoom(const XRoom* room) const
{
    if (room == m_front) return m_back;
    if (room == m_back) return m_front;
    return nullptr;
}

XRoom* FindLastRoom(const std::vector<XRoom*>& rooms, const std::string& name)
{
    // Searching from the back makes the latest room win when names repeat.
    for (auto it = rooms.rbegin(); it != rooms.rend(); ++it)
        if (*it && (*it)->m_name == name) return *it;
    return nullptr;
}

void LinkRoomsByName(std::vector<XRoom*>& rooms, std::vector<XRoomConnection*>& connections,
                     const std::vector<XPortal*>& portals, const std::string& a, const std::string& b,
                     const char* portalName)
{
    XRoom* ra = FindLastRoom(rooms, a);
    XRoom* rb = FindLastRoom(rooms, b);
    if (!ra || !rb) return;
    // A pair is linked once, in whichever order the names come, so repeating a call adds nothing.
    for (const XRoomConnection* link : connections)
        if ((link->m_room_a == ra && link->m_room_b == rb) || (link->m_room_a == rb && link->m_room_b == ra)) return;
    XPortal* portal = nullptr;
    if (portalName) {
        const auto it = std::find_if(portals.begin(), portals.end(), [&](const XPortal* p) { return p->m_name == portalName; });
        // Thrown before anything is linked, so the rooms and the list are unchanged.
        if (it == portals.end()) throw std::runtime_error("Missing portals.txt");
        portal = *it;
    }
    connections.push_back(new XRoomConnection(ra, rb, portal));
    // Both rooms and the list share the same connection object, so it must outlive the rooms' use
    // of it.
    ra->m_connections.push_back(connections.back());
    rb->m_connections.push_back(connections.back());
    if (portal) portal->ConnectRooms(ra, rb);
}

void SetPortalCulling(bool enabled) { g_portal_culling = enabled; }

bool IsRoomOnStack(const XRoom* room)
{
    return std::find(g_room_stack.begin(), g_room_stack.end(), room) != g_room_stack.end();
}

float PlaneDistance(const Vector4D& plane, const Vector3D& p) { return plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w; }

// A point on the plane counts as behind it, so clipping keeps corners that just touch.
bool IsBehindPlane(const Vector3D& p, const Vector4D& plane) { return PlaneDistance(plane, p) <= 0; }

void IntersectEdgePlane(Vector3D& out, const Vector3D& a, const Vector3D& b, const Vector4D& plane)
{
    const float sa = PlaneDistance(plane, a);
    const float sb = PlaneDistance(plane, b);
    // Distances 2 and -2 give t = 0.5, the middle of the edge. Equal distances mean the edge runs
    // parallel to the plane; t = 0 then avoids dividing by zero.
    const float t = sa == sb ? 0 : sa / (sa - sb);
    out = a + (b - a) * t;
}

void EdgeDirection(Vector3D& out, const Vector3D& a, const Vector3D& b)
{
    out = a - b;
    out.normalize();
}

// Builds the plane through the eye and one portal edge, with d running along the edge and q on it.
// Seen from behind, the corners run the other way round, so the factors of the cross product are
// swapped to keep the normal pointing out of the opening.
void MakePortalEdgePlane(const Vector3D& d, bool eyeInFront, const Vector3D& eye, const Vector3D& q, Vector4D& out)
{
    Vector3D t = eye - q;
    t.normalize();
    Vector3D n = eyeInFront ? Vector3D::cross(d, t) : Vector3D::cross(t, d);
    n.normalize();
    out.set(n, -Vector3D::dot(q, n));
}

// Returns -1 if the box lies wholly outside one plane, 1 if it is inside all of them and 0
// otherwise. For the plane x = 5 facing +x, a box from 6 to 8 gives -1, 4 to 8 gives 0 and 1 to 4
// gives 1. A box outside the volume but not outside any single plane still gives 0, so the test
// errs towards keeping. Without planes the result is 1.
int CullBox(const Vector4D* planes, int count, const AABB& box)
{
    int result = 1;
    for (int i = 0; i < count; ++i) {
        const Vector4D& p = planes[i];
        // The corner furthest behind the plane; if even this one is in front, the whole box is.
        const Vector3D vmin(p.x > 0 ? box.min.x : box.max.x, p.y > 0 ? box.min.y : box.max.y, p.z > 0 ? box.min.z : box.max.z);
        const Vector3D vmax(p.x > 0 ? box.max.x : box.min.x, p.y > 0 ? box.max.y : box.min.y, p.z > 0 ? box.max.z : box.min.z);
        if (PlaneDistance(p, vmin) > 0) return -1;
        if (PlaneDistance(p, vmax) >= 0) result = 0;
    }
    return result;
}

// Uses the signs of CullBox for a point: -1 outside, 0 on a face, 1 inside.
int PointInConvexVolume(const Vector4D* planes, int count, const Vector3D& p)
{
    int result = 1;
    for (int i = 0; i < count; ++i) {
        const float s = PlaneDistance(planes[i], p);
        if (s > 0) return -1;
        if (s == 0) result = 0;
    }
    return result;
}

bool BoxesOverlap(const AABB& a, const AABB& b)
{
    // Boxes that only touch count as overlapping.
    return a.max.x >= b.min.x && b.max.x >= a.min.x && a.max.y >= b.min.y && b.max.y >= a.min.y &&
           a.max.z >= b.min.z && b.max.z >= a.min.z;
}

namespace {

// What one traversal hands down its recursion.
struct Traversal {
    std::vector<XRoom*>& visitedRooms;
    std::vector<PlanarMap*>& visibleMaps;
    MeshBuckets& buckets;
    // Owners met during this traversal, once each, in the order of their first visible mesh.
    std::vector<MeshInstanceOwner2*> groups;
    const Camera2& camera;
    const XRoom* cameraRoom;
    const RoomVisibility* visibility;
    VisibilityFilter* filter;
};

void TakeMesh(Traversal& t, Mesh* mesh)
{
    if (MeshInstanceOwner2* group = mesh->m_instance_owner) {
        // The first mesh of a group in a traversal empties the list left by the previous one;
        // later meshes only append.
        if (group->m_visit_stamp != g_visit_stamp) {
            group->m_visit_stamp = g_visit_stamp;
            group->m_visible_meshes.clear();
            t.groups.push_back(group);
        }
        group->m_visible_meshes.push_back(mesh);
        return;
    }
    const Material* m = mesh->m_material;
    // A decal list takes precedence over transparency, and a mesh without a material is opaque.
    const MeshBucket bucket = m && m->m_decal_list ? BUCKET_DECAL : m && m->m_is_transparent ? BUCKET_TRANSPARENT : BUCKET_OPAQUE;
    t.buckets[bucket].push_back(mesh);
}

void VisitMeshes(Traversal& t, XRoom& room, const Vector4D* planes, int count)
{
    const bool restricted = t.filter && t.filter->m_mode == 1 && !t.filter->m_flag;
    for (Mesh* mesh : room.m_meshes) {
        if (restricted && !(mesh->m_flags & 2)) continue;
        if (mesh->m_material && mesh->m_material->m_shadow_only) continue;
        if (mesh->m_visit_stamp == g_visit_stamp) continue;
        mesh->m_visit_stamp = g_visit_stamp;
        if (CullBox(planes, count, mesh->m_world_aabb) == -1) continue;
        if (t.filter && t.filter->Reject(t.camera, *mesh)) continue;
        TakeMesh(t, mesh);
    }
    for (PlanarMap* map : room.m_planar_maps) {
        if (map->m_visit_stamp == g_visit_stamp) continue;
        map->m_visit_stamp = g_visit_stamp;
        if (CullBox(planes, count, map->m_box) != -1) t.visibleMaps.push_back(map);
    }
}

// Sutherland-Hodgman clip of the polygon by each plane in turn.
std::vector<Vector3D> ClipPolygon(std::vector<Vector3D> polygon, const Vector4D* planes, int count)
{
    for (int i = 0; i < count && !polygon.empty(); ++i) {
        std::vector<Vector3D> kept;
        for (std::size_t j = 0; j < polygon.size(); ++j) {
            const Vector3D& a = polygon[j];
            // The modulo joins the last corner to the first, which closes the polygon.
            const Vector3D& b = polygon[(j + 1) % polygon.size()];
            const bool aIn = IsBehindPlane(a, planes[i]);
            const bool bIn = IsBehindPlane(b, planes[i]);
            Vector3D cut;
            if (aIn) kept.push_back(a);
            // An edge that leaves yields its start and the cut. One that enters yields only the
            // cut, as its end is added when it becomes the start of the next edge.
            if (aIn != bIn) {
                IntersectEdgePlane(cut, a, b, planes[i]);
                kept.push_back(cut);
            }
        }
        polygon.swap(kept);
    }
    return polygon;
}

// Declared ahead because VisitRoom and VisitThroughPortal call each other.
void VisitRoom(Traversal& t, XRoom& room, const Vector4D* planes, int count);

void VisitThroughPortal(Traversal& t, XRoom& room, const XPortal& portal, const Vector4D* planes, int count)
{
    XRoom* next = portal.OtherRoom(&room);
    if (!next || IsRoomOnStack(next)) return;
    // Clipping the opening by the planes of the path so far means that each further portal can
    // only narrow the view.
    const std::vector<Vector3D> polygon = ClipPolygon(portal.m_corners, planes, count);
    const Vector3D& eye = t.camera.GetEye();
    const bool front = PlaneDistance(portal.m_plane, eye) > 0;
    std::vector<Vector4D> edgePlanes;
    for (std::size_t j = 0; j < polygon.size(); ++j) {
        const Vector3D& q = polygon[j];
        Vector3D d;
        EdgeDirection(d, polygon[(j + 1) % polygon.size()], q);
        edgePlanes.emplace_back();
        MakePortalEdgePlane(d, front, eye, q, edgePlanes.back());
    }
    // The edge planes replace the old planes, since the clipped polygon already lies within them.
    // Nothing left of the polygon means the next room is not entered through this portal.
    if (!edgePlanes.empty()) VisitRoom(t, *next, edgePlanes.data(), static_cast<int>(edgePlanes.size()));
}

bool VisibleFromCameraRoom(const Traversal& t, const XRoom& next)
{
    // Without a table or a camera room there is nothing to look up, so no room is ruled out here.
    if (!t.visibility || !t.cameraRoom) return true;
    return t.visibility->At(static_cast<std::size_t>(t.cameraRoom->m_index), static_cast<std::size_t>(next.m_index));
}

// The stack blocks only rooms on the current path, so a room reached along two paths appears twice
// in visitedRooms.
void VisitRoom(Traversal& t, XRoom& room, const Vector4D* planes, int count)
{
    g_room_stack.push_back(&room);
    t.visitedRooms.push_back(&room);
    VisitMeshes(t, room, planes, count);
    for (XRoomConnection* link : room.m_connections) {
        // Portals do their own narrowing and skip the table and box tests below. Other links, or
        // all of them with portal culling off, pass the current planes on unchanged.
        if (g_portal_culling && link->m_portal) {
            VisitThroughPortal(t, room, *link->m_portal, planes, count);
            continue;
        }
        XRoom* next = link->OtherRoom(&room);
        if (!next || IsRoomOnStack(next) || !VisibleFromCameraRoom(t, *next)) continue;
        if (CullBox(planes, count, next->m_box) == -1) continue;
        VisitRoom(t, *next, planes, count);
    }
    g_room_stack.pop_back();
}

// Rooms (and, with meshes, their overlapping meshes) reached from start whose box overlaps.
void WalkBox(XRoom* start, const AABB& box, std::vector<XRoom*>* rooms, std::vector<Mesh*>* meshes)
{
    if (!start) return;
    std::vector<XRoom*> level{start}, next;
    while (!level.empty()) {
        for (XRoom* room : level) {
            // A room outside the box also ends the walk there, so overlapping rooms reachable only
            // through it are not found.
            if (room->m_visit_stamp == g_visit_stamp || !BoxesOverlap(room->m_box, box)) continue;
            if (rooms) rooms->push_back(room);
            if (meshes)
                for (Mesh* mesh : room->m_meshes)
                    if (BoxesOverlap(mesh->m_world_aabb, box)) meshes->push_back(mesh);
            room->m_visit_stamp = g_visit_stamp;
            for (XRoomConnection* link : room->m_connections)
                if (XRoom* other = link->OtherRoom(room)) next.push_back(other);
        }
        level.clear();
        // Swapping with the emptied level leaves next empty for the following round.
        level.swap(next);
    }
    // Raised after the walk, so the marks just set are stale for the next query.
    ++g_visit_stamp;
}

}  // namespace

void CollectVisibleMeshes(std::vector<XRoom*>& visitedRooms, std::vector<PlanarMap*>& visibleMaps,
                          MeshBuckets& buckets, std::vector<std::vector<Mesh*>>& groupMeshes, XRoom* start,
                          const Camera2& camera, const Vector4D* planes, int planeCount, const XRoom* cameraRoom,
                          const RoomVisibility* visibility, VisibilityFilter* filter)
{
    ++g_visit_stamp;
    // Drops entries that an exception in an earlier traversal may have left behind.
    g_room_stack.clear();
    Traversal t{visitedRooms, visibleMaps, buckets, {}, camera, cameraRoom, visibility, filter};
    if (start) VisitRoom(t, *start, planes, planeCount);
    groupMeshes.resize(t.groups.size());
    std::size_t front = 0, back = t.groups.size();
    for (MeshInstanceOwner2* group : t.groups) {
        // A group enters the list together with its first mesh, so front() has an element.
        const Mesh* first = group->m_visible_meshes.front();
        const bool tessellated = first->m_material && first->m_material->m_tessellated;
        // Tessellated groups fill from the front and the others from the back: A and C tessellated
        // with B between them come out as A, C, B.
        groupMeshes[tessellated ? front++ : --back] = group->m_visible_meshes;
    }
}

// Appends to out without clearing it, as does the mesh query below.
void CollectRoomsInBox(std::vector<XRoom*>& out, XRoom* start, const AABB& box) { WalkBox(start, box, &out, nullptr); }

void CollectMeshesInBox(std::vector<Mesh*>& out, XRoom* start, const AABB& box) { WalkBox(start, box, nullptr, &out); }

}  // namespace PXL
