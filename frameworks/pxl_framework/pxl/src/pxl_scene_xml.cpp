/*
 * Reads a scene's settings from an XML file into a SceneHandler. Load turns the file into
 * normalized text, has TinyXML parse it and sends itself as a visitor through the document. The
 * visitor first has to meet the expected root element; the elements entered after that are looked
 * up by name in a table, whose function converts the text and stores it. Elements without text or
 * with an unknown name change nothing, so the handler keeps the values it had before the load.
 */
#include "pxl/pxl_scene_xml.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lx/strings.h"
#include "pxl/pxl_io.h"
#include "pxl/pxl_os.h"
#include "pxl/pxl_scene_handler.h"

namespace PXL {

namespace {

constexpr const char* kRootName = "VRN_SCENE_SETTINGS";

using Apply = void (*)(SceneHandler& h, const char* text, const TiXmlElement& element);

float Float(const char* text) { return static_cast<float>(lx::atof(lx::substring(text))); }
// The match is exact: "TRUE" or "1" switches the setting off and does not keep the old value.
bool Switch(const char* text) { return std::strcmp(text, "true") == 0; }

// The lambdas in the table capture nothing, which lets them convert to this plain function
// pointer. What they need has to come through the parameters.
struct Setting {
    const char* key;
    Apply apply;
};
// In the order the keys are tested; the first match applies.
const Setting kSettings[] = {
    {"background_color", [](SceneHandler& h, const char*, const TiXmlElement& e) { h.m_background_color = SceneXML::ReadVector(e); }},
    {"light_dir",
     [](SceneHandler& h, const char*, const TiXmlElement& e) { h.m_light_dir = h.m_light_dir_initial = SceneXML::ReadVector(e); }},
    {"fog_density", [](SceneHandler& h, const char* t, const TiXmlElement&) { h.m_fog_density = Float(t); }},
    {"torches_enabled", [](SceneHandler& h, const char* t, const TiXmlElement&) { h.m_torches_enabled = Switch(t); }},
    {"camera_near", [](SceneHandler& h, const char* t, const TiXmlElement&) { h.m_camera_near = Float(t); }},
    {"camera_position", [](SceneHandler& h, const char*, const TiXmlElement& e) { h.m_camera_position = SceneXML::ReadVector(e); }},
    {"light_color", [](SceneHandler& h, const char*, const TiXmlElement& e) { h.m_light_color = SceneXML::ReadVector(e); }},
    {"animation_multiplier", [](SceneHandler& h, const char* t, const TiXmlElement&) { h.m_animation_multiplier = Float(t); }},
    {"shadow_method", [](SceneHandler& h, const char* t, const TiXmlElement&) { h.m_shadow_method = t; }},
    {"soft_shadow_enabled", [](SceneHandler& h, const char* t, const TiXmlElement&) { h.m_soft_shadow_enabled = Switch(t); }},
    {"color_texture_is_srgb", [](SceneHandler& h, const char* t, const TiXmlElement&) { h.m_color_texture_is_srgb = Switch(t); }},
    {"mblur_enabled", [](SceneHandler& h, const char* t, const TiXmlElement&) { h.m_mblur_enabled = Switch(t); }},
    {"depth_of_field_enabled", [](SceneHandler& h, const char* t, const TiXmlElement&) { h.m_depth_of_field_enabled = Switch(t); }},
    {"fps_cam_fov",
     [](SceneHandler& h, const char* t, const TiXmlElement&) {
         // The field of view changes only for a value above 0 and up to 179. Text giving 180, or a
         // NaN, fails the test and keeps the former angle.
         const float fov = Float(t);
         if (fov > 0 && fov <= 179) h.m_fps_cam_fov = fov;
     }},
    {"envmap_size",
     [](SceneHandler& h, const char* t, const TiXmlElement&) {
         // atoi gives 0 for text that does not start with a number, so the test for a positive
         // value also keeps the old size on unreadable input.
         if (const int v = std::atoi(t); v > 0) h.m_envmap_size = v;
     }},
    {"shadowmap_size",
     [](SceneHandler& h, const char* t, const TiXmlElement&) {
         if (const int v = std::atoi(t); v > 0) h.m_shadowmap_size = v;
     }},
    {"play_time",
     [](SceneHandler& h, const char* t, const TiXmlElement&) {
         if (const int v = std::atoi(t); v > 0) h.m_play_time = v;
     }},
    {"datapath", [](SceneHandler&, const char* t, const TiXmlElement&) { File::AddReadPath(t); }},
    {"secondary_datapath",
     [](SceneHandler& h, const char* t, const TiXmlElement&) {
         // Registers the path as "datapath" does, and also keeps it in the handler. Paths are
         // added during the walk, in document order.
         File::AddReadPath(t);
         h.m_secondary_datapath = t;
     }},
    {"num_shadows", [](SceneHandler& h, const char* t, const TiXmlElement&) { h.m_num_shadows = std::atoi(t); }},
    {"tier", [](SceneHandler& h, const char* t, const TiXmlElement&) { h.m_tier = t; }},
};

// TinyXML's Parse keeps carriage returns; the file's line ends become line feeds.
std::string NormalizeLineEnds(const char* text, int length)
{
    std::string out;
    // The result is never longer than the input, so one reservation is enough.
    out.reserve(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i) {
        if (text[i] == '\r') {
            out += '\n';
            // Takes the line feed of a CR LF pair along, so that "a\r\nb\rc" becomes "a\nb\nc"
            // without an empty line. The bound check covers a carriage return as the last
            // character.
            if (i + 1 < length && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

void SceneXML::Load(SceneHandler* handler, const char* fileName)
{
    AssetFile file(fileName ? fileName : "", true);
    if (file.GetLastError() != File::OK) {
        if (g_os) g_os->Log("scene xml is missing...");
        return;
    }
    // A negative length is taken as 0 below; cast to size_t for the reservation it would become a
    // huge number.
    const int length = file.GetLength();
    const std::string text = NormalizeLineEnds(file.GetBuffer(), length > 0 ? length : 0);
    SceneXML visitor(handler);
    TiXmlDocument document;
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    document.Accept(&visitor);
}

bool SceneXML::VisitEnter(const TiXmlElement& element, const TiXmlAttribute*)
{
    // Once the root is found, its descendants are tried as settings at any depth, since returning
    // true makes TinyXML go on into the children.
    if (m_root_state != -1) {
        ReadSetting(m_handler, element);
        return true;
    }
    if (element.ValueStr() == kRootName) {
        m_root_state = 1;
        return true;
    }
    // False keeps TinyXML out of this element's children, so nothing below a foreign root is read.
    return false;
}

void SceneXML::ReadSetting(SceneHandler* handler, const TiXmlElement& element)
{
    const char* text = element.GetText();
    // Null for an empty element, or one whose first child is not text. A grouping element is
    // passed over here, while its children still get their own visit.
    if (!text) return;
    for (const Setting& s : kSettings)
        if (element.ValueStr() == s.key) {
            s.apply(*handler, text, element);
            return;
        }
}

// Needs three numbers separated by white space; if one cannot be read the whole vector is zero,
// not just that component. "1 2.5 -3 9" gives (1, 2.5, -3) and ignores the rest, while "1,2,3"
// stops at the comma and gives zero.
Vector3D SceneXML::ReadVector(const TiXmlElement& element)
{
    const char* text = element.GetText();
    if (!text) return Vector3D(0, 0, 0);
    const char* p = text;
    const char* end = text + std::strlen(text);
    float v[3];
    for (float& value : v) {
        while (p < end && std::isspace(static_cast<unsigned char>(*p))) ++p;
        // from_chars accepts neither leading white space nor a plus sign, so both are stepped over
        // first. Unlike strtof it does not depend on the locale.
        if (p < end && *p == '+') ++p;
        const auto result = std::from_chars(p, end, value, std::chars_format::general);
        if (result.ec != std::errc()) return Vector3D(0, 0, 0);
        p = result.ptr;
    }
    return Vector3D(v[0], v[1], v[2]);
}

}  // namespace PXL
