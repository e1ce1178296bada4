// Texture fetches and surface access of emulated kernels, through the objects the driver
// resolved for the launch: textures by their descriptors (address modes, filtering,
// normalised coordinates, element or normalised-float reads), surfaces with x in bytes.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "cudaw/cuda_types.h"
#include "emu_launch.h"
#include "qb/cu/emu/emu_runtime.h"

namespace qb_emu {

namespace {

// the trap value of cudaSurfaceBoundaryMode
constexpr int kTrapBoundaryMode = 2;

// The object of the launch running now; each host thread remembers the last one it used.
const QbEmuImage* imageOf(unsigned long long object, bool surface)
{
    // One host thread's memory of its last lookup. The pointer leads into the launch's own image
    // array and is good for that launch alone, so the launch number is part of the key and a new
    // launch searches again.
    struct Last {
        std::uint64_t launch = 0;
        unsigned long long object = 0;
        bool surface = false;
        const QbEmuImage* image = nullptr;
    };
    thread_local Last last;
    const std::uint64_t launch = runningLaunchNumber();
    // The surface flag has to match too: a handle remembered as a texture is no answer for a
    // store.
    if (last.image && last.launch == launch && last.object == object && last.surface == surface) return last.image;
    const QbEmuLaunch& l = runningLaunch();
    for (std::size_t i = 0; i < l.imageCount; ++i)
        if (l.images[i].handle == object && (l.images[i].surface != 0) == surface) {
            last = {launch, object, surface, &l.images[i]};
            return &l.images[i];
        }
    // A miss is not remembered. Both callers return on the null: a fetch leaves zeros in out, a
    // store writes nothing.
    fail("%llu is no %s object", object, surface ? "surface" : "texture");
    return nullptr;
}

std::size_t channelBytes(int format) { return cudawChannelBytes(static_cast<CUarray_format>(format)); }

// Widens a 16-bit float by moving its bits: 5 exponent bits become 8 and 10 mantissa bits become
// 23. The mantissa moves up 13 places, and the exponent grows by 127 - 15 = 112. So 0x3C00, with
// exponent 15, gets 127 and reads as 1.0.
float halfToFloat(std::uint16_t h)
{
    const std::uint32_t sign = (h & 0x8000u) << 16;
    std::uint32_t exponent = (h >> 10) & 0x1f;
    std::uint32_t mantissa = h & 0x3ffu;
    std::uint32_t bits;
    // Infinity and NaN keep an exponent of all ones; the kept mantissa bits tell the two apart.
    if (exponent == 0x1f) {
        bits = sign | 0x7f800000u | (mantissa << 13);
    } else if (exponent == 0) {
        if (mantissa == 0) {
            bits = sign;
        } else {  // subnormal
            // A subnormal half is a normal float, so the mantissa moves up until its leading one
            // reaches bit 10, and the exponent drops by one for each shift. The smallest, mantissa
            // 1, takes 10 shifts: 113 - 10 = 103, which is 2^-24.
            int shift = 0;
            while (!(mantissa & 0x400u)) {
                mantissa <<= 1;
                ++shift;
            }
            bits = sign | (std::uint32_t(113 - shift) << 23) | ((mantissa & 0x3ffu) << 13);
        }
    } else {
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    }
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// One channel of a texel as the fetch returns it: a float (normalised for 8- and 16-bit
// integers unless read as integers), or the integer's bits.
float channel(const QbEmuImage& image, const unsigned char* at, bool asInteger)
{
    // Puts an integer's bits into a float unchanged. A conversion would turn 1 into 0x3F800000
    // instead of 0x00000001.
    auto word = [](std::int32_t v) {
        float f;
        std::memcpy(&f, &v, sizeof f);
        return f;
    };
    switch (image.format) {
    case CU_AD_FORMAT_UNSIGNED_INT8: return asInteger ? word(*at) : *at / 255.0f;
    case CU_AD_FORMAT_SIGNED_INT8: {
        const auto v = static_cast<std::int8_t>(*at);
        // -128 / 127 falls just below -1, so it is raised: -128 and -127 both read as -1.0.
        return asInteger ? word(v) : std::fmax(-1.0f, v / 127.0f);
    }
    case CU_AD_FORMAT_UNSIGNED_INT16: {
        std::uint16_t v;
        // The texel is reached through a byte pointer, so memcpy reads it without assuming any
        // alignment.
        std::memcpy(&v, at, sizeof v);
        return asInteger ? word(v) : v / 65535.0f;
    }
    case CU_AD_FORMAT_SIGNED_INT16: {
        std::int16_t v;
        std::memcpy(&v, at, sizeof v);
        return asInteger ? word(v) : std::fmax(-1.0f, v / 32767.0f);
    }
    case CU_AD_FORMAT_HALF: {
        std::uint16_t v;
        std::memcpy(&v, at, sizeof v);
        return halfToFloat(v);
    }
    default: {  // 32-bit integers are always read as integers, floats as floats
        float v;
        std::memcpy(&v, at, sizeof v);
        return v;
    }
    }
}

bool integerFormat(int format) { return format != CU_AD_FORMAT_HALF && format != CU_AD_FORMAT_FLOAT; }

// The texel index of i along an axis of n texels under the address mode, -1 for the border.
long addressed(long i, long n, int mode)
{
    if (i >= 0 && i < n) return i;
    switch (mode) {
    // A C++ remainder takes the sign of i, hence the added n and the second remainder: with n = 4,
    // i = -1 gives -1, then 3.
    case CU_TR_ADDRESS_MODE_WRAP: return ((i % n) + n) % n;
    case CU_TR_ADDRESS_MODE_MIRROR: {
        // The pattern repeats every 2n texels, its second half running backwards. With n = 4, i =
        // 4 gives 8 - 1 - 4 = 3, and i = -1 gives period 7 and texel 0, so an edge texel shows
        // twice in a row.
        const long period = ((i % (2 * n)) + 2 * n) % (2 * n);
        return period < n ? period : 2 * n - 1 - period;
    }
    case CU_TR_ADDRESS_MODE_BORDER: return -1;
    default: return i < 0 ? 0 : n - 1;
    }
}

// Reads one texel as four floats. One negative index is enough for the border colour; axes the
// texture lacks carry index 0 and pass. The float cases with one and four channels give what the
// loop at the end would, without a call per channel.
void texel(const QbEmuImage& image, const long index[3], bool asInteger, float out[4])
{
    if (index[0] < 0 || index[1] < 0 || index[2] < 0) {
        for (int c = 0; c < 4; ++c) out[c] = image.borderColor[c];
        return;
    }
    const std::size_t bytes = channelBytes(image.format);
    const unsigned char* at = image.texels + std::size_t(index[2]) * image.sliceBytes +
                              std::size_t(index[1]) * image.rowBytes + std::size_t(index[0]) * bytes * image.channels;
    if (image.format == CU_AD_FORMAT_FLOAT && image.channels == 4) {
        std::memcpy(out, at, 4 * sizeof(float));
        return;
    }
    if (image.format == CU_AD_FORMAT_FLOAT && image.channels == 1) {
        std::memcpy(out, at, sizeof(float));
        out[1] = out[2] = 0.0f;
        out[3] = 1.0f;
        return;
    }
    // channels the array lacks read as 0, its alpha as 1
    const std::int32_t integerOne = 1;
    out[0] = out[1] = out[2] = 0.0f;
    out[3] = 1.0f;
    // The integer 1 has other bits than 1.0f. This comes before the loop, which overwrites alpha
    // when the array has four channels.
    if (asInteger) std::memcpy(out + 3, &integerOne, sizeof integerOne);
    for (unsigned int c = 0; c < image.channels && c < 4; ++c) out[c] = channel(image, at + c * bytes, asInteger);
}

}  // namespace

void fetch(unsigned long long object, int dims, float x, float y, float z, float* out)
{
    // Zeros come first: the kernel runs on after a failure below and still reads out, and the
    // linear path adds its corners onto them.
    std::memset(out, 0, 4 * sizeof(float));
    const QbEmuImage* image = imageOf(object, false);
    if (!image) return;
    if (dims != image->dims) {
        fail("a %d-D fetch from a %d-D texture", dims, image->dims);
        return;
    }
    const bool normalized = image->flags & CU_TRSF_NORMALIZED_COORDINATES;
    const bool asInteger = (image->flags & CU_TRSF_READ_AS_INTEGER) && integerFormat(image->format);
    const long size[3] = {long(image->width), long(image->height), long(image->depth)};
    float c[3] = {x, y, z};
    for (int d = 0; d < dims; ++d) {
        const int mode = image->addressMode[d];
        if (!normalized && (mode == CU_TR_ADDRESS_MODE_WRAP || mode == CU_TR_ADDRESS_MODE_MIRROR)) {
            fail("texture %llu: address mode %s needs normalised coordinates", object,
                 mode == CU_TR_ADDRESS_MODE_WRAP ? "wrap" : "mirror");
            return;
        }
        if (normalized) c[d] *= float(size[d]);
        // far outside any array: clamp before the conversion to an index
        if (!(c[d] > -1e9f)) c[d] = c[d] != c[d] ? 0.0f : -1e9f;
        // NaN has already become 0 through the negated comparison above, so floor and the
        // conversion to long get a finite value.
        if (c[d] > 1e9f) c[d] = 1e9f;
    }
    if (image->filterMode == CU_TR_FILTER_MODE_POINT) {
        long index[3] = {0, 0, 0};
        for (int d = 0; d < dims; ++d)
            index[d] = addressed(long(std::floor(c[d])), size[d], image->addressMode[d]);
        texel(*image, index, asInteger, out);
        return;
    }
    if (asInteger) {
        fail("texture %llu: linear filtering of integer reads", object);
        return;
    }
    // linear: the weights in 8-bit fixed point, as the texture units compute them
    long base[3] = {0, 0, 0};
    float weight[3] = {0, 0, 0};
    for (int d = 0; d < dims; ++d) {
        // Texel centres lie at half coordinates. At c = 2.75, b is 2.25, so base is 2 and weight
        // 0.25: three quarters of texel 2 and one quarter of texel 3.
        const float b = c[d] - 0.5f;
        const float whole = std::floor(b);
        base[d] = long(whole);
        weight[d] = std::round((b - whole) * 256.0f) / 256.0f;
    }
    // Bit d of k picks the lower or upper neighbour on axis d, and the corner weights add up to 1.
    // In 2-D, k = 2 is lower x and upper y, weighted (1 - weight[0]) * weight[1].
    const int corners = 1 << dims;
    for (int k = 0; k < corners; ++k) {
        long index[3] = {0, 0, 0};
        float w = 1.0f;
        for (int d = 0; d < dims; ++d) {
            const int upper = (k >> d) & 1;
            // Each neighbour is addressed by itself, so a blend at an edge can take in a wrapped,
            // mirrored, repeated or border texel.
            index[d] = addressed(base[d] + upper, size[d], image->addressMode[d]);
            w *= upper ? weight[d] : 1.0f - weight[d];
        }
        float v[4];
        texel(*image, index, false, v);
        for (int ch = 0; ch < 4; ++ch) out[ch] += w * v[ch];
    }
}

void store(unsigned long long object, int dims, int xBytes, int y, int z, const void* value, std::size_t bytes, int mode)
{
    const QbEmuImage* image = imageOf(object, true);
    if (!image) return;
    if (mode != kTrapBoundaryMode) {
        fail("surface %llu: boundary mode %d (only trap is emulated)", object, mode);
        return;
    }
    if (dims != image->dims) {
        fail("surface %llu: a %d-D store on a %d-D array", object, dims, image->dims);
        return;
    }
    const std::size_t element = channelBytes(image->format) * image->channels;
    if (bytes != element) {
        fail("surface %llu: a store of %zu bytes on an array of %zu-byte elements", object, bytes, element);
        return;
    }
    // The element size is made signed first, so a negative offset stays negative: byte -4 with
    // 4-byte elements gives index -1, which the range check below refuses.
    if (xBytes % long(element) != 0) {
        fail("surface %llu: a store at byte %d, not on an element boundary", object, xBytes);
        return;
    }
    const long index[3] = {xBytes / long(element), y, z};
    const long size[3] = {long(image->width), long(image->height), long(image->depth)};
    for (int d = 0; d < 3; ++d) {
        if (index[d] >= 0 && index[d] < size[d]) continue;
        fail("surface %llu: a store at (%ld, %d, %d) outside the %ldx%ldx%ld array (boundary mode trap)", object,
             index[0], y, z, size[0], size[1], size[2]);
        return;
    }
    std::memcpy(image->texels + std::size_t(index[2]) * image->sliceBytes + std::size_t(index[1]) * image->rowBytes +
                    std::size_t(index[0]) * element,
                value, bytes);
}

}  // namespace qb_emu
