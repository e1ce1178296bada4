#pragma once

#include <memory>
#include <string>

#include "pxl/pxl_factory.h"
#include "pxl/pxl_image.h"
#include "pxl/pxl_material.h"
#include "pxl/pxl_mesh3.h"
#include "pxl/pxl_texture.h"

// The scene loader's own factories, as a host registers them with a scene handler.
namespace pxltest {

// Plain geometry with the given name.
class QBMeshFactory : public PXL::Mesh3Factory {
public:
    std::unique_ptr<PXL::Mesh3> Create(const char* name) override { return std::make_unique<PXL::Mesh3>(name); }
};

// A texture without a GPU side: its operations report -1; Release frees the image.
class CLPXLTexture : public PXL::Texture {
public:
    CLPXLTexture(PXL::Image* image, bool imageFlag) : PXL::Texture(image, imageFlag) {}
    int Bind(int) override { return -1; }
    int Commit() override { return -1; }
    int Update(float) override { return -1; }
    int Release() override
    {
        delete m_image;
        m_image = nullptr;
        return 0;
    }
    int GetStatus() override { return 0; }
};

class CLTextureFactory : public PXL::TextureFactory {
public:
    std::unique_ptr<PXL::Texture> CreateTexture(PXL::Image* image, bool imageFlag) override
    {
        return std::make_unique<CLPXLTexture>(image, imageFlag);
    }
};

class CLMaterial : public PXL::Material {
public:
    using PXL::Material::Material;
};

// Registered under object type 3; parent and owner are ignored.
class CLMaterialFactory : public PXL::MaterialFactory {
public:
    PXL::Object* Create(const std::string& name, PXL::Node*, PXL::Actor*) override { return new CLMaterial(name); }
};

}  // namespace pxltest
