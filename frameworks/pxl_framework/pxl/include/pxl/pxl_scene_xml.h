#pragma once

#include <tinyxml.h>

#include "pxl/pxl_math.h"

namespace PXL {

class SceneHandler;

// Reader of a scene settings file: XML with the root "VRN_SCENE_SETTINGS", every element
// below it one setting (name = key, text = value), at any depth. Missing files, malformed
// XML and unknown keys change nothing and stop nothing.
class SceneXML : public TiXmlVisitor {
public:
    explicit SceneXML(SceneHandler* handler) : m_handler(handler) {}
    ~SceneXML() override = default;

    // Reads the file through the read paths (then the data path) into the handler;
    // "datapath" and "secondary_datapath" add read paths.
    static void Load(SceneHandler* handler, const char* fileName);

    bool VisitEnter(const TiXmlElement& element, const TiXmlAttribute* firstAttribute) override;

    // Applies one element; nothing for an element without text or an unknown key.
    static void ReadSetting(SceneHandler* handler, const TiXmlElement& element);
    // Three numbers apart by white space ("C" locale); (0, 0, 0) when fewer can be read.
    static Vector3D ReadVector(const TiXmlElement& element);

private:
    SceneHandler* m_handler;  // not owned
    int m_root_state = -1;    // 1 once the root element has been seen
};

}  // namespace PXL
