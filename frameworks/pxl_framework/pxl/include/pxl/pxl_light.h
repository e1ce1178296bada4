#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pxl/pxl_math.h"
#include "pxl/pxl_node.h"
#include "pxl/pxl_object.h"
#include "pxl/pxl_track.h"

namespace PXL {

// How a light looks, shared by every light that names it; parameter file
// "lights/<name>.json".
class LightShape : public Serializable {
public:
    explicit LightShape(const std::string& name);

    // Keys "light_*"; a field of view above 179 is clamped (in the shape too) on writing.
    // The box flag follows from the type and sizes in both directions.
    void Serialize(ParameterSerializer& s) override;
    std::string GetParameterFilename() override { return "lights/" + m_name + ".json"; }

    bool operator==(const LightShape& o) const;  // all but the box flag, floats exactly
    bool operator!=(const LightShape& o) const { return !(*this == o); }

    int m_type = 1;
    std::string m_name;
    Vector3D m_color{1, 1, 1};
    float m_intensity = 0;
    float m_fov = 0;  // degrees
    float m_radius = 0;
    float m_width = 0;
    float m_height = 0;
    float m_depth = 0;
    float m_attenuation = 1;
    float m_fov_attenuation = 1;
    bool m_cast_shadow = false;
    bool m_glow = false;
    bool m_has_fire = false;
    bool m_box = false;
};

enum LightKind : int { LIGHT_PARALLEL = 129, LIGHT_OMNI = 130, LIGHT_SPOT = 131 };

// A light node. Its tracks override the shape's values at a time; a light without a
// shape (the text reader's) answers its own intensity, radius and colour, attenuation 1.
class Light : public Node {
public:
    Light(const std::string& name, Node* parent, Actor* owner);
    ~Light() override;

    // "name", "type" (written only) and "has_lightshaft".
    void Serialize(ParameterSerializer& s) override;
    std::string GetParameterFilename() override { return "lights/" + m_parameter_name + ".json"; }

    // time in milliseconds.
    virtual float GetIntensity(std::uint32_t time);
    virtual float GetRadius(std::uint32_t time);
    virtual float GetAttenuation(std::uint32_t time);
    virtual Vector3D GetColor(std::uint32_t time);

    LightShape* m_shape = nullptr;  // owned by the scene handler
    float m_intensity = 1;
    float m_radius = -1;
    int m_light_kind = LIGHT_OMNI;
    float m_cone_angle = 180;
    Vector3D m_color{1, 1, 1};
    bool m_cast_shadow = false;
    int m_intensity_flag = 0;  // 0 track value, 1 track value times shape intensity
    float m_render_floats[3] = {1, 0, 0};
    Vector3D m_render_vectors[2];
    float m_render_float = 0;
    bool m_glow = false;
    bool m_lens_flare = false;
    bool m_flicker = false;
    bool m_has_lightshaft = false;
    float m_render_pair[2] = {0, 0};
    TrackTree m_intensity_track;
    TrackTree m_radius_track;
    TrackTree m_attenuation_track;
    TrackTree m_color_track;
    std::vector<int> m_render_lists[2];
    std::string m_parameter_name;
    Vector3D m_corners[8];
    Matrix4x4 m_render_matrices[2];
};

}  // namespace PXL
