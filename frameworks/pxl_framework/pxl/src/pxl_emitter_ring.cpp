/*
 * Simulates particles in fixed time steps inside a ring buffer and turns the survivors into render
 * records. Update converts elapsed time to whole steps; in each step it spawns at m_head, then
 * ages the live records from m_tail and retires the expired ones there. Wave tables and the random
 * seed are globals shared by all emitters, and the constructor fills the tables before a particle
 * can sample them. The Setup functions at the end load a preset and then add the few fields it
 * does not cover.
 */
#include "pxl/pxl_emitter_ring.h"

#include <cmath>

namespace PXL {

int g_ring_emitter_seed = 0;
float g_emitter_waves[6][kEmitterWaveLength];

namespace {

// A rate of 30 adds 0.75 per step, so one particle spawns on every second step.
constexpr float kEmissionPerStep = 1.0f / 40;  // of the rate per second

float Lerp(float r, float lo, float hi) { return lo * (1 - r) + hi * r; }
float Draw(float lo, float hi) { return Lerp(Math::randomf(g_ring_emitter_seed), lo, hi); }
Vector3D Column(const Matrix4x4& m, int c) { return {m.m[4 * c], m.m[4 * c + 1], m.m[4 * c + 2]}; }
Vector3D Normalized(Vector3D v) { return v.normalize(); }

void BuildWaves()
{
    const float toRad = Math::PI / 180;
    for (int i = 0; i < kEmitterWaveLength; ++i) {
        const float f = static_cast<float>(i);
        // Dividing by 2047 makes the last entry land on the full 360 degrees.
        g_emitter_waves[0][i] = std::sin(f * 360 / 2047 * toRad);
        // Triangle wave built from its own earlier entries, so i must ascend: entry 512 is 1 -
        // entry 0 = 1, and entry 1536 is -entry 512 = -1.
        g_emitter_waves[1][i] = i < 512 ? f / 512 : i < 1024 ? 1 - g_emitter_waves[1][i - 512] : -g_emitter_waves[1][i - 1024];
        g_emitter_waves[2][i] = i < 1024 ? 1.0f : -1.0f;
        g_emitter_waves[3][i] = f / 2048;
        g_emitter_waves[4][i] = 1 - f / 2048;
        g_emitter_waves[5][i] = std::sin(f * 180 / 2047 * toRad);
    }
}

}  // namespace

// Draws each property between lo and hi from the shared seed, so reordering these lines changes
// the random sequence. Velocity is not set here; Step computes it.
void _emitter_particle::Setup(const _emitter_particle& lo, const _emitter_particle& hi, const Vector3D& position_,
                              const Vector3D& tangent_, const Vector3D& binormal_, const Vector3D& direction_)
{
    speed = Draw(lo.speed, hi.speed);
    speed_growth = Draw(lo.speed_growth, hi.speed_growth);
    for (float& p : phase) p = Math::randomf(g_ring_emitter_seed);
    for (int k = 0; k < 3; ++k) frequency[k] = Draw(lo.frequency[k], hi.frequency[k]);
    for (int k = 0; k < 3; ++k) amplitude[k] = Draw(lo.amplitude[k], hi.amplitude[k]);
    position = position_;
    tangent = tangent_;
    binormal = binormal_;
    direction = direction_;
    age = 0;
}

void _emitter_particle::Step(float dt, const Vector3D& wind, float gravity)
{
    const float a = age;
    float w[3];
    for (int k = 0; k < 3; ++k) w[k] = _emitter::SampleWave(g_emitter_waves[0], a, 0, amplitude[k], phase[k], frequency[k]);
    const float s = speed + a * speed_growth;
    // Velocity is rebuilt from scratch and added to position unscaled, so speeds, wind and wave
    // amplitudes are distances per step; dt advances the age alone.
    velocity = direction * s + (tangent * w[0] + binormal * w[1] + direction * w[2]) + wind;
    // The pull grows with age and is not accumulated in velocity, because velocity was just
    // recomputed.
    velocity.y -= a * gravity;
    position += velocity;
    age = a + dt;
}

_emitter::_emitter(const std::string& name, ObjectType kind, Node* parent, Actor* owner)
    : AnimatedEmitter(name, kind, parent, owner)
{
    m_min.speed = 0.1f;
    m_max.speed = 0.2f;
    BuildWaves();
}

// Looks up a periodic table, where one unit of x * frequency + phase is one full cycle: x 0.5,
// frequency 1 and phase 0.25 give 0.75 * 2048 = entry 1536. The mask also wraps negative
// positions, so -1 reads entry 2047.
float _emitter::SampleWave(const float* table, float x, float offset, float amplitude, float phase, float frequency)
{
    const float position = (x * frequency + phase) * kEmitterWaveLength;
    // the low 11 bits of the integer part; a position past the integer range reads entry 0
    const std::int64_t whole = std::fabs(position) < 9.0e18f ? static_cast<std::int64_t>(position) : 0;
    return table[whole & (kEmitterWaveLength - 1)] * amplitude + offset;
}

std::uint32_t _emitter::GetStepCount(float dt)
{
    m_step_accumulator += dt;
    // The negated comparison also returns 0 for a NaN accumulator.
    if (!(m_step_accumulator >= kStepSeconds)) return 0;
    const float steps = m_step_accumulator / kStepSeconds + 1;
    m_step_accumulator = 0;
    // Comparing as float before the cast keeps a long pause from overflowing the integer;
    // kMaxSteps bounds the catch-up work.
    return steps >= kMaxSteps ? kMaxSteps : static_cast<std::uint32_t>(steps);
}

void _emitter::Update(std::uint32_t time)
{
    m_prev_time_ms = m_time_ms;
    m_time_ms = static_cast<std::int32_t>(time);
    // Unsigned subtraction stays right when the millisecond clock wraps: from 0xFFFFFFF0 to 0x10
    // is 32 ms.
    const float dt = static_cast<float>(time - static_cast<std::uint32_t>(m_prev_time_ms)) / 1000;
    const std::uint32_t steps = GetStepCount(dt);
    float r = m_ring_rate;
    if (HasRateTrack()) {
        Vector4D value(0, 0, 0, 1);
        GetTrackValue(value, GetTrack(RATE), static_cast<float>(time) / 1000);
        // The track factor is capped at 1, so it can lower a positive rate but not raise it.
        r = m_ring_rate * std::fmin(value.x, 1.0f);
    }
    for (std::uint32_t step = 0; step < steps; ++step) {
        m_ring_emission_accumulator += r * kEmissionPerStep;
        // spawns past the ring size would only overwrite the same slots again
        const float due = std::fmin(m_ring_emission_accumulator, static_cast<float>(kRingSize));
        for (int j = 0; j < static_cast<int>(due); ++j) {
            if (m_count < kMaxLive) ++m_count;
            SpawnRingParticle(m_ring[m_head]);
            m_head = (m_head + 1) % kRingSize;
        }
        if (m_ring_emission_accumulator >= 1) m_ring_emission_accumulator = 0;
        // Both values are copied because the loop changes m_count and m_tail while it walks the
        // ring.
        const std::uint32_t live = m_count, first = m_tail;
        for (std::uint32_t i = 0; i < live; ++i) {
            _emitter_particle& record = m_ring[(first + i) % kRingSize];
            // Retiring at the tail relies on spawn order being age order: records start at age 0,
            // age by the same step and share m_max_age, so the oldest expire first.
            if (record.age > m_max_age) {
                --m_count;
                m_tail = (m_tail + 1) % kRingSize;
            } else {
                record.Step(kStepSeconds, m_wind, m_gravity);
            }
        }
    }
    // Without a step nothing moved, and the previous render list stays valid.
    if (steps > 0) BuildRenderList();
}

void _emitter::SpawnRingParticle(_emitter_particle& record)
{
    // The spread's second value goes to local Z and its third to local Y, so {2.1, 2.1, 0} spawns
    // in the flat local X-Z plane.
    const float ox = Math::randomSignedf(g_ring_emitter_seed) * m_spread.x;
    const float oy = Math::randomSignedf(g_ring_emitter_seed) * m_spread.z;
    const float oz = Math::randomSignedf(g_ring_emitter_seed) * m_spread.y;
    const Vector3D X = Column(m_world, 0), Y = Column(m_world, 1), Z = Column(m_world, 2);
    const Vector3D delta = X * ox + Y * oy + Z * oz;
    const Vector3D focus = Y * m_focus_height;
    // A positive height aims particles at a point above the emitter, so they converge; otherwise
    // they fly away from a point at or below it, so -19 gives a gently widening column.
    const Vector3D direction = Normalized(m_focus_height > 0 ? focus - delta : delta - focus);
    const Vector3D binormal = Normalized(Vector3D::cross(direction, X));
    const Vector3D tangent = Normalized(Vector3D::cross(binormal, direction));
    // The translation is added last because direction was worked out relative to the emitter's
    // origin.
    record.Setup(m_min, m_max, delta + Column(m_world, 3), tangent, binormal, direction);
}

void _emitter::BuildRenderList()
{
    m_live_count = 0;
    for (std::uint32_t i = 0; i < m_count; ++i) {
        const _emitter_particle& record = m_ring[(m_tail + i) % kRingSize];
        // This also skips a record whose age equals m_max_age, and with a zero m_max_age it
        // prevents the division below.
        if (!(record.age < m_max_age)) continue;
        const float f = record.age / m_max_age;
        ParticleRenderAttrib& out = m_ring_render_records[m_live_count++];
        out.position = record.position;
        out.life_left = 1 - f;
        out.velocity = record.velocity;
        // The phase field carries the size: with the fire sizes 2.5 and 1, half-way through life
        // gives 1.75.
        out.phase = Lerp(f, m_size_birth, m_size_death);
    }
}

namespace {

// The presets below fill this by position, so changing the field order means changing each of
// them.
struct RingPreset {
    float focus_height;
    Vector3D spread;  // [0], [1], [2]
    float max_age;
    float freq_min[3], freq_max[3], amp_min[3], amp_max[3];
    float speed_min, speed_max, growth_min, growth_max;
    Vector3D color;
    float rate;
    std::uint32_t flag_b;
};

// Copies the preset but keeps the colour's w. Sizes, gravity and m_flag_a are not part of it, so
// values set by an earlier Setup call remain.
void Apply(_emitter& e, const RingPreset& p)
{
    e.m_focus_height = p.focus_height;
    e.m_spread = p.spread;
    e.m_max_age = p.max_age;
    for (int k = 0; k < 3; ++k) {
        e.m_min.frequency[k] = p.freq_min[k];
        e.m_max.frequency[k] = p.freq_max[k];
        e.m_min.amplitude[k] = p.amp_min[k];
        e.m_max.amplitude[k] = p.amp_max[k];
    }
    e.m_min.speed = p.speed_min;
    e.m_max.speed = p.speed_max;
    e.m_min.speed_growth = p.growth_min;
    e.m_max.speed_growth = p.growth_max;
    e.m_color.set(p.color.x, p.color.y, p.color.z, e.m_color.w);
    e.m_ring_rate = p.rate;
    e.m_flag_b = p.flag_b;
}

const RingPreset kSoot{100, {2.1f, 2.1f, 0}, 3, {0.1f, 0.1f, 0.1f}, {2.5f, 2.5f, 2}, {0.1f, 0.1f, 0.1f}, {0.2f, 0.2f, 0.2f},
                       0.05f, 0.1f, 0, 0.1f, {2, 0.8f, 0.2f}, 30, 1};
const RingPreset kFire{8, {2, 2, 0}, 1, {0.1f, 0.1f, 0}, {0.2f, 0.2f, 0}, {0, 0, 0}, {0, 0, 0},
                       0.1f, 0.2f, 0.1f, 0.3f, {2, 0.8f, 0.2f}, 100, 0};
// The growth range runs from -0.001 to -0.002; Lerp needs no ordered ends, and the particles slow
// down with age.
const RingPreset kSmoke{-19, {2.4f, 2.4f, 2}, 4, {0.05f, 0.05f, 0}, {1.1f, 1.1f, 0}, {0.02f, 0.02f, 0}, {0.04f, 0.04f, 0.001f},
                        0.01f, 0.2f, -0.001f, -0.002f, {0.4f, 0.4f, 0.4f}, 40, 0};
const RingPreset kSpark{-0.01f, {0.02f, 0.02f, 0}, 1, {0.1f, 0.1f, 0.1f}, {1.5f, 1.5f, 1}, {0, 0, 0}, {0, 0, 0},
                        0.01f, 0.05f, 0, 0, {1, 0.4f, 0.1f}, 40, 1};

}  // namespace

void _emitter::SetupSoot()
{
    Apply(*this, kSoot);
    m_flag_a = 1;
}

void _emitter::SetupFire()
{
    Apply(*this, kFire);
    m_size_birth = 2.5f;
    m_size_death = 1;
}

void _emitter::SetupSmoke()
{
    Apply(*this, kSmoke);
    m_size_birth = 2.1f;
    m_size_death = 20;
}

void _emitter::SetupSpark()
{
    Apply(*this, kSpark);
    m_gravity = 0.1f;
}

}  // namespace PXL
