#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace syncdir {
namespace detail {

// A relative "/"-separated path that stays below the directory it is appended to: not absolute,
// no empty, "." or ".." segment, no NUL.
bool isConfinedRelativePath(const std::string& path);

// The name of the file that a download of the content `md5` (lower case) is written to, in the
// folder of its item, until its checksum matched: ".syncdir-<md5>.part". No item path may hold
// a name of this form (holdsTemporaryName), so a temporary file never stands where an item belongs.
std::string temporaryNameFor(const std::string& md5);
// Whether the single segment `name` has the form of a temporary file's name, in any letter case
// (the target may lie on a file system that ignores case).
bool isTemporaryName(const std::string& name);
// Whether a segment of the "/"-separated `path` has the form of a temporary file's name.
bool holdsTemporaryName(const std::string& path);

// The name limit of the usual Linux file systems, for a folder that does not tell its own.
constexpr std::size_t kPortableNameMax = 255;

// The deepest item path accepted, in segments. The cleanup holds one open folder per level, so
// the depth stays far below the descriptor limit; real data folders are a few levels deep.
constexpr std::size_t kMaxPathDepth = 64;

// Why the confined path `relative` cannot name a file below `root` on this system, or "" when it
// can: more than kMaxPathDepth segments, a segment longer than the folder name limit, or a path
// longer than the system's path limit (its temporary file's path counts too).
std::string pathLimitProblem(const std::filesystem::path& root, const std::string& relative);

// The longest prefix of `text` of at most `maxBytes` bytes that ends at a UTF-8 character boundary.
std::string utf8Prefix(const std::string& text, std::size_t maxBytes);

// `text` cut to at most `maxBytes` bytes at a UTF-8 character boundary, "..." marking the cut.
std::string abbreviated(const std::string& text, std::size_t maxBytes);

// The most of a path that a message or a log line repeats.
constexpr std::size_t kShownPathBytes = 120;

// Exactly 32 hexadecimal digits.
bool isMd5Text(const std::string& text);

// `dir` with each "/"-separated segment of `relative` appended.
std::filesystem::path appendSegments(const std::filesystem::path& dir, const std::string& relative);

// `dir` or its nearest parent that exists (a target may not exist before its first sync).
std::filesystem::path nearestExistingFolder(const std::filesystem::path& dir);

// "/" or the home folder, which a sync must never clean.
bool isProtectedFolder(const std::filesystem::path& dir);

}  // namespace detail
}  // namespace syncdir
