/*
 * Shared helpers for the database tests: a temporary folder that lives as long as its object, a
 * ready-made result group carrying one flag, and small file checks.
 */
#include "database_fixture.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace database_test {

TempFolder::TempFolder(const std::string& name)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (name + " XXXXXX")).string();
    // mkdtemp overwrites the six X characters in place, so it needs a writable, zero-terminated
    // copy of the pattern; path_ then takes the name it made.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buffer.data();
}

TempFolder::~TempFolder()
{
    // With the error_code overload a failed removal is not thrown out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

tfw::ResultGroup makeGroup(const std::string& testId, const std::vector<std::pair<std::string, double>>& results)
{
    tfw::ResultGroup group;
    group.setTestId(testId);
    group.setConfiguration("PoCL CPU");
    for (const auto& r : results) {
        tfw::Result result;
        result.setTestId(testId);
        result.setResultId(r.first);
        result.setScore(r.second);
        result.setStatus(tfw::Result::OK);
        result.setUnit("MPixels/s");
        group.addResult(result);
    }
    group.flags().push_back("flagged");
    return group;
}

std::string fileStart(const std::string& path, std::size_t count)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes(count, '\0');
    in.read(&bytes[0], static_cast<std::streamsize>(count));
    // A file shorter than count gives only the bytes read, and one that cannot be opened gives an
    // empty string.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

bool fileExists(const std::string& path) { return std::filesystem::exists(path); }

}  // namespace database_test
