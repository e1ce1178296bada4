// Fallback rules by material name for materials without a setup file.
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "pxl/pxl_material.h"
#include "pxl/pxl_scene_handler.h"

namespace PXL {

namespace {

// Scene versions as a bit set.
constexpr unsigned Versions(std::initializer_list<int> versions)
{
    // Bit v stands for version v, so {3, 4} gives 8 + 16 = 24. Versions must lie in 0 to 31 to fit
    // the shift.
    unsigned mask = 0;
    for (int v : versions) mask |= 1u << v;
    return mask;
}
// Sets the 32 bits that InVersions can test. A scene version outside 0 to 31 still fails that
// test, so even a row with this mask does not apply to it.
constexpr unsigned kAllVersions = ~0u;

// One row of the chain. An empty optional leaves the material's own value alone, so a row states
// just what it changes. The fragments and defines are plain pointers and must outlive the table,
// which string literals do.
struct NameRule {
    std::vector<const char*> fragments;  // the row matches when the name holds any of them
    // Versions the row applies in; with another version the chain goes on with the next
    // row, or ends here when stopsOtherwise.
    unsigned versions = kAllVersions;
    bool stopsOtherwise = false;
    std::optional<Material::MaterialType> type;
    // Can only switch transparency on: false leaves the material's flag as it was and does not
    // clear it.
    bool transparent = false;
    std::optional<float> transparency;
    std::optional<float> diffuse;
    std::optional<float> specularExponent;
    std::optional<float> specularIntensity;
    std::optional<float> reflect;
    std::optional<Vector3D> fresnel;
    unsigned decalListVersions = 0;  // versions that also set decal_list
    std::vector<const char*> defines;
};

// Sets exponent, intensity and reflect together (the rows name them so).
NameRule Shine(NameRule r, float exponent, float intensity, float reflect)
{
    r.specularExponent = exponent;
    r.specularIntensity = intensity;
    r.reflect = reflect;
    return r;
}

NameRule Reflect(NameRule r, float reflect)
{
    r.reflect = reflect;
    return r;
}

// Base of a row: it matches by name and changes nothing yet. The helpers around it take a rule by
// value and return the changed copy, so they can be nested in one expression.
NameRule Row(std::vector<const char*> fragments)
{
    NameRule r;
    r.fragments = std::move(fragments);
    return r;
}

NameRule Typed(std::vector<const char*> fragments, Material::MaterialType type, bool transparent)
{
    NameRule r = Row(std::move(fragments));
    r.type = type;
    r.transparent = transparent;
    return r;
}

NameRule With(NameRule r, std::vector<const char*> defines)
{
    // Replaces the define list and does not add to it, so a row needs its defines in a single With
    // call.
    r.defines = std::move(defines);
    return r;
}

NameRule Transparency(NameRule r, float t)
{
    r.transparency = t;
    return r;
}

NameRule Fresnel(NameRule r, Vector3D f)
{
    r.fresnel = f;
    return r;
}

NameRule DecalList(NameRule r, unsigned versions)
{
    r.decalListVersions = versions;
    return r;
}

NameRule OnlyIn(NameRule r, unsigned versions, bool stopsOtherwise)
{
    // The mask is tested after the name has matched. With stopsOtherwise set, a name match in
    // another version ends the chain with no row applied.
    r.versions = versions;
    r.stopsOtherwise = stopsOtherwise;
    return r;
}

using M = Material;

// The chain, in order; the first matching row applies and ends it. The fragments of the
// scene-specific rows are those of our scenes' material names.
const std::vector<NameRule>& Chain()
{
    // Built once, on the first call, and shared by later ones. Matching is by substring and the
    // first hit wins, so a row whose fragment contains another row's fragment has to stand before
    // it.
    static const std::vector<NameRule> chain = [] {
        const Vector3D robotFresnel(6, 10, 1);
        std::vector<NameRule> c;
        c.push_back(Typed({"sky"}, M::TYPE_SKY, false));
        c.push_back(DecalList(Typed({"decal"}, M::TYPE_DECAL, false), Versions({3, 4})));
        // Applies in version 1 only, and ends the chain for other versions. In version 2 a name
        // such as "torch_glow" therefore does not reach the "glow" row below and keeps its
        // material values.
        c.push_back(OnlyIn(With(Typed({"torch"}, M::TYPE_FLAME, true), {"AALIGNED", "DEP_TEXTURING"}), Versions({1}), true));
        c.push_back(Typed({"glow"}, M::TYPE_FLAME, true));
        c.push_back(Typed({"lens_flare"}, M::TYPE_FLAME, true));
        c.push_back(With(Typed({"foliage"}, M::TYPE_SKY, false), {"ALPHA_TEST", "FOG", "MASK"}));
        c.push_back(Typed({"light_volume"}, M::TYPE_LIGHTSHAFT, true));
        c.push_back(Shine(Row({"shield_plate"}), 64, 2, 0.1f));
        c.push_back(Shine(Row({"armour"}), 16, 2.5f, 0.5f));
        c.push_back(Shine(Row({"hero_skin"}), 12, 3, 0.85f));
        c.push_back(Shine(Row({"weapon"}), 20, 1.5f, 0.1f));
        c.push_back(Shine(Row({"statue"}), 15, 2.5f, 0.8f));
        c.push_back(Shine(Row({"column_shade"}), 15, 2.5f, 0.8f));
        c.push_back(Shine(With(Typed({"palm_leaf"}, M::TYPE_FOLIAGE, false), {"ALPHA_TEST", "REFLECTION", "WIDE_DIFFUSE_CLAMP"}),
                          128, 1.5f, 0.4f));
        // Built as a named value because no helper sets the diffuse intensity; the field is filled
        // in before the row is pushed.
        NameRule trees = Shine(With(Typed({"tree_bark", "tree_crown", "palm_base", "palm_stem"}, M::TYPE_FOLIAGE, false),
                                    {"ALPHA_TEST", "REFLECTION", "WIDE_DIFFUSE_CLAMP"}),
                               32, 0.8f, 0.1f);
        trees.diffuse = 0.3f;
        c.push_back(trees);
        // Must stay ahead of "water", which is part of this name. Swapped, a waterfall would get
        // reflect 0.4 and transparency 0.45 instead of 0.7 and 1.
        c.push_back(With(Transparency(Shine(Typed({"waterfall"}, M::TYPE_WATER, true), 512, 1, 0.7f), 1), {"TRANSPARENCY"}));
        c.push_back(With(Transparency(Shine(Typed({"water"}, M::TYPE_WATER, true), 512, 1, 0.4f), 0.45f), {"TRANSPARENCY"}));
        c.push_back(Shine(Row({"beast"}), 8, 0.75f, 1));
        c.push_back(Shine(Row({"motor"}), 40, 3, 0.25f));
        c.push_back(Shine(Row({"rider"}), 64, 1, 0.4f));
        c.push_back(Reflect(Row({"floor"}), 0.7f));
        c.push_back(Reflect(Row({"chamber_wall"}), 0.7f));
        c.push_back(With(Reflect(Row({"showcase", "mannequin"}), 0.85f), {"REFLECTION"}));
        // The two "_spec" rows come before the plain hull and core rows, whose fragments they
        // contain. In the other order the STIPPLE and TRANSITION_EFFECT defines would never be set
        // by them.
        c.push_back(Fresnel(With(Shine(Row({"mech_hull_spec"}), 256, 128, 0.7f), {"STIPPLE", "TRANSITION_EFFECT"}), robotFresnel));
        c.push_back(Fresnel(With(Shine(Row({"mech_core_spec"}), 64, 4, 0.15f), {"STIPPLE", "TRANSITION_EFFECT"}), robotFresnel));
        c.push_back(Fresnel(Shine(Row({"mech_hull"}), 256, 128, 0.7f), robotFresnel));
        c.push_back(Fresnel(Shine(Row({"mech_core"}), 64, 4, 0.15f), robotFresnel));
        // Sets the Fresnel vector alone. Its x of 16 is above zero, so ApplyMaterialNameRules also
        // adds the FRESNEL define.
        c.push_back(Fresnel(Row({"rotorcraft_spec"}), Vector3D(16, 10, 0)));
        c.push_back(Shine(Row({"car_body", "truck_body", "bus_body", "van_body", "kart_body"}), 512, 16, 0.75f));
        c.push_back(Shine(Row({"walkway"}), 32, 16, 0.1f));
        c.push_back(Shine(Typed({"muzzle_flash"}, M::TYPE_FLAME, true), 512, 1, 0.5f));
        c.push_back(With(Shine(Row({"relief"}), 1024, 1, 0), {"RELIEF", "DEP_TEXTURING"}));
        c.push_back(Shine(Row({"ground"}), 1024, 4, 0));
        c.push_back(Shine(Typed({"backdrop"}, M::TYPE_FLAME, true), 512, 1, 0.5f));
        c.push_back(With(Shine(Row({"signage"}), 512, 1, 0.5f), {"ALPHA_TEST"}));
        c.push_back(With(Transparency(Shine(Typed({"ripple_pool"}, M::TYPE_WATER, true), 64, 10, 0.5f), 10),
                         {"ANIMATE_NORMAL", "TRANSPARENCY"}));
        c.push_back(DecalList(With(Transparency(Shine(Typed({"rotor_blade"}, M::TYPE_GLASS, true), 256, 128, 0.7f), 0.5f),
                                   {"TRANSPARENCY"}),
                              kAllVersions));
        // Ahead of the "glass" row, so a name like "cockpit_canopy_glass" takes transparency 10
        // and reflect 0.25 from here.
        c.push_back(With(Transparency(Shine(Typed({"cockpit_canopy"}, M::TYPE_GLASS, true), 1024, 4, 0.25f), 10), {"TRANSPARENCY"}));
        c.push_back(With(Transparency(Shine(Typed({"glass", "head_lamp", "tail_lamp"}, M::TYPE_GLASS, true), 1024, 4, 1), 0.25f),
                         {"TRANSPARENCY"}));
        // Here stopsOtherwise is false: outside versions 3 and 4 the search goes on with the rows
        // below, and a name that holds none of their fragments leaves the chain unchanged.
        c.push_back(OnlyIn(DecalList(With(Transparency(Shine(Typed({"shadow_plane"}, M::TYPE_GLASS, true), 1024, 4, 0), 1),
                                          {"TRANSPARENCY"}),
                                     kAllVersions),
                           Versions({3, 4}), false));
        c.push_back(With(Row({"trash"}), {"ALPHA_TEST"}));
        c.push_back(With(Row({"scrap"}), {"ALPHA_TEST"}));
        c.push_back(With(Row({"road_marking"}), {"ALPHA_TEST"}));
        c.push_back(Reflect(With(Typed({"xray_light"}, M::TYPE_XRAY, true), {"XRAY"}), 3.8f));
        c.push_back(Reflect(With(Typed({"xray_dark"}, M::TYPE_XRAY, true), {"XRAY"}), 3.8f));
        c.push_back(Reflect(With(Typed({"xray_red"}, M::TYPE_XRAY, true), {"XRAY"}), 0.5f));
        // Catches the remaining xray names. It has to follow the light, dark and red rows, since
        // "xray" is part of their fragments and would take their materials first.
        c.push_back(Reflect(With(Typed({"xray"}, M::TYPE_XRAY, true), {"XRAY"}), 0.4f));
        return c;
    }();
    return chain;
}

bool Holds(const std::string& name, const NameRule& rule)
{
    // A plain, case-sensitive search anywhere in the name: "strider" holds "rider", while "Water"
    // does not hold "water". Check a new fragment against longer words that contain it.
    for (const char* fragment : rule.fragments)
        if (name.find(fragment) != std::string::npos) return true;
    return false;
}

// The range is tested before the shift, because shifting a 32-bit value by a negative count or by
// 32 and more is undefined.
bool InVersions(unsigned versions, int version) { return version >= 0 && version < 32 && (versions & (1u << version)); }

// Writes just the fields the row gives. The caller has already checked the row's name and
// versions; the version is needed again here for the decal list, which has a mask of its own.
void Apply(const NameRule& r, Material& m, int version)
{
    if (r.type) m.m_material_type = *r.type;
    if (r.transparent) m.m_is_transparent = true;
    if (r.transparency) m.m_transparency = *r.transparency;
    if (r.diffuse) m.m_diffuse_intensity = *r.diffuse;
    if (r.specularExponent) m.m_specular_exponent = *r.specularExponent;
    if (r.specularIntensity) m.m_specular_intensity = *r.specularIntensity;
    if (r.reflect) m.m_reflect_intensity = *r.reflect;
    if (r.fresnel) m.m_fresnel = *r.fresnel;
    if (InVersions(r.decalListVersions, version)) m.m_decal_list = true;
    for (const char* d : r.defines) m.m_fallback_defines.insert(d);
}

}  // namespace

// Runs the chain first and the general name checks after it, so the latter have the last word. The
// material must not be null.
void SceneHandler::ApplyMaterialNameRules(Material* material)
{
    Material& m = *material;
    const std::string& name = m.GetName();
    for (const NameRule& rule : Chain()) {
        if (!Holds(name, rule)) continue;
        if (!InVersions(rule.versions, m_scene_version)) {
            // Leaves the loop only: the checks for "specular", "alphatest" and Fresnel below still
            // run for this material.
            if (rule.stopsOtherwise) break;
            continue;
        }
        Apply(rule, m, m_scene_version);
        break;
    }
    // Overrides what the chain set. "mech_hull_specular" first matches the "mech_hull_spec" row
    // with 256, 128 and 0.7, then ends with 256, 8 and 1, keeping that row's defines and Fresnel
    // vector.
    if (name.find("specular") != std::string::npos) {
        m.m_specular_exponent = 256;
        m.m_specular_intensity = 8;
        m.m_reflect_intensity = 1;
    }
    if (name.find("alphatest") != std::string::npos) m.m_fallback_defines.insert("ALPHA_TEST");
    // Looks at the final vector, so a Fresnel value the material had before the rules counts as
    // well as one set by a row.
    if (m.m_fresnel.x > 0) m.m_fallback_defines.insert("FRESNEL");
}

}  // namespace PXL
