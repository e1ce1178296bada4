/*
 * Finds the end of an HTTP request head in received bytes and judges the head before its body is
 * read. findHeadEnd looks for the blank line and reports stray line ends; checkRequestHead then
 * expects exactly that head, blank line included. It splits the lines, checks the request line and
 * the fields, and works out the body's length. The first broken rule ends the check with the HTTP
 * status to answer. Names and values are mostly views into the head's text, so that text must
 * outlive them.
 */
#include "request_head.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

namespace datahost {

namespace {

using Status = Poco::Net::HTTPResponse::HTTPStatus;
using Poco::Net::HTTPResponse;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// strchr also matches the terminating zero of its list, so a zero byte has to be excluded first.
bool isTokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) ||
           (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

bool isToken(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

bool isDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), isDigit);
}

// Visible characters, obs-text, space and HTAB.
bool isFieldValueChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u == ' ' || u == '\t' || (u > 0x20 && u != 0x7f);
}

// uri-host [":" port]: reg-name, IPv4 or IP-literal characters.
bool isHostChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) ||
           (c != '\0' && std::strchr("-._~%!$&'()*+,;=:[]", c) != nullptr);
}

std::string_view trimSpace(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; });
    return out;
}

// The elements of a comma-separated list, empty ones left out.
std::vector<std::string_view> listElements(std::string_view value)
{
    std::vector<std::string_view> elements;
    // A missing comma counts as one at the end, which moves start past the size and ends the loop.
    // "a,,b" gives a and b.
    for (std::size_t start = 0; start <= value.size();) {
        const std::size_t comma = std::min(value.find(',', start), value.size());
        const std::string_view element = trimSpace(value.substr(start, comma - start));
        if (!element.empty()) elements.push_back(element);
        start = comma + 1;
    }
    return elements;
}

// The name is a copy because it is lower-cased; the value still points into the head.
struct Field {
    std::string name;  // lower case
    std::string_view value;
};

// "HTTP/" DIGIT "." DIGIT; the major digit, or 0 when it is not one.
char versionMajor(std::string_view version)
{
    if (version.size() != 8 || version.substr(0, 5) != "HTTP/" || !isDigit(version[5]) || version[6] != '.' ||
        !isDigit(version[7]))
        return 0;
    return version[5];
}

// The body's framing from the Transfer-Encoding values: chunked must come once and last.
Status transferCodingStatus(const std::vector<std::string_view>& values)
{
    // No result here accepts the request: "chunked" alone gives 411, "gzip, chunked" gives 501,
    // and "gzip" or "chunked, gzip" gives 400. Several header lines count as one list, in their
    // order.
    std::vector<std::string_view> codings;
    for (std::string_view value : values)
        for (std::string_view element : listElements(value)) codings.push_back(element);
    if (codings.empty()) return HTTPResponse::HTTP_BAD_REQUEST;
    bool unsupported = false;
    for (std::size_t i = 0; i < codings.size(); ++i) {
        const std::size_t semicolon = codings[i].find(';');
        const std::string name = lower(trimSpace(codings[i].substr(0, semicolon)));
        if (!isToken(name)) return HTTPResponse::HTTP_BAD_REQUEST;
        const bool last = i + 1 == codings.size();
        // A semicolon starts parameters, which are refused on chunked.
        if (name == "chunked" && (!last || semicolon != std::string_view::npos)) return HTTPResponse::HTTP_BAD_REQUEST;
        if (last && name != "chunked") return HTTPResponse::HTTP_BAD_REQUEST;  // no length can be known
        if (name != "chunked") unsupported = true;
    }
    return unsupported ? HTTPResponse::HTTP_NOT_IMPLEMENTED : HTTPResponse::HTTP_LENGTH_REQUIRED;
}

// False when a Range value breaks the grammar of byte ranges; other units are not judged.
bool isWellFormedRange(std::string_view value)
{
    // "bytes=0-99,200-" and "bytes=-500" pass; "bytes=-" and "bytes=5" do not. Only the form is
    // judged, not whether the ranges fit a file.
    const std::size_t equals = value.find('=');
    if (equals == std::string_view::npos || !isToken(value.substr(0, equals))) return false;
    if (lower(value.substr(0, equals)) != "bytes") return true;
    const std::string_view set = value.substr(equals + 1);
    // a comma-separated list of ranges: blanks only around the commas, at least one range
    if (set.empty() || set.front() == ' ' || set.front() == '\t' || set.back() == ' ' || set.back() == '\t')
        return false;
    const std::vector<std::string_view> ranges = listElements(set);
    if (ranges.empty()) return false;
    return std::all_of(ranges.begin(), ranges.end(), [](std::string_view range) {
        const std::size_t dash = range.find('-');
        if (dash == std::string_view::npos) return false;
        // The split is at the first dash, so "1-2-3" leaves "2-3" as the end, which is not all
        // digits.
        const std::string_view from = range.substr(0, dash), to = range.substr(dash + 1);
        return (from.empty() || isDigits(from)) && (to.empty() || isDigits(to)) && !(from.empty() && to.empty());
    });
}

HeadCheck refusal(Status status)
{
    HeadCheck check;
    check.status = status;
    return check;
}

}  // namespace

// Returns the length of the head including its blank line. npos with malformed false means that
// more bytes are needed; with malformed true, more bytes cannot help.
std::size_t findHeadEnd(const std::string& bytes, bool& malformed)
{
    malformed = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A CR as the last byte is not yet an error, since its LF may still arrive.
        const bool loneCr = bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] != '\n';
        const bool loneLf = bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r');
        if (loneCr || loneLf) {
            malformed = true;
            return std::string::npos;
        }
        // For "GET / HTTP/1.0" and two CRLF the last LF has index 17, so the result is 18.
        if (bytes[i] == '\n' && i >= 3 && bytes.compare(i - 3, 4, "\r\n\r\n") == 0) return i + 1;
    }
    return std::string::npos;
}

HeadCheck checkRequestHead(const std::string& head)
{
    const std::string_view text(head);
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string_view::npos) return refusal(HTTPResponse::HTTP_BAD_REQUEST);
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    // The blank line that ends the head is the last, empty element. A request line must stand
    // before it, hence at least two lines. An empty line further up fails later, as a field
    // without a colon.
    if (lines.size() < 2 || !lines.back().empty()) return refusal(HTTPResponse::HTTP_BAD_REQUEST);
    lines.pop_back();

    // method SP request-target SP HTTP-version
    const std::string_view requestLine = lines.front();
    const std::size_t first = requestLine.find(' ');
    // Without a first space, second becomes npos too, so one test covers both. A further space
    // lands in the version: "GET /a b HTTP/1.1" leaves "b HTTP/1.1", which versionMajor refuses.
    const std::size_t second = first == std::string_view::npos ? first : requestLine.find(' ', first + 1);
    if (second == std::string_view::npos) return refusal(HTTPResponse::HTTP_BAD_REQUEST);
    const std::string_view method = requestLine.substr(0, first);
    const std::string_view target = requestLine.substr(first + 1, second - first - 1);
    const char major = versionMajor(requestLine.substr(second + 1));
    const bool targetVisible = !target.empty() && std::all_of(target.begin(), target.end(), [](char c) {
        return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7f;
    });
    // Form comes before version: a malformed line gets 400, while a well-formed "HTTP/2.0" gets
    // 505 on the next line.
    if (!isToken(method) || !targetVisible || major == 0) return refusal(HTTPResponse::HTTP_BAD_REQUEST);
    if (major != '1') return refusal(HTTPResponse::HTTP_VERSION_NOT_SUPPORTED);
    const bool http10 = requestLine.substr(second + 1) == "HTTP/1.0";

    std::vector<Field> fields;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        // The name reaches up to the colon, so "Host : x" is refused because a blank is no token
        // character.
        const std::size_t colon = line.find(':');
        // a line that starts with a blank folds onto the one before: obsolete, refused
        if (colon == std::string_view::npos || !isToken(line.substr(0, colon)))
            return refusal(HTTPResponse::HTTP_BAD_REQUEST);
        const std::string_view value = line.substr(colon + 1);
        if (!std::all_of(value.begin(), value.end(), isFieldValueChar)) return refusal(HTTPResponse::HTTP_BAD_REQUEST);
        fields.push_back({lower(line.substr(0, colon)), trimSpace(value)});
    }
    const auto valuesOf = [&fields](const char* name) {
        std::vector<std::string_view> values;
        for (const Field& field : fields)
            if (field.name == name) values.push_back(field.value);
        return values;
    };

    const std::vector<std::string_view> hosts = valuesOf("host");
    // Two Host fields are refused even when equal. Only HTTP/1.0 may leave the field out, and an
    // empty value passes.
    if (hosts.size() > 1 || (hosts.empty() && !http10)) return refusal(HTTPResponse::HTTP_BAD_REQUEST);
    if (!hosts.empty() && !std::all_of(hosts[0].begin(), hosts[0].end(), isHostChar))
        return refusal(HTTPResponse::HTTP_BAD_REQUEST);
    const std::vector<std::string_view> ranges = valuesOf("range");
    if (ranges.size() > 1 || (ranges.size() == 1 && !isWellFormedRange(ranges[0])))
        return refusal(HTTPResponse::HTTP_BAD_REQUEST);

    const std::vector<std::string_view> lengths = valuesOf("content-length");
    const std::vector<std::string_view> codings = valuesOf("transfer-encoding");
    if (!codings.empty()) {
        // With both a length and a transfer coding, the body's end could be read in two ways, so
        // the pair is refused outright.
        if (http10 || !lengths.empty()) return refusal(HTTPResponse::HTTP_BAD_REQUEST);
        return refusal(transferCodingStatus(codings));
    }
    HeadCheck check;
    // Repeated lengths are refused even when they agree, and so is a list such as "5, 5", because
    // the comma is not a digit.
    if (lengths.size() > 1 || (lengths.size() == 1 && !isDigits(lengths[0])))
        return refusal(HTTPResponse::HTTP_BAD_REQUEST);
    if (lengths.size() == 1) {
        const std::string_view digits = lengths[0];
        // Eighteen digits always fit into 64 bits, so std::stoll cannot overflow. Longer values
        // become the maximum, even when the extra digits are leading zeros.
        check.bodyLength = digits.size() > 18 ? std::numeric_limits<std::int64_t>::max()
                                              : std::stoll(std::string(digits));
    }
    return check;
}

}  // namespace datahost
