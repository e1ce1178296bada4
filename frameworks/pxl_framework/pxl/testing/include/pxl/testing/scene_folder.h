#pragma once

#include <ostream>
#include <string>

#include "pxl/pxl_io.h"
#include "pxl/pxl_scene_handler.h"
#include "pxl/testing/factory_doubles.h"
#include "pxl/testing/file_layer.h"
#include "pxl/testing/image_files.h"
#include "pxl/testing/tracks.h"

namespace PXL {

// Exact comparison and printing for the expectations of the scene tests.
inline bool operator==(const Vector3D& a, const Vector3D& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
inline std::ostream& operator<<(std::ostream& out, const Vector3D& v)
{
    return out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

}  // namespace PXL

namespace pxltest {

// The test plug-ins' scene handler: their texture, geometry and material factories.
class TestSceneHandler : public PXL::SceneHandler {
public:
    TestSceneHandler() { PXL::RegisterFactory(GetFactories(), &materials, PXL::OBJECT_MATERIAL); }
    PXL::TextureFactory* GetTextureFactory() override { return &textures; }
    PXL::Mesh3Factory* GetMesh3Factory() override { return &meshes; }

    CLTextureFactory textures;
    QBMeshFactory meshes;
    CLMaterialFactory materials;
};

// A scene folder: the data and write path of the file layer while it lives. It holds the
// camera-index track (camera 0 throughout) that the content loader requires of scenes
// before version 6.
class SceneFolder {
public:
    SceneFolder()
    {
        PXL::File::SetDataPath(folder.path());
        PXL::File::SetWritePath(folder.path());
        write("animations/xCam_control_active_index_track", "");
        WriteTrack(*ConstantTrack(PXL::Vector4D(0, 0, 0, 1)), "animations/xCam_control_active_index_track");
    }
    void write(const std::string& relative, const std::string& content) const { folder.write(relative, content); }
    // A 2 x 2 RGB image that the image loader reads (TGA, so any extension finds it).
    void writeImage(const std::string& relativeWithoutExtension) const
    {
        write(relativeWithoutExtension + ".tga", tgaHeader(2, 2, 2, 24, 0) + std::string(12, '\x40'));
    }

    CleanPaths paths;
    TempFolder folder;
};

}  // namespace pxltest
