/*
 * Fetches pending items out of one long stream in which all items lie one after another in list
 * order. Neighbouring pending items are merged into ranges by computeRanges, and fetchRange
 * requests each range over a shared session, checks that the answer covers the right bytes and
 * passes the body to Range::receive. That method cuts the body into files, unpacking compressed
 * items, and renames each one only after its checks. Positions are derived solely from the
 * transfer sizes, so an item that takes more or fewer bytes than listed would shift everything
 * behind it.
 */
#include <algorithm>
#include <sstream>

#include "item_path.h"
#include "local_folder.h"
#include "transfer_deadline.h"
#include "lx/log.h"
#include "syncdir/syncdir_http.h"
#include "syncdir_gzip/gzip.h"
#include "syncdir_manifest/md5.h"
#include "transfer_helpers.h"

namespace fs = std::filesystem;

namespace syncdir {

namespace {

constexpr std::size_t kBufferSize = 8192;

// Decimal digits at `pos` into `value`; false when there are none or they pass the int64 range.
bool readDecimal(const std::string& text, std::size_t& pos, std::int64_t& value)
{
    const std::size_t begin = pos;
    value = 0;
    // The checked arithmetic turns a number past int64 into a refusal instead of a wrapped value
    // that could look plausible.
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos)
        if (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, text[pos] - '0', &value))
            return false;
    return pos > begin;
}

// A "Content-Range: bytes first-last/length" value (length may be "*"); false for anything else.
bool parseContentRange(const std::string& value, std::int64_t& first, std::int64_t& last)
{
    const std::string prefix = "bytes ";
    if (value.compare(0, prefix.size(), prefix) != 0) return false;
    std::size_t pos = prefix.size();
    if (!readDecimal(value, pos, first) || pos >= value.size() || value[pos++] != '-') return false;
    if (!readDecimal(value, pos, last) || pos >= value.size() || value[pos++] != '/' || last < first) return false;
    // An unknown length is accepted, but nothing may follow the asterisk.
    if (value.compare(pos, std::string::npos, "*") == 0) return true;
    std::int64_t length = 0;
    // The last position counts from zero, so "bytes 0-99/100" passes and "bytes 0-99/99" does not.
    return readDecimal(value, pos, length) && pos == value.size() && last < length;
}

// After an item's `size` bytes: its member must end there, within its `zsize` bytes.
void checkMemberEnd(gzip::StreamReader& reader, const SyncItem& item, std::int64_t memberStart)
{
    const std::string path = item.localPath.string();
    char extra = 0;
    // All content may have been read while the member's end is still unseen. Asking for one more
    // byte lets the reader reach that end, and a byte that does arrive proves that the content is
    // too long.
    if (!reader.memberEnded() && reader.readMember(&extra, 1) > 0)
        throw std::runtime_error("gzip member of " + path + " holds more than the manifest's " +
                                 std::to_string(item.size) + " bytes");
    if (!reader.memberEnded() && reader.consumed() - memberStart >= item.zsize)
        throw std::runtime_error("gzip member of " + path + " is longer than the manifest's " +
                                 std::to_string(item.zsize) + " bytes");
}

}  // namespace

// Turns the item list into half-open byte ranges. With transfer sizes 10, 20, 30 and 5, of which
// the second and third are pending, the result is one range from 10 to 60.
std::vector<detail::Range> SyncDirHttp::computeRanges()
{
    std::vector<detail::Range> ranges;
    std::int64_t offset = 0;
    detail::Range range;
    range.owner = this;
    std::size_t i = 0;
    while (i < items.size()) {
        while (i < items.size() && !items[i].pending) detail::addBytes(offset, items[i++].transferSize());
        if (i == items.size()) break;
        range.start = offset;
        while (i < items.size() && items[i].pending) {
            range.items.push_back(items[i]);
            detail::addBytes(offset, items[i++].transferSize());
        }
        // Pending items without transfer bytes make no range of their own: they stay in
        // range.items and head the next range, whose start is set anew. As they consume nothing,
        // the items after them still begin at the right byte.
        if (offset > range.start) {
            range.end = offset;
            ranges.push_back(std::move(range));
            // The moved-from range is replaced by a new one, which needs its owner set again.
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
    http_client::Session session(tls);
    for (const detail::Range& range : ranges) {
        if (cancelled) break;
        fetchRange(range, session);
    }
    return SyncResult();
}

void SyncDirHttp::fetchRange(const detail::Range& range, http_client::Session& session)
{
    // There is nothing to request, yet the empty files must still be created and checked, so
    // receive runs on an empty stream.
    if (range.end == range.start) {
        std::istringstream nothing;
        range.receive(nothing, *md5Engine, progress);
        return;
    }
    http_client::Request request = requestFor(streamPath);
    // An HTTP range includes its last byte: the range from 10 to 60 is requested as "bytes=10-59".
    request.headers.push_back("Range: bytes=" + std::to_string(range.start) + "-" + std::to_string(range.end - 1));
    bool receiving = false;
    detail::TransferDeadline deadline(transferLimits);
    const auto what = [&]() {
        const std::string place =
            streamPath + " [" + std::to_string(range.start) + "-" + std::to_string(range.end) + "]";
        // Before the body is being received an error can only be tied to the range; afterwards the
        // current file is named as well.
        return receiving ? progress.get().filePath + " from " + place : place;
    };
    deadline.run(what, [&] {
        if (!session.open(request, deadline.exchangeLimits()))
            throw std::runtime_error(detail::exchangeError(session, sourceUrl.toString()));
        const int answer = session.status();
        if (answer != 200 && answer != 206) throw std::runtime_error(session.reason());
        const std::string contentRange = session.header("Content-Range");
        if (answer == 206 && !contentRange.empty()) {
            std::int64_t first = 0, last = 0;
            // A 206 for other bytes would place every item of the range wrongly, so it is refused
            // before a file is touched.
            if (!parseContentRange(contentRange, first, last) || first != range.start || last != range.end - 1)
                throw std::runtime_error("unexpected Content-Range " + contentRange + " for " + streamPath);
        }
        lx::log::logf(lx::log::kInfo, "streaming: %s [%s-%s]", streamPath, std::to_string(range.start),
                      std::to_string(range.end));

        std::istream& body = deadline.body(session);
        std::unique_ptr<gzip::StreamReader> encoded;
        std::unique_ptr<gzip::MemberStream> decoded;
        if (session.header("Content-Encoding") == "gzip") {
            // This is the encoding of the whole response, separate from items that are compressed
            // themselves. It is undone first, so that skipping and item sizes count bytes of the
            // stream proper.
            encoded = std::make_unique<gzip::StreamReader>(body, kBufferSize);
            encoded->beginMember();
            decoded = std::make_unique<gzip::MemberStream>(*encoded);
        }
        std::istream& content = decoded ? static_cast<std::istream&>(*decoded) : body;
        if (answer == 200) {
            // The server ignored Range and sends the whole stream: skip to the range's start.
            char buffer[kBufferSize];
            std::int64_t skipped = 0;
            while (skipped < range.start && !cancelled) {
                // Capped at what is left to skip, so that no byte of the first wanted item is
                // swallowed.
                const std::int64_t want = std::min<std::int64_t>(kBufferSize, range.start - skipped);
                content.read(buffer, want);
                if (content.gcount() <= 0) break;
                skipped += content.gcount();
            }
        }
        receiving = true;
        range.receive(content, *md5Engine, progress);
        // The next request opens a new connection when this one's body was not read to its end.
        if (answer != 200 && !cancelled) detail::drain(body);
    });
}

namespace detail {

void Range::receive(std::istream& body, BackgroundMd5& md5Engine, ProgressTracker& progress) const
{
    std::string buffer(kBufferSize, '\0');
    // One reader serves all the items, since each item begins where the previous one stopped in
    // the same body.
    gzip::StreamReader reader(body, kBufferSize);
    std::int32_t counter = 0;
    for (const SyncItem& item : items) {
        if (owner->cancelled) break;
        const LocalFolder folder = LocalFolder::holding(owner->targetDir, item.path, true);
        progress.startFile(counter++, item.localPath.string(), item.size);
        // Written beside the old file and renamed over it only once its checksum matched.
        const std::string name = item.localPath.filename().string();
        const std::string partName = temporaryNameFor(item.md5);
        try {
            std::unique_ptr<LocalFile> out = folder.openForWriting(partName, false);
            md5Engine.reset();
            // The reader counts across the whole range; subtracting this start gives the bytes
            // that belong to the current item.
            const std::int64_t memberStart = reader.consumed();
            if (item.compressed) reader.beginMember(item.zsize);
            std::int64_t remaining = item.size;
            auto readChunk = [&]() -> std::size_t {
                // Never asks for more than the item still lacks, which leaves the next item's
                // bytes in the stream. An empty item gets 0 at once, skips the loop and is still
                // created and checked.
                const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(remaining, kBufferSize));
                if (want == 0) return 0;
                return item.compressed ? reader.readMember(&buffer[0], want) : reader.readRaw(&buffer[0], want);
            };
            std::size_t count = readChunk();
            while (count > 0 && !owner->cancelled) {
                progress.addBytes(static_cast<std::int64_t>(count));
                out->write(buffer.data(), count);
                md5Engine.update(buffer.data(), count);
                remaining -= static_cast<std::int64_t>(count);
                if (remaining == 0) break;
                count = readChunk();
            }
            // Errors that show only at close must surface while the old file is still in place.
            out->close();
            if (owner->cancelled) {
                // The partial file is of no use to a later run here, because openForWriting is
                // called without append and starts each item afresh.
                folder.remove(partName);
                break;
            }
            // Comes before the count is compared below, because it may read the rest of the member
            // and so move consumed().
            if (item.compressed) checkMemberEnd(reader, item, memberStart);
            const std::string computed = md5Engine.hexDigest();
            if (computed != item.md5) throw ChecksumError(item.localPath.string(), computed, item.md5);
            // Catches a member that ended early: the following item would otherwise be read from
            // the wrong position.
            if (item.compressed && reader.consumed() - memberStart != item.zsize)
                throw std::runtime_error("gzip member of " + item.localPath.string() + " has " +
                                         std::to_string(reader.consumed() - memberStart) +
                                         " bytes, the manifest says " + std::to_string(item.zsize));
            folder.rename(partName, name);
        } catch (...) {
            // The output file was closed when the try block unwound, so only its name is left to
            // remove. Files of earlier items stay renamed.
            folder.remove(partName);
            throw;
        }
    }
}

}  // namespace detail

}  // namespace syncdir
