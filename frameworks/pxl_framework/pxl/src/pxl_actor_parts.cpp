#include "pxl/pxl_actor_parts.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "pxl/pxl_actor.h"
#include "pxl/pxl_emitter.h"
#include "pxl/pxl_io.h"
#include "pxl/pxl_light.h"
#include "pxl/pxl_node.h"
#include "pxl/pxl_os.h"
#include "pxl_text_list.h"

namespace PXL {

namespace {

void LogError(const char* what, const std::string& name)
{
    if (g_os) g_os->Log("!!!error: %s: %s", what, name.c_str());
}

// The factory's object of class T, or null (logged, nothing left behind).
template <class T>
T* CreateThrough(const FactoryMap& factories, ObjectType type, const char* what, const std::string& name, Node* parent,
                 Actor* actor)
{
    FactoryBase* factory = FindFactory(factories, type);
    if (!factory) {
        LogError(what, name);
        return nullptr;
    }
    Object* object = factory->Create(name, parent, actor);
    T* made = dynamic_cast<T*>(object);
    if (!made) {
        DiscardActorObject(object);
        LogError(what, name);
    }
    return made;
}

bool SafeName(const std::string& folder, const std::string& name)
{
    if (IsContainedRelativePath(folder + name)) return true;
    LogError("name leaves the data folder", folder + name);
    return false;
}

void ApplyLightLine(Light& light, ListWords& words)
{
    std::string key;
    if (!words.Word(key)) return;
    if (key == "color") {
        words.Vector(light.m_color);
    } else if (key == "type") {
        const std::string type = words.Word();
        if (type == "spot") light.m_light_kind = LIGHT_SPOT;
        else if (type == "omni") light.m_light_kind = LIGHT_OMNI;
        else if (type == "parallel") light.m_light_kind = LIGHT_PARALLEL;
    } else if (key == "intensity") {
        if (words.Float(light.m_intensity)) light.m_radius = std::sqrt(24 * light.m_intensity);
    } else if (key == "fov" || key == "cone_angle") {
        words.Float(light.m_cone_angle);
    } else if (key == "cast_shadow" || key == "glow" || key == "lens_flare" || key == "flicker") {
        int value = 0;
        words.Int(value);
        bool& flag = key == "cast_shadow" ? light.m_cast_shadow
                   : key == "glow"        ? light.m_glow
                   : key == "lens_flare"  ? light.m_lens_flare
                                          : light.m_flicker;
        flag = value != 0;
    } else if (key == "intensity_track") {
        const std::string track = words.Word();
        if (SafeName("animations/", track)) LoadTrack(light.m_intensity_track, track);
    }
}

}  // namespace

void DiscardActorObject(Object* object)
{
    Node* node = dynamic_cast<Node*>(object);
    if (!node) {
        delete object;
        return;
    }
    if (Actor* actor = node->GetActor()) {
        std::vector<Node*> subtree;
        Node::CollectNodes(subtree, node);
        const std::set<Node*> gone(subtree.begin(), subtree.end());
        std::vector<Node*>& emitters = actor->m_emitters;
        emitters.erase(std::remove_if(emitters.begin(), emitters.end(), [&](Node* n) { return gone.count(n) > 0; }),
                       emitters.end());
    }
    if (node->m_parent) node->m_parent->RemoveChild(node);
    delete node;
}

Light* ReadLight(const FactoryMap& factories, const std::string& lightName, Node* parent, Actor* actor)
{
    if (!SafeName("lights/", lightName)) return nullptr;
    AssetFile file("lights/" + lightName, true);
    if (!file.Opened()) {
        if (g_os) g_os->Log("!!!error: no light found - %s", lightName.c_str());
        return nullptr;
    }
    Light* light = CreateThrough<Light>(factories, OBJECT_LIGHT, "no light factory for light", lightName, parent, actor);
    if (!light) return nullptr;
    ListLines lines(file);
    while (const char* line = lines.Next()) {
        ListWords words(line);
        ApplyLightLine(*light, words);
    }
    if (light->m_parameter_name.find("pCone") != std::string::npos) light->m_has_lightshaft = true;
    return light;
}

Light* ReadShapedLight(const FactoryMap& factories, std::vector<LightShape*>& shapes, const std::string& nodeName,
                       const std::string& lightName, Node* parent, Actor* actor)
{
    if (!SafeName("lights/", nodeName) || !SafeName("lights/", lightName)) return nullptr;
    Light* light = CreateThrough<Light>(factories, OBJECT_LIGHT, "no light factory for light", nodeName, parent, actor);
    if (!light) return nullptr;
    light->m_parameter_name = nodeName;
    for (LightShape* shape : shapes) {
        if (shape && shape->m_name == light->m_parameter_name) {
            light->m_shape = shape;
            break;
        }
    }
    try {
        if (!light->m_shape) {
            shapes.push_back(new LightShape(lightName));
            light->m_shape = shapes.back();
            light->m_shape->LoadParameters();
        }
        LoadTrack(light->m_intensity_track, lightName + "_intensity_track");
        LoadTrack(light->m_radius_track, lightName + "_radius_track");
        LoadTrack(light->m_attenuation_track, lightName + "_atten_track");
        LoadTrack(light->m_color_track, lightName + "_color_track");
        light->LoadParameters();
    } catch (const IOException& e) {
        LogError(e.what(), nodeName);
    }
    return light;
}

int EmitterKindOfVersion(int sceneVersion)
{
    switch (sceneVersion) {
    case 2: return OBJECT_EMITTER_6;
    case 3:
    case 4: return OBJECT_EMITTER_7;
    case 6: return OBJECT_EMITTER_8;
    case 8: return OBJECT_EMITTER_9;
    default: return 0;
    }
}

Node* ReadEmitter(const FactoryMap& factories, int sceneVersion, const std::string& name, Node* parent, Actor* actor)
{
    const int kind = EmitterKindOfVersion(sceneVersion);
    if (kind == 0) {
        if (g_os) g_os->Log("WARNING! SceneHander::ReadEmitter - Scene does not support emitters!");
        return nullptr;
    }
    if (!SafeName("emitters/", name)) return nullptr;
    if (kind == OBJECT_EMITTER_9) {
        Node* emitter = CreateThrough<Node>(factories, OBJECT_EMITTER_9, "no emitter factory for emitter", name, parent, actor);
        if (!emitter) return nullptr;
        const std::string file = "emitters/" + name + ".json";
        try {
            if (File::Exists(file)) emitter->LoadParameters(file);
        } catch (const IOException& e) {
            LogError(e.what(), file);
        }
        return emitter;
    }
    AnimatedEmitter* emitter = CreateThrough<AnimatedEmitter>(factories, static_cast<ObjectType>(kind),
                                                              "no emitter factory for emitter", name, parent, actor);
    if (!emitter) return nullptr;
    emitter->m_description_name = name;
    emitter->ReadDescription();
    emitter->Start();
    emitter->clearPendingFlag();
    return emitter;
}

}  // namespace PXL
