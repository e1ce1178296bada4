/*
 * Downloads each pending item with a request of its own and resumes from a partial file where one
 * exists. For each item, downloadFile feeds the bytes already on disk to md5Engine and asks for
 * the rest, then receiveFile interprets the status, appends or starts over, and renames the file
 * into place once the checksum matches. The digest must cover exactly the bytes in the partial
 * file at every stage, so the engine is reset whenever the file starts afresh. One session serves
 * all the requests in turn.
 */
#include <Poco/URI.h>

#include <algorithm>

#include "item_path.h"
#include "local_folder.h"
#include "transfer_deadline.h"
#include "lx/log.h"
#include "syncdir/syncdir_http.h"
#include "syncdir_manifest/md5.h"
#include "transfer_helpers.h"

namespace fs = std::filesystem;

namespace syncdir {

namespace detail {

void drain(std::istream& body)
{
    char buffer[8192];
    // The loop tests gcount rather than the stream's state, because a final short block sets the
    // fail bit although it delivered bytes.
    while (body.read(buffer, sizeof buffer), body.gcount() > 0) {
    }
}

std::string encodeRequestPath(const std::string& decodedPath)
{
    std::string out;
    // These characters have a meaning of their own in a request: a file named "a?b" must be sent
    // as "a%3Fb", or the server would take "b" for a query.
    Poco::URI::encode(decodedPath, "?#%", out);
    return out;
}

}  // namespace detail

SyncResult SyncDirHttp::syncPerFile()
{
    http_client::Session session(tls);
    std::int32_t started = 0;
    for (const SyncItem& item : items) {
        // Cancellation ends the loop without an exception, so the caller gets an ordinary result.
        if (cancelled) break;
        if (!item.pending) continue;
        const detail::LocalFolder folder = detail::LocalFolder::holding(targetDir, item.path, true);
        // The index counts only the items that are downloaded, not their position in the full
        // list.
        progress.startFile(started++, item.localPath.string(), item.size);
        downloadFile(session, folder, item);
    }
    return SyncResult();
}

void SyncDirHttp::downloadFile(http_client::Session& session, const detail::LocalFolder& folder,
                               const SyncItem& item)
{
    const std::string partName = detail::temporaryNameFor(item.md5);
    http_client::Url remote;
    std::string error;
    if (!http_client::parseUrl(item.remoteUri, remote, error))
        throw std::runtime_error("bad address " + item.remoteUri + ": " + error);
    // Two attempts at most: a partial file that the server refuses to resume is dropped and
    // the whole file asked for once more.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Belongs inside the loop: a second attempt must not inherit the digest of the partial
        // file that was dropped.
        md5Engine->reset();
        std::int64_t offset = 0;
        const fs::file_type partType = folder.type(partName);
        if (partType != fs::file_type::not_found) {
            if (partType != fs::file_type::regular) {
                folder.remove(partName);  // never write through a link or into a directory
            } else {
                const std::unique_ptr<detail::LocalFile> in = folder.openForReading(partName);
                char buffer[8192];
                // Hashing the old bytes also measures them: after a partial file of 1000 bytes the
                // offset is 1000 and the request asks for "bytes=1000-".
                while (in->stream().read(buffer, sizeof buffer), in->stream().gcount() > 0) {
                    md5Engine->update(buffer, static_cast<std::size_t>(in->stream().gcount()));
                    offset += in->stream().gcount();
                }
            }
        }
        lx::log::logf(lx::log::kInfo, "downloading: %s [%s]", item.remoteUri, item.localPath.string());

        http_client::Request request = requestFor(remote.path);
        request.headers.push_back("User-Agent: SyncDirHttp");
        if (offset > 0) request.headers.push_back("Range: bytes=" + std::to_string(offset) + "-");
        // A trickle or an endless header ends too.
        detail::TransferDeadline deadline(transferLimits);
        const bool done = deadline.run([&item] { return item.localPath.string(); }, [&] {
            if (!session.open(request, deadline.exchangeLimits()))
                throw std::runtime_error(detail::exchangeError(session, item.remoteUri));
            return receiveFile(session, deadline.body(session), folder, item, offset, attempt == 0);
        });
        // False comes back only from a refused resume on the first attempt; other failures leave
        // the loop as exceptions.
        if (done) return;
    }
}

bool SyncDirHttp::receiveFile(http_client::Session& session, std::istream& body, const detail::LocalFolder& folder,
                              const SyncItem& item, std::int64_t offset, bool mayRetry)
{
    const std::string name = item.localPath.filename().string();
    const std::string partName = detail::temporaryNameFor(item.md5);
    const std::string part = folder.pathOf(partName).string();

    bool append = false;
    switch (session.status()) {
    case 206:
        // The server continues at the offset, so the digest of the bytes on disk stays valid and
        // is carried on.
        append = true;
        break;
    case 200:
        // The whole file is coming despite any Range, so the old bytes leave the digest just as
        // openForWriting discards them from disk.
        md5Engine->reset();
        break;
    case 416: {
        detail::drain(body);
        // Nothing may be left to send because the partial file is already complete, for instance
        // after a run that stopped just before the rename. The digest then matches and the rename
        // is all that remains.
        if (md5Engine->hexDigest() == item.md5) {
            folder.rename(partName, name);
            return true;
        }
        // The old file stays: only the partial file is unusable.
        folder.remove(partName);
        if (mayRetry && offset > 0) return false;
        throw std::runtime_error("cannot resume for partial file: " + part);
    }
    default:
        throw std::runtime_error("network error: " + session.reason());
    }

    // The body may bring the file to its size, never past it.
    const std::int64_t room = append ? std::max<std::int64_t>(0, item.size - offset) : item.size;
    std::unique_ptr<detail::LocalFile> out = folder.openForWriting(partName, append);
    const auto discardPart = [&]() {
        out.reset();
        folder.remove(partName);
    };
    // A failed write (a full disk) drops the partial file, which would keep the disk full.
    const auto write = [&](const char* data, std::size_t n) {
        try {
            out->write(data, n);
        } catch (...) {
            discardPart();
            throw;
        }
        // Hashed only after the write succeeded, which keeps the digest in step with the file.
        md5Engine->update(data, n);
    };
    const Copied copied = copyBody(body, session.header("Content-Encoding") == "gzip", room, write);
    if (copied.overLimit) {
        discardPart();
        throw std::runtime_error("download: more than the manifest's " + std::to_string(item.size) +
                                 " bytes: " + part);
    }
    try {
        // A write error may surface only at close, so this must come before the size check and the
        // rename.
        out->close();
    } catch (...) {
        discardPart();
        throw;
    }
    if (cancelled) return true;  // the partial file is the next attempt's start

    // A body that ended early is a broken transfer, not bad content: keep it for resuming.
    const std::int64_t written = folder.fileSize(partName);
    if (written < item.size)
        throw std::runtime_error("network error: transfer ended early (" + std::to_string(written) + " of " +
                                 std::to_string(item.size) + " bytes): " + part);
    if (md5Engine->hexDigest() != item.md5) {
        // Resuming would build on the same bad bytes, so the next attempt has to start from
        // nothing.
        folder.remove(partName);
        throw std::runtime_error("download: checksum error: " + part);
    }
    folder.rename(partName, name);
#ifndef NDEBUG
    lx::log::Logger::log(lx::log::kTrace, "checksum ok");
#endif
    return true;
}

}  // namespace syncdir
