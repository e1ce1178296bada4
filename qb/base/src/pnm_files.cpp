/*
 * Writes raw pixels as binary PNM files, grey as .pgm and colour as .ppm. Both public overloads
 * run the same template and differ only in the function that turns one sample into a byte. The
 * header goes out first, then the pixels row by row through one reused buffer.
 */
#include <cerrno>
#include <cmath>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "qb/image_files.h"
#include "qb/resources.h"

namespace qb {

namespace {

// The low 8 bits of value * 255 + 0.5 truncated toward zero (no clamping: values outside
// 0..1 wrap around); values beyond any integer give 0.
std::uint8_t floatToByte(float value)
{
    const double scaled = static_cast<double>(value * 255.0f + 0.5f);
    // Written as a negated comparison so that NaN, which fails every comparison, also returns 0.
    // The bound keeps the cast to int64_t below defined.
    if (!(std::fabs(scaled) < 9.0e18)) return 0;
    // For example 0.5 gives 128.0 and so 128, while -0.2 gives -50.5, truncated to -50, whose low
    // 8 bits are 206.
    return static_cast<std::uint8_t>(static_cast<std::int64_t>(scaled) & 0xFF);
}

std::uint8_t byteToByte(std::uint8_t value) { return value; }

template <typename T, typename ToByte>
void writePNM(const std::string& prefix, const T* data, std::int32_t width, std::int32_t height,
              std::int32_t channels, ToByte toByte)
{
    // Checked before the file is opened, so a bad channel count neither creates nor truncates a
    // file.
    if (channels != 1 && channels != 3 && channels != 4)
        throw std::invalid_argument("savePNM: 1, 3 or 4 channels, not " + std::to_string(channels));
    const std::string path = prefix + (channels == 1 ? ".pgm" : ".ppm");
    errno = 0;
    std::ofstream out(path, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!out.is_open()) throw std::runtime_error("Could not save " + path + ": " + lastFileError());

    out << (channels == 1 ? "P5\n" : "P6\n") << width << "\n" << height << "\n" << "255" << std::endl;
    const std::size_t written = channels == 1 ? 1 : 3;
    // A negative width becomes an empty row; cast directly to size_t it would ask for a huge
    // buffer.
    std::vector<char> row(static_cast<std::size_t>(std::max(width, 0)) * written);
    for (std::int32_t r = 0; r < height; ++r) {
        for (std::int32_t c = 0; c < width; ++c) {
            // The step through the source uses channels, not written, so a fourth channel is
            // skipped. With width 2 and 4 channels, the pixel at r = 1, c = 1 starts at sample 4 *
            // 3 = 12.
            const T* pixel = data + static_cast<std::size_t>(channels) * (static_cast<std::size_t>(width) * r + c);
            for (std::size_t k = 0; k < written; ++k) row[c * written + k] = static_cast<char>(toByte(pixel[k]));
        }
        out.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
    out.close();
    if (out.fail()) throw std::runtime_error("Could not save " + path + ": " + lastFileError());
}

}  // namespace

void savePNM(const std::string& prefix, const std::uint8_t* data, std::int32_t width, std::int32_t height,
             std::int32_t channels)
{
    writePNM(prefix, data, width, height, channels, byteToByte);
}

void savePNM(const std::string& prefix, const float* data, std::int32_t width, std::int32_t height,
             std::int32_t channels)
{
    writePNM(prefix, data, width, height, channels, floatToByte);
}

}  // namespace qb
