#include "item_path.h"

#include <cctype>
#include <cstdlib>
#include <system_error>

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
