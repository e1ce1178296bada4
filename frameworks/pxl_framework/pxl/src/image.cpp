/*
 * Keeps a picture as one block of pixel data holding a stack of equally sized layers, and loads,
 * stacks, edits, converts and saves it. A single file goes from name to extension to reader, and
 * the readers hand over to LoadDecoded. Sequences and cubes load every file into a temporary
 * picture first and then copy the accepted ones side by side, slicePitch bytes apart. The type
 * field tells volumes, arrays and cubes apart and decides which edits are allowed. Edits check
 * that the data really covers the rows or layers they touch, and those that change the pixel size
 * build a new block and swap it in at the end.
 */
#include "pxl/pxl_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "image_decode.h"
#include "pxl/pxl_image_pixels.h"
#include "pxl/pxl_os.h"

namespace PXL {

namespace {

// Passed as the count to LoadLayers, it means: take as many consecutively numbered files as exist.
constexpr int kCountExistingFiles = 0x7FFFFFFF;
// Faces are numbered upwards from here and written in hexadecimal, so the six names of a cube end
// in 8515, 8516 and so on to 851a.
constexpr int kFirstCubeFace = 0x8515;
constexpr int kCubeFaces = 6;
constexpr const char* kSequencePattern = "%s_%04d.png";
constexpr const char* kCubePattern = "%s_%0x.bmp";
// Cube number in three digits, then the face: "sky" with cube 2 and the second face gives
// sky002_8516.png.
constexpr const char* kCubeArrayPattern = "%s%03d_%0x.png";

using Reader = bool (*)(Image&, const std::string&);
struct Extension {
    const char* extension;
    Reader reader;
};
// Order matters: Load goes through the table from the top, and the first extension with a file on
// disk decides which reader runs.
const Extension kLoadExtensions[] = {{".pvr", &Image::LoadPvr}, {".astc", &Image::LoadFromAstc},
                                     {".tga", &Image::LoadTga}, {".png", &Image::LoadPng},
                                     {".raw", &Image::LoadRaw}, {".hdr", &Image::LoadHdr}};
// Null-terminated, as the search gets no length. Files present only as .raw or .hdr do not count
// here, so they are not seen when a sequence is counted.
const char* const kExistsExtensions[] = {".pvr", ".astc", ".tga", ".png", nullptr};

// The pattern must take exactly one string followed by one integer. Results longer than 4095
// characters are cut off.
std::string patternName(const char* pattern, const std::string& name, int number)
{
    char text[4096];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(text, sizeof text, pattern, name.c_str(), number);
#pragma GCC diagnostic pop
    return text;
}

// Whether `bytes` bytes from the start of every layer lie inside the pixel data.
bool layersHold(const Image& image, std::uint64_t bytes)
{
    // With an unsigned depth of 0, depth - 1 would wrap to a huge number, so it is refused before
    // the sum.
    if (!image.pixels || image.depth == 0) return false;
    // Only the last layer may be shorter than the slice pitch: 3 layers 64 bytes apart with 48
    // bytes used need 2 * 64 + 48 = 176 bytes.
    return (image.depth - 1) * image.slicePitch + bytes <= image.dataSize;
}

// Rows of `width` pixels of `pixelSize` bytes at the row pitch, in every layer; a layer's
// rows stay within the slice pitch when more layers follow.
bool rowsHold(const Image& image, std::uint64_t pixelSize)
{
    // Callers rely on this refusal of zero sizes: they compute width - 1 and height - 1
    // afterwards, which would wrap.
    if (pixelSize == 0 || image.width == 0 || image.height == 0) return false;
    if (std::uint64_t{image.width} * pixelSize > image.rowPitch) return false;
    // The last row needs no padding: 2 x 3 pixels of 3 bytes at a row pitch of 8 take 2 * 8 + 6 =
    // 22 bytes, not 24.
    const std::uint64_t layerBytes = (image.height - 1) * image.rowPitch + image.width * pixelSize;
    if (image.depth > 1 && layerBytes > image.slicePitch) return false;
    return layersHold(image, layerBytes);
}

// The size of temp sets how many bytes are exchanged, so callers size it once and reuse it. The
// two ranges must not overlap.
void swapUnits(unsigned char* a, unsigned char* b, std::vector<unsigned char>& temp)
{
    std::memcpy(temp.data(), a, temp.size());
    std::memcpy(a, b, temp.size());
    std::memcpy(b, temp.data(), temp.size());
}

// Stacks the files as layers of one size and format; returns the layers taken.
int stackLayers(Image& image, const std::vector<std::string>& files, bool mipsMustMatch)
{
    std::vector<std::unique_ptr<Image>> accepted;
    // The first file that fails to load or does not fit ends the loop, but the layers before it
    // are kept. Callers that need all of them must compare the returned count.
    for (const std::string& file : files) {
        if (CancelStatus()) break;
        auto layer = std::make_unique<Image>();
        if (!layer->Load(file)) {
            if (g_os) g_os->Log("ERROR: file not found=%s", file.c_str());
            break;
        }
        // The first layer sets the measure for all others. Its whole data size, including any mip
        // levels, becomes the distance between layers.
        if (accepted.empty()) {
            image.format = layer->format;
            image.width = layer->width;
            image.height = layer->height;
            image.rowPitch = layer->rowPitch;
            image.slicePitch = layer->dataSize;
        } else if (layer->format != image.format || layer->width != image.width || layer->height != image.height ||
                   layer->rowPitch != image.rowPitch || (mipsMustMatch && layer->mipLevels != image.mipLevels)) {
            if (g_os)
                g_os->Log("ERROR: faces of a cube map contain images of different size or format( %u vs. %u): %s",
                          static_cast<unsigned>(layer->format), static_cast<unsigned>(image.format), file.c_str());
            break;
        }
        // Overwritten by each accepted layer, so without mipsMustMatch the count of the last one
        // stands.
        image.mipLevels = layer->mipLevels;
        accepted.push_back(std::move(layer));
    }
    if (accepted.empty()) return 0;
    image.depth = static_cast<std::uint32_t>(accepted.size());
    image.dataSize = image.depth * image.slicePitch;
    image.pixels = AllocatePixels(image.dataSize);
    // Layers can differ in data size when their mip counts are not compared. The smaller size
    // limits each copy, so a layer of 80 bytes in a slice of 64 loses its last 16 and never runs
    // into the next layer.
    for (std::size_t i = 0; i < accepted.size(); ++i)
        std::memcpy(image.pixels.get() + i * image.slicePitch, accepted[i]->pixels.get(),
                    std::min(accepted[i]->dataSize, image.slicePitch));
    return static_cast<int>(image.depth);
}

}  // namespace

// The slice pitch is worked out from height and row pitch, in 64 bits so that large pictures do
// not wrap. stackLayers uses the full data size instead when it places layers.
void TakeRest(Image& image, const DecodedImage& decoded)
{
    image.rowPitch = decoded.rowPitch;
    image.slicePitch = std::uint64_t{decoded.height} * decoded.rowPitch;
    image.srgb = decoded.srgb;
}

// Default combine function of Downsample. The sum is formed as int, so four bytes cannot overflow,
// and the shift rounds down: 1, 2, 2, 2 gives 7 >> 2 = 1.
unsigned char AverageChannel(unsigned char a, unsigned char b, unsigned char c, unsigned char d)
{
    return static_cast<unsigned char>((a + b + c + d) >> 2);
}

// The text buffer must have room for the new ending, which is given without its dot. The search
// runs from the front, so "a.b.png" with "tga" becomes "a.tga"; text without a dot stays as it is.
void ReplaceTextAfterFirstDot(char* text, const char* extension)
{
    char* dot = std::strchr(text, '.');
    if (!dot) return;
    std::strcpy(dot + 1, extension);
}

Image::Image() = default;

// Without copyPixels the new picture has no pixels although dataSize still gives the source's
// size. CreateConverted uses it that way and replaces the pitches, size and pixels itself.
Image::Image(const Image& source, bool copyPixels)
    : name(source.name),
      dataSize(source.dataSize),
      rowPitch(source.rowPitch),
      slicePitch(source.slicePitch),
      type(source.type),
      format(source.format),
      width(source.width),
      height(source.height),
      depth(source.depth),
      mipLevels(source.mipLevels),
      minLevelWidth(source.minLevelWidth),
      minLevelHeight(source.minLevelHeight)
{
    if (copyPixels && source.pixels) {
        pixels = AllocatePixels(dataSize);
        std::memcpy(pixels.get(), source.pixels.get(), dataSize);
    }
}

Image::Image(std::uint32_t w, std::uint32_t h, std::int32_t f) { Create(w, h, f); }

Image::Image(std::uint32_t w, std::uint32_t h, std::uint32_t d, std::int32_t f)
    : Image(w, h, d, RowPitchOf(f, w), h * RowPitchOf(f, w), IMAGE_TYPE_VOLUME, f)
{
}

// The row and slice pitch are taken as given, so rows or layers may carry padding; the block is
// slice * d bytes.
Image::Image(std::uint32_t w, std::uint32_t h, std::uint32_t d, std::uint64_t row, std::uint64_t slice, std::int32_t t,
             std::int32_t f)
    : dataSize(slice * d), rowPitch(row), slicePitch(slice), type(t), format(f), width(w), height(h), depth(d)
{
    pixels = AllocatePixels(dataSize);
    UpdateMinLevelSize();
}

Image::~Image() = default;

void Image::Create(std::uint32_t w, std::uint32_t h, std::int32_t f)
{
    // The old block is freed before the new one is allocated, so the two never take up memory
    // together.
    pixels.reset();
    width = w;
    height = h;
    format = f;
    type = IMAGE_TYPE_2D;
    depth = 1;
    mipLevels = 0;
    rowPitch = RowPitchOf(f, w);
    slicePitch = dataSize = h * rowPitch;
    pixels = AllocatePixels(dataSize);
    UpdateMinLevelSize();
}

// Only the pixels, width and height are cleared. Type, format, depth, pitches and dataSize keep
// their values, so other code must test the pixels before it trusts them; LoadSequence depends on
// the type surviving.
void Image::Release()
{
    pixels.reset();
    width = 0;
    height = 0;
}

void Image::UpdateMinLevelSize()
{
    // Looks up the current format, so it must run after format is set. For a format without an
    // entry the former minimum sizes stay.
    if (const FormatInfo* info = FindFormatInfo(format)) {
        minLevelWidth = info->minLevelWidth;
        minLevelHeight = info->minLevelHeight;
    }
}

// Null for an index past the last layer or when there are no pixels. The pointer ends with the
// current block, so do not hold it across a load, Downsample or a conversion.
unsigned char* Image::GetLayer(std::uint32_t index) const
{
    return index < depth && pixels ? pixels.get() + index * slicePitch : nullptr;
}

void Image::GetBlockSize(std::uint32_t& blockWidth, std::uint32_t& blockHeight, std::uint32_t& blockDepth) const
{
    const BlockLayout block = GetFormatBlock(format);
    blockWidth = block.width;
    blockHeight = block.height;
    blockDepth = block.depth;
}

std::uint32_t Image::GetBitsPerBlock() const { return GetFormatBlock(format).bits; }

unsigned char* Image::GetMipLevel(std::uint32_t level, std::uint64_t* size, std::uint32_t* levelWidth,
                                  std::uint32_t* levelHeight, std::uint64_t* levelRowPitch) const
{
    return FindMipLevel(layout(), level, size, levelWidth, levelHeight, levelRowPitch);
}

unsigned char* Image::GetMipData(std::uint32_t level) const { return FindMipData(layout(), level, GetBitsPerPixel()); }

// Lends the raw pixel pointer to the mip lookups; it must not outlive the current pixel block.
MipLayout Image::layout() const
{
    return {pixels.get(), dataSize, format, width, height, mipLevels, minLevelWidth, minLevelHeight};
}

bool Image::Load(const std::string& fileToLoad, bool)
{
    // The former picture is gone even if the load then fails.
    Release();
    if (fileToLoad.empty()) return false;
    name = fileToLoad;
    const size_t dot = fileToLoad.rfind('.');
    // A name without any dot is refused before the disk is searched.
    if (dot == std::string::npos) return false;
    for (const Extension& e : kLoadExtensions) {
        // Extensions are searched one at a time, so that a hit also tells which reader belongs to
        // it.
        const char* const one[] = {e.extension, nullptr};
        const std::string candidate = FindImageFile(fileToLoad, one);
        if (candidate.empty()) continue;
        // later extensions are not tried, whatever the reader says
        fileName = candidate;
        if (!e.reader(*this, candidate)) return false;
        // Set after the reader has succeeded: one file always counts as a single 2D layer, and the
        // minimum level size needs the format the reader found.
        type = IMAGE_TYPE_2D;
        depth = 1;
        UpdateMinLevelSize();
        return true;
    }
    return false;
}

bool Image::ImageFileExists(const std::string& fileName) { return !FindImageFile(fileName, kExistsExtensions).empty(); }

// Returns the layers actually taken, which may be fewer than asked for. The type is left to the
// caller.
int Image::LoadLayers(const std::string& baseName, const char* pattern, int first, int count)
{
    if (baseName.empty()) return 0;
    Release();
    name = baseName;
    if (count == kCountExistingFiles) {
        // Counting stops at the first gap: with numbers 1, 2, 3 and 5 on disk and first = 1, the
        // count is 3. Cancelling stops it too.
        count = 0;
        while (!CancelStatus() && ImageFileExists(patternName(pattern, baseName, first + count))) ++count;
    }
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) files.push_back(patternName(pattern, baseName, first + i));
    return stackLayers(*this, files, false);
}

int Image::LoadLayersFromList(const std::vector<std::string>& names)
{
    if (names.empty()) return 0;
    Release();
    // Unlike LoadLayers, this demands equal mip counts, and it leaves the picture's name as it
    // was.
    return stackLayers(*this, names, true);
}

int Image::LoadSequence(const std::string& baseName)
{
    // Can be set ahead of the load because neither Release nor stackLayers touches it; it
    // therefore also stays set when no layer is found.
    type = IMAGE_TYPE_VOLUME;
    return LoadLayers(baseName, kSequencePattern, 1, kCountExistingFiles);
}

int Image::LoadSequenceArray(const std::string& baseName)
{
    type = IMAGE_TYPE_2D_ARRAY;
    return LoadLayers(baseName, kSequencePattern, 1, kCountExistingFiles);
}

bool Image::LoadCube(const std::string& baseName)
{
    // A cube is all or nothing: with fewer than six faces the layers already stacked are thrown
    // away.
    if (LoadLayers(baseName, kCubePattern, kFirstCubeFace, kCubeFaces) == kCubeFaces) {
        type = IMAGE_TYPE_CUBE;
        return true;
    }
    Release();
    return false;
}

// Collects the names of all faces first and loads only when they form whole cubes. Returns the
// number of faces, not of cubes, or 0.
int Image::LoadCubeArray(const std::string& baseName)
{
    std::vector<std::string> faces;
    for (int cube = 0;; ++cube) {
        bool complete = true;
        for (int face = 0; face < kCubeFaces && complete; ++face) {
            char text[4096];
            std::snprintf(text, sizeof text, kCubeArrayPattern, baseName.c_str(), cube, kFirstCubeFace + face);
            complete = ImageFileExists(text);
            // Faces found before a missing one stay in the list on purpose of the check below: one
            // whole cube and two faces of the next make 8 names, and 8 % 6 = 2 is rejected.
            if (complete) faces.emplace_back(text);
        }
        if (!complete) break;
    }
    if (faces.empty() || faces.size() % kCubeFaces != 0) {
        if (g_os)
            g_os->Log("ERROR: Can not load %s as cube map array! It has invalid number of faces: %d", baseName.c_str(),
                      static_cast<int>(faces.size()));
        return 0;
    }
    // One unreadable or differing face is enough to give up the whole array.
    if (LoadLayersFromList(faces) == static_cast<int>(faces.size())) {
        type = IMAGE_TYPE_CUBE_ARRAY;
        return static_cast<int>(depth);
    }
    Release();
    return 0;
}

bool Image::MirrorHorizontally()
{
    const bool typeTaken = type == IMAGE_TYPE_1 || type == IMAGE_TYPE_2D || type == IMAGE_TYPE_VOLUME ||
                           type == IMAGE_TYPE_2D_ARRAY;
    const std::uint64_t pixelSize = GetBitsPerPixel() / 8;
    // rowsHold also rules out a pixel size or width of 0, which the loop below could not handle.
    if (!typeTaken || !IsPlainFormat() || !rowsHold(*this, pixelSize)) return false;
    std::vector<unsigned char> temp(pixelSize);
    for (std::uint32_t layer = 0; layer < depth; ++layer)
        for (std::uint32_t y = 0; y < height; ++y) {
            unsigned char* row = GetLayer(layer) + y * rowPitch;
            // Works inwards from both ends; with 5 pixels it swaps 0 with 4 and 1 with 3, and the
            // middle one stays.
            for (std::uint32_t l = 0, r = width - 1; l < r; ++l, --r)
                swapUnits(row + l * pixelSize, row + r * pixelSize, temp);
        }
    return true;
}

bool Image::FlipVertically()
{
    const bool typeTaken = type == IMAGE_TYPE_2D || type == IMAGE_TYPE_VOLUME || type == IMAGE_TYPE_2D_ARRAY;
    if (!typeTaken || !IsPlainFormat() || !rowsHold(*this, GetBitsPerPixel() / 8)) return false;
    // the pixels of a row, not its padding: the last row may end where the data ends
    std::vector<unsigned char> temp(std::uint64_t{width} * (GetBitsPerPixel() / 8));
    for (std::uint32_t layer = 0; layer < depth; ++layer)
        for (std::uint32_t t = 0, b = height - 1; t < b; ++t, --b)
            swapUnits(GetLayer(layer) + t * rowPitch, GetLayer(layer) + b * rowPitch, temp);
    return true;
}

bool Image::ReverseLayers()
{
    // Whole slices are swapped, padding and all, so every layer including the last must have its
    // full slice pitch of data. The check also refuses a depth of 0, for which depth - 1 would
    // wrap.
    if ((type != IMAGE_TYPE_VOLUME && type != IMAGE_TYPE_2D_ARRAY) || !layersHold(*this, slicePitch)) return false;
    std::vector<unsigned char> temp(slicePitch);
    for (std::uint32_t f = 0, b = depth - 1; f < b; ++f, --b) swapUnits(GetLayer(f), GetLayer(b), temp);
    return true;
}

// Halves width and height by merging each 2 x 2 block, separately in every layer, so cube faces do
// not mix. 5 x 3 pixels become 2 x 1.
bool Image::Downsample(ChannelFunction combine)
{
    const bool typeTaken = type == IMAGE_TYPE_2D || type == IMAGE_TYPE_CUBE || type == IMAGE_TYPE_2D_ARRAY;
    const std::uint32_t pixelSize = GetBitsPerPixel() / 8;
    // Scratch target for a trial write: a negative result from WritePixel tells that the format
    // cannot be written, before anything is allocated or changed.
    unsigned char probe[4];
    if (!typeTaken || !IsPlainFormat() || width < 2 || height < 2 || !rowsHold(*this, pixelSize) ||
        WritePixel(0, probe, format) < 0)
        return false;
    if (!combine) combine = AverageChannel;
    // an odd last row or column is dropped
    const std::uint32_t newWidth = width / 2, newHeight = height / 2;
    const std::uint64_t newRowPitch = std::uint64_t{GetBitsPerPixel()} * newWidth / 8;
    const std::uint64_t newSlicePitch = newRowPitch * newHeight;
    std::unique_ptr<unsigned char[]> halved = AllocatePixels(newSlicePitch * depth);
    for (std::uint32_t layer = 0; layer < depth; ++layer) {
        const unsigned char* source = GetLayer(layer);
        unsigned char* target = halved.get() + layer * newSlicePitch;
        for (std::uint32_t y = 0; y < newHeight; ++y)
            for (std::uint32_t x = 0; x < newWidth; ++x) {
                // Reads with the old row pitch, which is why the members are updated only after
                // all layers are done.
                const auto at = [&](std::uint32_t px, std::uint32_t py) {
                    return ReadPixel(source + py * rowPitch + px * pixelSize, format);
                };
                const std::uint32_t p[4] = {at(2 * x, 2 * y), at(2 * x + 1, 2 * y), at(2 * x, 2 * y + 1),
                                            at(2 * x + 1, 2 * y + 1)};
                std::uint32_t value = 0;
                // Each of the four bytes of the packed value is combined on its own. With the
                // default function 10, 20, 30 and 41 give 101 >> 2 = 25.
                for (int shift = 24; shift >= 0; shift -= 8)
                    value |= std::uint32_t{combine((p[0] >> shift) & 0xFF, (p[1] >> shift) & 0xFF,
                                                   (p[2] >> shift) & 0xFF, (p[3] >> shift) & 0xFF)}
                             << shift;
                WritePixel(value, target + y * newRowPitch + x * pixelSize, format);
            }
    }
    pixels = std::move(halved);
    width = newWidth;
    height = newHeight;
    rowPitch = newRowPitch;
    slicePitch = newSlicePitch;
    dataSize = newSlicePitch * depth;
    return true;
}

bool Image::ConvertFormat(std::int32_t newFormat)
{
    // Succeeds before any check, so even a picture without pixels "converts" to its own format.
    if (newFormat == format) return true;
    const std::uint64_t sourceSize = std::uint64_t{width} * height * (GetBitsPerPixel() / 8);
    // Formats without a bit count cannot be measured and are refused here.
    if (GetBitsPerPixel() == 0 || !layersHold(*this, sourceSize)) return false;
    // For 4 x 2 pixels going to a 32-bit format this gives rows of 16 bytes and a slice of 32.
    const std::uint64_t newRowPitch = std::uint64_t{GetFormatBitsPerPixel(newFormat)} * width / 8;
    const std::uint64_t newSlicePitch = newRowPitch * height;
    std::unique_ptr<unsigned char[]> converted = AllocatePixels(newSlicePitch * depth);
    // If one layer cannot be converted, the new block is dropped and the picture stays unchanged.
    for (std::uint32_t layer = 0; layer < depth; ++layer)
        if (!ConvertPixels(format, GetLayer(layer), newFormat, converted.get() + layer * newSlicePitch, width, height))
            return false;
    pixels = std::move(converted);
    rowPitch = newRowPitch;
    slicePitch = newSlicePitch;
    dataSize = newSlicePitch * depth;
    format = newFormat;
    // Only the top level was converted and the new block has no room for smaller ones.
    mipLevels = 0;
    return true;
}

// Leaves the source untouched and returns a new picture, or null when the pair of formats is not
// handled or the source has too little data. RGB888 goes only to RGBA8888; ETC1 goes to RGB888,
// RGBA8888 or RGB565.
std::unique_ptr<Image> Image::CreateConverted(const Image& source, std::int32_t targetFormat)
{
    const std::uint64_t count = std::uint64_t{source.width} * source.height;
    std::uint64_t sourceBytes = 0, targetPixelSize = 0;
    if (source.format == IMAGE_FORMAT_RGB888 && targetFormat == IMAGE_FORMAT_RGBA8888) {
        sourceBytes = count * 3;
        targetPixelSize = 4;
    } else if (source.format == IMAGE_FORMAT_ETC1 &&
               (targetFormat == IMAGE_FORMAT_RGB888 || targetFormat == IMAGE_FORMAT_RGBA8888 ||
                targetFormat == IMAGE_FORMAT_RGB565)) {
        sourceBytes = Etc1DataSize(source.width, source.height);
        targetPixelSize = GetFormatBitsPerPixel(targetFormat) / 8;
    } else {
        ImageError("no conversion from format %d to %d (%s)", source.format, targetFormat, source.name.c_str());
        return nullptr;
    }
    if (!layersHold(source, sourceBytes)) {
        ImageError("image %s holds fewer bytes than its layers need", source.name.c_str());
        return nullptr;
    }
    // Takes over name, type, size and depth; everything that depends on the pixel format is
    // replaced below.
    auto image = std::make_unique<Image>(source, false);
    image->rowPitch = std::uint64_t{source.width} * targetPixelSize;
    image->slicePitch = image->rowPitch * source.height;
    image->dataSize = image->slicePitch * source.depth;
    image->pixels = AllocatePixels(image->dataSize);
    for (std::uint32_t layer = 0; layer < source.depth; ++layer) {
        const unsigned char* from = source.GetLayer(layer);
        unsigned char* to = image->GetLayer(layer);
        if (source.format == IMAGE_FORMAT_RGB888) {
            for (std::uint64_t i = 0; i < count; ++i) {
                // Pixel i moves from byte i * 3 to byte i * 4, and the fourth byte makes it
                // opaque.
                std::memcpy(to + i * 4, from + i * 3, 3);
                to[i * 4 + 3] = 255;
            }
        } else if (targetFormat == IMAGE_FORMAT_RGB888) {
            DecodeEtc1ToRgb888(source.width, source.height, from, to);
        } else if (targetFormat == IMAGE_FORMAT_RGBA8888) {
            DecodeEtc1ToRgba8888(source.width, source.height, from, to);
        } else {
            DecodeEtc1ToRgb565(source.width, source.height, from, to);
        }
    }
    image->format = targetFormat;
    image->mipLevels = 0;
    // Must follow the format change, or the minimum sizes copied from the source would remain.
    image->UpdateMinLevelSize();
    return image;
}

// The input is RGBE data carried under the RGBA8888 label. The format cannot tell it from ordinary
// colour, so the caller has to know. Both layouts take 4 bytes, which allows the work to be done
// in place.
bool Image::ConvertRgbeToRgb9e5()
{
    const std::uint64_t count = std::uint64_t{width} * height;
    if (format != IMAGE_FORMAT_RGBA8888 || !pixels || count * 4 > dataSize) return false;
    format = IMAGE_FORMAT_RGB9E5;
    for (std::uint64_t i = 0; i < count; ++i) {
        unsigned char* p = pixels.get() + i * 4;
        const Vector3D v = RgbeToVector(p);
        const std::uint32_t packed = PackRgb9e5(v.x, v.y, v.z);
        std::memcpy(p, &packed, 4);
    }
    return true;
}

bool Image::ConvertRgb9e5ToRgb888()
{
    const std::uint64_t count = std::uint64_t{width} * height;
    if (format != IMAGE_FORMAT_RGB9E5 || !layersHold(*this, count * 4)) return false;
    const std::uint64_t newRowPitch = std::uint64_t{width} * 3;
    const std::uint64_t newSlicePitch = newRowPitch * height;
    std::unique_ptr<unsigned char[]> rgb = AllocatePixels(newSlicePitch * depth);
    // Clamps, then rounds by adding a half before the cast cuts off: 0.5 becomes 128, and anything
    // above 1 becomes 255, so brighter values are lost.
    const auto byte = [](float v) { return static_cast<unsigned char>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    for (std::uint32_t layer = 0; layer < depth; ++layer)
        for (std::uint64_t i = 0; i < count; ++i) {
            std::uint32_t packed;
            // Copied rather than read through a cast pointer, which keeps clear of alignment and
            // aliasing rules; it mirrors the way ConvertRgbeToRgb9e5 stores the value.
            std::memcpy(&packed, GetLayer(layer) + i * 4, 4);
            const Vector3D v = UnpackRgb9e5(packed);
            unsigned char* p = rgb.get() + layer * newSlicePitch + i * 3;
            p[0] = byte(v.x), p[1] = byte(v.y), p[2] = byte(v.z);
        }
    pixels = std::move(rgb);
    format = IMAGE_FORMAT_RGB888;
    rowPitch = newRowPitch;
    slicePitch = newSlicePitch;
    dataSize = newSlicePitch * depth;
    mipLevels = 0;
    return true;
}

// Writes an uncompressed 24-bit TGA; alpha is dropped. Source rows must be packed without padding.
bool Image::SaveTga(const char* path, std::uint32_t w, std::uint32_t h, const unsigned char* source, std::int32_t f,
                    bool bottomUp)
{
    const std::uint32_t sourcePixel = GetFormatBitsPerPixel(f) / 8;
    // The header has 16 bits each for width and height, hence the limit of 65535.
    if ((f != IMAGE_FORMAT_RGB888 && f != IMAGE_FORMAT_BGR888 && f != IMAGE_FORMAT_RGBA8888) || w > 0xFFFF ||
        h > 0xFFFF || !path)
        return false;
    std::vector<unsigned char> bgr(std::size_t{w} * h * 3);
    for (std::uint32_t y = 0; y < h; ++y) {
        // With a zero descriptor byte, TGA rows run from the bottom up. A top-down source is
        // therefore read backwards: with h = 3, the first row written is source row 2.
        const unsigned char* row = source + std::size_t{bottomUp ? y : h - 1 - y} * w * sourcePixel;
        unsigned char* out = bgr.data() + std::size_t{y} * w * 3;
        for (std::uint32_t x = 0; x < w; ++x, row += sourcePixel, out += 3) {
            // TGA stores blue first, so the RGB orders exchange their outer bytes.
            const bool swap = f != IMAGE_FORMAT_BGR888;
            out[0] = row[swap ? 2 : 0];
            out[1] = row[1];
            out[2] = row[swap ? 0 : 2];
        }
    }
    unsigned char header[18] = {};
    header[2] = 2;
    header[12] = w & 0xFF, header[13] = (w >> 8) & 0xFF;
    header[14] = h & 0xFF, header[15] = (h >> 8) & 0xFF;
    header[16] = 24;
    FILE* file = OpenFile(path, "wb+");
    if (!file) {
        if (g_os) g_os->Log("Failed to open file for write: %s", path);
        return false;
    }
    // An empty picture has to skip the second write, because fwrite with a size of 0 returns 0 and
    // would look like a failure.
    const bool written = std::fwrite(header, sizeof header, 1, file) == 1 &&
                         (bgr.empty() || std::fwrite(bgr.data(), bgr.size(), 1, file) == 1);
    // Closed whether or not the writes worked. Buffered bytes may reach the disk only here, so a
    // failing close also counts as not written.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) return ImageError("TGA not written to %s", path);
    return true;
}

bool Image::LoadPvr(Image& image, const std::string& file)
{
    return LoadDecoded(image, ReadPvr2, file, FormatTable::Image);
}

bool Image::LoadPvr3(Image& image, const std::string& file)
{
    return LoadDecoded(image, ReadPvr3, file, FormatTable::Image);
}

bool Image::LoadFromAstc(Image& image, const std::string& file)
{
    return LoadDecoded(image, ReadAstc, file);
}

bool Image::LoadTga(Image& image, const std::string& file)
{
    return LoadDecoded(image, ReadTga, file);
}

bool Image::LoadPng(Image& image, const std::string& file)
{
    return LoadDecoded(image, ReadPng, file);
}

bool Image::LoadRaw(Image& image, const std::string& file)
{
    return LoadDecoded(image, ReadRaw, file);
}

bool Image::LoadHdr(Image& image, const std::string& file)
{
    return LoadDecoded(image, ReadHdr, file);
}

// Not reachable through Load, whose table has no .bmp entry; callers use it directly.
bool Image::LoadBmp(Image& image, const std::string& path, bool flipToTopDown)
{
    return LoadDecoded(image, ReadBmp, path, flipToTopDown);
}

}  // namespace PXL
