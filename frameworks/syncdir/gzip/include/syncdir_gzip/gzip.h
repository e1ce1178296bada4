#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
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

    // Starts a new member at the current position.
    void beginMember();
    // Up to n decoded bytes of the current member; 0 once the member (or the input) ended.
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
    bool memberEnded_ = false;
    std::unique_ptr<Inflater> inflater_;
};

}  // namespace gzip
}  // namespace syncdir
