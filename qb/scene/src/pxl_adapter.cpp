#include "qb/scene/pxl_adapter.h"

#include "pxl/pxl_image.h"

namespace qb {

CLPXLTexture::~CLPXLTexture() { CLPXLTexture::Release(); }

int CLPXLTexture::Release()
{
    delete m_image;
    m_image = nullptr;
    return 0;
}

std::unique_ptr<PXL::Texture> CLTextureFactory::CreateTexture(PXL::Image* image, bool imageFlag)
{
    return std::make_unique<CLPXLTexture>(image, imageFlag);
}

std::unique_ptr<PXL::Mesh3> CLPXLSceneHandler::QBMeshFactory::Create(const char* name)
{
    return std::make_unique<PXL::Mesh3>(name);
}

PXL::Object* CLPXLSceneHandler::CLMaterialFactory::Create(const std::string& name, PXL::Node*, PXL::Actor*)
{
    return new CLMaterial(name);
}

CLPXLSceneHandler::CLPXLSceneHandler() : registeredMaterialFactory_(std::make_unique<CLMaterialFactory>())
{
    PXL::RegisterFactory(GetFactories(), registeredMaterialFactory_.get(), PXL::OBJECT_MATERIAL);
}

// The scene's objects go with the base, after the factories that made them: none of them
// refers back to a factory.
CLPXLSceneHandler::~CLPXLSceneHandler() = default;

const char* pxlStatusName(int status) { return PXL::StatusText(status); }

}  // namespace qb
