/*
 * Runs one HTTP request over a non-blocking socket and gives back either a whole answer or a
 * failure with its reason. exchange fixes a single deadline, then connects, sends and receives;
 * the waits for the socket go through waitFor with that deadline. Received bytes go to
 * AnswerReader, a state machine that splits them into head and body however the reads fall and
 * keeps the body within the cap. Network and framing failures travel as Answer values, not as
 * exceptions. The address functions stand apart and share just the small text helpers with the
 * rest.
 */
#include "http_exchange.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace webgate {
namespace http {

namespace {

using Clock = std::chrono::steady_clock;

// Bounds each head by itself, since the line buffer starts again after an interim 1xx answer.
constexpr std::size_t kMaxHeadBytes = 64 * 1024;

// Goes through unsigned char because std::tolower is undefined for negative values, which a plain
// char can hold for bytes above 127.
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool allDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

std::string systemError(const char* what, int code)
{
    return std::string(what) + ": " + std::strerror(code);
}

Answer failure(Answer::Outcome outcome, std::string error)
{
    Answer answer;
    answer.outcome = outcome;
    answer.error = std::move(error);
    return answer;
}

// A socket closed when it goes out of scope.
class Socket {
public:
    explicit Socket(int fd = -1) : fd_(fd) {}
    ~Socket()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Socket& operator=(Socket&& other) noexcept
    {
        // The old descriptor moves to the source and is closed when that goes out of scope.
        std::swap(fd_, other.fd_);
        return *this;
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int fd() const { return fd_; }

private:
    int fd_;
};

// Waits until the socket has one of `events`, or the deadline passes (false).
bool waitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        // Rounded up, so that a rest of 0.4 ms still gives one 1 ms wait and does not count as
        // expired.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd entry{fd, events, 0};
        // The cap keeps the value within poll's int; when 60 s pass without an event, the loop
        // works out the rest again.
        const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left, 60000)));
        if (ready > 0 || (ready < 0 && errno != EINTR)) return true;  // the next call reports errors
    }
}

// Tries the resolved addresses in order until one connects. An address that fails leaves just its
// error text, so the caller sees the last one if none works. Running out of time ends the search
// at once, because all addresses share the deadline.
bool connectTo(const std::string& host, unsigned short port, Clock::time_point deadline, Socket& socket,
               Answer& failed)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int resolved = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (resolved != 0) {
        failed = failure(Answer::kUnreachable, "cannot resolve " + host + ": " + ::gai_strerror(resolved));
        return false;
    }
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, ::freeaddrinfo);
    std::string error = "no address for " + host;
    for (const addrinfo* address = found; address; address = address->ai_next) {
        Socket candidate(::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                  address->ai_protocol));
        if (candidate.fd() < 0) {
            error = systemError("socket", errno);
            continue;
        }
        if (::connect(candidate.fd(), address->ai_addr, address->ai_addrlen) != 0) {
            // On a non-blocking socket connect normally reports EINPROGRESS; after EINTR the
            // attempt also goes on in the background. Both are settled by waiting until the socket
            // can be written.
            if (errno != EINPROGRESS && errno != EINTR) {
                error = std::strerror(errno);
                continue;
            }
            if (!waitFor(candidate.fd(), POLLOUT, deadline)) {
                failed = failure(Answer::kTimedOut, "no connection to " + host);
                return false;
            }
            // Writable does not mean connected: a refused attempt ends the wait too, and SO_ERROR
            // holds its result.
            int code = 0;
            socklen_t length = sizeof code;
            if (::getsockopt(candidate.fd(), SOL_SOCKET, SO_ERROR, &code, &length) != 0) code = errno;
            if (code != 0) {
                error = std::strerror(code);
                continue;
            }
        }
        socket = std::move(candidate);
        return true;
    }
    failed = failure(Answer::kUnreachable, error);
    return false;
}

bool sendAll(int fd, const std::string& data, Clock::time_point deadline, Answer& failed)
{
    std::size_t sent = 0;
    while (sent < data.size()) {
        // Without MSG_NOSIGNAL, sending on a connection the peer has closed would raise SIGPIPE,
        // which ends the process by default.
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(fd, POLLOUT, deadline)) {
                failed = failure(Answer::kTimedOut, "the request was not taken");
                return false;
            }
        } else {
            failed = failure(Answer::kUnreachable, systemError("send", errno));
            return false;
        }
    }
    return true;
}

// Reads an answer from its bytes as they arrive: the head, then a body of the announced
// length, in chunks, or up to the end of the connection. Bytes past the answer are ignored.
class AnswerReader {
public:
    explicit AnswerReader(std::size_t maxBody) : maxBody_(maxBody) {}

    // False when the answer turned out malformed or too large (see answer()).
    bool feed(const char* data, std::size_t size);
    // The connection ended; false when that cuts the answer short.
    bool end();
    bool complete() const { return phase_ == Phase::kDone; }
    const Answer& answer() const { return answer_; }

private:
    enum class Phase { kHead, kLength, kUntilClose, kChunkSize, kChunkData, kChunkEnd, kTrailer, kDone };

    // Replaces the answer as a whole, so no status or body read so far stays beside the error.
    // Returns false for the caller to pass on.
    bool fail(Answer::Outcome outcome, const std::string& error)
    {
        answer_ = failure(outcome, error);
        return false;
    }
    bool tooLarge() { return fail(Answer::kTooLarge, "longer than " + std::to_string(maxBody_) + " bytes"); }
    bool takeHead();
    bool takeChunkSize();
    // Appends up to `left_` bytes (all of them until the close); the count taken in `used`.
    bool takeBody(const char* data, std::size_t size, bool counted, std::size_t& used);

    std::size_t maxBody_;
    Phase phase_ = Phase::kHead;
    std::string line_;        // the head so far, or the current chunk-size, chunk-end or trailer line
    std::uint64_t left_ = 0;  // bytes left of the body or of the chunk
    Answer answer_;
};

// Framing is read one byte at a time and body data in blocks, so an answer may be split anywhere
// between calls. A chunked body "5\r\nhello\r\n0\r\n\r\n" runs through kChunkSize (5), kChunkData,
// kChunkEnd, kChunkSize (0) and kTrailer to kDone.
bool AnswerReader::feed(const char* data, std::size_t size)
{
    std::size_t i = 0;
    while (i < size && phase_ != Phase::kDone) {
        std::size_t used = 1;
        const char c = data[i];
        switch (phase_) {
        case Phase::kHead:
            line_ += c;
            if (line_.size() > kMaxHeadBytes) return fail(Answer::kMalformed, "the answer's head is too long");
            if ((line_.size() >= 4 && line_.compare(line_.size() - 4, 4, "\r\n\r\n") == 0) ||
                (line_.size() >= 2 && line_.compare(line_.size() - 2, 2, "\n\n") == 0)) {
                // After an interim answer the phase is still kHead, and the next head is gathered.
                if (!takeHead()) return false;
            }
            break;
        case Phase::kLength:
        case Phase::kChunkData:
        case Phase::kUntilClose:
            if (!takeBody(data + i, size - i, phase_ != Phase::kUntilClose, used)) return false;
            break;
        case Phase::kChunkSize:
        case Phase::kChunkEnd:
        case Phase::kTrailer:
            if (c != '\n') {
                line_ += c;
                if (line_.size() > 1024) return fail(Answer::kMalformed, "bad chunk framing");
                break;
            }
            if (!line_.empty() && line_.back() == '\r') line_.pop_back();
            if (phase_ == Phase::kChunkSize) {
                if (!takeChunkSize()) return false;
            } else if (phase_ == Phase::kChunkEnd) {
                if (!line_.empty()) return fail(Answer::kMalformed, "bad chunk framing");
                phase_ = Phase::kChunkSize;
            } else if (line_.empty()) {
                phase_ = Phase::kDone;
            }
            line_.clear();
            break;
        case Phase::kDone:
            break;
        }
        i += used;
    }
    return true;
}

// The close is the regular end only for a body without an announced length. In the other phases
// before kDone the answer is cut short, and what came in is dropped for the failure.
bool AnswerReader::end()
{
    if (phase_ == Phase::kUntilClose) phase_ = Phase::kDone;
    if (phase_ == Phase::kDone) return true;
    return fail(Answer::kUnreachable, "the connection closed before the answer was complete");
}

// Reads the status line and the fields that frame the body, then sets the phase for it. Codes
// without a body come first, then chunks, then a length, then reading to the close; a length
// beside chunked coding is thus not used.
bool AnswerReader::takeHead()
{
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < line_.size();) {
        // Never npos, as the head ends in a line feed when this runs.
        const std::size_t end = line_.find('\n', start);
        std::string line = line_.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
        start = end + 1;
    }
    line_.clear();
    // "HTTP/1.1 200 OK"
    const std::string& status = lines.empty() ? std::string() : lines.front();
    // In "HTTP/1.1 200 OK" the blank is at 8, the code at 9 to 11 and the reason from 13. The size
    // is tested before the indexing, so a short line is refused and not read past its end.
    if (status.compare(0, 7, "HTTP/1.") != 0 || status.size() < 12 || status[8] != ' ' ||
        !allDigits(status.substr(9, 3)) || (status.size() > 12 && status[12] != ' '))
        return fail(Answer::kMalformed, "not an HTTP answer");
    const int code = std::stoi(status.substr(9, 3));
    if (code / 100 == 1) return true;  // an interim answer; the real one follows

    bool chunked = false, counted = false;
    std::uint64_t length = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::size_t colon = lines[i].find(':');
        if (colon == std::string::npos) return fail(Answer::kMalformed, "bad header field");
        const std::string name = lower(trimmed(lines[i].substr(0, colon)));
        const std::string value = trimmed(lines[i].substr(colon + 1));
        if (name == "transfer-encoding") {
            chunked = lower(value).find("chunked") != std::string::npos;
        } else if (name == "content-length") {
            if (!allDigits(value)) return fail(Answer::kMalformed, "bad Content-Length");
            // Nineteen digits fit into 64 bits, so std::stoull cannot throw; longer values count
            // as too large without being converted.
            if (value.size() > 19) return tooLarge();
            const std::uint64_t announced = std::stoull(value);
            if (counted && announced != length) return fail(Answer::kMalformed, "two Content-Length values");
            counted = true;
            length = announced;
        }
    }
    answer_.status = code;
    answer_.reason = status.size() > 13 ? status.substr(13) : std::string();
    if (code == 204 || code == 304) {
        phase_ = Phase::kDone;
    } else if (chunked) {
        phase_ = Phase::kChunkSize;
    } else if (counted) {
        if (length > maxBody_) return tooLarge();
        left_ = length;
        phase_ = length == 0 ? Phase::kDone : Phase::kLength;
    } else {
        phase_ = Phase::kUntilClose;
    }
    return true;
}

// Reads the hexadecimal size at the start of the line: "1a;x=1" gives 1, then 1 * 16 + 10 = 26,
// and stops at the semicolon. A size of zero marks the last chunk.
bool AnswerReader::takeChunkSize()
{
    std::uint64_t size = 0;
    std::size_t digits = 0;
    for (char c : line_) {
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                          : (c >= 'a' && c <= 'f')                   ? c - 'a' + 10
                          : (c >= 'A' && c <= 'F')                   ? c - 'A' + 10
                                                                     : -1;
        if (digit < 0) break;  // a chunk extension follows
        size = size * 16 + static_cast<std::uint64_t>(digit);
        // Tested after each digit, so with a cap well below the 64-bit range a long row of digits
        // is refused before the multiplication can wrap.
        if (size > maxBody_) return tooLarge();
        ++digits;
    }
    if (digits == 0) return fail(Answer::kMalformed, "bad chunk size");
    // The cap is for the sum of the chunks, not for each one.
    if (answer_.body.size() + size > maxBody_) return tooLarge();
    left_ = size;
    phase_ = size == 0 ? Phase::kTrailer : Phase::kChunkData;
    return true;
}

// feed needs a count above zero to move on; that holds because the phases with a counted body are
// entered only with left_ above zero.
bool AnswerReader::takeBody(const char* data, std::size_t size, bool counted, std::size_t& used)
{
    used = counted ? static_cast<std::size_t>(std::min<std::uint64_t>(left_, size)) : size;
    if (answer_.body.size() + used > maxBody_) return tooLarge();
    answer_.body.append(data, used);
    if (!counted) return true;
    left_ -= used;
    if (left_ == 0) phase_ = phase_ == Phase::kChunkData ? Phase::kChunkEnd : Phase::kDone;
    return true;
}

}  // namespace

// A colon in the host marks an IPv6 address: "::1" with port 8080 gives "[::1]:8080". Port 80 is
// left out as the default of HTTP.
std::string Url::authority() const
{
    std::string text = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    if (port != 80) text += ":" + std::to_string(port);
    return text;
}

// Splits the authority from the path, then the host from the port. The result is written only
// after every check has passed, so url stays as it was on failure.
bool parseUrl(const std::string& text, Url& url, std::string& error)
{
    const std::string scheme = "http://";
    if (lower(text.substr(0, scheme.size())) != scheme) {
        error = "not an http address";
        return false;
    }
    std::string rest = text.substr(scheme.size());
    // Done before the search for the slash, so that a slash inside a query is not taken for the
    // start of the path.
    rest = rest.substr(0, rest.find_first_of("?#"));
    const std::size_t slash = rest.find('/');
    const std::string authority = rest.substr(0, slash);
    const std::string path = slash == std::string::npos ? "/" : rest.substr(slash);
    std::string host = authority, port;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        const std::string after = close == std::string::npos ? std::string() : authority.substr(close + 1);
        if (close == std::string::npos || (!after.empty() && after.front() != ':')) {
            error = "bad IPv6 address";
            return false;
        }
        // "[::1]:8080" has its closing bracket at 4, which gives the host "::1" and the port
        // "8080".
        host = authority.substr(1, close - 1);
        if (!after.empty()) port = after.substr(1);
    } else if (const std::size_t colon = authority.find(':'); colon != std::string::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    const auto unusable = [](unsigned char c) { return c <= ' ' || c == 127 || c == '@' || c == '\\'; };
    if (host.empty() || std::any_of(host.begin(), host.end(), unusable)) {
        error = "no usable host name";
        return false;
    }
    // The length is tested before the conversion, so std::stoul cannot run out of range. "host:"
    // with nothing after the colon gets port 80.
    if (!port.empty() && (!allDigits(port) || port.size() > 5 || std::stoul(port) == 0 || std::stoul(port) > 65535)) {
        error = "bad port " + port;
        return false;
    }
    if (std::any_of(path.begin(), path.end(), [](unsigned char c) { return c <= ' ' || c == 127; })) {
        error = "the path is not percent-encoded";
        return false;
    }
    url.host = host;
    url.port = port.empty() ? 80 : static_cast<unsigned short>(std::stoul(port));
    url.path = path;
    return true;
}

bool sameOrigin(const Url& a, const Url& b)
{
    return lower(a.host) == lower(b.host) && a.port == b.port;
}

bool isLoopbackHost(const std::string& host)
{
    if (lower(host) == "localhost") return true;
    in_addr v4{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
    return false;
}

Answer exchange(const std::string& host, unsigned short port, const std::string& request,
                const HostClient::Limits& limits)
{
    // A point in time, not a span, so each step gets what the earlier ones left.
    const Clock::time_point deadline = Clock::now() + limits.deadline;
    Socket socket;
    Answer failed;
    if (!connectTo(host, port, deadline, socket, failed)) return failed;
    if (!sendAll(socket.fd(), request, deadline, failed)) return failed;
    AnswerReader reader(limits.maxAnswerBytes);
    char buffer[16384];
    while (!reader.complete()) {
        if (!waitFor(socket.fd(), POLLIN, deadline)) return failure(Answer::kTimedOut, "no whole answer");
        const ssize_t n = ::recv(socket.fd(), buffer, sizeof buffer, 0);
        if (n > 0) {
            // On false the reader's answer already holds the failure.
            if (!reader.feed(buffer, static_cast<std::size_t>(n))) break;
        } else if (n == 0) {
            reader.end();
            break;
        } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            return failure(Answer::kUnreachable, systemError("receive", errno));
        }
    }
    return reader.answer();
}

}  // namespace http
}  // namespace webgate
