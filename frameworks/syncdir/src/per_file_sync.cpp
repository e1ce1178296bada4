#include <Poco/DigestStream.h>
#include <Poco/InflatingStream.h>
#include <Poco/MD5Engine.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/URI.h>

#include <fstream>
#include <system_error>

#include "lx/log.h"
#include "syncdir/syncdir_http.h"
#include "transfer_helpers.h"

namespace fs = std::filesystem;
using Poco::Net::HTTPResponse;

namespace syncdir {

namespace detail {

std::ofstream openForWriting(const fs::path& path, bool append)
{
    std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    if (!out) throw std::runtime_error("cannot open for writing: " + path.string());
    out.exceptions(std::ios::badbit | std::ios::failbit);
    return out;
}

void closeWritten(std::ofstream& out, const fs::path& path)
{
    out.exceptions(std::ios::goodbit);
    out.close();
    if (out.fail()) throw std::runtime_error("cannot close " + path.string());
}

void drain(std::istream& body)
{
    char buffer[8192];
    while (body.read(buffer, sizeof buffer), body.gcount() > 0) {
    }
}

std::string encodeRequestPath(const std::string& decodedPath)
{
    std::string out;
    Poco::URI::encode(decodedPath, "?#%", out);
    return out;
}

}  // namespace detail

SyncResult SyncDirHttp::syncPerFile()
{
    const Poco::UInt16 port = sourceUri.getPort() ? sourceUri.getPort() : 80;
    Poco::Net::HTTPClientSession session(sourceUri.getHost(), port);
    session.setKeepAlive(true);
    std::int32_t started = 0;
    for (const SyncItem& item : items) {
        if (cancelled) break;
        if (!item.pending) continue;
        fs::create_directories(item.localPath.parent_path());
        progress.startFile(started++, item.localPath.string(), item.size);
        downloadFile(session, item);
    }
    return SyncResult();
}

void SyncDirHttp::downloadFile(Poco::Net::HTTPClientSession& session, const SyncItem& item)
{
    const fs::path part = detail::temporaryPathOf(item.localPath, item.md5);
    const Poco::URI remote(item.remoteUri);
    // Two attempts at most: a partial file that the server refuses to resume is dropped and
    // the whole file asked for once more.
    for (int attempt = 0; attempt < 2; ++attempt) {
        md5Engine->reset();
        std::int64_t offset = 0;
        std::error_code ec;
        const fs::file_status partStatus = fs::symlink_status(part, ec);
        if (fs::exists(partStatus)) {
            if (!fs::is_regular_file(partStatus)) {
                fs::remove(part);  // never write through a link or into a directory
            } else {
                std::ifstream in(part, std::ios::binary);
                if (!in) throw std::runtime_error("cannot open " + part.string());
                char buffer[8192];
                while (in.read(buffer, sizeof buffer), in.gcount() > 0) {
                    md5Engine->update(buffer, static_cast<unsigned>(in.gcount()));
                    offset += in.gcount();
                }
            }
        }
        lx::log::logf(lx::log::kInfo, "downloading: %s [%s]", item.remoteUri, item.localPath.string());

        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET,
                                       detail::encodeRequestPath(remote.getPath()),
                                       Poco::Net::HTTPMessage::HTTP_1_1);
        request.set("User-Agent", "SyncDirHttp");
        if (offset > 0) request.set("Range", "bytes=" + std::to_string(offset) + "-");
        session.sendRequest(request);
        HTTPResponse response;
        std::istream& body = session.receiveResponse(response);

        bool append = false;
        switch (response.getStatus()) {
        case HTTPResponse::HTTP_PARTIAL_CONTENT:
            append = true;
            break;
        case HTTPResponse::HTTP_OK:
            md5Engine->reset();
            break;
        case HTTPResponse::HTTP_REQUESTED_RANGE_NOT_SATISFIABLE: {
            detail::drain(body);
            if (Poco::DigestEngine::digestToHex(md5Engine->digest()) == item.md5) {
                fs::rename(part, item.localPath);
                return;
            }
            // The old file stays: only the partial file is unusable.
            fs::remove(part, ec);
            if (attempt == 0 && offset > 0) continue;
            throw std::runtime_error("cannot resume for partial file: " + part.string());
        }
        default:
            throw std::runtime_error("network error: " + response.getReason());
        }

        std::ofstream out = detail::openForWriting(part, append);
        Poco::DigestOutputStream digest(*md5Engine);
        if (response.get("Content-Encoding", "") == "gzip") {
            Poco::InflatingInputStream inflated(body, Poco::InflatingStreamBuf::STREAM_GZIP);
            copyStream(inflated, out, &digest);
        } else {
            copyStream(body, out, &digest);
        }
        detail::closeWritten(out, part);
        if (cancelled) return;  // the partial file is the next attempt's start

        // A body that ended early is a broken transfer, not bad content: keep it for resuming.
        const std::int64_t written = static_cast<std::int64_t>(fs::file_size(part));
        if (written < item.size)
            throw std::runtime_error("network error: transfer ended early (" + std::to_string(written) + " of " +
                                     std::to_string(item.size) + " bytes): " + part.string());
        if (Poco::DigestEngine::digestToHex(md5Engine->digest()) != item.md5) {
            fs::remove(part);
            throw std::runtime_error("download: checksum error: " + part.string());
        }
        fs::rename(part, item.localPath);
#ifndef NDEBUG
        lx::log::Logger::log(lx::log::kTrace, "checksum ok");
#endif
        return;
    }
}

}  // namespace syncdir
