/*
 * Runs HTTP exchanges over libcurl's multi interface on the caller's own thread: a transfer
 * advances while open() or a read of the body drives it. start() clears the last exchange, sets up
 * the next and steps it until the head is in. libcurl's callbacks fill the head fields and a
 * buffer of pending bytes; State is itself the stream buffer over those bytes, and steps the
 * transfer again when they run out. The callbacks record failures as flags, which outcome() and
 * errorText() combine with libcurl's result. Both handles outlive an exchange, so connections can
 * be reused.
 */
#include "http_client/session.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <streambuf>

#include "ascii_text.h"

namespace http_client {

namespace {

// Bytes received but not yet read, past which the transfer waits for the reader.
constexpr std::size_t kHighWater = 1 << 20;
constexpr long kReceiveBufferBytes = 256 * 1024;
constexpr int kLongestWaitMs = 100;  // keepGoing is asked at least this often

void initialiseOnce()
{
    static std::once_flag once;
    // Sessions may be created on several threads at once; the others wait here until the global
    // set-up is done.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

struct Session::State : std::streambuf {
    Tls tls;
    Proxy proxy;
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    bool attached = false;  // easy is in multi
    char errorBuffer[CURL_ERROR_SIZE] = {};

    // The current exchange.
    Limits limits;
    // libcurl does not copy this list, so it must live until the transfer is detached.
    curl_slist* headerList = nullptr;
    std::vector<std::pair<std::string, std::string>> fields;
    int status = 0;
    std::string reason;
    bool headDone = false;
    bool done = false;
    CURLcode result = CURLE_OK;
    bool tooLarge = false;
    bool stopped = false;
    bool paused = false;
    std::int64_t bodyBytes = 0;
    // The get area points into this string, so each change to it must be followed by setg().
    std::string pending;  // received body bytes; the reader is at gptr()
    std::istream stream{this};

    State()
    {
        initialiseOnce();
        multi = curl_multi_init();
        easy = curl_easy_init();
        if (!multi || !easy) throw std::runtime_error("libcurl cannot start");
        stream.exceptions(std::ios::badbit);  // a failed transfer throws with its reason
    }
    ~State() override
    {
        detach();
        // The list goes after detach(), when no transfer uses it, and the easy handle before the
        // multi handle it belonged to.
        curl_slist_free_all(headerList);
        curl_easy_cleanup(easy);
        curl_multi_cleanup(multi);
    }

    // Ends the transfer even when its body was not read to the end. Options and the header list
    // may be changed or freed only after this.
    void detach()
    {
        limits.keepGoing = nullptr;  // what it refers to may be gone; removing asks it once more
        if (attached) curl_multi_remove_handle(multi, easy);
        attached = false;
    }

    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self)
    {
        static_cast<State*>(self)->takeHeader(std::string(data, size * count));
        return size * count;
    }

    void takeHeader(const std::string& line)
    {
        if (line.compare(0, 5, "HTTP/") == 0) {
            // A new answer (after an interim one): "HTTP/1.1 200 OK".
            fields.clear();
            // In "HTTP/1.1 404 Not Found" the spaces are at 8 and 12, giving 404 and "Not Found".
            // Without a second space the reason is empty; without a first one the status is 0.
            const std::size_t space = line.find(' ');
            status = space == std::string::npos ? 0 : std::atoi(line.c_str() + space + 1);
            const std::size_t second = space == std::string::npos ? std::string::npos : line.find(' ', space + 1);
            reason = second == std::string::npos ? std::string() : trimmed(line.substr(second + 1));
            return;
        }
        const std::string text = trimmed(line);
        if (text.empty()) {
            // The blank line after an interim answer, such as 103, does not end the wait; the next
            // status line starts the fields afresh.
            if (status >= 200) headDone = true;
            return;
        }
        // Only the first colon splits, so a value may hold more of them. Names are stored in lower
        // case because header() looks them up that way.
        const std::size_t colon = text.find(':');
        if (colon != std::string::npos)
            fields.emplace_back(lower(trimmed(text.substr(0, colon))), trimmed(text.substr(colon + 1)));
    }

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self)
    {
        return static_cast<State*>(self)->takeBody(data, size * count);
    }

    std::size_t takeBody(const char* data, std::size_t n)
    {
        headDone = true;
        // libcurl keeps a refused chunk and delivers it again after the pause, so this test must
        // come before the bytes are counted.
        if (static_cast<std::size_t>(egptr() - gptr()) > kHighWater) {
            paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        // With a cap of 100 and 90 bytes taken, 10 more pass and 11 do not. Returning 0 makes
        // libcurl fail the transfer with a general write error; the flag keeps the real cause.
        if (limits.maxBodyBytes >= 0 && bodyBytes + static_cast<std::int64_t>(n) > limits.maxBodyBytes) {
            tooLarge = true;
            return 0;
        }
        bodyBytes += static_cast<std::int64_t>(n);
        // Keeps what is unread, then appends.
        const std::size_t offset = gptr() ? static_cast<std::size_t>(gptr() - eback()) : pending.size();
        // All read: the new bytes replace the old. Otherwise the read part is dropped: with 10
        // bytes pending and 4 read, 6 stay in front of the new ones.
        if (offset == pending.size()) {
            pending.assign(data, n);
        } else {
            pending.erase(0, offset);
            pending.append(data, n);
        }
        // The string may have moved its storage, so the old pointers cannot be kept.
        setg(&pending[0], &pending[0], &pending[0] + pending.size());
        return n;
    }

    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        State& state = *static_cast<State*>(self);
        if (state.limits.keepGoing && !state.limits.keepGoing()) {
            state.stopped = true;
            // A non-zero return makes libcurl abort the transfer.
            return 1;
        }
        return 0;
    }

    // Lets the transfer move once: waits for the socket (or a timer), then processes.
    void step()
    {
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                done = true;
                result = message->data.result;
            }
        }
        // Returns without waiting when the reader already has something to use; otherwise the wait
        // is cut at 100 ms so that the next call runs the progress callback again.
        if (done || egptr() > gptr()) return;
        curl_multi_poll(multi, nullptr, 0, kLongestWaitMs, nullptr);
    }

    bool start(const Request& request, const Limits& newLimits)
    {
        detach();
        // Forgets all options but keeps live connections, so every option has to be set again
        // below.
        curl_easy_reset(easy);
        curl_slist_free_all(headerList);
        headerList = nullptr;
        limits = newLimits;
        fields.clear();
        status = 0;
        reason.clear();
        headDone = done = tooLarge = stopped = paused = false;
        result = CURLE_OK;
        bodyBytes = 0;
        pending.clear();
        setg(nullptr, nullptr, nullptr);
        // Clears the end or failure state left by the last body; otherwise reads of the new one
        // would fail at once.
        stream.clear();
        errorBuffer[0] = '\0';

        const std::string url = request.url.toString();
        // libcurl copies string options, so this local and the proxy address below may go out of
        // scope.
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &State::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &State::onBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        // Progress calls are off by default; without this keepGoing would not be asked.
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &State::onProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        // 2 requires the certificate to name the host asked for, besides being signed by a trusted
        // authority.
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!tls.caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, tls.caFile.c_str());
        if (!proxy.host.empty()) {
            const std::string host = proxy.host.find(':') != std::string::npos ? "[" + proxy.host + "]" : proxy.host;
            const std::string address = "http://" + host + ":" + std::to_string(proxy.port);
            curl_easy_setopt(easy, CURLOPT_PROXY, address.c_str());
        }
        // The clock covers the body too, including time the caller spends between reads.
        if (limits.deadline.count() > 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(limits.deadline.count()));
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(limits.connectTimeout.count()));
        // Lets libcurl refuse an answer whose declared length is over the cap; takeBody() counts
        // the bytes for those that declare none.
        if (limits.maxBodyBytes >= 0)
            curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(limits.maxBodyBytes));
        for (const std::string& field : request.headers) headerList = curl_slist_append(headerList, field.c_str());
        // A name without a value removes the header libcurl would add itself, so a large POST does
        // not wait for a "100 Continue".
        headerList = curl_slist_append(headerList, "Expect:");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);
        if (request.method == "POST") {
            // The size must be set before the copy: libcurl then copies that many bytes, and a
            // body holding zero bytes is not cut short.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
            curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
        } else {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        }
        if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
            done = true;
            result = CURLE_FAILED_INIT;
            return false;
        }
        attached = true;
        while (!headDone && !done) step();
        // Still true when the head arrived and the transfer then failed in the same step; reading
        // the body reports that failure.
        if (done && result == CURLE_OK) headDone = true;
        return headDone;
    }

    int_type underflow() override
    {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        // Emptied before resuming, because takeBody() may run inside curl_easy_pause() and would
        // refuse the bytes again if the buffer still looked full.
        pending.clear();
        setg(nullptr, nullptr, nullptr);
        if (paused) {
            // Cleared before the call, since takeBody() may set it again during it.
            paused = false;
            curl_easy_pause(easy, CURLPAUSE_CONT);  // may hand over the held bytes at once
        }
        while (gptr() == egptr() && !done) step();
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        const Outcome now = outcome();
        if (now != Outcome::kComplete && now != Outcome::kUnreachable) throw std::runtime_error(errorText());
        // A connection closed early ends the stream like a normal end, so callers must check
        // outcome() to tell the two apart.
        if (now == Outcome::kUnreachable && result != CURLE_PARTIAL_FILE) throw std::runtime_error(errorText());
        return traits_type::eof();
    }

    // Copies whole runs of pending bytes and calls underflow() when none are left; a short count
    // means the body ended.
    std::streamsize xsgetn(char* out, std::streamsize n) override
    {
        std::streamsize got = 0;
        while (got < n) {
            if (gptr() == egptr() && traits_type::eq_int_type(underflow(), traits_type::eof())) break;
            const std::streamsize take = std::min<std::streamsize>(n - got, egptr() - gptr());
            std::memcpy(out + got, gptr(), static_cast<std::size_t>(take));
            gbump(static_cast<int>(take));
            got += take;
        }
        return got;
    }

    Outcome outcome() const
    {
        // The flags come first: libcurl reports its own write or abort error for these cases,
        // which the switch would turn into kUnreachable.
        if (tooLarge) return Outcome::kTooLarge;
        if (stopped) return Outcome::kStopped;
        if (!done) return Outcome::kComplete;
        switch (result) {
        case CURLE_OK:
            return Outcome::kComplete;
        case CURLE_OPERATION_TIMEDOUT:
            return Outcome::kTimedOut;
        case CURLE_FILESIZE_EXCEEDED:
            return Outcome::kTooLarge;
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_BAD_CONTENT_ENCODING:
            return Outcome::kMalformed;
        case CURLE_PEER_FAILED_VERIFICATION:
        // A certificate file that cannot be loaded counts as untrusted too, as no peer can be
        // checked against it.
        case CURLE_SSL_CACERT_BADFILE:
            return Outcome::kUntrusted;
        default:
            return Outcome::kUnreachable;
        }
    }

    std::string errorText() const
    {
        switch (outcome()) {
        case Outcome::kComplete:
            return std::string();
        case Outcome::kTooLarge:
            return "longer than " + std::to_string(limits.maxBodyBytes) + " bytes";
        case Outcome::kStopped:
            return "stopped";
        case Outcome::kTimedOut:
            return headDone ? "no whole answer" : "no answer";
        case Outcome::kMalformed:
            return "not an HTTP answer";
        default:
            break;
        }
        if (result == CURLE_PARTIAL_FILE) return "the connection closed before the answer was complete";
        long osError = 0;
        // For a refused or failed connect the system's own error text is preferred, if libcurl
        // recorded a number for it.
        if (result == CURLE_COULDNT_CONNECT && curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osError) == CURLE_OK &&
            osError != 0)
            return std::strerror(static_cast<int>(osError));
        return errorBuffer[0] ? trimmed(errorBuffer) : curl_easy_strerror(result);
    }
};

Session::Session(Tls tls, Proxy proxy) : state_(std::make_unique<State>())
{
    state_->tls = std::move(tls);
    state_->proxy = std::move(proxy);
}

// Defined here because unique_ptr needs the complete State to delete it.
Session::~Session() = default;

bool Session::open(const Request& request, const Limits& limits)
{
    return state_->start(request, limits);
}

int Session::status() const
{
    return state_->status;
}

// The reference is to the session's own string, which the next open() overwrites.
const std::string& Session::reason() const
{
    return state_->reason;
}

std::string Session::header(const std::string& name, const std::string& fallback) const
{
    const std::string key = lower(name);
    // Searched from the back, so the last of repeated fields wins. A field present with an empty
    // value gives that, not the fallback.
    for (auto field = state_->fields.rbegin(); field != state_->fields.rend(); ++field)
        if (field->first == key) return field->second;
    return fallback;
}

// The same stream serves every exchange; open() resets it.
std::istream& Session::body()
{
    return state_->stream;
}

bool Session::readBody(std::string& text)
{
    text.clear();
    char buffer[65536];
    try {
        // The count decides, not the stream's state, since the last short block also sets the fail
        // bit. A body of 70000 bytes comes as 65536, 4464 and then 0.
        while (body().read(buffer, sizeof buffer), body().gcount() > 0)
            text.append(buffer, static_cast<std::size_t>(body().gcount()));
    } catch (const std::exception&) {
    }
    // The exception's cause is still held in the state. On failure, text keeps the blocks appended
    // so far.
    return outcome() == Outcome::kComplete;
}

Outcome Session::outcome() const
{
    return state_->outcome();
}

std::string Session::error() const
{
    return state_->errorText();
}

}  // namespace http_client
