#pragma once

#include <string>

namespace PXL {

class ParameterSerializer;

// The kind of a named object; also the key of a scene handler's factory map.
enum ObjectType : int {
    OBJECT_MESH = 0,
    OBJECT_ACTOR = 1,
    OBJECT_LIGHT = 2,
    OBJECT_MATERIAL = 3,
    OBJECT_NODE = 4,  // plain transform node of an actor's hierarchy
    OBJECT_EMITTER_6 = 6,
    OBJECT_EMITTER_7 = 7,
    OBJECT_EMITTER_8 = 8,
    OBJECT_EMITTER_9 = 9,
    OBJECT_KEYFRAME_SEQUENCE = 10,
    OBJECT_ANIMATION_TRACK = 11,
    OBJECT_ROOM = 12,
};

// Parameter-file folder of scene nodes of the type ("meshes/", "lights/", "materials/",
// "emitters/"); "" for a type without a folder.
const char* ParameterFolder(int type);

// Something whose parameters are described once in Serialize and read from (LoadParameters)
// or written to (SaveParameters) a JSON parameter file.
class Serializable {
public:
    virtual ~Serializable() = default;
    virtual void Serialize(ParameterSerializer& s) = 0;
    // Relative name of the parameter file.
    virtual std::string GetParameterFilename() = 0;
    // Called with the file name when the parameter file cannot be opened.
    virtual void OnMissingParameterFile(const std::string& /*fileName*/) {}

    // Reads the file (GetParameterFilename() for an empty name) through the read paths.
    // False, after OnMissingParameterFile, when it is missing; unparsable text is logged
    // and throws IOException with the object unchanged.
    bool LoadParameters(const std::string& fileName = std::string());
    // Writes below the write path, creating folders; false (logged) when it cannot open.
    bool SaveParameters(const std::string& fileName = std::string());
};

// A named object. The full name is the hierarchical name with "|" between the levels.
class Object : public Serializable {
public:
    Object(const std::string& name, ObjectType type);

    // Visits "name"; "type" is written but never read back: a parameter file does not
    // retype an object (the owners file objects by type).
    void Serialize(ParameterSerializer& s) override;
    std::string GetParameterFilename() override { return m_name; }
    virtual void SetFullName(const std::string& fullName) { m_full_name = fullName; }
    virtual std::string GetFullName() { return m_full_name; }

    void SetName(const std::string& name) { m_name = name; }
    const std::string& GetName() const { return m_name; }
    ObjectType GetType() const { return m_type; }

    ObjectType m_type;
    std::string m_name;
    std::string m_full_name;
};

}  // namespace PXL
