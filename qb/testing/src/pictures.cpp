/*
 * Writes raw RGBA8 pixels as a PNG into the test's folder and copies it to a second folder when
 * the environment names one. savePicture ends in keepPicture, so its pictures need no further
 * call.
 */
#include "qb/testing/pictures.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "qb/image.h"
#include "qb/image_files.h"

namespace qb {
namespace testing {

std::string savePicture(const std::vector<std::uint8_t>& rgba, int width, int height, const std::string& folder,
                        const std::string& name, bool flipVertically)
{
    // Widened before multiplying, so the product is not formed in int; 256 x 144 needs 147456
    // bytes.
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    if (rgba.size() != bytes) throw std::invalid_argument("savePicture: " + name + " does not hold width x height RGBA8");
    qb::Image image(width, height, qb::Image::RGBA8);
    std::copy(rgba.begin(), rgba.end(), image.data());
    const std::string path = (std::filesystem::path(folder) / name).string();
    qb::savePNG(image, path, flipVertically);
    keepPicture(path);
    return path;
}

void keepPicture(const std::string& path)
{
    const char* keep = std::getenv(kPictureFolderVariable);
    if (!keep || !*keep) return;
    std::filesystem::create_directories(keep);
    // Without overwriting, a second run into the same folder would throw. Pictures with equal file
    // names replace one another.
    std::filesystem::copy_file(path, std::filesystem::path(keep) / std::filesystem::path(path).filename(),
                               std::filesystem::copy_options::overwrite_existing);
}

}  // namespace testing
}  // namespace qb
