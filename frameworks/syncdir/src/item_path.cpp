#include "item_path.h"

#include <cctype>
#include <cstdlib>
#include <system_error>

#include <unistd.h>

namespace fs = std::filesystem;

namespace syncdir {
namespace detail {

bool isConfinedRelativePath(const std::string& path)
{
    if (path.empty() || path.front() == '/' || path.find('\0') != std::string::npos) return false;
    std::size_t begin = 0;
    while (true) {
        std::size_t end = path.find('/', begin);
        const std::string segment = path.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        if (segment.empty() || segment == "." || segment == "..") return false;
        if (end == std::string::npos) return true;
        begin = end + 1;
    }
}

namespace {

// The path limit of Linux, for a folder that does not tell its own.
constexpr long kPortablePathMax = 4096;
// The ".<md5>" that a temporary file may add to an item's name.
constexpr std::size_t kTemporarySuffixBytes = 33;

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

std::string pathLimitProblem(const fs::path& root, const std::string& relative)
{
    const std::size_t nameMax =
        static_cast<std::size_t>(pathLimit(root, _PC_NAME_MAX, static_cast<long>(kPortableNameMax)));
    std::size_t depth = 0;
    for (std::size_t begin = 0; begin <= relative.size(); ++depth) {
        std::size_t end = relative.find('/', begin);
        if (end == std::string::npos) end = relative.size();
        if (end - begin > nameMax)
            return "a name of " + std::to_string(end - begin) + " bytes (at most " + std::to_string(nameMax) + ")";
        begin = end + 1;
    }
    if (depth > kMaxPathDepth)
        return std::to_string(depth) + " levels deep (at most " + std::to_string(kMaxPathDepth) + ")";
    const std::size_t bytes = root.string().size() + 1 + relative.size() + kTemporarySuffixBytes;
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
    std::size_t begin = 0;
    while (begin <= relative.size()) {
        std::size_t end = relative.find('/', begin);
        if (end == std::string::npos) end = relative.size();
        result /= relative.substr(begin, end - begin);
        begin = end + 1;
    }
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
