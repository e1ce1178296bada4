/*
 * Stores light parameters and evaluates them at a given time. Each getter prefers an animation
 * track, then the attached LightShape, then the light's own value, or 1 for attenuation.
 * LightShape reads and writes its fields through a ParameterSerializer. A Light adds itself to its
 * actor on construction and removes itself on destruction.
 */
#include "pxl/pxl_light.h"

#include "pxl/pxl_actor.h"

#include "pxl/pxl_os.h"
#include "pxl/pxl_parameter_serializer.h"

namespace PXL {

namespace {

constexpr float kMaxWrittenFov = 179;

}  // namespace

LightShape::LightShape(const std::string& name) : m_name(name) {}

void LightShape::Serialize(ParameterSerializer& s)
{
    // The cap changes the shape itself, not just the written value, so saving a fov of 180 leaves
    // 179 in memory.
    if (s.IsWriting() && m_fov > kMaxWrittenFov) m_fov = kMaxWrittenFov;
    s.SerializeColor("light_color", m_color.x, m_color.y, m_color.z);
    s.SerializeFloat("light_intensity", m_intensity);
    s.SerializeFloat("light_radius", m_radius);
    s.SerializeInt("light_type", m_type);
    s.SerializeFloat("light_fov", m_fov);
    s.SerializeFloat("light_attenuation", m_attenuation);
    s.SerializeFloat("light_fov_attenuation", m_fov_attenuation);
    s.SerializeString("light_shape_name", m_name);
    s.SerializeBool("light_has_fire", m_has_fire);
    s.SerializeBool("light_glow", m_glow);
    s.SerializeFloat("light_width", m_width);
    s.SerializeFloat("light_height", m_height);
    s.SerializeFloat("light_depth", m_depth);
    s.SerializeBool("light_cast_shadow", m_cast_shadow);
    // Derived rather than stored, so it must come after the fields above have been read. Type 0
    // with all three dimensions positive counts as a box.
    m_box = m_type == 0 && m_width > 0 && m_height > 0 && m_depth > 0;
}

// Compares floats exactly. m_box is left out because Serialize derives it from fields compared
// here.
bool LightShape::operator==(const LightShape& o) const
{
    return m_name == o.m_name && m_intensity == o.m_intensity && m_type == o.m_type && m_fov == o.m_fov &&
           m_attenuation == o.m_attenuation && m_fov_attenuation == o.m_fov_attenuation &&
           m_cast_shadow == o.m_cast_shadow && m_has_fire == o.m_has_fire && m_glow == o.m_glow &&
           m_color.x == o.m_color.x && m_color.y == o.m_color.y && m_color.z == o.m_color.z &&
           m_radius == o.m_radius && m_width == o.m_width && m_height == o.m_height && m_depth == o.m_depth;
}

Light::Light(const std::string& name, Node* parent, Actor* owner)
    : Node(name, OBJECT_LIGHT, parent, owner), m_parameter_name(name)
{
    if (Actor* actor = GetActor()) actor->AddLight(this);
}

Light::~Light()
{
    // Leaves the actor's list before the tracks are released, so the actor no longer lists a light
    // that is being taken apart.
    if (Actor* actor = GetActor()) actor->RemoveLight(this);
    m_intensity_track.reset();
    m_radius_track.reset();
    m_attenuation_track.reset();
    m_color_track.reset();
}

void Light::Serialize(ParameterSerializer& s)
{
    Object::Serialize(s);
    s.SerializeBool("has_lightshaft", m_has_lightshaft);
}

namespace {

// The track's value at time ms; the restart acts on a temporary offset only.
Vector4D TrackValueAt(const TrackTree& track, std::uint32_t time)
{
    Vector4D value;
    float offset = 0;
    // Times arrive in milliseconds and tracks are read in seconds: 1500 becomes 1.5.
    GetTrackValue(value, track.get(), static_cast<float>(time) * 0.001f, offset, true);
    return value;
}

}  // namespace

float Light::GetIntensity(std::uint32_t time)
{
    const float base = m_shape ? m_shape->m_intensity : m_intensity;
    if (!m_intensity_track) return base;
    const float x = TrackValueAt(m_intensity_track, time).x;
    switch (m_intensity_flag) {
    case 0: return x;
    case 1: return x * base;
    default:
        if (g_os) g_os->Log("Unknown light intensity flag: %d for light: %s", m_intensity_flag, m_name.c_str());
        return base;
    }
}

float Light::GetRadius(std::uint32_t time)
{
    // Unlike intensity, a radius track has no flag and replaces the base outright.
    if (m_radius_track) return TrackValueAt(m_radius_track, time).x;
    return m_shape ? m_shape->m_radius : m_radius;
}

float Light::GetAttenuation(std::uint32_t time)
{
    if (m_attenuation_track) return TrackValueAt(m_attenuation_track, time).x;
    return m_shape ? m_shape->m_attenuation : 1.0f;
}

Vector3D Light::GetColor(std::uint32_t time)
{
    if (m_color_track) {
        const Vector4D c = TrackValueAt(m_color_track, time);
        return Vector3D(c.x, c.y, c.z);
    }
    return m_shape ? m_shape->m_color : m_color;
}

}  // namespace PXL
