#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <limits>
#include <memory>
#include <streambuf>
#include <string>

namespace syncdir {
namespace gzip {

// Receives compressed bytes as they are produced.
using Sink = std::function<void(const char* data, std::size_t size)>;

// Compresses the whole of `in` into one gzip member (no file name, time 0, so the same input
// always gives the same bytes). Returns the number of bytes handed to `sink`.
std::int64_t compress(std::istream& in, const Sink& sink, int level = 6);
std::string compress(const std::string& data, int level = 6);

// Reads raw bytes and gzip members from one input stream through one buffer. A member is
// read only up to its end, so the bytes after it stay available to the next raw read or
// member. Corrupt compressed data raises std::runtime_error.
class StreamReader {
public:
    explicit StreamReader(std::istream& in, std::size_t bufferSize = 8192);
    ~StreamReader();
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;

    // Up to n raw bytes; fewer only at the end of the input.
    std::size_t readRaw(char* out, std::size_t n);
    // Discards up to n raw bytes; returns how many were discarded.
    std::int64_t skipRaw(std::int64_t n);

    static constexpr std::int64_t kUnbounded = std::numeric_limits<std::int64_t>::max();

    // Starts a new member at the current position, which takes at most `maxInputBytes` of the
    // input: a longer member stops there as if the input ended.
    void beginMember(std::int64_t maxInputBytes = kUnbounded);
    // Up to n decoded bytes of the current member; 0 once the member, the input or the member's
    // input allowance ended.
    std::size_t readMember(char* out, std::size_t n);
    // Reads the current member to its end; returns the number of decoded bytes that were
    // still in it (0 when the caller had read it all).
    std::int64_t finishMember();
    // True when the current member's trailer has been read.
    bool memberEnded() const { return memberEnded_; }

    // Input bytes consumed so far (raw bytes read plus compressed bytes decoded).
    std::int64_t consumed() const { return consumed_; }

private:
    bool fill();

    struct Inflater;
    std::istream& in_;
    std::string buffer_;
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    std::int64_t consumed_ = 0;
    std::int64_t memberInputEnd_ = kUnbounded;  // consumed_ at which the member's allowance ends
    bool memberEnded_ = false;
    std::unique_ptr<Inflater> inflater_;
};

// The decoded bytes of a reader's current member as an input stream, for a whole body that
// is one gzip member. Corrupt compressed data throws std::runtime_error from the reads.
class MemberStream : public std::istream {
public:
    explicit MemberStream(StreamReader& reader, std::size_t bufferSize = 65536);

private:
    class Buffer : public std::streambuf {
    public:
        Buffer(StreamReader& reader, std::size_t size) : reader_(reader), data_(size > 0 ? size : 1, '\0') {}

    private:
        int_type underflow() override;
        StreamReader& reader_;
        std::string data_;
    };
    Buffer buffer_;
};

}  // namespace gzip
}  // namespace syncdir
