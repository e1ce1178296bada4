/*
 * Checks two particle emitters, one with a fixed pool of particles and one with a ring buffer, by
 * driving them with a made-up millisecond clock. Update takes an absolute time, derives the step
 * from the previous call, ages and spawns particles and refills the render records, which the
 * tests then read. The calls on one emitter therefore build on each other, and their order
 * matters. Random values come from per-emitter seeds taken from global counters, so a test that
 * compares two runs resets the counter first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "pxl/pxl_camera2.h"
#include "pxl/pxl_emitter.h"
#include "pxl/pxl_emitter_ring.h"
#include "pxl/testing/file_layer.h"
#include "pxl/testing/tracks.h"

using PXL::AnimatedEmitter;
using PXL::Vector3D;
using PXL::Vector4D;

namespace {

// An active emitter of `pool` particles with long lives.
std::unique_ptr<AnimatedEmitter> Running(float rate, std::uint32_t pool, float lifetime = 100000)
{
    auto e = std::make_unique<AnimatedEmitter>("e", PXL::OBJECT_EMITTER_6, nullptr, nullptr);
    e->SetRate(rate);
    // Equal minimum and maximum give the particles one common lifetime, so a test can tell at
    // which call they die.
    e->SetMinInitialLifetime(lifetime);
    e->SetMaxInitialLifetime(lifetime);
    e->SetMinInitialVelocity(1);
    e->SetMaxInitialVelocity(2);
    e->SetMaxParticles(pool);
    e->Start();
    // The emitter in EmissionByRate that skips Start and this call stays at zero particles.
    e->clearPendingFlag();
    return e;
}

// Advances the emitter as it counts, so a second call on the same emitter continues from where the
// first one ended.
std::vector<std::uint32_t> LiveCounts(AnimatedEmitter& e, const std::vector<std::uint32_t>& times)
{
    std::vector<std::uint32_t> live;
    for (std::uint32_t t : times) {
        e.Update(t);
        live.push_back(e.GetLiveCount());
    }
    return live;
}

}  // namespace

TEST(PxlEmitter, EmissionByRate)
{
    struct Case {
        const char* name;
        float rate;
        std::uint32_t pool;
        std::vector<std::uint32_t> times;
        std::vector<std::uint32_t> live;
    };
    // A step of 1000 ms yields rate / 200 particles: 400 gives 2, and 100 gives a half that is
    // carried to the next call. Rate 1000 makes 5 due, but a pool of 3 takes only 3. After the
    // clock falls from 1000 to 500 the new time becomes the reference, so 1500 is again a full
    // step of 1000 and gives 2.
    const Case cases[] = {
        {"rate 400: nothing at the first call, then 2 a second", 400, 10, {0, 1000, 2000}, {0, 2, 4}},
        {"half a particle a call: every second call", 100, 10, {0, 1000, 2000, 3000, 4000}, {0, 0, 1, 1, 2}},
        {"more due than dead particles: the rest is lost", 1000, 3, {0, 1000, 2000}, {0, 3, 3}},
        {"clock going back: step 0", 400, 10, {1000, 500, 1500}, {0, 0, 2}},
        {"negative rate emits nothing", -400, 10, {0, 1000, 2000}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        auto e = Running(c.rate, c.pool);
        EXPECT_EQ(LiveCounts(*e, c.times), c.live) << c.name;
    }
    auto inactive = std::make_unique<AnimatedEmitter>("e", PXL::OBJECT_EMITTER_6, nullptr, nullptr);
    inactive->SetRate(400);
    inactive->SetMaxParticles(10);
    EXPECT_EQ(LiveCounts(*inactive, {0, 1000, 2000}), (std::vector<std::uint32_t>{0, 0, 0})) << "not started";
}

TEST(PxlEmitter, DeadParticlesAreRebornInTheSameCall)
{
    auto e = Running(400, 2, 500);
    EXPECT_EQ(LiveCounts(*e, {0, 1000}), (std::vector<std::uint32_t>{0, 2}));
    const float firstSeed = e->m_particles[0]->m_seed_value;
    // Deaths are handled before births, so the two particles due find the two slots that were
    // freed in this call.
    e->Update(2000);  // both aged 1000 > 500 and respawned
    EXPECT_EQ(e->GetLiveCount(), 2u);
    EXPECT_EQ(e->m_particles[0]->m_age, 0);
    EXPECT_EQ(e->m_particles[0]->m_spawn_time, 2000u);
    // A reborn particle draws new random values although it reuses the slot of the old one.
    EXPECT_NE(e->m_particles[0]->m_seed_value, firstSeed);
    // With nothing due, the two particles of age 1000 die and their slots stay empty.
    e->SetRate(0);
    e->Update(3000);
    EXPECT_EQ(e->GetLiveCount(), 0u);
    e->m_paused = true;
    e->SetRate(400);
    EXPECT_EQ(LiveCounts(*e, {4000, 5000}), (std::vector<std::uint32_t>{0, 0})) << "paused";
}

TEST(PxlEmitter, InitialMotionOnTheCone)
{
    for (float angle : {0.0f, 90.0f}) {
        // Rate 4000 makes 20 particles due in one step of 1000 ms, which fills the pool at once.
        auto e = Running(4000, 20);
        e->SetMaxAngle(angle);
        e->Update(0);
        e->Update(1000);
        ASSERT_EQ(e->GetLiveCount(), 20u);
        for (std::uint32_t i = 0; i < 20; ++i) {
            const Vector3D& v = e->GetRenderRecords()[i].velocity;
            const float speed = v.length();
            EXPECT_GE(speed, 1 - 1e-5f);
            EXPECT_LE(speed, 2 + 1e-5f);
            // Directions lie on the surface of the cone, not inside it: angle 0 sends the whole
            // speed along +y, and angle 90 leaves nothing of it there.
            EXPECT_NEAR(v.y, angle == 0 ? speed : 0, 1e-5f) << angle;
        }
    }
    auto fire = Running(4000, 50);
    fire->SetupFire();
    // Set after the preset, so that the preset cannot replace the angle and the apertures.
    fire->SetMaxAngle(30);
    fire->SetApertureX(4);
    fire->SetApertureY(4);
    fire->m_world.Translate({0, 7, 0});
    fire->Update(0);
    fire->Update(1000);
    for (std::uint32_t i = 0; i < fire->GetLiveCount(); ++i) {
        const auto& r = fire->GetRenderRecords()[i];
        // Render records are in world space, and these particles were born in this very call, so
        // they still sit at the emitter's height of 7.
        EXPECT_EQ(r.position.y, 7);
        // A velocity pointing against the offset from the axis makes the product negative. The
        // emitter is moved only along y, so x and z are themselves the offsets.
        EXPECT_LE(r.velocity.x * r.position.x, 0) << "converges on the axis";
        EXPECT_LE(r.velocity.z * r.position.z, 0) << "converges on the axis";
    }
}

TEST(PxlEmitter, SortBackToFrontAlongTheNearPlane)
{
    auto e = Running(600, 3);
    e->Update(0);
    e->Update(1000);
    ASSERT_EQ(e->GetLiveCount(), 3u);
    const float depths[3] = {1, 5, 3};
    // Written after the last Update, because another one would refill the records and lose these
    // depths.
    for (int i = 0; i < 3; ++i) e->m_render_records[static_cast<std::size_t>(i)].position.set(0, 0, depths[i]);
    PXL::Camera2 camera;
    // The near plane's normal is the sort axis. With normal +z and offset 0, the distance of a
    // particle is simply its z.
    camera.cullPlanes[5].set(0, 0, 1, 0);
    e->SortByDistance(camera);
    EXPECT_EQ(e->GetRenderRecords()[0].position.z, 5);
    EXPECT_EQ(e->GetRenderRecords()[1].position.z, 3);
    EXPECT_EQ(e->GetRenderRecords()[2].position.z, 1);
}

TEST(PxlEmitter, DescriptionFile)
{
    pxltest::CleanPaths paths;
    pxltest::TempFolder folder;
    PXL::File::SetDataPath(folder.path());
    // One key and its values stand on each line. The sample covers words after a value, a color
    // without alpha (which gets 1), an unknown key and an empty line, and none of them stops the
    // reading.
    folder.write("emitters/torch", "type candle\nrate 300 extra words\naccelerationY -2\n"
                                   "max_angle 15\nmin_initial_lifetime 100\nmax_initial_lifetime 200\n"
                                   "aperture_x 3\ncolor 0.5 0.25 1\nunknown 7\n\n");
    AnimatedEmitter e("torch", PXL::OBJECT_EMITTER_6, nullptr, nullptr);
    e.ReadDescription();
    EXPECT_EQ(e.m_emitter_type, AnimatedEmitter::TYPE_SMOKE) << "an unknown type gets the smoke preset";
    // The preset's base acceleration is held apart from the accelerationY key, so 1 and -2 exist
    // side by side.
    EXPECT_EQ(e.GetBaseAcceleration().y, 1);
    EXPECT_EQ(e.GetRate(), 300);
    EXPECT_EQ(e.GetAcceleration().y, -2);
    EXPECT_EQ(e.GetMaxAngle(), 15);
    EXPECT_EQ(e.GetMaxInitialLifetime(), 200);
    EXPECT_EQ(e.GetApertureX(), 3);
    EXPECT_EQ(e.GetColor(), Vector4D(0.5f, 0.25f, 1, 1));
    EXPECT_EQ(e.m_particles.size(), 1000u);
    e.ReadDescription();
    EXPECT_EQ(e.m_particles.size(), 2000u) << "each reading appends its particles";

    AnimatedEmitter missing("nothing", PXL::OBJECT_EMITTER_6, nullptr, nullptr);
    missing.ReadDescription();
    EXPECT_TRUE(missing.m_particles.empty());
}

TEST(PxlEmitter, TracksOverrideConstants)
{
    auto e = Running(0, 10);
    // The track's x component replaces the constant rate of 0, so the counts match those of a
    // constant 400.
    e->SetRateTrack(pxltest::ConstantTrack(Vector4D(400, 0, 0, 1)));
    EXPECT_TRUE(e->HasRateTrack());
    EXPECT_EQ(LiveCounts(*e, {0, 1000, 2000}), (std::vector<std::uint32_t>{0, 2, 4}));
    e->SetTrack(AnimatedEmitter::ACCELERATION, pxltest::ConstantTrack(Vector4D(1, 2, 3, 1)));
    EXPECT_EQ(e->GetAcceleration().z, 3);
}

TEST(PxlEmitter, SameParticleStreamsOnTwoRuns)
{
    const auto run = [] {
        // Each new emitter takes the next counter value as its seed. Without the reset the second
        // run would start at seed 2 and produce another stream.
        PXL::g_emitter_seed_counter = 0;
        auto a = Running(4000, 20);
        auto b = Running(4000, 20);
        EXPECT_EQ(a->m_seed, 0);
        EXPECT_EQ(b->m_seed, 1);
        std::vector<float> stream;
        for (std::uint32_t t : {0u, 1000u, 1100u, 1500u})
            for (AnimatedEmitter* e : {a.get(), b.get()}) {
                e->Update(t);
                for (std::uint32_t i = 0; i < e->GetLiveCount(); ++i) {
                    const auto& r = e->GetRenderRecords()[i];
                    stream.insert(stream.end(), {r.position.x, r.position.z, r.velocity.x, r.velocity.y, r.phase});
                }
            }
        EXPECT_NE(a->GetRenderRecords()[0].phase, b->GetRenderRecords()[0].phase) << "independent seeds";
        return stream;
    };
    const std::vector<float> first = run();
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(run(), first);
}

// Ring-buffer emitter

TEST(PxlRingEmitter, StepCounts)
{
    struct Case {
        const char* name;
        std::vector<float> dts;
        std::vector<std::uint32_t> steps;
    };
    // A step lasts 0.025 s. Shorter times add up until they reach one step (0.01 three times), and
    // reaching it gives one step more than fits: 0.025 gives 2. The result is capped at 5. The
    // last case is about 2^32 ms in seconds, which is what an unsigned clock difference wraps to
    // when time runs backwards.
    const Case cases[] = {
        {"10 ms apart", {0.01f, 0.01f, 0.01f, 0.01f}, {0, 0, 2, 0}},
        {"one second", {1.0f}, {5}},
        {"exactly one step", {0.025f}, {2}},
        {"a clock going backwards", {4294967.0f}, {5}},
    };
    for (const Case& c : cases) {
        // Leftover time is kept in the emitter, so each case needs a fresh one.
        PXL::_emitter e("soot", PXL::OBJECT_EMITTER_7, nullptr, nullptr);
        std::vector<std::uint32_t> steps;
        for (float dt : c.dts) steps.push_back(e.GetStepCount(dt));
        EXPECT_EQ(steps, c.steps) << c.name;
    }
}

TEST(PxlRingEmitter, SpawnPatternAndCap)
{
    PXL::_emitter soot("soot", PXL::OBJECT_EMITTER_7, nullptr, nullptr);
    soot.SetupSoot();
    EXPECT_EQ(soot.m_ring_rate, 30);
    EXPECT_EQ(soot.m_flag_a, 1u);
    soot.Update(25);  // two steps: 0.75, then 1.5 spawns one and resets
    EXPECT_EQ(soot.GetCount(), 1u);
    // Rate 30 adds 30 * 0.025 = 0.75 a step. The excess of 0.5 over the spawned particle is
    // dropped, not carried, so this rate gives one particle every two steps.
    EXPECT_EQ(soot.m_ring_emission_accumulator, 0);
    soot.Update(1025);  // five steps: two spawns, 0.75 carried
    EXPECT_EQ(soot.GetCount(), 3u);
    EXPECT_EQ(soot.m_ring_emission_accumulator, 0.75f);
    soot.Update(925);  // backwards: five steps more, spawning at steps 1, 3 and 5
    EXPECT_EQ(soot.GetCount(), 6u);

    PXL::_emitter flood("flood", PXL::OBJECT_EMITTER_7, nullptr, nullptr);
    flood.m_max_age = 1000;
    // Asks for 5000 particles a step, far more than the ring takes. The count has to stop at 1023
    // and the head has to stay a valid index.
    flood.m_ring_rate = 40 * 5000;
    flood.Update(30);
    EXPECT_EQ(flood.GetCount(), 1023u);
    flood.Update(60);
    EXPECT_EQ(flood.GetCount(), 1023u);
    EXPECT_LT(flood.m_head, PXL::_emitter::kRingSize);
    EXPECT_LE(flood.GetLiveCount(), 1023u);
}

TEST(PxlRingEmitter, RateTrackIsCappedAtOne)
{
    struct Case {
        const char* name;
        float value;
        std::uint32_t count;
    };
    for (const Case& c : {Case{"value 3 counts as 1", 3, 5}, Case{"value 1", 1, 5}, Case{"value -1 spawns nothing", -1, 0}}) {
        PXL::_emitter e("e", PXL::OBJECT_EMITTER_7, nullptr, nullptr);
        e.m_ring_rate = 40;  // one particle a step at full rate
        e.m_max_age = 100;
        e.SetRateTrack(pxltest::ConstantTrack(Vector4D(c.value, 0, 0, 1)));
        // One second is capped at five steps of one particle each. Without the cap on the track,
        // value 3 would ask for 15.
        e.Update(1000);
        EXPECT_EQ(e.GetCount(), c.count) << c.name;
    }
}

TEST(PxlRingEmitter, AgeDecidesRenderingSteppingAndRemoval)
{
    PXL::_emitter e("e", PXL::OBJECT_EMITTER_7, nullptr, nullptr);
    e.m_max_age = 1;
    e.m_size_birth = 2;
    e.m_size_death = 4;
    // The ring is filled by hand: the tail is at 0, the head is one past the newest record, and
    // ages fall from tail to head.
    e.m_count = 3;
    e.m_head = 3;
    e.m_ring[0].age = 1.5f;  // oldest, at the tail
    e.m_ring[1].age = 1.0f;
    e.m_ring[2].age = 0.5f;
    e.BuildRenderList();
    // A record whose age equals the maximum is no longer drawn, though it is not yet removed. Only
    // the one of age 0.5 remains, with size 2 + (4 - 2) * 0.5 = 3.
    ASSERT_EQ(e.GetLiveCount(), 1u);
    EXPECT_EQ(e.GetRingRenderRecords()[0].life_left, 0.5f);
    EXPECT_EQ(e.GetRingRenderRecords()[0].phase, 3);  // size halfway from birth to death

    e.m_ring_rate = 0;
    // 10 ms is less than a step, so this call only adds to the stored time.
    e.Update(10);
    e.Update(30);  // two steps
    EXPECT_EQ(e.m_tail, 2u) << "the record above the max age and then the stepped one at 1.025";
    EXPECT_EQ(e.GetCount(), 1u);
    EXPECT_FLOAT_EQ(e.m_ring[2].age, 0.55f);
}

TEST(PxlRingEmitter, WavesAndSampling)
{
    PXL::_emitter e("e", PXL::OBJECT_EMITTER_7, nullptr, nullptr);
    EXPECT_NEAR(PXL::g_emitter_waves[0][512], std::sin(512 * 360.0 / 2047 * M_PI / 180), 1e-6);
    // A triangle wave: it passes 0.5 on the way up at 256, again on the way down at 768, and -0.5
    // at 1280.
    EXPECT_EQ(PXL::g_emitter_waves[1][256], 0.5f);
    EXPECT_EQ(PXL::g_emitter_waves[1][768], 0.5f);
    EXPECT_EQ(PXL::g_emitter_waves[1][1280], -0.5f);
    EXPECT_EQ(PXL::g_emitter_waves[2][1024], -1);
    const float* ramp = PXL::g_emitter_waves[3];
    // A quarter of 2048 entries is entry 512, where the ramp holds 0.25; times 2 plus 0.5 makes
    // 1.0. For -0.25 the low 11 bits of -512 are 1536, hence 0.75.
    EXPECT_EQ(PXL::_emitter::SampleWave(ramp, 1, 0.5f, 2, 0.25f, 0), 1.0f);
    EXPECT_EQ(PXL::_emitter::SampleWave(ramp, 1, 0, 1, -0.25f, 0), 0.75f) << "low 11 bits of a negative position";
    EXPECT_EQ(PXL::_emitter::SampleWave(ramp, 1, 0, 1, 1.25f, 0), 0.25f) << "wraps";
    // Converting a float this large to an integer is undefined in C++, so the result for such a
    // position is pinned here.
    EXPECT_EQ(PXL::_emitter::SampleWave(ramp, 1e30f, 0, 1, 0, 1), 0.0f) << "a position past the integers";
}

TEST(PxlRingEmitter, SameStreamsOnTwoRuns)
{
    const auto run = [] {
        PXL::g_ring_emitter_seed = 0;
        PXL::_emitter fire("fire", PXL::OBJECT_EMITTER_7, nullptr, nullptr);
        fire.SetupFire();
        fire.m_world.Translate({1, 2, 3});
        std::vector<float> stream;
        for (std::uint32_t t = 0; t <= 2000; t += 40) {
            fire.Update(t);
            for (std::uint32_t i = 0; i < fire.GetLiveCount(); ++i) {
                const auto& r = fire.GetRingRenderRecords()[i];
                stream.insert(stream.end(), {r.position.x, r.position.y, r.position.z, r.phase});
            }
        }
        return stream;
    };
    const std::vector<float> first = run();
    // Two nearly empty streams would compare equal too. At four floats a record, this asks for
    // more than 25 records.
    EXPECT_GT(first.size(), 100u);
    EXPECT_EQ(run(), first);
}
