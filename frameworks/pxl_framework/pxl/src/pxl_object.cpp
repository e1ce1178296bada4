/*
 * Loads and saves the parameters of an object as JSON text. Both directions go through Serialize
 * with a ParameterSerializer, whose constructor flag decides whether members are written into the
 * JSON value or filled from it. Loading parses the whole text before it calls Serialize, so a
 * malformed file changes no member.
 */
#include "pxl/pxl_object.h"

#include "pxl/pxl_io.h"
#include "pxl/pxl_os.h"
#include "pxl/pxl_parameter_serializer.h"

namespace PXL {

const char* ParameterFolder(int type)
{
    switch (type) {
    case OBJECT_MESH: return "meshes/";
    case OBJECT_LIGHT: return "lights/";
    case OBJECT_MATERIAL: return "materials/";
    case OBJECT_EMITTER_6:
    case OBJECT_EMITTER_7:
    case OBJECT_EMITTER_8:
    case OBJECT_EMITTER_9: return "emitters/";
    default: return "";
    }
}

bool Serializable::LoadParameters(const std::string& fileName)
{
    const std::string name = fileName.empty() ? GetParameterFilename() : fileName;
    AssetFile file(name, true);
    if (!file.Opened()) {
        file.Close();
        // A missing file ends in this hook and a false result, whereas text that does not parse
        // throws IOException further down.
        OnMissingParameterFile(name);
        return false;
    }
    std::string text = file.ReadAll();
    // A zero byte at the end of the file is no part of the JSON text, so one is cut off before
    // parsing.
    if (!text.empty() && text.back() == '\0') text.pop_back();
    ParameterSerializer serializer(false);
    lx::Result result;
    if (!serializer.m_value.fromString(text, result)) {
        const std::string message = "Serializable::LoadParameters - Error: Can not parse: " + name + " " + result.what();
        if (g_os) {
            g_os->Log("%s", message.c_str());
            g_os->Log("%s", text.c_str());
        }
        throw IOException(message);
    }
    Serialize(serializer);
    return true;
}

bool Serializable::SaveParameters(const std::string& fileName)
{
    ParameterSerializer serializer(true);
    Serialize(serializer);
    const std::string name = File::GetWritePath() + (fileName.empty() ? GetParameterFilename() : fileName);
    File file(name, File::OPEN_WRITE, File::PATH_READ_PATHS, true);
    if (!file.Opened()) {
        if (g_os) g_os->Log("Serializable::SaveParameters - Error: Can not open parameter file: %s\n", name.c_str());
        file.Close();
        return false;
    }
    std::string text;
    serializer.m_value.toString(text, false);
    file.WriteString(text);
    file.Close();
    return true;
}

Object::Object(const std::string& name, ObjectType type) : m_type(type), m_name(name), m_full_name(name) {}

void Object::Serialize(ParameterSerializer& s)
{
    s.SerializeString("name", m_name);
    // The type is written but not read back: a loaded file can change the name, while m_type stays
    // as constructed.
    if (s.IsWriting()) s.SerializeEnum("type", m_type);
}

}  // namespace PXL
