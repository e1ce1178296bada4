#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qb {
namespace testing {

// The environment variable naming a folder that keeps copies of the pictures tests draw.
inline constexpr const char* kPictureFolderVariable = "CALCUVIA_TEST_PICTURES";

// Saves an RGBA8 frame of width x height as "<folder>/<name>" (a PNG; flipVertically for
// frames read back bottom row first), folder being the test's own temporary folder. With
// CALCUVIA_TEST_PICTURES set, a copy goes there too, under the same name, for a look
// after the run. Returns the saved file's path; throws when a file cannot be written.
std::string savePicture(const std::vector<std::uint8_t>& rgba, int width, int height, const std::string& folder,
                        const std::string& name, bool flipVertically);

// With CALCUVIA_TEST_PICTURES set, copies a picture file the test already wrote there, under
// its own name; else nothing.
void keepPicture(const std::string& path);

}  // namespace testing
}  // namespace qb
