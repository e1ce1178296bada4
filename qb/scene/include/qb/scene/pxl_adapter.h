#pragma once

#include <memory>
#include <string>

#include "pxl/pxl_material.h"
#include "pxl/pxl_mesh3.h"
#include "pxl/pxl_scene_handler.h"
#include "pxl/pxl_texture.h"

namespace qb {

// A texture that keeps its decoded image in memory and makes no GPU resource, so the scene
// loader can copy its texels after the load. It owns its image: release and destruction
// free it (once).
class CLPXLTexture : public PXL::Texture {
public:
    CLPXLTexture() = default;
    CLPXLTexture(PXL::Image* image, bool imageFlag) : PXL::Texture(image, imageFlag) {}
    CLPXLTexture(PXL::Image* image, std::int32_t kind, bool imageFlag) : PXL::Texture(image, kind, imageFlag) {}
    ~CLPXLTexture() override;

    int Bind(int) override { return -1; }
    int Commit() override { return -1; }
    int Release() override;
    int Update(float) override { return -1; }
    int GetStatus() override { return 0; }
};

class CLTextureFactory : public PXL::TextureFactory {
public:
    std::unique_ptr<PXL::Texture> CreateTexture(PXL::Image* image, bool imageFlag) override;
};

// The scene handler the scene loader gives the framework: it makes bare geometry, plain
// materials and CPU-only textures, and draws nothing. One thread (the loading one).
class CLPXLSceneHandler : public PXL::SceneHandler {
public:
    class QBMeshFactory : public PXL::Mesh3Factory {
    public:
        std::unique_ptr<PXL::Mesh3> Create(const char* name) override;
    };

    class CLMaterial : public PXL::Material {
    public:
        explicit CLMaterial(const std::string& name) : PXL::Material(name) {}
    };

    // Parent and owner are ignored; the caller owns the material.
    class CLMaterialFactory : public PXL::MaterialFactory {
    public:
        PXL::Object* Create(const std::string& name, PXL::Node* parent, PXL::Actor* owner) override;
    };

    // Registers a material factory of its own (heap, owned) under object type 3.
    CLPXLSceneHandler();
    ~CLPXLSceneHandler() override;

    PXL::TextureFactory* GetTextureFactory() override { return &textureFactory_; }
    PXL::Mesh3Factory* GetMesh3Factory() override { return &meshFactory_; }
    // A second material factory, not the one in the factory map.
    CLMaterialFactory* GetMaterialFactory() { return &materialFactory_; }

private:
    std::unique_ptr<CLMaterialFactory> registeredMaterialFactory_;
    CLTextureFactory textureFactory_;
    QBMeshFactory meshFactory_;
    CLMaterialFactory materialFactory_;
};

// The text of a framework load status: "" for 0 and 24 (cancelled), "UNDEFINED_ERROR" for a
// code without a text.
const char* pxlStatusName(int status);

}  // namespace qb
