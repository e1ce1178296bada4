/*
 * Brings a local folder in line with a manifest fetched over HTTP, in the order init, connect,
 * plan, sync. connect turns the manifest into items with the expected md5 and size, plan marks
 * those still pending and adds up totals in info, and sync transfers per file or from one stream
 * before it removes stale files. The steps share items, info, streamPath and connected. From
 * connect on, the outcome is a status with a message: 0 for success, 1 for cancelled, -1 for an
 * error. The cancelled flag is polled along the way and ends the work early.
 */
#include "syncdir/syncdir_http.h"

#include <Poco/Path.h>
#include <Poco/String.h>
#include <Poco/URI.h>

#include <algorithm>
#include <system_error>
#include <thread>

#include "item_path.h"
#include "local_folder.h"
#include "transfer_deadline.h"
#include "transfer_helpers.h"
#include "lx/json.h"
#include "lx/log.h"
#include "syncdir/sync_dir.h"
#include "syncdir/local_checksums.h"
#include "syncdir_gzip/gzip.h"
#include "syncdir_manifest/manifest_writer.h"
#include "syncdir_manifest/md5.h"

namespace fs = std::filesystem;

namespace syncdir {

namespace {

// A download goes to its file in pieces this large: fewer reads, writes and digest calls.
constexpr std::size_t kBufferSize = 256 * 1024;

// The callers pass -1 as fallback, which falls outside the accepted versions and sizes, so a
// missing value is refused like a wrong one. For zsize, -1 simply means not compressed.
std::int64_t numberOr(const lx::JsonValue& value, std::int64_t fallback)
{
    return value.isNumber() ? value.integer() : fallback;
}

// A manifest value that should have been a number, as an error message shows it.
std::string describeNumber(const lx::JsonValue& value)
{
    if (value.isNull()) return "missing";
    return value.isNumber() ? std::to_string(value.integer()) : "not a number";
}

// The request target's folder: up to and including its last "/", the query dropped.
std::string folderOf(const std::string& target)
{
    // The query is cut first because a "/" inside it would be taken for the last one:
    // "/a/m.json?p=x/y" gives "/a/".
    std::string path = target.substr(0, target.find('?'));
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("/") : path.substr(0, slash + 1);
}

}  // namespace

// contentFolder serves manifests that name no base. Item paths are appended to it directly, so it
// has to end in "/".
SyncDirHttp::SyncDirHttp() : contentFolder("content/"), md5Engine(std::make_unique<BackgroundMd5>()) {}

SyncDirHttp::~SyncDirHttp() = default;

// targetDir is set only once the target has passed all checks, but sourceUrl is parsed first and
// may already have changed when this returns false.
bool SyncDirHttp::init(const std::string& source, const std::string& target)
{
    std::string error;
    if (!http_client::parseUrl(source, sourceUrl, error)) {
        lx::log::logf(lx::log::kWarning, "sourceUri is no http or https address (%s)", error);
        return false;
    }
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
        // A path without a trailing slash must already exist: "/data/new/" may name a folder still
        // to be made, "/data/new" may not. With ec, a failed lookup counts as not existing instead
        // of throwing.
        accepted = path.is_absolute() && (!path.has_filename() || fs::exists(path, ec));
        if (accepted) {
            // Normalised before the protected-folder check, so that "/data/x/../y/" is judged as
            // "/data/y". This works on the text alone and follows no links. parent_path drops only
            // the trailing slash here.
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

// Only the first component below targetDir is looked up in excludedPaths, so an entry "cache"
// covers "cache/a/b" too, and `forced` is then the answer. Otherwise everything is selected when
// there are no flags or no properties; if both are given, the whole properties text must equal one
// flag.
bool SyncDirHttp::isSelected(const std::string& properties, const fs::path& localPath, bool forced) const
{
    const fs::path relative = localPath.lexically_relative(targetDir);
    const std::string top = relative.empty() ? std::string() : relative.begin()->string();
    if (excludedPaths.count(top)) return forced;
    if (properties.empty() || flags.empty()) return true;
    return flags.count(properties) > 0;
}

// Passes the input to `sink` until it ends, exceeds `limit` or is cancelled. A cancelled copy
// looks like a short input, so callers have to check cancelled themselves. The chunk that exceeds
// the limit is dropped whole, and bytes counts only what reached the sink.
SyncDirHttp::Copied SyncDirHttp::copyStream(std::istream& in, std::int64_t limit,
                                            const std::function<void(const char*, std::size_t)>& sink)
{
    std::string buffer(kBufferSize, '\0');
    Copied copied;
    while (!cancelled) {
        // One byte past the limit tells that the input holds more.
        const std::int64_t room = limit - copied.bytes;
        // With room for 10 bytes this asks for 11: getting 11 means too much, 10 or fewer fits.
        // Capping at kBufferSize - 1 before adding one keeps the read inside the buffer, even for
        // a huge limit.
        in.read(&buffer[0], static_cast<std::streamsize>(std::min<std::int64_t>(kBufferSize - 1, room) + 1));
        const std::streamsize count = in.gcount();
        if (count <= 0) break;
        if (count > room) {
            copied.overLimit = true;
            break;
        }
        sink(buffer.data(), static_cast<std::size_t>(count));
        progress.addBytes(count);
        copied.bytes += count;
        // A short last read sets the fail bit although its bytes are valid, so the loop may stop
        // only after the sink has had them.
        if (in.fail()) break;
    }
    return copied;
}

// For gzipped input the limit and the progress count unpacked bytes, so a small body that inflates
// to a huge text is stopped too.
SyncDirHttp::Copied SyncDirHttp::copyBody(std::istream& body, bool gzipped, std::int64_t limit,
                                          const std::function<void(const char*, std::size_t)>& sink)
{
    if (!gzipped) return copyStream(body, limit, sink);
    gzip::StreamReader reader(body, kBufferSize);
    reader.beginMember();
    gzip::MemberStream inflated(reader);
    return copyStream(inflated, limit, sink);
}

// Fetches the manifest and checks it in full. connected is false from the start until the manifest
// is accepted, and sync refuses to run without it. Each return stores the result in info first,
// because plan and sync go on from there.
SyncInfo SyncDirHttp::connect()
{
    SyncInfo result;
    result.source = sourceUrl.toString();
    result.target = targetDir.string() + "/";
    connected = false;
    try {
        progress.reset();
        http_client::Session session(tls);
        const std::string target = sourceUrl.target();
        std::string text;
        const auto append = [&text](const char* data, std::size_t n) { text.append(data, n); };
        Copied copied;
        // The clock starts at construction, so nothing slow belongs between here and run. The
        // exchange limits call back into this object, which has to outlive the exchange.
        detail::TransferDeadline deadline(transferLimits);
        deadline.run([this] { return sourceUrl.toString(); }, [&] {
            http_client::Request request = requestFor(target);
            request.headers.push_back("User-Agent: SyncDirHttp");
            if (!session.open(request, deadline.exchangeLimits()))
                throw std::runtime_error(detail::exchangeError(session, sourceUrl.toString()));
            if (session.status() != 200) return;
            const std::string lastSegment = Poco::Path(sourceUrl.path, Poco::Path::PATH_UNIX).getFileName();
            // The extension is taken from the URL's path, so a query after "manifest.json.gz" does
            // not hide it. The content type covers addresses without that ending.
            const bool gzipped = Poco::Path(lastSegment).getExtension() == "gz" ||
                                 session.header("Content-Type") == "application/x-gzip";
            copied = copyBody(deadline.body(session), gzipped, kMaxManifestBytes, append);
        });
        // An error page must never be taken for a manifest: a manifest that lists nothing
        // would make the cleanup empty the target directory.
        if (session.status() != 200) {
            result.status = -1;
            result.message = "Manifest request failed: " + std::to_string(session.status()) + " " +
                             session.reason();
            info = result;
            return result;
        }
        // Must come before parsing: a cancelled copy leaves cut-off text, which would be reported
        // as a JSON error.
        if (cancelled) {
            result.status = 1;
            result.message = "User cancelled";
            info = result;
            return result;
        }
        if (copied.overLimit)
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
        // A manifest without this field passes; only a text other than "gzip" is refused.
        if (doc["compression"].isString() && doc["compression"].str() != "gzip")
            throw std::runtime_error("Unsupported compression in manifest: \"" + doc["compression"].str() +
                                     "\" (only \"gzip\" is known)");
        if (doc["last_update"].isString()) result.lastUpdate = doc["last_update"].str();

        // Held in a local until the manifest is accepted. If it stays empty, sync fetches file by
        // file. For a manifest at "/r/m.json", the stream "all.gz" gives "/r/all.gz".
        std::string newStreamPath;
        const lx::JsonValue& stream = doc["stream"];
        if (stream.isString() && !stream.str().empty()) {
            if (!detail::isConfinedRelativePath(stream.str()))
                throw std::runtime_error("Unsafe stream path in manifest: " +
                                         detail::abbreviated(stream.str(), detail::kShownPathBytes));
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

        // Downloads go to the source host whatever the base names: only its (decoded) path counts.
        std::string sourcePath;
        Poco::URI::decode(sourceUrl.path, sourcePath);
        const std::string baseFolder = doc["base"].isString() ? folderOf(Poco::URI(doc["base"].str()).getPath())
                                                              : folderOf(sourcePath) + contentFolder;
        http_client::Url base = sourceUrl;
        // The query belongs to the manifest request and must not carry over to the item addresses.
        base.query.clear();

        std::vector<SyncItem> newItems;
        // The first bad entry sets status -1 and ends the loop, so one bad entry rejects the whole
        // manifest. The path is checked before localPath is built from it.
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
                result.message = "Unsafe path in manifest: " + detail::abbreviated(path, detail::kShownPathBytes);
                break;
            }
            const std::string limitProblem = detail::pathLimitProblem(targetDir, path);
            if (!limitProblem.empty()) {
                result.status = -1;
                result.message = "Path in manifest too long for this system (" + limitProblem +
                                 "): " + detail::abbreviated(path, detail::kShownPathBytes);
                break;
            }
            if (detail::holdsTemporaryName(path)) {
                result.status = -1;
                result.message = "Path in manifest takes a temporary file's name: " +
                                 detail::abbreviated(path, detail::kShownPathBytes);
                break;
            }
            if (!detail::isMd5Text(md5)) {
                result.status = -1;
                result.message = "Bad md5 in manifest for " + path + ": " + md5;
                break;
            }
            SyncItem item;
            base.path = detail::encodeRequestPath(baseFolder + path);
            item.remoteUri = base.toString();
            // isUpToDate compares digests as plain text, so upper-case digits would make an
            // unchanged file look different.
            item.md5 = Poco::toLower(md5);
            item.size = numberOr(element["size"], -1);
            item.zsize = numberOr(element["zsize"], -1);
            // size is required and runs from 0 to kMaxItemBytes. zsize is optional, so only its
            // upper bound is checked: zero, negative or missing means not compressed.
            const bool badSize = !element["size"].isNumber() || item.size < 0 || item.size > kMaxItemBytes;
            if (badSize || item.zsize > kMaxItemBytes) {
                result.status = -1;
                result.message = std::string(badSize ? "Bad size" : "Bad zsize") + " in manifest for " + path + ": " +
                                 (badSize ? describeNumber(element["size"]) : std::to_string(item.zsize));
                break;
            }
            item.compressed = item.zsize > 0;
            // Entries that each keep within the limit can still add up past the int64 range;
            // addBytes then throws and the catch below fails the manifest.
            detail::addBytes(result.transferBytes, item.transferSize());
            detail::addBytes(result.bytes, item.size);
            item.path = path;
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

// Splits at the first "?": "/a/f?v=1" gives the path "/a/f" and the query "v=1". The rest of the
// address comes from sourceUrl, which keeps the request on the source host.
http_client::Request SyncDirHttp::requestFor(const std::string& target) const
{
    http_client::Request request;
    request.url = sourceUrl;
    const std::size_t question = target.find('?');
    request.url.path = target.substr(0, question);
    request.url.query = question == std::string::npos ? std::string() : target.substr(question + 1);
    return request;
}

// Recounts the totals from zero for the current selection. bytes and transferBytes cover the
// selected items, up to date or not, while files counts only the pending ones. The status from
// connect stays in place unless planning is cancelled or fails.
SyncInfo SyncDirHttp::plan()
{
    info.files = 0;
    info.transferBytes = 0;
    info.bytes = 0;
    info.upToDateFiles = 0;
    info.upToDateTransferBytes = 0;
    info.upToDateBytes = 0;
    try {
        std::vector<SyncItem*> selected;
        for (SyncItem& item : items) {
            // Selected items start as pending and markUpToDate only clears the mark, so an item
            // whose check was skipped still counts as to be fetched.
            item.pending = isSelected(item.properties, item.localPath, false);
            if (item.pending) selected.push_back(&item);
        }
        markUpToDate(selected);
        for (const SyncItem* selectedItem : selected) {
            if (cancelled) break;
            const SyncItem& item = *selectedItem;
            detail::addBytes(info.transferBytes, item.transferSize());
            detail::addBytes(info.bytes, item.size);
            if (item.pending) {
                ++info.files;
            } else {
                ++info.upToDateFiles;
                detail::addBytes(info.upToDateTransferBytes, item.transferSize());
                detail::addBytes(info.upToDateBytes, item.size);
            }
        }
        if (cancelled) {
            info.status = 1;
            info.message = "user cancelled";
            return info;
        }
        // Refused before any download: a disk that fills up halfway helps nobody.
        const std::int64_t needed = info.bytes - info.upToDateBytes;
        const std::int64_t available = detail::availableBytes(targetDir);
        if (needed > available) {
            info.status = -1;
            info.message = "Not enough free space in " + targetDir.string() + ": the sync needs " +
                           std::to_string(needed) + " bytes, " + std::to_string(available) + " bytes are free";
        }
    } catch (const std::exception& e) {
        info.status = -1;
        info.message = e.what();
    }
    return info;
}

void SyncDirHttp::markUpToDate(const std::vector<SyncItem*>& selected)
{
    // hardware_concurrency may return 0 when the count is unknown; max turns that into one thread,
    // and kMd5Threads is the upper bound.
    const unsigned threads = std::min(kMd5Threads, std::max(1u, std::thread::hardware_concurrency()));
    forEachWithMd5(selected.size(), threads, [&](std::size_t i, Md5& md5) {
        // Each call changes only the item at its own index, so the threads need no lock for
        // pending. After a cancel the remaining calls do no file work.
        if (!cancelled && isUpToDate(*selected[i], md5)) selected[i]->pending = false;
    });
}

// Tests run from cheap to costly: file type, size, a checksum computed ahead, and last a digest
// over the whole file. Returning false leaves the item pending, while a folder in the file's place
// throws.
bool SyncDirHttp::isUpToDate(const SyncItem& item, Md5& md5) const
{
    const detail::LocalFolder folder = detail::LocalFolder::holding(targetDir, item.path, false);
    if (!folder.isOpen()) return false;
    const std::string name = item.localPath.filename().string();
    switch (folder.type(name)) {
    case fs::file_type::regular:
        break;
    case fs::file_type::directory:
        throw std::runtime_error("a folder where a file belongs: " + folder.pathOf(name).string());
    default:
        return false;  // missing, or a link or special file that the download replaces unread
    }
    const FileStamp stamp = folder.stamp(name);
    if (stamp.size != item.size) return false;
    const std::string ahead = checksumsAhead ? checksumsAhead->checksumOf(folder.pathOf(name), stamp) : "";
    // A checksum found ahead settles the answer either way; the file is read only when there is
    // none.
    if (!ahead.empty()) return ahead == item.md5;
    const std::unique_ptr<detail::LocalFile> file = folder.openForReading(name);
    return md5Hex(file->stream(), md5) == item.md5;
}

// Transfers what plan left pending and then cleans up. Progress totals come from info, so they
// reflect the latest plan. Exceptions, including the one for a missing manifest, end as status -1.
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
        // Checked before the cleanup, so a cancelled run removes no stale files. An exception from
        // the transfer skips the cleanup as well.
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
