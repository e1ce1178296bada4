#include "pxl/pxl_emitter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "lx/strings.h"
#include "pxl/pxl_camera2.h"
#include "pxl/pxl_io.h"
#include "pxl/pxl_os.h"

namespace PXL {

int g_emitter_seed_counter = 0;

namespace {

constexpr float kRatePeriodSeconds = 200;
constexpr std::uint32_t kDescriptionParticles = 1000;
constexpr int kDescriptionLine = 4096;
constexpr std::size_t kDescriptionWord = 511;

Vector3D Column(const Matrix4x4& m, int c) { return {m.m[4 * c], m.m[4 * c + 1], m.m[4 * c + 2]}; }

}  // namespace

void Particle::Init()
{
    m_spawn_time = 0;
    m_lifetime = -1;
    m_age = 0;
    m_scales[0] = m_scales[1] = 1;
    m_floats[0] = m_floats[1] = 0;
    m_velocity = Vector3D();
    m_position = Vector3D();
}

float Particle::GetPhase() const
{
    const float phase = m_seed_value + m_age * 0.00005f;
    return phase - std::floor(phase);
}

float Particle::GetLifeLeft() const
{
    if (m_lifetime == 0) return 0;
    return std::min(1.0f, std::max(0.0f, 1 - m_age / m_lifetime));
}

Emitter::Emitter(const std::string& name, ObjectType kind, Node* parent, Actor* owner)
    : Node(name, kind, parent, owner), m_seed(g_emitter_seed_counter++)
{
}

Emitter::~Emitter() = default;

void Emitter::SetMaxParticles(std::uint32_t count)
{
    m_capacity = count;
    if (count > 0) {
        m_particles.reserve(m_particles.size() + count);
        m_render_records.reserve(m_render_records.size() + count);
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        m_particles.push_back(std::make_unique<Particle>());
        m_render_records.emplace_back();
    }
}

void Emitter::Start()
{
    if (m_active) return;
    m_active = true;
    m_live_count = 0;
    for (const std::unique_ptr<Particle>& p : m_particles) p->Init();
    m_last_time = -1;
    m_emission_accumulator = 0;
}

void Emitter::clearPendingFlag()
{
    if (m_active) m_paused = false;
}

void Emitter::Update(std::uint32_t time)
{
    if (m_paused) return;
    std::uint32_t due = ComputeEmitCount(time);
    m_live_count = 0;
    for (const std::unique_ptr<Particle>& p : m_particles) {
        if (p->IsAlive()) UpdateParticle(*p);
        if (p->IsDead() && due > 0) {
            SpawnParticle(*p);
            --due;
        }
        if (p->IsAlive()) {
            ParticleRenderAttrib& r = m_render_records[m_live_count++];
            r.position = p->m_position;
            r.life_left = p->GetLifeLeft();
            r.velocity = p->m_velocity;
            r.phase = p->GetPhase();
            r.color = p->m_color;
        }
    }
}

std::uint32_t Emitter::ComputeEmitCount(std::uint32_t time)
{
    if (!m_active) return 0;
    const float t = static_cast<float>(time);
    m_step = m_last_time < 0 || t - m_last_time < 0 ? 0 : t - m_last_time;
    m_step_seconds = m_step / 1000;
    const float a = static_cast<float>(static_cast<double>(m_emission_accumulator) +
                                       static_cast<double>(m_step_seconds) * GetRate() / kRatePeriodSeconds);
    // a negative rate lowers the accumulator and emits nothing
    const float whole = std::trunc(a);
    m_emission_accumulator = a - whole;
    m_last_time = t;
    m_time = t / 1000;
    if (!(whole > 0)) return 0;
    return whole >= 4294967295.0f ? 4294967295u : static_cast<std::uint32_t>(whole);
}

void Emitter::SpawnParticle(Particle& particle)
{
    particle.Init();
    particle.m_spawn_time = static_cast<std::uint32_t>(m_last_time);
    particle.m_seed_value = Math::randomf(m_seed, 0, 1);
    particle.m_age = 0;
    const float minLife = GetMinInitialLifetime(), maxLife = GetMaxInitialLifetime();
    particle.m_lifetime = Math::randomf(m_seed, minLife, maxLife);
    ComputeInitialMotion(particle.m_velocity, particle.m_position);
}

void Emitter::ComputeInitialMotion(Vector3D& velocity, Vector3D& position)
{
    const float minSpeed = GetMinInitialVelocity(), maxSpeed = GetMaxInitialVelocity();
    const float speed = Math::randomf(m_seed, minSpeed, maxSpeed);
    const float a = GetMaxAngle() * Math::PI / 180;
    Vector3D v(-std::sin(a) * speed, std::cos(a) * speed, 0);
    const float b = Math::randomf(m_seed, 0, 360) * Math::PI / 180;
    v.z = -std::sin(b) * v.x;
    v.x = std::cos(b) * v.x;
    velocity = m_local_space ? v : m_world.TransformVector(v);
    const float ox = Math::randomSignedf(m_seed) * GetApertureX() / 2;
    const float oz = Math::randomSignedf(m_seed) * GetApertureY() / 2;
    if (m_converge) {
        if (velocity.x * ox > 0) velocity.x = -velocity.x;
        if (velocity.z * oz > 0) velocity.z = -velocity.z;
    }
    position = m_local_space ? Vector3D(ox, 0, oz) : Column(m_world, 3) + Column(m_world, 0) * ox + Column(m_world, 2) * oz;
}

void Emitter::UpdateParticle(Particle& particle)
{
    particle.m_age += m_step;
    particle.Accelerate(m_step_seconds, m_base_acceleration + GetAcceleration());
    particle.Move(m_step_seconds);
    particle.SetColor(GetColor());
}

void Emitter::SortByDistance(const Camera2& camera)
{
    if (m_live_count == 0) return;
    struct Sorted {
        ParticleRenderAttrib record;
        float distance;
    };
    const Vector4D& p = camera.GetCullPlane(5);  // near plane
    std::vector<Sorted> sorted;
    sorted.reserve(m_live_count);
    for (std::uint32_t i = 0; i < m_live_count; ++i) {
        const Vector3D& x = m_render_records[i].position;
        sorted.push_back({m_render_records[i], p.x * x.x + p.y * x.y + p.z * x.z + p.w});
    }
    // stable and safe for NaN distances; ties have no defined order
    std::stable_sort(sorted.begin(), sorted.end(), [](const Sorted& a, const Sorted& b) { return a.distance > b.distance; });
    for (std::uint32_t i = 0; i < m_live_count; ++i) m_render_records[i] = sorted[i].record;
}

AnimatedEmitter::AnimatedEmitter(const std::string& name, ObjectType kind, Node* parent, Actor* owner)
    : Emitter(name, kind, parent, owner)
{
}

AnimatedEmitter::~AnimatedEmitter() = default;

float AnimatedEmitter::TrackOr(Track track, float constant)
{
    if (!m_tracks[track]) return constant;
    Vector4D out(0, 0, 0, 1);
    GetTrackValue(out, m_tracks[track].get(), m_time);
    return out.x;
}

float AnimatedEmitter::GetRate() { return TrackOr(RATE, m_rate); }
float AnimatedEmitter::GetMaxAngle() { return TrackOr(MAX_ANGLE, m_max_angle); }
float AnimatedEmitter::GetApertureX() { return TrackOr(APERTURE_X, m_aperture_x); }
float AnimatedEmitter::GetApertureY() { return TrackOr(APERTURE_Y, m_aperture_y); }
float AnimatedEmitter::GetMinInitialVelocity() { return TrackOr(MIN_VELOCITY, m_min_initial_velocity); }
float AnimatedEmitter::GetMaxInitialVelocity() { return TrackOr(MAX_VELOCITY, m_max_initial_velocity); }
float AnimatedEmitter::GetMinInitialLifetime() { return TrackOr(MIN_LIFETIME, m_min_initial_lifetime); }
float AnimatedEmitter::GetMaxInitialLifetime() { return TrackOr(MAX_LIFETIME, m_max_initial_lifetime); }

Vector3D AnimatedEmitter::GetAcceleration()
{
    if (!m_tracks[ACCELERATION]) return m_acceleration;
    Vector4D out(0, 0, 0, 1);
    GetTrackValue(out, m_tracks[ACCELERATION].get(), m_time);
    return {out.x, out.y, out.z};
}

Vector4D AnimatedEmitter::GetColor()
{
    if (!m_alpha_track) return m_color;
    return {m_color.x * m_alpha, m_color.y * m_alpha, m_color.z * m_alpha, 1};
}

void AnimatedEmitter::SetupSpark()
{
    m_emitter_type = TYPE_SPARK;
    m_base_acceleration.set(0, -10, 0);
}

void AnimatedEmitter::SetupFire()
{
    m_emitter_type = TYPE_FIRE;
    m_base_acceleration.set(0, 1, 0);
    m_converge = true;
}

void AnimatedEmitter::SetupSmoke()
{
    m_emitter_type = TYPE_SMOKE;
    m_base_acceleration.set(0, 1, 0);
    m_converge = false;
}

void AnimatedEmitter::SetupSteam()
{
    m_emitter_type = TYPE_STEAM;
    m_converge = false;
}

namespace {

// Up to `count` white-space separated words of the line, each cut at kDescriptionWord.
int SplitWords(const char* line, std::string* words, int count)
{
    int n = 0;
    const char* p = line;
    while (n < count) {
        while (*p && std::strchr(" \t\r\n", *p)) ++p;
        if (!*p) break;
        const char* start = p;
        while (*p && !std::strchr(" \t\r\n", *p)) ++p;
        words[n++].assign(start, std::min(static_cast<std::size_t>(p - start), kDescriptionWord));
    }
    return n;
}

float Number(const std::string& word) { return static_cast<float>(lx::atof(lx::substring(word))); }

}  // namespace

void AnimatedEmitter::ReadDescription()
{
    AssetFile file("emitters/" + m_name, true);
    if (!file.Opened()) return;
    Vector3D accel;
    char line[kDescriptionLine];
    while (file.Gets(line, sizeof line)) {
        std::string w[4];
        const int n = SplitWords(line, w, 4);
        if (n < 2) continue;
        const std::string& key = w[0];
        const float value = Number(w[1]);
        if (key == "rate_track") {
            m_rate_track_name = w[1];
            TrackTree tree;
            if (LoadTrack(tree, w[1])) SetRateTrack(std::move(tree));
        } else if (key == "type") {
            if (w[1] == "spark")
                SetupSpark();
            else if (w[1] == "fire")
                SetupFire();
            else if (w[1] == "steam")
                SetupSteam();
            else
                SetupSmoke();
        } else if (key == "accelerationX") {
            accel.x = value;
        } else if (key == "accelerationY") {
            accel.y = value;
        } else if (key == "accelerationZ") {
            accel.z = value;
        } else if (key == "aperture_x") {
            SetApertureX(value);
        } else if (key == "aperture_y") {
            SetApertureY(value);
        } else if (key == "max_angle") {
            m_max_angle = value;
        } else if (key == "max_initial_lifetime") {
            m_max_initial_lifetime = value;
        } else if (key == "min_initial_lifetime") {
            m_min_initial_lifetime = value;
        } else if (key == "max_initial_velocity") {
            m_max_initial_velocity = value;
        } else if (key == "min_initial_velocity") {
            m_min_initial_velocity = value;
        } else if (key == "rate") {
            m_rate = value;
        } else if (key == "color") {
            m_color.set(value, Number(w[2]), Number(w[3]), 1);
        }
    }
    m_acceleration = accel;
    SetMaxParticles(kDescriptionParticles);
}

void AnimatedEmitter::NotImplemented()
{
    if (g_os) g_os->Log("not implemented!");
}

Object* AnimatedEmitterFactory::Create(const std::string& name, Node* parent, Actor* owner)
{
    return new AnimatedEmitter(name, OBJECT_EMITTER_6, parent, owner);
}

}  // namespace PXL
