#include "syncdir/syncdir_http.h"

#include <Poco/DigestStream.h>
#include <Poco/InflatingStream.h>
#include <Poco/MD5Engine.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Path.h>
#include <Poco/String.h>

#include <fstream>
#include <sstream>
#include <system_error>

#include "item_path.h"
#include "transfer_helpers.h"
#include "lx/json.h"
#include "lx/log.h"
#include "lx/require.h"
#include "syncdir/sync_dir.h"

namespace fs = std::filesystem;

namespace syncdir {

namespace {

constexpr std::size_t kBufferSize = 8192;

// A requirement check reported through the runtime library with this operation's name.
#define SYNCDIR_REQUIRE(expr, function)                                                         \
    do {                                                                                        \
        if (!(expr)) ::lx::require_exception_core(#expr, __FILE__, __LINE__, function, nullptr); \
    } while (0)

std::int64_t numberOr(const lx::JsonValue& value, std::int64_t fallback)
{
    return value.isNumber() ? value.integer() : fallback;
}

// A stream buffer that appends to a string and refuses to grow past a limit.
class CappedStringBuf : public std::streambuf {
public:
    CappedStringBuf(std::string& out, std::int64_t limit) : out_(out), limit_(limit) {}

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        if (static_cast<std::int64_t>(out_.size()) + n > limit_) return 0;
        out_.append(s, static_cast<std::size_t>(n));
        return n;
    }
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        char ch = traits_type::to_char_type(c);
        return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }

private:
    std::string& out_;
    std::int64_t limit_;
};

// The request target's folder: up to and including its last "/", the query dropped.
std::string folderOf(const std::string& target)
{
    std::string path = target.substr(0, target.find('?'));
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("/") : path.substr(0, slash + 1);
}

}  // namespace

SyncDirHttp::SyncDirHttp() : contentFolder("content/"), md5Engine(new Poco::MD5Engine) {}

SyncDirHttp::~SyncDirHttp() = default;

bool SyncDirHttp::init(const std::string& source, const std::string& target)
{
    sourceUri = Poco::URI(source);
    Poco::URI targetUri(target);
    const std::string& host = targetUri.getHost();
    // No drive letters here: a host part other than "localhost" names no local directory.
    // A query or fragment means the path was not percent-encoded, so it would name
    // another directory than the one meant.
    bool accepted = (host.empty() || host == "localhost") && targetUri.getRawQuery().empty() &&
                    targetUri.getFragment().empty() && !targetUri.getPath().empty();
    if (accepted) {
        fs::path path(targetUri.getPath());
        std::error_code ec;
        accepted = path.is_absolute() && (!path.has_filename() || fs::exists(path, ec));
        if (accepted) {
            path = path.lexically_normal();
            if (!path.has_filename() && path != path.root_path()) path = path.parent_path();
            accepted = !detail::isProtectedFolder(path);
            if (accepted) targetDir = path;
        }
    }
    if (!accepted) {
        lx::log::Logger::log(lx::log::kWarning, "targetUri must be absolute directory path");
        return false;
    }
    return true;
}

bool SyncDirHttp::isSelected(const std::string& properties, const fs::path& localPath, bool forced) const
{
    const fs::path relative = localPath.lexically_relative(targetDir);
    const std::string top = relative.empty() ? std::string() : relative.begin()->string();
    if (excludedPaths.count(top)) return forced;
    if (properties.empty() || flags.empty()) return true;
    return flags.count(properties) > 0;
}

std::int64_t SyncDirHttp::copyStream(std::istream& in, std::ostream& out, std::ostream* digest)
{
    std::string buffer(kBufferSize, '\0');
    std::int64_t total = 0;
    in.read(&buffer[0], kBufferSize);
    std::streamsize count = in.gcount();
    while (count > 0 && !cancelled) {
        total += count;
        out.write(buffer.data(), count);
        progress.addBytes(count);
        if (digest) digest->write(buffer.data(), count);
        if (in.fail() || out.fail() || cancelled) break;
        in.read(&buffer[0], kBufferSize);
        count = in.gcount();
    }
    if (digest) digest->flush();
    return total;
}

std::string SyncDirHttp::fileChecksum(std::istream& in)
{
    md5Engine->reset();
    std::string buffer(kBufferSize, '\0');
    while (in.read(&buffer[0], kBufferSize), in.gcount() > 0)
        md5Engine->update(buffer.data(), static_cast<unsigned>(in.gcount()));
    if (in.bad()) throw std::runtime_error("read error while computing a checksum");
    return Poco::DigestEngine::digestToHex(md5Engine->digest());
}

SyncInfo SyncDirHttp::connect()
{
    static const char* const kOperation = "syncdir::SyncDirHttp::connect";
    SyncInfo result;
    result.source = sourceUri.toString();
    result.target = targetDir.string() + "/";
    connected = false;
    try {
        progress.reset();
        const Poco::UInt16 port = sourceUri.getPort() ? sourceUri.getPort() : 80;
        Poco::Net::HTTPClientSession session(sourceUri.getHost(), port);
        std::string target = sourceUri.getPathAndQuery();
        if (target.empty()) target = "/";
        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, target,
                                       Poco::Net::HTTPMessage::HTTP_1_1);
        request.set("User-Agent", "SyncDirHttp");
        session.sendRequest(request);
        Poco::Net::HTTPResponse response;
        std::istream& body = session.receiveResponse(response);
        // An error page must never be taken for a manifest: a manifest that lists nothing
        // would make the cleanup empty the target directory.
        if (response.getStatus() != Poco::Net::HTTPResponse::HTTP_OK) {
            result.status = -1;
            result.message = "Manifest request failed: " + std::to_string(response.getStatus()) + " " +
                             response.getReason();
            info = result;
            return result;
        }
        const std::string contentType = response.get("Content-Type", "");
        const std::string lastSegment = Poco::Path(sourceUri.getPath(), Poco::Path::PATH_UNIX).getFileName();
        const bool gzipped = Poco::Path(lastSegment).getExtension() == "gz" ||
                             contentType == "application/x-gzip";

        std::string text;
        CappedStringBuf textBuf(text, kMaxManifestBytes);
        std::ostream textOut(&textBuf);
        std::int64_t copied = 0;
        if (gzipped) {
            Poco::InflatingInputStream inflated(body, Poco::InflatingStreamBuf::STREAM_GZIP);
            copied = copyStream(inflated, textOut, nullptr);
        } else {
            copied = copyStream(body, textOut, nullptr);
        }
        if (cancelled) {
            result.status = 1;
            result.message = "User cancelled";
            info = result;
            return result;
        }
        if (copied != static_cast<std::int64_t>(text.size()))
            throw std::runtime_error("Manifest too large (over " + std::to_string(kMaxManifestBytes) + " bytes)");

        lx::JsonValue doc;
        lx::Result parse;
        if (!doc.fromString(text, parse) || !doc.isObject()) {
            result.status = -1;
            result.message = "Failed to parse response (JSON error)";
            info = result;
            return result;
        }

        const std::int64_t version = numberOr(doc["version"], -1);
        if (version < 3 || version > 5) {
            result.status = -1;
            result.message = "Version mismatch.";
            info = result;
            return result;
        }
        if (doc["compression"].isString()) {
            const std::string& compression = doc["compression"].str();
            SYNCDIR_REQUIRE(compression == "gzip", kOperation);
        }
        if (doc["last_update"].isString()) result.lastUpdate = doc["last_update"].str();

        std::string newStreamPath;
        const lx::JsonValue& stream = doc["stream"];
        if (stream.isString() && !stream.str().empty()) {
            if (!detail::isConfinedRelativePath(stream.str()))
                throw std::runtime_error("Unsafe stream path in manifest: " + stream.str());
            newStreamPath = folderOf(target) + detail::encodeRequestPath(stream.str());
        }

        const lx::JsonValue& required = doc["files"]["required"];
        if (!required.isArray() || required.size() == 0) {
            // Without files every local file would count as stale.
            result.status = -1;
            result.message = "Manifest lists no files.";
            info = result;
            return result;
        }
        result.files = static_cast<std::uint32_t>(required.size());

        Poco::URI base;
        if (doc["base"].isString()) {
            base = Poco::URI(doc["base"].str());
        } else {
            base = sourceUri;
            base.setPath(folderOf(sourceUri.getPath()) + contentFolder);
        }
        base.setScheme("http");
        if (base.getPort() == 0) base.setPort(80);
        const std::string baseFolder = folderOf(base.getPath());

        std::vector<SyncItem> newItems;
        for (std::size_t i = 0; i < required.size(); ++i) {
            const lx::JsonValue& element = required[i];
            if (!element["path"].isString()) {
                result.status = -1;
                result.message = "Schema error. Missing \"path\" element.";
                break;
            }
            const std::string& path = element["path"].str();
            const std::string md5 = element["md5"].isString() ? element["md5"].str() : std::string();
            if (!detail::isConfinedRelativePath(path)) {
                result.status = -1;
                result.message = "Unsafe path in manifest: " + path;
                break;
            }
            if (!detail::isMd5Text(md5)) {
                result.status = -1;
                result.message = "Bad md5 in manifest for " + path + ": " + md5;
                break;
            }
            SyncItem item;
            item.remoteUri = base.getScheme() + "://" + base.getAuthority() + detail::encodeRequestPath(baseFolder + path);
            item.md5 = Poco::toLower(md5);
            item.size = numberOr(element["size"], -1);
            item.zsize = numberOr(element["zsize"], -1);
            SYNCDIR_REQUIRE(item.size >= 0, kOperation);
            item.compressed = item.zsize > 0;
            result.transferBytes += item.transferSize();
            result.bytes += item.size;
            item.localPath = detail::appendSegments(targetDir, path);
            if (element["properties"].isString()) item.properties = element["properties"].str();
            newItems.push_back(std::move(item));
        }
        if (result.status == 0) {
            // Items and stream path change only with a manifest that was read in full.
            items = std::move(newItems);
            streamPath = newStreamPath;
            connected = true;
        }
    } catch (const std::exception& e) {
        result.status = -1;
        result.message = e.what();
    }
    info = result;
    return result;
}

SyncInfo SyncDirHttp::plan()
{
    info.files = 0;
    info.transferBytes = 0;
    info.bytes = 0;
    info.upToDateFiles = 0;
    info.upToDateTransferBytes = 0;
    info.upToDateBytes = 0;
    try {
        for (SyncItem& item : items) {
            if (cancelled) break;
            item.pending = isSelected(item.properties, item.localPath, false);
            if (!item.pending) continue;
            if (fs::exists(item.localPath) &&
                static_cast<std::int64_t>(fs::file_size(item.localPath)) == item.size) {
                std::ifstream in(item.localPath, std::ios::binary);
                if (!in) throw std::runtime_error("cannot open " + item.localPath.string());
                if (fileChecksum(in) == item.md5) item.pending = false;
            }
            info.transferBytes += item.transferSize();
            info.bytes += item.size;
            if (item.pending) {
                ++info.files;
            } else {
                ++info.upToDateFiles;
                info.upToDateTransferBytes += item.transferSize();
                info.upToDateBytes += item.size;
            }
        }
        if (cancelled) {
            info.status = 1;
            info.message = "user cancelled";
        }
    } catch (const std::exception& e) {
        info.status = -1;
        info.message = e.what();
    }
    return info;
}

SyncResult SyncDirHttp::sync()
{
    SyncResult result;
    try {
        if (!connected) throw std::runtime_error("No manifest: connect did not succeed.");
        progress.reset();
        progress.setTotals(static_cast<std::int32_t>(info.files), info.bytes, info.transferBytes,
                           info.upToDateBytes);
        if (streamPath.empty()) {
            lx::log::Logger::log(lx::log::kInfo, "syncing per file");
            result = syncPerFile();
        } else {
            lx::log::Logger::log(lx::log::kInfo, "syncing from stream");
            result = syncFromStream();
        }
        if (cancelled) {
            result.status = 1;
            result.message = "user cancelled";
        } else {
            removeStaleFiles();
        }
    } catch (const std::exception& e) {
        result.status = -1;
        result.message = e.what();
    }
    return result;
}

}  // namespace syncdir
