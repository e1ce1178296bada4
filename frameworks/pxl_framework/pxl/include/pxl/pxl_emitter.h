#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pxl/pxl_factory.h"
#include "pxl/pxl_math.h"
#include "pxl/pxl_mesh.h"
#include "pxl/pxl_node.h"
#include "pxl/pxl_track.h"

namespace PXL {

class Camera2;

// Seed given to the next emitter constructed: a process-wide counter from 0, so the n-th
// emitter of a process draws the same sequence in every run. Set by the loading thread.
extern int g_emitter_seed_counter;

// One particle of an emitter's pool; dead (age 0 > lifetime -1) until spawned.
struct Particle {
    virtual ~Particle() = default;
    // Spawn time, lifetime -1, age, scales, floats, velocity and position reset; the seed
    // value and colour stay.
    virtual void Init();
    virtual void Accelerate(float seconds, const Vector3D& acceleration) { m_velocity += acceleration * seconds; }
    virtual void Move(float seconds) { m_position += m_velocity * seconds; }
    virtual bool IsAlive() const { return m_lifetime >= m_age; }
    virtual bool IsDead() const { return m_age > m_lifetime; }
    // Fractional part of seed value + age * 0.00005.
    virtual float GetPhase() const;
    // 1 - age / lifetime in [0, 1]; 0 for lifetime 0.
    float GetLifeLeft() const;
    void SetColor(const Vector4D& color) { m_color = color; }

    float m_seed_value = 0;
    std::uint32_t m_spawn_time = 0;
    float m_lifetime = -1;  // milliseconds
    float m_age = 0;        // milliseconds
    float m_scales[2] = {1, 1};
    float m_floats[2] = {0, 0};
    Vector3D m_velocity;  // units per second
    Vector3D m_position;
    Vector4D m_color{0, 0, 0, 1};
};

// What a renderer draws of one live particle.
struct ParticleRenderAttrib {
    Vector3D position;
    float life_left = 0;  // 1 at birth, 0 at death
    Vector3D velocity;
    float phase = 0;  // the ring emitter stores the size here
    Vector4D color{0, 0, 0, 1};
};

// A node that spawns particles from a fixed pool at a rate and hands renderers one record
// per live particle. Every emission parameter comes from a virtual getter. The object type
// is the emitter kind (6 to 9). One thread at a time.
class Emitter : public Node {
public:
    enum Type : std::int32_t { TYPE_SPARK = 0, TYPE_FIRE = 1, TYPE_SMOKE = 2, TYPE_STEAM = 3 };
    static constexpr std::uint32_t kDefaultMaxParticles = 4000;

    Emitter(const std::string& name, ObjectType kind, Node* parent, Actor* owner);
    ~Emitter() override;

    // Appends count particles and render records (a second call enlarges the pool).
    virtual void SetMaxParticles(std::uint32_t count);
    // time: animation time in milliseconds. Ages, moves, respawns and records particles;
    // nothing while paused.
    virtual void Update(std::uint32_t time);
    // The live records back to front along the camera's near plane.
    virtual void SortByDistance(const Camera2& camera);
    // Whole particles due since the last call (rate per 200 s); the fraction carries over.
    virtual std::uint32_t ComputeEmitCount(std::uint32_t time);
    virtual void SpawnParticle(Particle& particle);
    virtual void ComputeInitialMotion(Vector3D& velocity, Vector3D& position);
    virtual void UpdateParticle(Particle& particle);
    virtual float GetRate() = 0;
    virtual float GetMaxAngle() = 0;  // degrees from the Y axis
    virtual float GetApertureX() = 0;
    virtual float GetApertureY() = 0;
    virtual float GetMinInitialVelocity() = 0;
    virtual float GetMaxInitialVelocity() = 0;
    virtual float GetMinInitialLifetime() = 0;  // milliseconds
    virtual float GetMaxInitialLifetime() = 0;
    virtual Vector3D GetAcceleration() = 0;
    virtual Vector4D GetColor() = 0;

    // Activates and resets every particle and the clock; nothing when already active.
    void Start();
    void clearPendingFlag();
    bool IsActive() const { return m_active; }
    bool IsPaused() const { return m_paused; }
    bool GetConverge() const { return m_converge; }
    void SetConverge(bool converge) { m_converge = converge; }
    const Vector3D& GetBaseAcceleration() const { return m_base_acceleration; }
    void SetBaseAcceleration(const Vector3D& a) { m_base_acceleration = a; }
    const Vector4D& GetEmitterColor() const { return m_color; }
    void SetEmitterColor(const Vector4D& c) { m_color = c; }
    std::uint32_t GetLiveCount() const { return m_live_count; }
    const std::vector<ParticleRenderAttrib>& GetRenderRecords() const { return m_render_records; }

    std::string m_description_name;
    Mesh m_render_meshes[20];  // kept for renderers
    std::int32_t m_emitter_type = TYPE_SPARK;
    std::uint32_t m_live_count = 0;
    int m_seed;
    bool m_active = false;
    bool m_paused = false;
    bool m_local_space = false;
    bool m_converge = false;
    float m_last_time = -1;  // milliseconds; negative before the first step
    float m_time = -0.001f;  // seconds
    float m_step = 0;        // milliseconds
    float m_step_seconds = 0;
    float m_emission_accumulator = 0;
    Vector3D m_base_acceleration;
    Vector4D m_color{0, 0, 0, 1};
    std::uint32_t m_capacity = 0;
    std::vector<std::unique_ptr<Particle>> m_particles;
    std::vector<ParticleRenderAttrib> m_render_records;
};

// An emitter whose parameters are constants from a description file ("emitters/" + name),
// each replaceable by a track; owns its tracks.
class AnimatedEmitter : public Emitter {
public:
    enum Track { RATE, MAX_ANGLE, APERTURE_X, APERTURE_Y, MIN_VELOCITY, MAX_VELOCITY, MIN_LIFETIME, MAX_LIFETIME, ACCELERATION, TRACK_COUNT };

    AnimatedEmitter(const std::string& name, ObjectType kind, Node* parent, Actor* owner);
    ~AnimatedEmitter() override;

    void SetMaxParticles(std::uint32_t count) override { Emitter::SetMaxParticles(count); }
    float GetRate() override;
    float GetMaxAngle() override;
    float GetApertureX() override;
    float GetApertureY() override;
    float GetMinInitialVelocity() override;
    float GetMaxInitialVelocity() override;
    float GetMinInitialLifetime() override;
    float GetMaxInitialLifetime() override;
    Vector3D GetAcceleration() override;
    // Colour times the node's alpha (w 1) when the node has an alpha track.
    Vector4D GetColor() override;

    virtual void SetApertureX(float v) { m_aperture_x = v; }
    virtual void SetApertureY(float v) { m_aperture_y = v; }
    virtual void SetupSpark();
    virtual void SetupFire();
    virtual void SetupSmoke();
    virtual void SetupSteam();
    // Applies "emitters/" + name when it opens (keys in the .cpp), then adds 1000
    // particles; a missing file changes nothing.
    virtual void ReadDescription();
    virtual void NotImplemented();

    void SetRate(float v) { m_rate = v; }
    void SetMaxAngle(float v) { m_max_angle = v; }
    void SetMinInitialVelocity(float v) { m_min_initial_velocity = v; }
    void SetMaxInitialVelocity(float v) { m_max_initial_velocity = v; }
    void SetMinInitialLifetime(float v) { m_min_initial_lifetime = v; }
    void SetMaxInitialLifetime(float v) { m_max_initial_lifetime = v; }
    void SetAcceleration(const Vector3D& v) { m_acceleration = v; }
    void SetColor(const Vector4D& v) { m_color = v; }
    // Replaces (and deletes) the track held.
    void SetTrack(Track track, TrackTree tree) { m_tracks[track] = std::move(tree); }
    void SetRateTrack(TrackTree tree) { SetTrack(RATE, std::move(tree)); }
    bool HasRateTrack() const { return m_tracks[RATE] != nullptr; }
    _key_node* GetTrack(Track track) const { return m_tracks[track].get(); }

    std::string m_rate_track_name;
    TrackTree m_tracks[TRACK_COUNT];
    float m_rate = 0;  // particles per 200 seconds
    float m_max_angle = 0;
    float m_aperture_x = 0;
    float m_aperture_y = 0;
    float m_min_initial_velocity = 0;
    float m_max_initial_velocity = 0;
    float m_min_initial_lifetime = 0;
    float m_max_initial_lifetime = 0;
    Vector3D m_acceleration;

private:
    float TrackOr(Track track, float constant);
};

// Makes animated emitters of kind 6, whatever the map key.
class AnimatedEmitterFactory : public FactoryBase {
public:
    Object* Create(const std::string& name, Node* parent, Actor* owner) override;
};

}  // namespace PXL
