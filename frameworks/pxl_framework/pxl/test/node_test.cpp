/*
 * Checks the scene node tree: names, lookup, ownership, the animation pass, and how an actor lists
 * its nodes and sizes its box. Animate goes from a node down to its children, handing on the
 * parent matrix and visibility in AnimParams, and leaves its results in m_world or m_prev_world;
 * tests that read world positions therefore call it first. Pseudo-random effects read a fixed
 * table, starting from a hash of the node's name or from the process-wide flicker seed, so exact
 * values can be expected. Children made with new belong to their parent, and a test that deletes
 * one removes it from the parent first.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "pxl/pxl_actor.h"
#include "pxl/pxl_animation_track.h"
#include "pxl/pxl_light.h"
#include "pxl/pxl_mesh.h"
#include "pxl/pxl_node.h"
#include "pxl/testing/file_layer.h"
#include "pxl/testing/tracks.h"

using PXL::AnimParams;
using PXL::Matrix4x4;
using PXL::Node;
using PXL::Vector3D;
using PXL::Vector4D;
using pxltest::ConstantTrack;
using pxltest::Key;
using pxltest::MakeTrack;

namespace {

// Elements 12 to 14 hold the translation and 0, 5 and 10 the diagonal, which helps when reading
// the element number in a failure.
void ExpectMatrixNear(const Matrix4x4& a, const Matrix4x4& b, const char* what)
{
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], 1e-5) << what << " element " << i;
}

Matrix4x4 Translation(float x, float y, float z)
{
    Matrix4x4 m;
    m.Translate(Vector3D(x, y, z));
    return m;
}

// A flickering light: Animate reads the process-wide flicker state.
class FlickerSeed : public testing::Test {
protected:
    // Every flicker draw moves this global on. Saving and restoring it keeps a test from changing
    // the draws of those that run later in the same process.
    void SetUp() override { saved = PXL::g_flicker_seed; }
    void TearDown() override { PXL::g_flicker_seed = saved; }
    int saved = 0;
};

}  // namespace

// The hash starts at the last byte and multiplies by 31 on the way to the first: "ab" is 98 * 31 +
// 97 = 3135 and "ba" is 97 * 31 + 98 = 3105. Bytes must be read as unsigned, or 0xA9 and 0xC3
// would count as negative where char is signed.
TEST(PxlNode, WobbleSeedHashesFromTheLastByte)
{
    struct Case {
        const char* name;
        std::string text;
        int seed;
    };
    const Case cases[] = {
        {"a, b", "ab", 3135},
        {"b, a", "ba", 3105},
        {"Bone01", "Bone01", 275515},
        {"empty", "", 0},
        {"high bytes count as unsigned", "\xC3\xA9", 0xA9 * 31 + 0xC3},
    };
    for (const Case& c : cases) EXPECT_EQ(PXL::WobbleSeed(c.text), c.seed) << c.name;
    // the seed of any name stays a table index
    EXPECT_GE(PXL::WobbleSeed(std::string(40, '\xFF')), 0);
    // Forty bytes of 255 would overflow an int many times over, so the hash has to be reduced to
    // stay from 0 to 999999.
    EXPECT_LT(PXL::WobbleSeed(std::string(40, '\xFF')), 1000000);
}

// An empty name has seed 0, so the six wobble values come from the first six draws. Entry 1 is
// 5383, and 1 + 5383 / 65536 = 1.0821381 is the amplitude; entry 2 is 31395, and 1 + 3 * 31395 /
// 65536 = 2.437149 is the maximum. The axis is normalised: its squares, 0.444 + 0.365 + 0.191, add
// up to 1.
TEST(PxlNode, EmptyNameReadsTableEntriesOneToSix)
{
    Node n("", PXL::OBJECT_NODE, nullptr, nullptr);
    EXPECT_FLOAT_EQ(n.m_wobble_amplitude, 1.0821381f);
    EXPECT_FLOAT_EQ(n.m_wobble_max, 2.4371490f);
    EXPECT_FLOAT_EQ(n.m_wobble_speed, 2.6948242f);
    EXPECT_NEAR(n.m_wobble_axis.x, -0.66631f, 1e-5);
    EXPECT_NEAR(n.m_wobble_axis.y, 0.60456f, 1e-5);
    EXPECT_NEAR(n.m_wobble_axis.z, 0.43650f, 1e-5);
}

// The wobble depends on the node's own name and not on its path, so equal names move alike
// wherever they hang.
TEST(PxlNode, SameNameSameWobbleWhateverTheParent)
{
    Node root("root", PXL::OBJECT_NODE, nullptr, nullptr);
    Node* child = new Node("hand", PXL::OBJECT_NODE, &root, nullptr);
    Node alone("hand", PXL::OBJECT_NODE, nullptr, nullptr);
    EXPECT_EQ(child->m_wobble_amplitude, alone.m_wobble_amplitude);
    EXPECT_EQ(child->m_wobble_axis.z, alone.m_wobble_axis.z);
}

TEST(PxlNode, FullNamesAndParameterFiles)
{
    Node root("root", PXL::OBJECT_NODE, nullptr, nullptr);
    Node* arm = new Node("arm", PXL::OBJECT_NODE, &root, nullptr);
    Node* hand = new Node("hand", PXL::OBJECT_NODE, arm, nullptr);
    EXPECT_EQ(hand->GetFullName(), "root|arm|hand");
    EXPECT_EQ(root.FindNodeByFullName("root|arm"), arm);
    EXPECT_EQ(root.FindNode("hand"), hand);
    // A part of the name is enough here: "an" occurs in "hand" but not in "root" or "arm".
    EXPECT_EQ(root.FindNodeByNamePart("an"), hand);
    EXPECT_EQ(root.FindNode("foot"), nullptr);

    Node* adopted = new Node("late", PXL::OBJECT_NODE, nullptr, nullptr);
    // Pushing into m_children directly leaves the child's m_parent null. Its full name is then its
    // own name alone, since the path does not come from the parent's list.
    root.m_children.push_back(adopted);
    EXPECT_EQ(adopted->GetFullName(), "late");

    struct Case {
        PXL::ObjectType type;
        const char* file;
    };
    const Case cases[] = {{PXL::OBJECT_MESH, "meshes/n"}, {PXL::OBJECT_LIGHT, "lights/n"}, {PXL::OBJECT_NODE, "n"},
                          {PXL::OBJECT_EMITTER_8, "emitters/n"}};
    // The type picks the folder, and a plain node gets none. Light differs from a Node of light
    // type: its own version also adds the .json ending.
    for (const Case& c : cases) EXPECT_EQ(Node("n", c.type, nullptr, nullptr).GetParameterFilename(), c.file);
    EXPECT_EQ(PXL::Light("lamp", nullptr, nullptr).GetParameterFilename(), "lights/lamp.json");
}

TEST(PxlNode, RemoveChildAndCollect)
{
    Node root("root", PXL::OBJECT_NODE, nullptr, nullptr);
    Node* a = new Node("a", PXL::OBJECT_MESH, &root, nullptr);
    Node* b = new Node("b", PXL::OBJECT_NODE, &root, nullptr);
    Node* c = new Node("c", PXL::OBJECT_MESH, a, nullptr);
    std::vector<Node*> all, meshes;
    Node::CollectNodes(all, &root);
    Node::CollectNodesOfType(meshes, &root, PXL::OBJECT_MESH);
    // Depth first, each parent ahead of its children and siblings in order of creation, so c, the
    // child of a, comes before b. The search by type uses the same order.
    EXPECT_EQ(all, (std::vector<Node*>{&root, a, c, b}));
    EXPECT_EQ(meshes, (std::vector<Node*>{a, c}));

    Node stranger("x", PXL::OBJECT_NODE, nullptr, nullptr);
    // Removing a node that is not a child must leave the list unchanged.
    root.RemoveChild(&stranger);
    EXPECT_EQ(root.m_children.size(), 2u);
    root.m_children.push_back(b);  // listed twice
    // Both entries have to go. If one stayed, the root would delete b again after the test has
    // done so. Clearing m_parent hands the node over to the caller.
    root.RemoveChild(b);
    EXPECT_EQ(root.m_children, (std::vector<Node*>{a}));
    EXPECT_EQ(b->m_parent, nullptr);
    delete b;
}

// Each collected node adds two points, its parent's world position and its own. Starting at arm
// gives root to arm and arm to hand, so the first point is the root's (1, 0, 0) although the root
// itself was not asked for.
TEST(PxlNode, BoneSegmentsAndRestChain)
{
    Node root("root", PXL::OBJECT_NODE, nullptr, nullptr);
    Node* arm = new Node("arm", PXL::OBJECT_NODE, &root, nullptr);
    Node* hand = new Node("hand", PXL::OBJECT_NODE, arm, nullptr);
    root.m_local = Translation(1, 0, 0);
    arm->m_local = Translation(0, 2, 0);
    hand->m_local = Translation(0, 0, 3);
    AnimParams ap(Matrix4x4(), 0);
    // Fills the world matrices the segments are read from; the identity parent makes them equal to
    // the pure chain of local matrices.
    root.Animate(false, ap);
    std::vector<Vector4D> segments;
    Node::CollectBoneSegments(segments, arm);
    ASSERT_EQ(segments.size(), 4u);
    EXPECT_EQ(segments[0], Vector4D(1, 0, 0, 1));
    EXPECT_EQ(segments[1], Vector4D(1, 2, 0, 1));
    EXPECT_EQ(segments[3], Vector4D(1, 2, 3, 1));
    Matrix4x4 chain;
    // Multiplies the local matrices up to the root without using m_world. The two agree here
    // because no node has a track.
    hand->ComposeLocalChain(chain);
    ExpectMatrixNear(chain, hand->m_world, "rest chain");
}

TEST(PxlNodeAnimation, WorldIsScaledLocalTimesParentAndPrevPassWritesPrevWorld)
{
    Node root("root", PXL::OBJECT_NODE, nullptr, nullptr);
    Node* child = new Node("child", PXL::OBJECT_NODE, &root, nullptr);
    root.m_local.Rotate(90, Vector3D(0, 0, 1), false);
    root.m_local.Translate(Vector3D(1, 2, 3));
    root.m_scale = Vector3D(2, 2, 2);
    child->m_local = Translation(0, 1, 0);
    // Animate takes milliseconds while keys are in seconds: 1000 is halfway between the keys at 0
    // and 2, so x is 10, half of 20.
    root.m_position_track = MakeTrack({Key(0, PXL::KEY_VECTOR_LINEAR, {0, 0, 0, 1}), Key(2, PXL::KEY_CONSTANT, {20, 0, 0, 1})});

    const Matrix4x4 parent = Translation(100, 0, 0);
    AnimParams ap(parent, 1000);
    ap.visible = true;
    root.Animate(false, ap);
    // the position track replaces the translation only: rotation and scale stay
    Matrix4x4 rootLocal = root.m_local;
    rootLocal.Scale(root.m_scale);
    // Clears the whole translation (1, 2, 3) before putting in the track's x, because the track
    // replaces the position and is not added to it.
    for (int i = 12; i < 15; ++i) rootLocal[i] = 0;
    rootLocal[12] = 10;
    ExpectMatrixNear(root.m_world, rootLocal * parent, "root world");
    ExpectMatrixNear(child->m_world, child->m_local * root.m_world, "child world");
    // Animate changes the shared AnimParams while it descends, so it must put the parent matrix
    // and visibility back; otherwise a node's siblings would inherit its values.
    EXPECT_EQ(ap.parent_matrix, parent);
    EXPECT_TRUE(ap.visible);

    const Matrix4x4 world = root.m_world;
    AnimParams earlier(parent, 0);
    // The pass with true writes m_prev_world and must leave m_world alone. At time 0 the track
    // gives x 0, so the parent's 100 is all that remains.
    root.Animate(true, earlier);
    EXPECT_EQ(root.m_world, world);
    EXPECT_NEAR(root.m_prev_world[12], 100, 1e-5);
    EXPECT_EQ(earlier.parent_matrix, parent);
}

// A track that yields the identity quaternion still counts as a track: it removes the 30 degree
// turn stored in m_local and keeps the translation.
TEST(PxlNodeAnimation, IdentityOrientationKeepsIdentityRotation)
{
    Node n("n", PXL::OBJECT_NODE, nullptr, nullptr);
    n.m_local.Rotate(30, Vector3D(1, 0, 0), false);
    n.m_local.Translate(Vector3D(4, 5, 6));
    n.m_orientation_track = ConstantTrack({0, 0, 0, 1});
    AnimParams ap(Matrix4x4(), 0);
    n.Animate(false, ap);
    ExpectMatrixNear(n.m_world, Translation(n.m_local[12], n.m_local[13], n.m_local[14]), "orientation replaces");
}

// The comparison is strictly greater than 0.9, and a node is shown when both its own track and its
// parent allow it.
TEST(PxlNodeAnimation, VisibilityThresholdAndHiddenParents)
{
    struct Case {
        const char* name;
        float value;
        bool parentVisible;
        bool visible;
    };
    const Case cases[] = {
        {"exactly 0.9 hides", 0.9f, true, false},
        {"0.9001 shows", 0.9001f, true, true},
        {"a hidden parent wins", 1, false, false},
    };
    for (const Case& c : cases) {
        Node n("n", PXL::OBJECT_NODE, nullptr, nullptr);
        n.m_visibility_track = ConstantTrack({c.value, 0, 0, 1});
        AnimParams ap(Matrix4x4(), 0);
        ap.visible = c.parentVisible;
        n.Animate(false, ap);
        EXPECT_EQ(n.m_visible, c.visible) << c.name;
    }
}

TEST_F(FlickerSeed, FlickerDrawsReplaceTheParentsVisibility)
{
    PXL::Light light("torch", nullptr, nullptr);
    light.m_flicker = true;
    // Starts the draws at a known place. Each Animate call moves the seed on by one and reads that
    // table entry, so the order of the three calls below decides their results.
    PXL::g_flicker_seed = 0;
    AnimParams ap(Matrix4x4(), 0);
    light.Animate(false, ap);
    EXPECT_FALSE(light.m_visible);  // table entry 1: 5383 / 65536 < 0.25
    light.Animate(false, ap);
    EXPECT_TRUE(light.m_visible);  // entry 2: 31395 / 65536
    ap.visible = false;
    light.Animate(false, ap);
    EXPECT_FALSE(light.m_visible);
    EXPECT_EQ(PXL::g_flicker_seed, 3);  // the hidden pass drew too
}

// Before time 0 the node's own scale of 3 holds; from time 0 the track replaces it. The first
// factor is 5383 / 65536 * 0.1 + 0.9, about 0.908, and goes to x and z while y stays 1.
TEST(PxlNodeAnimation, RandomScaleTrackAppliesFromTimeZero)
{
    Node n("glow", PXL::OBJECT_NODE, nullptr, nullptr);
    n.m_scale = Vector3D(3, 3, 3);
    n.CreateRandomScaleTrack(22600, 5, 0.1f);
    AnimParams before(Matrix4x4(), -1);
    n.Animate(false, before);
    EXPECT_FLOAT_EQ(n.m_world[0], 3);
    AnimParams start(Matrix4x4(), 0);
    n.Animate(false, start);
    const float f0 = 5383 / 65536.0f * 0.1f + 0.9f;
    EXPECT_FLOAT_EQ(n.m_world[0], f0);
    EXPECT_FLOAT_EQ(n.m_world[5], 1);
    EXPECT_FLOAT_EQ(n.m_world[10], f0);
    PXL::AnimationTrack* track = n.m_scale_track.get();
    // A second call must not replace an existing track, whatever its arguments.
    n.CreateRandomScaleTrack(3, 1, 1);
    EXPECT_EQ(n.m_scale_track.get(), track);
}

TEST(PxlNodeAnimation, WobbleTurnsAndShiftsInTheNodesFrame)
{
    Node parent("p", PXL::OBJECT_NODE, nullptr, nullptr);
    Node* n = new Node("w", PXL::OBJECT_NODE, &parent, nullptr);
    // The wobble fields are overwritten so that the expected matrix does not hang on the values
    // drawn for the name "w".
    n->m_wobble_enabled = true;
    n->m_wobble_amplitude = 1.5f;
    n->m_wobble_max = 2;
    n->m_wobble_speed = 3;
    n->m_wobble_axis = Vector3D(0, 0, 1);
    // The control track sits on the parent and the node has none, so the wobble is driven by the
    // secondary value that the parent passes down.
    parent.m_secondary_anim_control_track = ConstantTrack({1, 0, 0, 1});
    AnimParams ap(Matrix4x4(), 2000);  // secondary value 1 * (2 - 0) = 2
    parent.Animate(false, ap);
    EXPECT_FLOAT_EQ(parent.m_secondary_anim_value, 2);
    Matrix4x4 expected;
    expected.Rotate(3 * 2 * 60, Vector3D(0, 0, 1), false);
    expected.Translate(Vector3D(2, 2, 2));  // min(1.5 * 2, 2)
    ExpectMatrixNear(n->m_world, expected, "wobble");
}

class PxlSecondaryStart : public testing::Test {
protected:
    void SetUp() override
    {
        // Reading and writing use the same temporary folder, so a track written by load can be
        // found again by the loader.
        PXL::File::SetDataPath(folder.path());
        PXL::File::SetWritePath(folder.path());
    }
    // Sends the track through a file named after the node, because the start time is searched
    // while loading. A failed ASSERT leaves this helper and not the test that called it.
    void load(Node& n, const PXL::_key_node& track)
    {
        pxltest::WriteTrack(track, "animations/" + n.m_name + "_secondary_anim_control_track");
        ASSERT_TRUE(n.LoadSecondaryAnimControlTrack());
    }

    // Members are destroyed in reverse order, so paths, declared first, outlives the folder the
    // paths point to.
    pxltest::CleanPaths paths;
    pxltest::TempFolder folder;
    pxltest::RecordingOS log;
};

// The control stays 0 up to second 1 and then climbs to 1 at second 2. The search moves in steps
// of 0.04, so the start may lie up to one step past 1. The value there must be positive and the
// value one step earlier must not be.
TEST_F(PxlSecondaryStart, FirstStepWhereTheControlTurnsPositive)
{
    Node n("s", PXL::OBJECT_NODE, nullptr, nullptr);
    load(n, *MakeTrack({Key(0, PXL::KEY_CONSTANT, {0, 0, 0, 1}), Key(1, PXL::KEY_SCALAR_LINEAR, {0, 0, 0, 1}),
                        Key(2, PXL::KEY_CONSTANT, {1, 0, 0, 1})}));
    EXPECT_NEAR(n.m_secondary_anim_start, 1.0f, 0.04f + 1e-5f);
    Vector4D at, before;
    PXL::GetTrackValue(at, n.m_secondary_anim_control_track.get(), n.m_secondary_anim_start);
    PXL::GetTrackValue(before, n.m_secondary_anim_control_track.get(), n.m_secondary_anim_start - 0.04f);
    EXPECT_GT(at.x, 0);
    EXPECT_LE(before.x, 0);
}

// The main point is that load returns at all. A float that grows by 0.04 stops changing at
// 1048576, where neighbouring values are 0.125 apart, so stepping on until a last key at 1e30
// would not end.
TEST_F(PxlSecondaryStart, SearchEndsOnTracksThatNeverTurnPositive)
{
    struct Case {
        const char* name;
        std::vector<PXL::_key_data> keys;
        float atMost;
    };
    // unfinalized trees: no step key anywhere
    const Case cases[] = {
        {"constant zero", {Key(0, PXL::KEY_CONSTANT, {0, 0, 0, 1}), Key(2, PXL::KEY_CONSTANT, {0, 0, 0, 1})}, 2.05f},
        {"last key far out", {Key(0, PXL::KEY_CONSTANT, {0, 0, 0, 1}), Key(1e30f, PXL::KEY_CONSTANT, {0, 0, 0, 1})},
         1e30f},
    };
    for (const Case& c : cases) {
        PXL::TrackTree tree;
        PXL::BuildTrackTree(tree, c.keys, 0, static_cast<int>(c.keys.size()));
        Node n("never", PXL::OBJECT_NODE, nullptr, nullptr);
        load(n, *tree);
        EXPECT_LE(n.m_secondary_anim_start, c.atMost) << c.name;
    }
}

TEST(PxlActor, NodesRegisterByTypeAndLeaveOnDestruction)
{
    PXL::Actor actor("a", false);
    // The root gets the actor as its owner, and the actor owns the tree through m_root. Nodes
    // enter the type lists while they are constructed.
    actor.m_root = std::make_unique<Node>("root", PXL::OBJECT_NODE, nullptr, &actor);
    auto* mesh = new PXL::Mesh("mesh", actor.m_root.get(), &actor);
    auto* light = new PXL::Light("light", actor.m_root.get(), &actor);
    Node* emitter = new Node("fire", PXL::OBJECT_EMITTER_8, mesh, &actor);
    EXPECT_EQ(actor.m_meshes, (std::vector<PXL::Mesh*>{mesh}));
    EXPECT_EQ(actor.m_lights, (std::vector<PXL::Light*>{light}));
    EXPECT_EQ(actor.m_emitters, (std::vector<Node*>{emitter}));
    EXPECT_EQ(light->GetActor(), &actor);

    actor.m_root->RemoveChild(mesh);
    delete mesh;  // and its emitter child
    EXPECT_TRUE(actor.m_meshes.empty());
    EXPECT_EQ(actor.m_lights.size(), 1u);
    EXPECT_EQ(actor.m_emitters.size(), 1u);  // emitters stay listed

    // only a whole Light is listed as one, and it leaves the list while still whole
    Node typedAsLight("lamp", PXL::OBJECT_LIGHT, nullptr, &actor);
    EXPECT_EQ(actor.m_lights, (std::vector<PXL::Light*>{light}));
    actor.m_root->RemoveChild(light);
    delete light;
    EXPECT_TRUE(actor.m_lights.empty());
}

// The owner may be any Object, so GetActor has to check its type before giving it out as an Actor.
TEST(PxlActor, OwnerOfAnotherTypeIsNotAnActor)
{
    PXL::Object room("room", PXL::OBJECT_ROOM);
    Node n("wall", PXL::OBJECT_MESH, nullptr, nullptr);
    n.SetOwner(&room);
    EXPECT_EQ(n.GetActor(), nullptr);
}

// The same two positions give a box for "decal_wall" and none for "plain", so the actor's name
// decides whether they count. For the decal the raw box is (0, 0, 0) to (10, 0, 10) with centre
// (5, 0, 5); half of it plus 0.1, times 1.2, is 6.12 in x and z and 0.12 in y.
TEST(PxlActor, BoundingBoxByNameRules)
{
    struct Case {
        const char* actor;
        Vector3D a, b;  // positions of two unanimated mesh nodes
        bool empty;
        Vector3D min, max;
    };
    const Case cases[] = {
        {"decal_wall", {10, 0, 0}, {0, 0, 10}, false, {5 - 6.12f, -0.12f, 5 - 6.12f}, {5 + 6.12f, 0.12f, 5 + 6.12f}},
        {"plain", {10, 0, 0}, {0, 0, 10}, true, {}, {}},
        {"cave near the origin", {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, true, {}, {}},
        // the root at the origin counts too: (0, 0, 0)..(0.5, 0.5, 0.5), half (0.25 + 0.1) * 1.2
        {"railtrack", {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, false, {-0.17f, -0.17f, -0.17f}, {0.67f, 0.67f, 0.67f}},
    };
    for (const Case& c : cases) {
        PXL::Actor actor(c.actor, false);
        actor.m_root = std::make_unique<Node>("root", PXL::OBJECT_NODE, nullptr, &actor);
        Node* a = new Node("a", PXL::OBJECT_MESH, actor.m_root.get(), &actor);
        Node* b = new Node("b", PXL::OBJECT_MESH, actor.m_root.get(), &actor);
        a->m_local = Translation(c.a.x, c.a.y, c.a.z);
        b->m_local = Translation(c.b.x, c.b.y, c.b.z);
        AnimParams ap(Matrix4x4(), 0);
        actor.m_root->Animate(false, ap);
        actor.CalculateBoundingBox();
        if (c.empty) {
            // With nothing counted the box keeps its inverted start values, min above max, which
            // is how a caller can recognise an empty box.
            EXPECT_EQ(actor.m_box.min.x, FLT_MAX) << c.actor;
            EXPECT_EQ(actor.m_box.max.x, -FLT_MAX) << c.actor;
            continue;
        }
        EXPECT_NEAR(actor.m_box.min.x, c.min.x, 1e-5) << c.actor;
        EXPECT_NEAR(actor.m_box.min.y, c.min.y, 1e-5) << c.actor;
        EXPECT_NEAR(actor.m_box.max.z, c.max.z, 1e-5) << c.actor;
        EXPECT_NEAR(actor.m_box.max.y, c.max.y, 1e-5) << c.actor;
    }
}

TEST(PxlActor, TrackedAndNonMeshNodesCountAwayFromTheOrigin)
{
    PXL::Actor actor("plain", false);
    actor.m_root = std::make_unique<Node>("root", PXL::OBJECT_NODE, nullptr, &actor);
    Node* joint = new Node("joint", PXL::OBJECT_NODE, actor.m_root.get(), &actor);
    Node* bb = new Node("meshBB", PXL::OBJECT_MESH, actor.m_root.get(), &actor);
    joint->m_local = Translation(4, 0, 0);
    bb->m_local = Translation(0, -2, 0);
    AnimParams ap(Matrix4x4(), 0);
    actor.m_root->Animate(false, ap);
    actor.CalculateBoundingBox();
    // box (0, -2, 0)..(4, 0, 0), centre (2, -1, 0), half (2, 1, 0) + 0.1, times 1.2
    EXPECT_NEAR(actor.m_box.max.x, 2 + 2.1f * 1.2f, 1e-5);
    EXPECT_NEAR(actor.m_box.min.y, -1 - 1.1f * 1.2f, 1e-5);
    EXPECT_NEAR(actor.m_box.max.z, 0.12f, 1e-5);
}
