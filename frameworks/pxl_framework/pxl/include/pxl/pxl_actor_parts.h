#pragma once

#include <string>
#include <vector>

#include "pxl/pxl_factory.h"

// The light and emitter lines of an actor list made into scene nodes through the host's
// factories (lights under object type 2, emitters under the kind of the scene version).
// A line without a registered factory, or whose factory makes no object of the right
// class, is skipped with one "!!!error:" line. Names that would leave the data folder are
// refused the same way.

namespace PXL {

class Actor;
class Light;
class LightShape;
class Node;
class Object;

// Deletes an object made for an actor's tree before the actor itself goes. A node leaves its
// parent's children and, with its subtree, the actor's emitter list, which otherwise keeps
// emitters until the actor is deleted.
void DiscardActorObject(Object* object);

// The text light file "lights/" + light name (keys color, type, intensity, fov or
// cone_angle, cast_shadow, glow, lens_flare, flicker, intensity_track). Null with
// "!!!error: no light found - <name>" when it does not open. The light has no shape.
Light* ReadLight(const FactoryMap& factories, const std::string& lightName, Node* parent, Actor* actor);
// A light whose parameter name is nodeName, with the shape of that name from shapes or a
// new one named lightName read from "lights/<lightName>.json" (appended; shapes owns it),
// the four "<lightName>_*_track" tracks and its own parameter file.
Light* ReadShapedLight(const FactoryMap& factories, std::vector<LightShape*>& shapes, const std::string& nodeName,
                       const std::string& lightName, Node* parent, Actor* actor);
// Emitter kind of a scene version: 6 (version 2), 7 (3, 4), 8 (6), 9 (8); 0 for none.
int EmitterKindOfVersion(int sceneVersion);
// An emitter of the version's kind: kind 9 from "emitters/<name>.json" when it opens,
// kinds 6 to 8 from their description file, started. Versions without emitters log
// "WARNING! SceneHander::ReadEmitter - Scene does not support emitters!" and give null.
Node* ReadEmitter(const FactoryMap& factories, int sceneVersion, const std::string& name, Node* parent, Actor* actor);

}  // namespace PXL
