#pragma once

#include <Poco/Net/HTTPResponse.h>

#include <cstdint>
#include <string>

namespace datahost {

// The message grammar of RFC 9112 as a strict server reads it, so that no request is framed
// one way here and another way by a proxy in front.

// Where the head at the start of `bytes` ends (just past its empty line), or npos while it is
// incomplete. `malformed` when a CR or LF stands alone before that end.
std::size_t findHeadEnd(const std::string& bytes, bool& malformed);

struct HeadCheck {
    // HTTP_OK, or the status to refuse the request with before closing the connection:
    // 400 for a syntax or framing fault, 501 for a transfer coding other than chunked,
    // 411 for a chunked body (this server takes bodies of a stated length only), 505 for a
    // major version other than 1.
    Poco::Net::HTTPResponse::HTTPStatus status = Poco::Net::HTTPResponse::HTTP_OK;
    std::int64_t bodyLength = 0;  // from Content-Length; INT64_MAX when past 18 digits
};

// Checks a whole head, from the request line through its empty line: the request line, each
// field line (a token name directly followed by a colon, no control characters but HTAB, no
// line folding), one Host for HTTP/1.1 (at most one for 1.0), at most one Content-Length of
// digits only, at most one Range in the grammar of RFC 9110 (for the bytes unit: first-last,
// first- or -suffix, separated by commas; other units are not judged), and Transfer-Encoding
// never beside Content-Length.
HeadCheck checkRequestHead(const std::string& head);

}  // namespace datahost
