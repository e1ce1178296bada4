/*
 * Gives renderers a common setup sequence and plain default objects for the steps they do not
 * override.
 */
#include "qb/base_renderer.h"

namespace qb {

BaseRenderer::~BaseRenderer() = default;

void BaseRenderer::createInputBuffer(std::int32_t, std::int32_t, std::int32_t count, std::int32_t, void* hostData)
{
    const std::uint64_t elementBytes = 4 * sizeof(std::int32_t);
    // A count of 10 gives 160 bytes. The count must not be negative, as the cast would make it
    // huge.
    inBuffer = std::make_unique<BaseBuffer>(static_cast<std::uint64_t>(count) * elementBytes, hostData);
}

void BaseRenderer::init(std::int32_t srcWidth, std::int32_t srcHeight, std::int32_t, std::int32_t, std::int32_t,
                        std::int32_t)
{
    // Stored first because createTexture reads both; the create calls are virtual, so a derived
    // renderer's versions run.
    width = srcWidth;
    height = srcHeight;
    createTexture();
    createProgram();
    createGeometry();
}

void BaseRenderer::setApiVersions(ApiVersion, ApiVersion) {}

void BaseRenderer::createTexture()
{
    outTexture = std::make_unique<BaseTexture2D>(kOutputTextureFormat, static_cast<std::uint64_t>(width),
                                                 static_cast<std::uint64_t>(height));
}

}  // namespace qb
