#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "pxl/pxl_emitter.h"

namespace PXL {

// Shared random state of every ring emitter of the process, from 0.
extern int g_ring_emitter_seed;

constexpr int kEmitterWaveLength = 2048;
// Waveforms: 0 sine, 1 triangle, 2 square, 3 rising ramp, 4 falling ramp, 5 half sine.
// Rebuilt (to the same values) by every ring emitter constructor.
extern float g_emitter_waves[6][kEmitterWaveLength];

// One record of the ring.
struct _emitter_particle {
    // Eleven draws of the shared seed between the bounds: speed, speed growth, three
    // phases, three frequencies, three amplitudes; age 0.
    void Setup(const _emitter_particle& lo, const _emitter_particle& hi, const Vector3D& position, const Vector3D& tangent,
               const Vector3D& binormal, const Vector3D& direction);
    // Moves along the direction with three sine wobbles, the wind and the gravity (the
    // step is fixed, so the displacement has no time factor); ages by dt seconds.
    void Step(float dt, const Vector3D& wind, float gravity);

    Vector3D position;
    Vector3D velocity;  // displacement of the last step
    Vector3D tangent;
    Vector3D binormal;
    Vector3D direction;
    float age = 3.40282347e+38f;  // seconds; a new record is past any max age
    float phase[3] = {0, 0, 0};
    float frequency[3] = {0, 0, 0};
    float amplitude[3] = {0, 0, 0};
    float speed = 0;
    float speed_growth = 0;
};

// A particle engine of up to 1023 live records in a ring of 1024, aged together in fixed
// 0.025 s steps (at most 5 per update) and removed in birth order past the max age.
// Parameters come from the presets and the two bound records; all storage is inside the
// object. One thread at a time.
class _emitter : public AnimatedEmitter {
public:
    static constexpr std::uint32_t kRingSize = 1024;
    static constexpr std::uint32_t kMaxLive = kRingSize - 1;
    static constexpr std::uint32_t kRenderRecords = 4096;
    static constexpr float kStepSeconds = 0.025f;
    static constexpr std::uint32_t kMaxSteps = 5;

    _emitter(const std::string& name, ObjectType kind, Node* parent, Actor* owner);

    void SetMaxParticles(std::uint32_t) override {}
    // time in milliseconds; the active and paused flags are not consulted.
    void Update(std::uint32_t time) override;
    void SortByDistance(const Camera2&) override {}
    void SetApertureX(float v) override { m_spread.x = v; }
    void SetApertureY(float v) override { m_spread.z = v; }
    void SetupSpark() override;
    void SetupFire() override;
    void SetupSmoke() override;
    virtual void Reserved() {}
    void SetupSoot();

    // Adds dt to the step accumulator: 0 steps below one step, else the whole steps plus
    // one (at most kMaxSteps), and the accumulator restarts.
    std::uint32_t GetStepCount(float dt);
    void SpawnRingParticle(_emitter_particle& record);
    void BuildRenderList();
    static float SampleWave(const float* table, float x, float offset, float amplitude, float phase, float frequency);

    const ParticleRenderAttrib* GetRingRenderRecords() const { return m_ring_render_records.data(); }
    std::uint32_t GetCount() const { return m_count; }

    std::array<_emitter_particle, kRingSize> m_ring;
    std::array<ParticleRenderAttrib, kRenderRecords> m_ring_render_records;
    std::uint32_t m_flag_a = 0;
    _emitter_particle m_min;
    _emitter_particle m_max;
    Vector3D m_wind{0.08f, 0, 0};
    Vector3D m_spread;  // half extents: x along the X axis, y along Z, z along Y
    float m_focus_height = 1;
    float m_max_age = 1;  // seconds
    float m_ring_rate = 1;  // particles per second
    float m_gravity = 0;
    float m_size_birth = 1;
    float m_size_death = 1;
    std::uint32_t m_flag_b = 0;
    std::uint32_t m_head = 0, m_tail = 0, m_count = 0;
    float m_ring_emission_accumulator = 0;
    float m_step_accumulator = 0;  // seconds
    std::int32_t m_time_ms = 0, m_prev_time_ms = 0;
};

}  // namespace PXL
