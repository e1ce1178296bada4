/*
 * Tests how an actor's lights and emitters are read from description files and attached to its
 * node tree. Each test writes small files into a temporary folder, maps object kinds to counting
 * factories, and calls the readers with the actor's root as parent. The results are checked on the
 * objects returned, on the actor's own lists and on the messages the recording OS collected. The
 * root must be set before the readers are called with it as parent.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pxl/pxl_actor.h"
#include "pxl/pxl_actor_parts.h"
#include "pxl/pxl_emitter.h"
#include "pxl/pxl_emitter_ring.h"
#include "pxl/pxl_light.h"
#include "pxl/pxl_mesh.h"
#include "pxl/testing/file_layer.h"
#include "pxl/testing/tracks.h"

namespace {

// Wraps a callable as a factory and counts the requests, so a test can tell a read refused before
// creation from one whose object was rejected afterwards.
template <class Make>
class FactoryOf : public PXL::FactoryBase {
public:
    explicit FactoryOf(Make make) : m_make(make) {}
    PXL::Object* Create(const std::string& name, PXL::Node* parent, PXL::Actor* owner) override
    {
        ++made;
        return m_make(name, parent, owner);
    }
    int made = 0;

private:
    Make m_make;
};
// Deduces the type of the lambda, which cannot be written out as a template argument.
template <class Make>
std::unique_ptr<FactoryOf<Make>> Factory(Make make)
{
    return std::make_unique<FactoryOf<Make>>(make);
}

// A one-key track of value (v, v, v, 1) at dir/name.
void WriteConstantTrack(const pxltest::TempFolder& dir, const std::string& name, float v)
{
    dir.write(name, "");
    // The same folder is the data path set in SetUp, so the track written here under a relative
    // name can be read back under that name.
    PXL::File::SetWritePath(dir.path());
    PXL::TrackTree track = pxltest::ConstantTrack(PXL::Vector4D(v, v, v, 1));
    pxltest::WriteTrack(*track, name);
}

// Members are destroyed in reverse order, so the actor goes while the OS and the folder still
// exist, and paths goes last. Factories are locals of the tests and are gone before the actor is.
class ActorParts : public ::testing::Test {
protected:
    void SetUp() override { PXL::File::SetDataPath(dir.path()); }

    pxltest::CleanPaths paths;
    pxltest::TempFolder dir;
    pxltest::RecordingOS os;
    PXL::Actor actor{"xActor_lamp", true};
};

}  // namespace

TEST_F(ActorParts, TextLightFile)
{
    auto lights = Factory([](const std::string& n, PXL::Node* p, PXL::Actor* a) { return new PXL::Light(n, p, a); });
    PXL::FactoryMap factories{{PXL::OBJECT_LIGHT, lights.get()}};
    // The last key, noise, has no matching check below; it stands for a line the reader does not
    // know and must not fail on.
    dir.write("lights/pCone_lamp", "type spot\nintensity 6\ncolor 1 0.5 0.25\nfov 30\nglow 1\ncast_shadow 0\nflicker 2\nnoise 9\n");
    actor.m_root = std::make_unique<PXL::Node>("root", PXL::OBJECT_NODE, nullptr, &actor);

    PXL::Light* light = PXL::ReadLight(factories, "pCone_lamp", actor.m_root.get(), &actor);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->m_light_kind, PXL::LIGHT_SPOT);
    EXPECT_EQ(light->m_intensity, 6.f);
    // The file gives no radius; 12 is expected beside the intensity of 6.
    EXPECT_EQ(light->m_radius, 12.f);
    EXPECT_EQ(light->m_color.y, 0.5f);
    EXPECT_EQ(light->m_cone_angle, 30.f);
    EXPECT_TRUE(light->m_glow);
    EXPECT_TRUE(light->m_flicker);
    EXPECT_FALSE(light->m_cast_shadow);
    // No key in the file asks for a light shaft, yet the flag is expected to be set.
    EXPECT_TRUE(light->m_has_lightshaft);
    EXPECT_EQ(light->m_shape, nullptr);
    EXPECT_EQ(light->m_parent, actor.m_root.get());
    EXPECT_EQ(actor.m_lights, (std::vector<PXL::Light*>{light}));

    EXPECT_EQ(PXL::ReadLight(factories, "absent", nullptr, &actor), nullptr);
    EXPECT_TRUE(os.logged("!!!error: no light found - absent"));
    EXPECT_EQ(PXL::ReadLight(factories, "../pCone_lamp", nullptr, &actor), nullptr);
    // Still one: neither failed read got as far as asking the factory for a light.
    EXPECT_EQ(lights->made, 1);
}

TEST_F(ActorParts, LinesWithoutAFactoryOrOfTheWrongClassAreSkipped)
{
    dir.write("lights/lamp", "type omni\n");
    dir.write("emitters/fire", "rate 400\n");
    actor.m_root = std::make_unique<PXL::Node>("root", PXL::OBJECT_NODE, nullptr, &actor);
    PXL::Node* root = actor.m_root.get();
    // Both description files exist, so the empty map is the only reason for the reads of lamp and
    // fire to fail.
    const PXL::FactoryMap none;
    EXPECT_EQ(PXL::ReadLight(none, "lamp", root, &actor), nullptr);
    EXPECT_EQ(PXL::ReadEmitter(none, 6, "fire", root, &actor), nullptr);
    std::vector<PXL::LightShape*> shapes;
    EXPECT_EQ(PXL::ReadShapedLight(none, shapes, "node", "lamp", root, &actor), nullptr);
    // One message for each of the three refused calls.
    EXPECT_EQ(os.lines.size(), 3u);
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    for (const std::string& line : os.lines) EXPECT_EQ(line.rfind("!!!error: ", 0), 0u) << line;

    // a factory that makes plain nodes: the node leaves the tree again
    auto plain = Factory([](const std::string& n, PXL::Node* p, PXL::Actor* a) { return new PXL::Node(n, PXL::OBJECT_NODE, p, a); });
    // The emitter is read for scene version 6, which selects kind 8, so the factory has to be
    // registered under that kind.
    const PXL::FactoryMap wrong{{PXL::OBJECT_LIGHT, plain.get()}, {PXL::OBJECT_EMITTER_8, plain.get()}};
    EXPECT_EQ(PXL::ReadLight(wrong, "lamp", root, &actor), nullptr);
    EXPECT_EQ(PXL::ReadEmitter(wrong, 6, "fire", root, &actor), nullptr);
    // Two requests show that the factory was really used; the empty child list then shows that
    // both nodes were taken out again.
    EXPECT_EQ(plain->made, 2);
    EXPECT_TRUE(root->m_children.empty());
}

TEST_F(ActorParts, ShapedLightsShareTheirShape)
{
    auto lights = Factory([](const std::string& n, PXL::Node* p, PXL::Actor* a) { return new PXL::Light(n, p, a); });
    PXL::FactoryMap factories{{PXL::OBJECT_LIGHT, lights.get()}};
    dir.write("lights/bulb.json", R"({"light_intensity": 3, "light_color": "#FF0000"})");
    // The JSON has no radius, so the 7.5 checked below can only come from this track.
    WriteConstantTrack(dir, "animations/bulb_radius_track", 7.5f);
    actor.m_root = std::make_unique<PXL::Node>("root", PXL::OBJECT_NODE, nullptr, &actor);
    std::vector<PXL::LightShape*> shapes;
    PXL::Light* first = PXL::ReadShapedLight(factories, shapes, "bulb", "bulb", actor.m_root.get(), &actor);
    // No file is written for the name other, so this light depends on the shape the first call
    // left in shapes.
    PXL::Light* second = PXL::ReadShapedLight(factories, shapes, "bulb", "other", actor.m_root.get(), &actor);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(first->m_shape, shapes[0]);
    EXPECT_EQ(second->m_shape, shapes[0]);  // found by the node name
    EXPECT_EQ(first->GetIntensity(0), 3.f);
    // The red part of the colour, FF, is 255 of 255 and reads as 1.
    EXPECT_EQ(first->GetColor(0).x, 1.f);
    EXPECT_EQ(first->GetRadius(0), 7.5f);
    // Both lights point at the same shape, so it is deleted once, through the vector, and not once
    // per light.
    for (auto* s : shapes) delete s;
}

TEST_F(ActorParts, EmitterKindFollowsTheSceneVersion)
{
    int madeKind = -1;
    // Captures madeKind by reference, so one factory can serve all four kinds; the loop must set
    // it before each read.
    auto emitters = Factory([&](const std::string& n, PXL::Node* p, PXL::Actor* a) {
        return new PXL::AnimatedEmitter(n, static_cast<PXL::ObjectType>(madeKind), p, a);
    });
    PXL::FactoryMap factories;
    for (int kind = 6; kind <= 9; ++kind) factories[static_cast<PXL::ObjectType>(kind)] = emitters.get();
    dir.write("emitters/fire", "rate 400\n");
    actor.m_root = std::make_unique<PXL::Node>("root", PXL::OBJECT_NODE, nullptr, &actor);
    // Kind 0 marks versions without emitters. The numbers are not in step: versions 3 and 4 share
    // kind 7, and 7 has none although 6 and 8 do.
    const struct {
        int version, kind;
    } cases[] = {{1, 0}, {2, 6}, {3, 7}, {4, 7}, {6, 8}, {7, 0}, {8, 9}, {10, 0}, {11, 0}};
    for (const auto& c : cases) {
        // Cleared for each version, so a warning left by an earlier one cannot satisfy the check.
        os.lines.clear();
        madeKind = c.kind;
        EXPECT_EQ(PXL::EmitterKindOfVersion(c.version), c.kind) << c.version;
        PXL::Node* node = PXL::ReadEmitter(factories, c.version, "fire", actor.m_root.get(), &actor);
        if (c.kind == 0) {
            EXPECT_EQ(node, nullptr) << c.version;
            EXPECT_TRUE(os.logged("WARNING! SceneHander::ReadEmitter - Scene does not support emitters!")) << c.version;
            continue;
        }
        ASSERT_NE(node, nullptr) << c.version;
        auto* emitter = static_cast<PXL::AnimatedEmitter*>(node);
        EXPECT_EQ(emitter->m_rate, c.kind == 9 ? 0.f : 400.f) << c.version;  // kind 9 reads only its .json
        EXPECT_EQ(emitter->IsActive(), c.kind != 9) << c.version;
    }
    // Versions 2, 3, 4, 6 and 8 each added one emitter; the refused versions added none.
    EXPECT_EQ(actor.m_emitters.size(), 5u);
}

// Only the two fire emitters, both of kind 7, are expected to gain a soot child; the spark of kind
// 8 is there to be passed over.
TEST_F(ActorParts, FireEmittersGetASootEmitterEach)
{
    WriteConstantTrack(dir, "animations/fire_rate", 30.f);
    dir.write("emitters/fireA", "rate_track fire_rate\n");
    actor.m_root = std::make_unique<PXL::Node>("root", PXL::OBJECT_NODE, nullptr, &actor);
    auto* a = new PXL::AnimatedEmitter("fireA", PXL::OBJECT_EMITTER_7, actor.m_root.get(), &actor);
    // Loads the rate track named in the file. The second emitter has no description, so the pair
    // covers soot with and without a track.
    a->ReadDescription();
    ASSERT_TRUE(a->HasRateTrack());
    auto* b = new PXL::AnimatedEmitter("fireB", PXL::OBJECT_EMITTER_7, actor.m_root.get(), &actor);
    new PXL::AnimatedEmitter("spark", PXL::OBJECT_EMITTER_8, actor.m_root.get(), &actor);

    actor.InitEmitters(nullptr);  // no factory: nothing added
    EXPECT_TRUE(a->m_children.empty());

    auto rings = Factory([](const std::string& n, PXL::Node* p, PXL::Actor* o) { return new PXL::_emitter(n, PXL::OBJECT_EMITTER_7, p, o); });
    actor.InitEmitters(rings.get());
    // Has to stop the test on failure, because the first child is subscripted below.
    ASSERT_EQ(a->m_children.size(), 1u);
    ASSERT_EQ(b->m_children.size(), 1u);
    auto* sootA = dynamic_cast<PXL::_emitter*>(a->m_children[0]);
    auto* sootB = dynamic_cast<PXL::_emitter*>(b->m_children[0]);
    ASSERT_NE(sootA, nullptr);
    EXPECT_EQ(sootA->m_name, "soot");
    EXPECT_TRUE(sootA->HasRateTrack());
    EXPECT_FALSE(sootB->HasRateTrack());
    // The soot emitter must hold a separate track object, not a pointer to its parent's.
    EXPECT_NE(sootA->GetTrack(PXL::AnimatedEmitter::RATE), a->GetTrack(PXL::AnimatedEmitter::RATE));  // its own tree
    EXPECT_EQ(actor.m_emitters.size(), 5u);  // three, and the two soot emitters
}
