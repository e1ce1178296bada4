#pragma once

#include <filesystem>
#include <string>

namespace syncdir {
namespace detail {

// A relative "/"-separated path that stays below the directory it is appended to: not absolute,
// no empty, "." or ".." segment, no NUL.
bool isConfinedRelativePath(const std::string& path);

// Exactly 32 hexadecimal digits.
bool isMd5Text(const std::string& text);

// `dir` with each "/"-separated segment of `relative` appended.
std::filesystem::path appendSegments(const std::filesystem::path& dir, const std::string& relative);

// "/" or the home folder, which a sync must never clean.
bool isProtectedFolder(const std::filesystem::path& dir);

}  // namespace detail
}  // namespace syncdir
