/*
 * Maps a file name to generated content and saves it. WriteSubdivFile picks a shape or a pattern
 * by name; meshes go through SubFile, which builds the whole binary layout in memory before one
 * save, while textures become 64 x 64 images saved as PNG. Nothing is kept between calls, so the
 * files can be made in any order.
 */
#include "subdiv_meshes.h"

#include <cmath>
#include <cstring>
#include <filesystem>

#include "qb/image.h"
#include "qb/image_files.h"
#include "qb/resources.h"
#include "scene_files.h"

namespace subdivgen {

namespace {

constexpr unsigned kTextureSize = 64;

// Appends the value's bytes as they lie in memory, so the byte order is the machine's and the
// argument's type sets the width: an int32_t adds 4 bytes, a uint16_t 2. Callers cast for that
// reason.
template <class T>
void put(std::vector<std::uint8_t>& out, const T& value)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof value);
}

void putVectors(std::vector<std::uint8_t>& out, const std::vector<PXL::Vector3D>& v)
{
    for (const PXL::Vector3D& p : v) {
        put(out, p.x);
        put(out, p.y);
        put(out, p.z);
    }
}

qb::Image ImageOf(const std::vector<unsigned char>& rgb, unsigned width, unsigned height)
{
    qb::Image image(std::int32_t(width), std::int32_t(height), qb::Image::RGB8);
    // The length comes from the image, so rgb must hold at least that many bytes.
    std::memcpy(image.data(), rgb.data(), image.byteCount());
    return image;
}

// A grey pattern: bands along u with a ripple, for displacement and the shading masks.
qb::Image GrayTexture(unsigned seed)
{
    qb::Image image(kTextureSize, kTextureSize, qb::Image::GREY8);
    for (unsigned y = 0; y < kTextureSize; ++y)
        for (unsigned x = 0; x < kTextureSize; ++x) {
            // The + 1 keeps seed 0 from losing its bands: it steps 0.39 radians a pixel, about 16
            // pixels a band, and seed 7 steps 3.12. With v in [0, 1] the greys run from 40 to 220.
            const float v = 0.5f + 0.5f * std::sin(0.39f * float(x * (seed + 1)) + 0.2f * float(y));
            image.data()[y * kTextureSize + x] = static_cast<std::uint8_t>(40 + 180 * v);
        }
    return image;
}

}  // namespace

std::vector<std::uint8_t> SubFile(const pxlgen::QuadMesh& shape)
{
    const pxlgen::Geometry g = pxlgen::Triangulate(shape, "control", {});
    const PXL::Mesh3& m = *g.mesh;
    const auto& normals = m.m_vertex_attribs3[PXL::Mesh3::NORMAL];
    const auto& tangents = m.m_vertex_attribs3[PXL::Mesh3::TANGENT];
    const std::int32_t V = std::int32_t(shape.positions.size()), corners = std::int32_t(shape.quads.size());
    std::vector<std::uint8_t> out;
    // One quad with four vertices starts with 4, 16 and ends with 4. The last count is V, not the
    // length of shape.uvs, so the shape needs one uv per position.
    for (std::int32_t c : {V, 4 * corners, std::int32_t(normals.size()), std::int32_t(tangents.size()), V}) put(out, c);
    // The same number serves all four members of a corner group, so normals and tangents must
    // follow the shape's vertex order. Indices take 16 bits, which limits a shape to 65536
    // vertices.
    for (std::uint32_t v : shape.quads)
        for (int k = 0; k < 4; ++k) put(out, static_cast<std::uint16_t>(v));
    putVectors(out, shape.positions);
    putVectors(out, normals);
    putVectors(out, tangents);
    for (const PXL::Vector2D& uv : shape.uvs) {
        put(out, uv.x);
        put(out, uv.y);
    }
    const std::int32_t faces = corners / 4;
    for (std::int32_t c : {faces, faces, corners, 0, 0}) put(out, c);
    for (std::int32_t f = 0; f < faces; ++f) put(out, std::int32_t(4));
    // Where each face's corners start in the index list below: 0, 4, 8 and so on.
    for (std::int32_t f = 0; f < faces; ++f) put(out, std::int32_t(4 * f));
    for (std::uint32_t v : shape.quads) put(out, static_cast<std::uint16_t>(v));
    return out;
}

bool WriteSubdivFile(const std::string& path)
{
    const std::string name = std::filesystem::path(path).filename().string();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const auto sub = [&](const pxlgen::QuadMesh& shape) {
        const std::vector<std::uint8_t> bytes = SubFile(shape);
        qb::saveFile(bytes.data(), bytes.size(), path);
    };
    const auto rgb = [&](const std::vector<unsigned char>& pixels) {
        qb::savePNG(ImageOf(pixels, kTextureSize, kTextureSize), path, false);
    };
    const std::string meshes[2] = {"snake", "trunk"};
    if (name == "snake_meshShape.sub") sub(pxlgen::SnakeControlMesh());
    else if (name == "trunkShape.sub") sub(pxlgen::SnakeTrunkMesh());
    else if (name == "skydomeShape.sub") sub(pxlgen::SnakeSkydomeMesh());
    else if (name == "snake_env.png") rgb(pxlgen::PatternTexture(kTextureSize, kTextureSize, 7));
    else if (name == "iridescene.png") rgb(pxlgen::PatternTexture(kTextureSize, kTextureSize, 8));
    else {
        for (unsigned m = 0; m < 2; ++m) {
            const std::string& mesh = meshes[m];
            // The comma operator runs the write first and then returns true.
            if (name == mesh + "_albedo_rgb888.png") return rgb(pxlgen::PatternTexture(kTextureSize, kTextureSize, m + 1)), true;
            if (name == mesh + "_normal_rgb888.png") return rgb(pxlgen::NormalTexture(kTextureSize, kTextureSize)), true;
            const char* grays[] = {"_disp_gray.png", "_specular_gray.png", "_ao_gray.png", "_gloss_gray.png"};
            // 4 * m + k gives the eight grey pictures seeds 0 to 7, so no two share a pattern;
            // trunk_ao_gray.png gets 6.
            for (unsigned k = 0; k < 4; ++k)
                if (name == mesh + grays[k]) return qb::savePNG(GrayTexture(4 * m + k), path, false), true;
        }
        return false;
    }
    return true;
}

}  // namespace subdivgen
