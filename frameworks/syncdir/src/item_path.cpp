#include "item_path.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include <unistd.h>

namespace fs = std::filesystem;

namespace syncdir {
namespace detail {

namespace {

// The path limit of Linux, for a folder that does not tell its own.
constexpr long kPortablePathMax = 4096;

// What surrounds the checksum in a temporary file's name.
constexpr std::string_view kTemporaryPrefix = ".syncdir-";
constexpr std::string_view kTemporarySuffix = ".part";
constexpr std::size_t kMd5Digits = 32;
constexpr std::size_t kTemporaryNameBytes = kTemporaryPrefix.size() + kMd5Digits + kTemporarySuffix.size();

// Hands each "/"-separated segment of `path` (empty ones too) to `visit` until it answers false;
// false then.
template <typename Visit>
bool eachSegment(const std::string& path, Visit visit)
{
    for (std::size_t begin = 0;;) {
        const std::size_t end = std::min(path.find('/', begin), path.size());
        if (!visit(path.substr(begin, end - begin))) return false;
        if (end == path.size()) return true;
        begin = end + 1;
    }
}

bool equalsIgnoringCase(std::string_view text, std::string_view lowerCase)
{
    if (text.size() != lowerCase.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != lowerCase[i]) return false;
    return true;
}

long pathLimit(const fs::path& root, int name, long fallback)
{
    const long limit = ::pathconf(nearestExistingFolder(root).c_str(), name);
    return limit > 0 ? limit : fallback;
}

// The longest path text below `root` that the system takes, in bytes (the limit counts the NUL).
std::size_t maxPathBytes(const fs::path& root)
{
    return static_cast<std::size_t>(pathLimit(root, _PC_PATH_MAX, kPortablePathMax)) - 1;
}

}  // namespace

bool isConfinedRelativePath(const std::string& path)
{
    return path.find('\0') == std::string::npos && eachSegment(path, [](const std::string& segment) {
               return !segment.empty() && segment != "." && segment != "..";
           });
}

std::string temporaryNameFor(const std::string& md5)
{
    return std::string(kTemporaryPrefix) + md5 + std::string(kTemporarySuffix);
}

bool isTemporaryName(const std::string& name)
{
    if (name.size() != kTemporaryNameBytes) return false;
    const std::string_view text(name);
    return equalsIgnoringCase(text.substr(0, kTemporaryPrefix.size()), kTemporaryPrefix) &&
           isMd5Text(name.substr(kTemporaryPrefix.size(), kMd5Digits)) &&
           equalsIgnoringCase(text.substr(kTemporaryPrefix.size() + kMd5Digits), kTemporarySuffix);
}

bool holdsTemporaryName(const std::string& path)
{
    return !eachSegment(path, [](const std::string& segment) { return !isTemporaryName(segment); });
}

std::string pathLimitProblem(const fs::path& root, const std::string& relative)
{
    const std::size_t nameMax =
        static_cast<std::size_t>(pathLimit(root, _PC_NAME_MAX, static_cast<long>(kPortableNameMax)));
    std::size_t depth = 0;
    std::size_t overlongName = 0;  // the bytes of the first name past the limit
    eachSegment(relative, [&](const std::string& segment) {
        ++depth;
        if (segment.size() > nameMax) overlongName = segment.size();
        return overlongName == 0;
    });
    if (overlongName > 0)
        return "a name of " + std::to_string(overlongName) + " bytes (at most " + std::to_string(nameMax) + ")";
    if (depth > kMaxPathDepth)
        return std::to_string(depth) + " levels deep (at most " + std::to_string(kMaxPathDepth) + ")";
    // The temporary file lies beside the item, under a name of its own length.
    const std::size_t slash = relative.rfind('/');
    const std::size_t folderBytes = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t bytes = root.string().size() + 1 + std::max(relative.size(), folderBytes + kTemporaryNameBytes);
    const std::size_t maxBytes = maxPathBytes(root);
    if (bytes > maxBytes)
        return "a local path of " + std::to_string(bytes) + " bytes with its temporary file (at most " +
               std::to_string(maxBytes) + ")";
    return std::string();
}

std::string utf8Prefix(const std::string& text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes) return text;
    std::size_t keep = maxBytes;
    while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
    return text.substr(0, keep);
}

std::string abbreviated(const std::string& text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes) return text;
    return utf8Prefix(text, maxBytes > 3 ? maxBytes - 3 : 0) + "...";
}

bool isMd5Text(const std::string& text)
{
    if (text.size() != 32) return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

fs::path appendSegments(const fs::path& dir, const std::string& relative)
{
    fs::path result = dir;
    eachSegment(relative, [&result](const std::string& segment) {
        result /= segment;
        return true;
    });
    return result;
}

fs::path nearestExistingFolder(const fs::path& dir)
{
    fs::path existing = dir;
    std::error_code ec;
    while (!fs::exists(existing, ec) && existing.has_relative_path()) existing = existing.parent_path();
    return existing;
}

bool isProtectedFolder(const fs::path& dir)
{
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(dir, ec);
    const fs::path& checked = ec ? dir : real;
    if (checked == checked.root_path()) return true;
    if (const char* home = std::getenv("HOME")) {
        if (*home) {
            const fs::path homeReal = fs::weakly_canonical(fs::path(home), ec);
            if (!ec && (checked == homeReal || checked / "" == homeReal / "")) return true;
        }
    }
    return false;
}

}  // namespace detail
}  // namespace syncdir
