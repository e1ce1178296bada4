/*
 * Compresses streams into gzip members and reads members and raw bytes back through zlib. On the
 * reading side, raw reads and the inflater share one input buffer and the counters pos_, len_ and
 * consumed_, which lets a caller alternate between them. beginMember has to precede the reads of
 * each member. MemberStream only wraps readMember as an istream, so its caller starts the member
 * on the reader first.
 */
#include "syncdir_gzip/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace syncdir {
namespace gzip {

namespace {

constexpr int kGzipWindowBits = 16 + MAX_WBITS;  // gzip wrapper, not zlib
constexpr std::size_t kChunk = 8192;

std::string zlibError(const char* what, int code, const z_stream& zs)
{
    std::string text = std::string("gzip: ") + what + " (" + std::to_string(code);
    if (zs.msg) text += std::string(", ") + zs.msg;
    return text + ")";
}

}  // namespace

std::int64_t compress(std::istream& in, const Sink& sink, int level)
{
    z_stream zs;
    // Null allocator fields make zlib use its own allocation functions, and a null msg keeps
    // zlibError from reading garbage.
    std::memset(&zs, 0, sizeof zs);
    int rc = deflateInit2(&zs, level, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY);
    if (rc != Z_OK) throw std::runtime_error(zlibError("deflateInit2 failed", rc, zs));

    char input[kChunk];
    char output[kChunk];
    std::int64_t written = 0;
    try {
        int flush = Z_NO_FLUSH;
        do {
            in.read(input, sizeof input);
            std::streamsize got = in.gcount();
            if (in.bad()) throw std::runtime_error("gzip: read error");
            // A short read marks the end. Input of exactly 8192 bytes takes a second pass with 0
            // bytes and Z_FINISH, and empty input still yields a complete member.
            flush = got < static_cast<std::streamsize>(sizeof input) ? Z_FINISH : Z_NO_FLUSH;
            zs.next_in = reinterpret_cast<Bytef*>(input);
            zs.avail_in = static_cast<uInt>(got);
            // A full output buffer may mean deflate holds more, so it is called again until it
            // leaves room; by then it has taken all the input of this pass.
            do {
                zs.next_out = reinterpret_cast<Bytef*>(output);
                zs.avail_out = sizeof output;
                rc = deflate(&zs, flush);
                // Z_BUF_ERROR is let through: it only says that a repeated call had nothing left
                // to do.
                if (rc == Z_STREAM_ERROR) throw std::runtime_error(zlibError("deflate failed", rc, zs));
                std::size_t n = sizeof output - zs.avail_out;
                if (n > 0) {
                    sink(output, n);
                    written += static_cast<std::int64_t>(n);
                }
            } while (zs.avail_out == 0);
        } while (flush != Z_FINISH);
    } catch (...) {
        // The sink may throw too, so the deflate state is released here before the exception
        // travels on.
        deflateEnd(&zs);
        throw;
    }
    deflateEnd(&zs);
    return written;
}

std::string compress(const std::string& data, int level)
{
    std::istringstream in(data);
    std::string out;
    compress(in, [&out](const char* p, std::size_t n) { out.append(p, n); }, level);
    return out;
}

// Ties the inflate state to the reader's lifetime. It lives behind a pointer because zlib's state
// refers back to the address of zs, which must not move.
struct StreamReader::Inflater {
    z_stream zs;
    Inflater()
    {
        std::memset(&zs, 0, sizeof zs);
        int rc = inflateInit2(&zs, kGzipWindowBits);
        if (rc != Z_OK) throw std::runtime_error(zlibError("inflateInit2 failed", rc, zs));
    }
    ~Inflater() { inflateEnd(&zs); }
};

StreamReader::StreamReader(std::istream& in, std::size_t bufferSize)
    : in_(in), buffer_(bufferSize > 0 ? bufferSize : kChunk, '\0'), inflater_(new Inflater)
{
}

StreamReader::~StreamReader() = default;

// True when at least one unread byte is buffered. It refills only an exhausted buffer, so unread
// bytes are never overwritten; a short last read still delivers its bytes, and the next call finds
// the stream no longer good.
bool StreamReader::fill()
{
    if (pos_ < len_) return true;
    pos_ = 0;
    len_ = 0;
    if (!in_.good()) return false;
    in_.read(&buffer_[0], static_cast<std::streamsize>(buffer_.size()));
    len_ = static_cast<std::size_t>(in_.gcount());
    return len_ > 0;
}

std::size_t StreamReader::readRaw(char* out, std::size_t n)
{
    std::size_t done = 0;
    while (done < n && fill()) {
        std::size_t take = std::min(n - done, len_ - pos_);
        std::memcpy(out + done, buffer_.data() + pos_, take);
        pos_ += take;
        done += take;
    }
    consumed_ += static_cast<std::int64_t>(done);
    return done;
}

// Reads and drops the bytes instead of seeking, so it works on input that cannot seek and keeps
// the buffer in step.
std::int64_t StreamReader::skipRaw(std::int64_t n)
{
    std::int64_t done = 0;
    while (done < n && fill()) {
        std::size_t take = static_cast<std::size_t>(
            std::min<std::int64_t>(n - done, static_cast<std::int64_t>(len_ - pos_)));
        pos_ += take;
        done += static_cast<std::int64_t>(take);
    }
    consumed_ += done;
    return done;
}

void StreamReader::beginMember(std::int64_t maxInputBytes)
{
    inflateReset(&inflater_->zs);
    memberEnded_ = false;
    // Saturates instead of overflowing: with 100 bytes consumed, an allowance of 50 ends at 150,
    // while kUnbounded stays kUnbounded.
    memberInputEnd_ = maxInputBytes > kUnbounded - consumed_ ? kUnbounded : consumed_ + maxInputBytes;
}

std::size_t StreamReader::readMember(char* out, std::size_t n)
{
    if (memberEnded_ || n == 0) return 0;
    z_stream& zs = inflater_->zs;
    zs.next_out = reinterpret_cast<Bytef*>(out);
    zs.avail_out = static_cast<uInt>(n);
    while (zs.avail_out > 0) {
        const std::int64_t allowance = memberInputEnd_ - consumed_;
        if (allowance <= 0) break;  // the member is longer than it may be
        if (!fill()) break;         // input ended inside the member
        // Inflate sees no byte beyond the allowance: with 100 bytes buffered and 30 allowed, it is
        // offered 30.
        const std::size_t offered = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(len_ - pos_), allowance));
        zs.next_in = reinterpret_cast<Bytef*>(&buffer_[pos_]);
        zs.avail_in = static_cast<uInt>(offered);
        int rc = inflate(&zs, Z_NO_FLUSH);
        // Inflate stops right after the trailer. If 500 bytes were offered and 120 remain, 380
        // were used and pos_ is on the first byte after the member.
        std::size_t used = offered - zs.avail_in;
        pos_ += used;
        consumed_ += static_cast<std::int64_t>(used);
        if (rc == Z_STREAM_END) {
            memberEnded_ = true;
            break;
        }
        // No progress without input is no corruption; the next turn refills the buffer or leaves
        // the loop.
        if (rc == Z_BUF_ERROR && zs.avail_in == 0) continue;  // needs more input
        if (rc != Z_OK) throw std::runtime_error(zlibError("corrupt member", rc, zs));
    }
    return n - zs.avail_out;
}

// A caller that has all the decoded bytes may not have passed the trailer yet; the readMember call
// here takes it and returns 0. A 0 without memberEnded_ means the input or allowance ran out, and
// the break prevents an endless loop.
std::int64_t StreamReader::finishMember()
{
    char scratch[kChunk];
    std::int64_t surplus = 0;
    while (!memberEnded_) {
        std::size_t got = readMember(scratch, sizeof scratch);
        if (got == 0) break;
        surplus += static_cast<std::int64_t>(got);
    }
    return surplus;
}

MemberStream::MemberStream(StreamReader& reader, std::size_t bufferSize)
    : std::istream(nullptr), buffer_(reader, bufferSize)
{
    // The base class is built before buffer_, so it starts with a null buffer and badbit set;
    // rdbuf installs the real one and clears that state. Only then may badbit be made to throw, or
    // the next line would throw at once.
    rdbuf(&buffer_);
    exceptions(std::ios::badbit);
}

// A truncated member looks like a normal end of stream here; the reader's memberEnded() tells the
// two apart.
MemberStream::Buffer::int_type MemberStream::Buffer::underflow()
{
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    const std::size_t got = reader_.readMember(&data_[0], data_.size());
    if (got == 0) return traits_type::eof();
    setg(&data_[0], &data_[0], &data_[0] + got);
    return traits_type::to_int_type(*gptr());
}

}  // namespace gzip
}  // namespace syncdir
