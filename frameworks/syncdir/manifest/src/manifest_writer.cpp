#include "syncdir_manifest/manifest_writer.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "syncdir_gzip/gzip.h"
#include "syncdir_manifest/md5.h"

namespace fs = std::filesystem;

namespace syncdir {

namespace {

std::ifstream openInput(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + file.string());
    return in;
}

}  // namespace

std::string md5Hex(std::istream& in)
{
    Md5 digest;
    return md5Hex(in, digest);
}

std::string md5Hex(std::istream& in, Md5& digest)
{
    digest.reset();
    char buffer[65536];
    while (in.read(buffer, sizeof buffer), in.gcount() > 0) digest.update(buffer, static_cast<std::size_t>(in.gcount()));
    if (in.bad()) throw std::runtime_error("read error while hashing");
    return digest.hexDigest();
}

std::vector<ManifestEntry> scanFolder(const std::string& root, const ManifestOptions& options)
{
    const fs::path base(root);
    std::vector<ManifestEntry> entries;
    for (fs::recursive_directory_iterator it(base), end; it != end; ++it) {
        if (it->symlink_status().type() != fs::file_type::regular) continue;
        ManifestEntry entry;
        entry.path = it->path().lexically_relative(base).generic_string();
        entry.size = static_cast<std::int64_t>(it->file_size());
        entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(),
              [](const ManifestEntry& a, const ManifestEntry& b) { return a.path < b.path; });
    for (ManifestEntry& entry : entries) {
        const fs::path file = base / entry.path;
        {
            std::ifstream in = openInput(file);
            entry.md5 = md5Hex(in);
        }
        if (options.compress && options.compress(entry.path, entry.size)) {
            std::ifstream in = openInput(file);
            entry.zsize = gzip::compress(in, [](const char*, std::size_t) {});
        }
        if (options.properties) entry.properties = options.properties(entry.path);
    }
    return entries;
}

lx::JsonValue manifestJson(const std::vector<ManifestEntry>& entries, const ManifestOptions& options)
{
    lx::JsonValue doc = lx::JsonValue::object();
    doc["version"] = options.version;
    if (!options.lastUpdate.empty()) doc["last_update"] = options.lastUpdate;
    if (!options.stream.empty()) doc["stream"] = options.stream;
    if (!options.base.empty()) doc["base"] = options.base;
    lx::JsonValue required = lx::JsonValue::array();
    for (const ManifestEntry& entry : entries) {
        lx::JsonValue item = lx::JsonValue::object();
        item["path"] = entry.path;
        item["md5"] = entry.md5;
        item["size"] = static_cast<long long>(entry.size);
        if (entry.zsize > 0) item["zsize"] = static_cast<long long>(entry.zsize);
        if (!entry.properties.empty()) item["properties"] = entry.properties;
        required.push_back(item);
    }
    doc["files"]["required"] = required;
    return doc;
}

std::int64_t writeStream(const std::string& root, const std::vector<ManifestEntry>& entries,
                         std::ostream& out)
{
    std::int64_t total = 0;
    char buffer[8192];
    for (const ManifestEntry& entry : entries) {
        const fs::path file = fs::path(root) / entry.path;
        std::ifstream in = openInput(file);
        std::int64_t written = 0;
        if (entry.zsize > 0) {
            written = gzip::compress(in, [&out](const char* p, std::size_t n) {
                out.write(p, static_cast<std::streamsize>(n));
            });
        } else {
            while (in.read(buffer, sizeof buffer), in.gcount() > 0) {
                out.write(buffer, in.gcount());
                written += in.gcount();
            }
        }
        if (!out) throw std::runtime_error("write error in stream file");
        if (written != entry.transferSize())
            throw std::runtime_error("file changed since the scan: " + file.string());
        total += written;
    }
    return total;
}

}  // namespace syncdir
