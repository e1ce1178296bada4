/*
 * Checks visibility through rooms and portals, starting with plane tests for points and boxes and
 * going on to walks over linked rooms. The fixture builds rooms, meshes and portals by hand around
 * a camera at the origin that looks along -z, then collects the visible meshes into buckets and
 * instance groups. A walk carries a set of planes from room to room, with portals narrowing the
 * view or, when portal culling is off, a visibility matrix choosing the rooms. A global visit
 * stamp marks what the current walk has already met. Throughout, a positive plane value means
 * outside.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "pxl/pxl_camera2.h"
#include "pxl/pxl_material.h"
#include "pxl/pxl_mesh.h"
#include "pxl/pxl_room.h"

using PXL::AABB;
using PXL::Mesh;
using PXL::Vector3D;
using PXL::Vector4D;
using PXL::XPortal;
using PXL::XRoom;

namespace {

// half is half an edge: Box({1, 0, 0}, 0.5f) spans x from 0.5 to 1.5.
AABB Box(const Vector3D& center, float half)
{
    return AABB(center - Vector3D(half, half, half), center + Vector3D(half, half, half));
}

// Rooms along -z seen from an eye at the origin: room A around the eye, rooms behind it
// through portals in the plane z = -5 (corners counter-clockwise seen from A).
class Rooms : public ::testing::Test {
protected:
    XRoom* room(const char* name, const AABB& box)
    {
        rooms.push_back(std::make_unique<XRoom>(name));
        rooms.back()->m_box = box;
        // The index is the room's place in the list and doubles as its row and column in the
        // visibility matrix. The rooms are held by pointer, so those returned earlier stay valid
        // when the vector grows.
        rooms.back()->m_index = static_cast<int>(rooms.size()) - 1;
        return rooms.back().get();
    }
    Mesh* mesh(XRoom* r, const Vector3D& at, PXL::Material* material = nullptr)
    {
        Mesh* m = new Mesh("m", nullptr, nullptr);
        // The world box is set by hand, one unit wide around the point, because the mesh has no
        // geometry to compute it from.
        m->m_world_aabb = Box(at, 0.5f);
        m->m_material = material;
        r->m_meshes.push_back(m);
        return m;
    }
    XPortal* portal(float x0, float x1)
    {
        portals.push_back(std::make_unique<XPortal>("p"));
        XPortal* p = portals.back().get();
        // The corner order fixes which way the plane faces. This order gives the normal (0, 0, 1)
        // and w = 5, so the eye at the origin has the value 5 and lies in front.
        p->m_corners = {{x0, -1, -5}, {x1, -1, -5}, {x1, 1, -5}, {x0, 1, -5}};
        EXPECT_TRUE(p->CalculatePlane());
        return p;
    }
    void link(XRoom* a, XRoom* b, XPortal* p)
    {
        // Both rooms list the same connection object, so it can be walked either way. ConnectRooms
        // picks the sides from the portal's plane, so the plane must be computed before this; a
        // null portal makes a link without an opening.
        links.push_back(std::make_unique<PXL::XRoomConnection>(a, b, p));
        a->m_connections.push_back(links.back().get());
        b->m_connections.push_back(links.back().get());
        if (p) p->ConnectRooms(a, b);
    }
    void collect(XRoom* start, const std::vector<Vector4D>& planes, const PXL::RoomVisibility* visibility = nullptr)
    {
        // Emptied so that a second walk in one test is not compared with leftovers from the first.
        visited.clear();
        for (auto& b : buckets) b.clear();
        PXL::CollectVisibleMeshes(visited, maps, buckets, groups, start, camera, planes.data(),
                                  static_cast<int>(planes.size()), start, visibility, nullptr);
    }

    void SetUp() override
    {
        camera.LookAt({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
        // The switch is global. It is set here and again in TearDown, so a test that turns it off
        // does not affect the next one.
        PXL::SetPortalCulling(true);
    }
    void TearDown() override { PXL::SetPortalCulling(true); }

    PXL::Camera2 camera;
    std::vector<std::unique_ptr<XRoom>> rooms;
    std::vector<std::unique_ptr<XPortal>> portals;
    std::vector<std::unique_ptr<PXL::XRoomConnection>> links;
    std::vector<XRoom*> visited;
    std::vector<PXL::PlanarMap*> maps;
    PXL::MeshBuckets buckets;
    std::vector<std::vector<Mesh*>> groups;
    // One plane with the value z - 100: everything placed in these tests has z far below 100 and
    // so lies inside.
    const std::vector<Vector4D> everywhere{{0, 0, 1, -100}};
};

}  // namespace

TEST(PxlRoomPlanes, PointAndBoxAgainstPlaneSets)
{
    // Each plane faces outward, so the centre of the cube has the value -1 on all six.
    const Vector4D unitCube[] = {{1, 0, 0, -1}, {-1, 0, 0, -1}, {0, 1, 0, -1}, {0, -1, 0, -1}, {0, 0, 1, -1}, {0, 0, -1, -1}};
    const struct {
        const char* name;
        Vector3D p;
        // 1 is inside, 0 is on the surface and -1 is outside. Outside wins over touching: (2, 1,
        // 0) lies on the y plane but one unit in front of the x plane. An empty plane set excludes
        // nothing and gives 1.
        int expected;
    } points[] = {
        {"inside", {0, 0, 0}, 1},
        {"on one plane, inside the others", {1, 0, 0}, 0},
        {"in front of one plane and on another", {2, 1, 0}, -1},
        {"in front of the last plane only", {0, 0, -1.5f}, -1},
    };
    for (const auto& c : points) EXPECT_EQ(PXL::PointInConvexVolume(unitCube, 6, c.p), c.expected) << c.name;
    EXPECT_EQ(PXL::PointInConvexVolume(unitCube, 0, {9, 9, 9}), 1);

    const struct {
        const char* name;
        AABB box;
        // Boxes use the same three results. Touching counts as crossing from either side, so a box
        // that just meets a plane from outside is not culled; Box({3, 0, 0}, 0.5f) is, since its
        // nearest face is still 1.5 in front.
        int expected;
    } boxes[] = {
        {"inside all planes", Box({0, 0, 0}, 0.5f), 1},
        {"touching a plane from inside", AABB({0, 0, 0}, {1, 0.5f, 0.5f}), 0},
        {"crossing a plane", Box({1, 0, 0}, 0.5f), 0},
        {"outside one plane", Box({3, 0, 0}, 0.5f), -1},
        {"touching a plane from outside", AABB({1, 0, 0}, {2, 0.5f, 0.5f}), 0},
    };
    for (const auto& c : boxes) EXPECT_EQ(PXL::CullBox(unitCube, 6, c.box), c.expected) << c.name;
}

TEST_F(Rooms, PortalPlaneAndItsRooms)
{
    XRoom* a = room("a", Box({0, 0, 0}, 5));
    XRoom* b = room("b", Box({0, 0, -10}, 5));
    XRoom* c = room("c", Box({0, 0, 10}, 5));
    XPortal* p = portal(-1, 1);
    EXPECT_EQ(p->m_plane.x, 0.f);
    EXPECT_EQ(p->m_plane.y, 0.f);
    EXPECT_NEAR(p->m_plane.z, 1.f, 1e-6f);
    EXPECT_NEAR(p->m_plane.w, 5.f, 1e-5f);
    // The rooms are given back to front on purpose: sides follow from the centres, not the
    // argument order. The centre of a gives 0 + 5 = 5, in front, and that of b gives -10 + 5 = -5,
    // behind.
    p->ConnectRooms(b, a);
    EXPECT_EQ(p->m_front, a);
    EXPECT_EQ(p->m_back, b);
    EXPECT_EQ(p->OtherRoom(a), b);
    EXPECT_EQ(p->OtherRoom(c), nullptr);

    XPortal both("both");
    both.m_corners = p->m_corners;
    both.CalculatePlane();
    // The values are 5 and 15, so no room lies behind, and neither side is set.
    both.ConnectRooms(a, c);  // both centres in front
    EXPECT_EQ(both.m_front, nullptr);
    EXPECT_EQ(both.m_back, nullptr);

    XPortal line("line");
    // Two corners define no plane, so the result is false and the plane is left with a zero
    // normal.
    line.m_corners = {{0, 0, 0}, {1, 0, 0}};
    EXPECT_FALSE(line.CalculatePlane());
    EXPECT_EQ(line.m_plane, Vector4D(0, 0, 0, 1));
}

TEST_F(Rooms, LinksByNameAreMadeOnce)
{
    std::vector<XRoom*> list{room("xRoom_a", Box({0, 0, 0}, 5)), room("xRoom_b", Box({0, 0, -10}, 5))};
    std::vector<PXL::XRoomConnection*> connections;
    std::vector<XPortal*> portalList{portal(-1, 1)};
    // The helper names its portals "p", while linking looks the portal up by name.
    portalList[0]->m_name = "door";
    PXL::LinkRoomsByName(list, connections, portalList, "xRoom_a", "xRoom_b", "door");
    // The same pair in reverse order counts as already linked, and an unknown room name in the
    // next call is passed over. Neither adds a connection.
    PXL::LinkRoomsByName(list, connections, portalList, "xRoom_b", "xRoom_a", nullptr);
    PXL::LinkRoomsByName(list, connections, portalList, "xRoom_a", "nowhere", nullptr);
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_EQ(connections[0]->m_portal, portalList[0]);
    EXPECT_EQ(portalList[0]->m_front, list[0]);
    EXPECT_EQ(list[1]->m_connections, connections);

    list.push_back(room("xRoom_c", Box({0, 0, 20}, 5)));
    // An unknown portal name is an error, unlike an unknown room, and it must throw before a
    // connection is added.
    EXPECT_THROW(PXL::LinkRoomsByName(list, connections, portalList, "xRoom_a", "xRoom_c", "window"), std::runtime_error);
    EXPECT_EQ(connections.size(), 1u);
    // These connections came from LinkRoomsByName and not from link, so no fixture member owns
    // them.
    for (auto* c : connections) delete c;
}

TEST_F(Rooms, TraversalThroughTwoPortalsTakesEachMeshOnce)
{
    XRoom* a = room("a", Box({0, 0, 0}, 5));
    XRoom* b = room("b", AABB({-20, -5, -15}, {20, 5, -5}));
    Mesh* seen = mesh(b, {0, 0, -10});
    // Seen from the origin, an opening at z = -5 is twice as wide at z = -10. The first portal
    // covers x from -2 to 2 there and the second 4 to 8, while this mesh spans 5.5 to 6.5.
    Mesh* lateCandidate = mesh(b, {6, 0, -10});  // outside the first portal's view, inside the second's
    Mesh* mine = mesh(a, {0, 0, -2});
    link(a, b, portal(-1, 1));
    link(a, b, portal(2, 4));

    collect(a, everywhere);
    // Room b is entered once for each portal, but a mesh is considered at its first meeting only.
    // The late candidate fails the view of the first portal, is stamped all the same, and so is
    // not tried again through the second.
    EXPECT_EQ(visited, (std::vector<XRoom*>{a, b, b}));
    EXPECT_EQ(buckets[PXL::BUCKET_OPAQUE], (std::vector<Mesh*>{mine, seen}));
    EXPECT_EQ(lateCandidate->m_visit_stamp, PXL::g_visit_stamp);  // stamped before its cull

    // the second portal alone sees it
    a->m_connections.erase(a->m_connections.begin());
    // A new walk uses a new stamp, so the mesh passed over before is tested again.
    collect(a, everywhere);
    EXPECT_EQ(buckets[PXL::BUCKET_OPAQUE], (std::vector<Mesh*>{mine, lateCandidate}));
}

TEST_F(Rooms, PortalOutsideTheViewAndTraversalWithoutPortalCulling)
{
    XRoom* a = room("a", Box({0, 0, 0}, 5));
    XRoom* b = room("b", AABB({-20, -5, -15}, {20, 5, -5}));
    mesh(b, {3, 0, -10});
    link(a, b, portal(2, 4));

    // The portal spans x from 2 to 4, wholly outside this plane, so the walk does not pass through
    // it.
    const std::vector<Vector4D> leftHalf{{1, 0, 0, 0}};  // x > 0 is outside
    collect(a, leftHalf);
    EXPECT_EQ(visited, (std::vector<XRoom*>{a}));

    PXL::SetPortalCulling(false);
    // Row is the room looked from and column the room looked at, by m_index: cells[0][1] decides
    // whether a may see b.
    bool cells[2][2] = {{true, false}, {false, true}};
    const bool* rows[2] = {cells[0], cells[1]};
    const PXL::RoomVisibility matrix{rows, 2};
    collect(a, everywhere, &matrix);
    EXPECT_EQ(visited, (std::vector<XRoom*>{a}));  // the matrix forbids b
    cells[0][1] = true;
    collect(a, everywhere, &matrix);
    EXPECT_EQ(visited, (std::vector<XRoom*>{a, b}));
    EXPECT_EQ(buckets[PXL::BUCKET_OPAQUE].size(), 1u);  // no edge planes: the caller's planes
    // The room is entered but its mesh, at x from 2.5 to 3.5, is still culled against the caller's
    // plane.
    collect(a, leftHalf, &matrix);
    EXPECT_EQ(visited, (std::vector<XRoom*>{a, b}));  // b's box crosses x = 0
    EXPECT_TRUE(buckets[PXL::BUCKET_OPAQUE].empty());
}

TEST_F(Rooms, BucketsAndInstanceGroupOrder)
{
    PXL::Material plain("plain"), glass("glass"), decal("decal"), tess("tess"), shadow("shadow");
    glass.m_is_transparent = true;
    decal.m_decal_list = true;
    // With both flags set the mesh must land in the decal bucket, so decal is decided before
    // transparent.
    decal.m_is_transparent = true;
    tess.m_tessellated = true;
    shadow.m_shadow_only = true;
    XRoom* a = room("a", Box({0, 0, 0}, 5));
    Mesh* p = mesh(a, {0, 0, -2}, &plain);
    Mesh* g = mesh(a, {0, 0, -2}, &glass);
    Mesh* d = mesh(a, {0, 0, -2}, &decal);
    // A mesh with a shadow only material is expected in none of the buckets, which is why its
    // pointer is not kept.
    mesh(a, {0, 0, -2}, &shadow);
    PXL::MeshInstanceOwner2 first(nullptr, &plain), second(nullptr, &tess);
    Mesh* f1 = mesh(a, {1, 0, -2}, &plain);
    Mesh* s1 = mesh(a, {1, 0, -2}, &tess);
    Mesh* f2 = mesh(a, {2, 0, -2}, &plain);
    // Meshes with an instance owner skip the buckets and are grouped by owner instead. The group
    // with the tessellated material comes first, although f1 was filed before s1.
    f1->m_instance_owner = f2->m_instance_owner = &first;
    s1->m_instance_owner = &second;

    collect(a, everywhere);
    EXPECT_EQ(buckets[PXL::BUCKET_OPAQUE], (std::vector<Mesh*>{p}));
    EXPECT_EQ(buckets[PXL::BUCKET_TRANSPARENT], (std::vector<Mesh*>{g}));
    EXPECT_EQ(buckets[PXL::BUCKET_DECAL], (std::vector<Mesh*>{d}));
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0], (std::vector<Mesh*>{s1}));
    EXPECT_EQ(groups[1], (std::vector<Mesh*>{f1, f2}));
}

TEST_F(Rooms, BoxWalksStopAtRoomsOutsideTheBox)
{
    XRoom* a = room("a", Box({0, 0, 0}, 5));
    XRoom* b = room("b", Box({20, 0, 0}, 5));
    XRoom* c = room("c", Box({0, 0, 0}, 2));
    Mesh* near = mesh(a, {1, 0, 0});
    // Its box runs from 4 to 5 on each axis, so it misses the search box, although its room is
    // taken.
    mesh(a, {4.5f, 4.5f, 4.5f});
    link(a, b, nullptr);
    link(b, c, nullptr);
    // Gives c a second route, so it is still reached when the walk stops at b.
    link(a, c, nullptr);

    std::vector<XRoom*> found;
    const int stamp = PXL::g_visit_stamp;
    PXL::CollectRoomsInBox(found, a, Box({0, 0, 0}, 1.5f));
    EXPECT_EQ(found, (std::vector<XRoom*>{a, c}));  // b is neither taken nor expanded
    // One walk raises the stamp by exactly one, so marks of earlier walks become stale without
    // being cleared.
    EXPECT_EQ(PXL::g_visit_stamp, stamp + 1);
    std::vector<Mesh*> meshes;
    PXL::CollectMeshesInBox(meshes, a, Box({0, 0, 0}, 1.5f));
    EXPECT_EQ(meshes, (std::vector<Mesh*>{near}));
    found.clear();
    // A null start room gives an empty result.
    PXL::CollectRoomsInBox(found, nullptr, Box({0, 0, 0}, 1.5f));
    EXPECT_TRUE(found.empty());
}
