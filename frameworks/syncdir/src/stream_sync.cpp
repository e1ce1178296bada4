#include <Poco/DigestStream.h>
#include <Poco/InflatingStream.h>
#include <Poco/MD5Engine.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>

#include <algorithm>
#include <sstream>
#include <system_error>

#include "lx/log.h"
#include "syncdir/syncdir_http.h"
#include "syncdir_gzip/gzip.h"
#include "transfer_helpers.h"

namespace fs = std::filesystem;
using Poco::Net::HTTPResponse;

namespace syncdir {

namespace {

constexpr std::size_t kBufferSize = 8192;

// The first byte position of a "Content-Range: bytes a-b/n" value, -1 when it has none.
std::int64_t contentRangeStart(const std::string& value)
{
    const std::string prefix = "bytes ";
    if (value.compare(0, prefix.size(), prefix) != 0) return -1;
    std::size_t pos = prefix.size();
    std::int64_t start = 0;
    bool any = false;
    while (pos < value.size() && value[pos] >= '0' && value[pos] <= '9') {
        start = start * 10 + (value[pos++] - '0');
        any = true;
    }
    return any ? start : -1;
}

}  // namespace

std::vector<detail::Range> SyncDirHttp::computeRanges()
{
    std::vector<detail::Range> ranges;
    std::int64_t offset = 0;
    detail::Range range;
    range.owner = this;
    std::size_t i = 0;
    while (i < items.size()) {
        while (i < items.size() && !items[i].pending) offset += items[i++].transferSize();
        if (i == items.size()) break;
        range.start = offset;
        while (i < items.size() && items[i].pending) {
            range.items.push_back(items[i]);
            offset += items[i++].transferSize();
        }
        if (offset > range.start) {
            range.end = offset;
            ranges.push_back(std::move(range));
            range = detail::Range();
            range.owner = this;
        }
    }
    // Items that take no bytes of the stream and have no later range to ride along with:
    // an empty range, written without a request.
    if (!range.items.empty()) {
        range.end = range.start;
        ranges.push_back(std::move(range));
    }
    return ranges;
}

SyncResult SyncDirHttp::syncFromStream()
{
    const std::vector<detail::Range> ranges = computeRanges();
    const Poco::UInt16 port = sourceUri.getPort() ? sourceUri.getPort() : 80;
    Poco::Net::HTTPClientSession session(sourceUri.getHost(), port);
    session.setKeepAlive(true);
    session.setTimeout(Poco::Timespan(30, 0));
    for (const detail::Range& range : ranges) {
        if (cancelled) break;
        fetchRange(range, session);
    }
    return SyncResult();
}

void SyncDirHttp::fetchRange(const detail::Range& range, Poco::Net::HTTPClientSession& session)
{
    if (range.end == range.start) {
        std::istringstream nothing;
        range.receive(nothing, *md5Engine, progress);
        return;
    }
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, streamPath, Poco::Net::HTTPMessage::HTTP_1_1);
    request.set("Range", "bytes=" + std::to_string(range.start) + "-" + std::to_string(range.end - 1));
    session.sendRequest(request);
    HTTPResponse response;
    std::istream& body = session.receiveResponse(response);
    const HTTPResponse::HTTPStatus status = response.getStatus();
    if (status != HTTPResponse::HTTP_OK && status != HTTPResponse::HTTP_PARTIAL_CONTENT)
        throw std::runtime_error(HTTPResponse::getReasonForStatus(status));
    if (status == HTTPResponse::HTTP_PARTIAL_CONTENT && response.has("Content-Range")) {
        const std::string contentRange = response.get("Content-Range");
        if (contentRangeStart(contentRange) != range.start)
            throw std::runtime_error("unexpected Content-Range " + contentRange + " for " + streamPath);
    }
    lx::log::logf(lx::log::kInfo, "streaming: %s [%s-%s]", streamPath, std::to_string(range.start),
                  std::to_string(range.end));

    std::unique_ptr<Poco::InflatingInputStream> inflated;
    if (response.get("Content-Encoding", "") == "gzip")
        inflated.reset(new Poco::InflatingInputStream(body, Poco::InflatingStreamBuf::STREAM_GZIP));
    std::istream& content = inflated ? static_cast<std::istream&>(*inflated) : body;
    if (status == HTTPResponse::HTTP_OK) {
        // The server ignored Range and sends the whole stream: skip to the range's start.
        std::int64_t skipped = 0;
        char buffer[kBufferSize];
        while (skipped < range.start && !cancelled) {
            const std::int64_t want = std::min<std::int64_t>(kBufferSize, range.start - skipped);
            content.read(buffer, want);
            if (content.gcount() <= 0) break;
            skipped += content.gcount();
        }
    }
    range.receive(content, *md5Engine, progress);
    if (status == HTTPResponse::HTTP_OK || cancelled) {
        session.reset();  // the rest of the body is not wanted; a new request opens a new connection
    } else {
        detail::drain(body);
    }
}

namespace detail {

void Range::receive(std::istream& body, Poco::MD5Engine& md5Engine, ProgressTracker& progress) const
{
    std::string buffer(kBufferSize, '\0');
    gzip::StreamReader reader(body, kBufferSize);
    Poco::DigestOutputStream digest(md5Engine);
    std::int32_t counter = 0;
    for (const SyncItem& item : items) {
        if (owner->cancelled) break;
        fs::create_directories(item.localPath.parent_path());
        progress.startFile(counter++, item.localPath.string(), item.size);
        // Written beside the old file and renamed over it only once its checksum matched.
        const fs::path part = temporaryPathOf(item.localPath, item.md5);
        try {
            std::ofstream out = openForWriting(part, false);
            md5Engine.reset();
            std::int64_t memberStart = reader.consumed();
            if (item.compressed) reader.beginMember();
            std::int64_t remaining = item.size;
            auto readChunk = [&]() -> std::size_t {
                const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(remaining, kBufferSize));
                if (want == 0) return 0;
                return item.compressed ? reader.readMember(&buffer[0], want) : reader.readRaw(&buffer[0], want);
            };
            std::size_t count = readChunk();
            while (count > 0 && !owner->cancelled) {
                progress.addBytes(static_cast<std::int64_t>(count));
                out.write(buffer.data(), static_cast<std::streamsize>(count));
                digest.write(buffer.data(), static_cast<std::streamsize>(count));
                remaining -= static_cast<std::int64_t>(count);
                if (remaining == 0) break;
                count = readChunk();
            }
            digest.flush();
            closeWritten(out, part);
            if (owner->cancelled) {
                std::error_code ec;
                fs::remove(part, ec);
                break;
            }
            std::int64_t surplus = 0;
            if (item.compressed) surplus = reader.finishMember();
            const std::string computed = Poco::DigestEngine::digestToHex(md5Engine.digest());
            if (computed != item.md5 || surplus > 0)
                throw ChecksumError(item.localPath.string(), computed, item.md5);
            if (item.compressed && reader.consumed() - memberStart != item.zsize)
                throw std::runtime_error("gzip member of " + item.localPath.string() + " has " +
                                         std::to_string(reader.consumed() - memberStart) +
                                         " bytes, the manifest says " + std::to_string(item.zsize));
            fs::rename(part, item.localPath);
        } catch (...) {
            std::error_code ec;
            fs::remove(part, ec);
            throw;
        }
    }
}

}  // namespace detail

}  // namespace syncdir
