/*
 * Decodes an RGBE picture held in memory, one scanline per call. The header pass checks the
 * signature, the format and the size line, then whether the bytes left could hold that many rows,
 * and leaves at_ on the first pixel byte. Each row read moves the same at_ past one scanline, so
 * readHeader has to succeed before the first readRow. The scanline readers take the position by
 * reference and report a Fault instead of throwing.
 */
#include "rgbe/rgbe_decode.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

namespace rgbe {

namespace {

constexpr int kMinRunLengthWidth = 8;
constexpr int kMaxRunLengthWidth = 32767;
constexpr std::size_t kMaxSizeLine = 200;
constexpr std::string_view kSignature = "#?";
constexpr std::string_view kFormatKey = "FORMAT=";
constexpr std::string_view kRgbeFormat = "32-bit_rle_rgbe";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The blank-separated words of a line, at most `capacity` of them; false when there are more.
bool splitWords(std::string_view line, std::string_view* words, std::size_t capacity, std::size_t& count)
{
    count = 0;
    for (std::size_t at = 0; at < line.size();) {
        if (isBlank(line[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < line.size() && !isBlank(line[end])) ++end;
        // Tested before the store, so a fifth word makes the call fail instead of writing past the
        // array; trailing blanks do not count as a word.
        if (count == capacity) return false;
        words[count++] = line.substr(at, end - at);
        at = end;
    }
    return true;
}

// A side: decimal digits only, within int.
bool parseSide(std::string_view word, int& value)
{
    // from_chars alone would accept a leading minus, so the digits are checked first; it still
    // catches values too large for int.
    if (word.empty() || !std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    return error == std::errc() && end == word.data() + word.size();
}

}  // namespace

// A lower bound used to reject a header before decoding: width 256 gives 8 bytes (1 + 255 pixels),
// width 257 gives 12, since the next marker can add 65280.
std::size_t minScanlineBytes(int width)
{
    // Flat: one pixel, then repeat markers of 255 << 0, 255 << 8, ... The run-length form
    // takes at least 4 + 4 x 2 bytes per 127 pixels, never fewer.
    std::size_t bytes = 4;
    std::uint64_t pixels = 1;
    int shift = 0;
    while (pixels < static_cast<std::uint64_t>(std::max(width, 1))) {
        pixels += std::uint64_t{255} << shift;
        shift = std::min(shift + 8, 32);
        bytes += 4;
    }
    return bytes;
}

// Expects at <= size and room for 4 * width bytes in row. Markers in sequence form one count,
// lowest byte first: markers holding 5 and then 1 repeat the previous pixel 5 + 256 = 261 times.
Fault readFlatScanline(const unsigned char* data, std::size_t size, std::size_t& at, int width, unsigned char* row,
                       int start)
{
    int shift = 0;
    for (int x = start; x < width;) {
        if (size - at < 4) return Fault::ScanlineCut;
        const unsigned char* pixel = data + at;
        at += 4;
        if (pixel[0] == 1 && pixel[1] == 1 && pixel[2] == 1) {
            // a marker in the first position has nothing to repeat
            const std::uint64_t count = std::uint64_t{pixel[3]} << shift;
            // A count larger than the rest of the row is clipped at width, which also bounds the
            // loop for the huge counts a large shift can give.
            for (std::uint64_t i = 0; x > 0 && i < count && x < width; ++i, ++x)
                std::memcpy(row + 4 * x, row + 4 * (x - 1), 4);
            // The cap keeps the shift within the 64-bit count however many markers follow each
            // other.
            shift = std::min(shift + 8, 32);
        } else {
            std::memcpy(row + 4 * x, pixel, 4);
            ++x;
            // A real pixel ends the marker sequence, so the next marker counts in ones again.
            shift = 0;
        }
    }
    return Fault::None;
}

Fault readScanline(const unsigned char* data, std::size_t size, std::size_t& at, int width, unsigned char* row)
{
    const bool runLength = width >= kMinRunLengthWidth && width <= kMaxRunLengthWidth && size - at >= 4 &&
                           data[at] == 2 && data[at + 1] == 2 && (data[at + 2] & 0x80) == 0;
    // (2, c1, c2, c3) otherwise is the first flat pixel; the width in c2, c3 is not compared
    if (!runLength) return readFlatScanline(data, size, at, width, row);
    at += 4;
    // The run-length form stores the row as four planes, one per component; they are interleaved
    // here, so component 1 of pixel 3 lands in row[13].
    for (int component = 0; component < 4; ++component) {
        for (int x = 0; x < width;) {
            if (size - at < 1) return Fault::ScanlineCut;
            const int count = data[at++];
            const bool run = count > 128;
            // 131 means the next byte three times, 3 means three literal bytes, and 128 is still a
            // literal count.
            const int n = run ? count - 128 : count;
            // A run may not spill into the next component, and this test also keeps the writes
            // inside the row.
            if (n == 0 || n > width - x) return Fault::BadRun;
            if (size - at < (run ? 1u : std::size_t(n))) return Fault::ScanlineCut;
            for (int i = 0; i < n; ++i, ++x) row[4 * x + component] = data[at + (run ? 0 : i)];
            at += run ? 1 : std::size_t(n);
        }
    }
    return Fault::None;
}

// Returns the text without its newline. When no newline is left, at_ and line stay as they were.
bool Decoder::nextLine(std::string& line)
{
    if (at_ == size_) return false;
    const unsigned char* end = static_cast<const unsigned char*>(std::memchr(data_ + at_, '\n', size_ - at_));
    if (!end) return false;
    line.assign(data_ + at_, end);
    at_ = std::size_t(end - data_) + 1;
    return true;
}

Fault Decoder::readHeader()
{
    std::string line;
    if (!nextLine(line) || line.compare(0, kSignature.size(), kSignature) != 0) return Fault::NoSignature;
    while (true) {
        if (!nextLine(line)) return Fault::HeaderWithoutEnd;
        if (line.empty()) break;
        if (line.compare(0, kFormatKey.size(), kFormatKey) == 0) {
            format_ = line.substr(kFormatKey.size());
            // format_ is set before the test, so it holds the rejected text after NotRgbe. A
            // header with no such line passes.
            if (format_ != kRgbeFormat) return Fault::NotRgbe;
        }
    }
    const Fault size = readSize();
    if (size != Fault::None) return size;
    const std::uint64_t rows = std::uint64_t(height_);
    if (rows * 4 > remaining()) return Fault::RowsTruncated;
    // The stricter bound: width 1000 and height 500 need 500 * 12 = 6000 bytes, where the test
    // above asks for only 2000.
    if (rows * minScanlineBytes(width_) > remaining()) return Fault::TooFewBytes;
    return Fault::None;
}

Fault Decoder::readSize()
{
    if (at_ == size_) return Fault::ResolutionCut;
    // One byte more than the longest line, so a line of exactly 200 characters still has its
    // newline inside the window.
    const std::size_t window = std::min(size_ - at_, kMaxSizeLine + 1);
    const void* end = std::memchr(data_ + at_, '\n', window);
    const std::size_t length = end ? std::size_t(static_cast<const unsigned char*>(end) - (data_ + at_))
                                   : std::min(window, kMaxSizeLine);
    // Stored before the faults below, so sizeLine_ holds the text, cut to 200 bytes, even when it
    // is refused.
    sizeLine_.assign(data_ + at_, data_ + at_ + length);
    if (!end) return Fault::ResolutionCut;
    at_ += length + 1;

    std::string_view words[4];
    std::size_t count = 0;
    // "-Y 512 +X 768" gives height 512 and width 768; other signs or axis orders are refused.
    if (!splitWords(sizeLine_, words, 4, count) || count != 4 || words[0] != "-Y" || words[2] != "+X" ||
        !parseSide(words[1], height_) || !parseSide(words[3], width_))
        return Fault::Resolution;
    if (width_ < 1 || height_ < 1 || width_ > kMaxSide || height_ > kMaxSide ||
        std::uint64_t(width_) * std::uint64_t(height_) > kMaxPixels)
        return Fault::BadSize;
    return Fault::None;
}

// Needs room for 4 * width_ bytes. rowsRead_ counts complete rows only; after a fault, at_ stays
// where decoding stopped and row may be partly written.
Fault Decoder::readRow(unsigned char* row)
{
    const Fault fault = readScanline(data_, size_, at_, width_, row);
    if (fault == Fault::None) ++rowsRead_;
    return fault;
}

}  // namespace rgbe
