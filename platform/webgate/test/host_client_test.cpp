// The network client against servers on loopback that answer as they please.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "http_client/testing/loopback_listener.h"
#include "http_client/testing/tls_front.h"
#include "webgate/host_client.h"

using namespace std::chrono_literals;
using http_client::testing::LoopbackListener;
using http_client::testing::StopSignal;
using webgate::HostClient;
using webgate::Status;

namespace {

// One piece of an answer: `bytes`, sent `repeat` times, each time after `pause`.
struct Piece {
    std::string bytes;
    std::chrono::milliseconds pause{0};
    int repeat = 1;
};

// Piece by piece, `bytes` one byte at a time.
std::vector<Piece> dribbled(const std::string& bytes, std::chrono::milliseconds pause)
{
    // The pause precedes each byte, so the total time grows with the length: at 100 ms a byte, 48
    // bytes take at least 4.8 s.
    std::vector<Piece> pieces;
    for (char c : bytes) pieces.push_back({std::string(1, c), pause});
    return pieces;
}

// Lets a case put a head sent in one go before a dribbled body. `a` is a copy, so the caller's
// script stays unchanged.
std::vector<Piece> operator+(std::vector<Piece> a, const std::vector<Piece>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A server on 127.0.0.1 for one connection: reads the request's head and body, sends its
// script, then closes the connection or keeps it open until the client closes it. A further
// connection is closed at once.
class ScriptedServer {
public:
    // With kHoldOpen the client has to find the end of the answer by itself, since no close will
    // tell it. kClose serves answers that end with the connection or are cut short by it.
    enum Ending { kHoldOpen, kClose };

    // The listener's callback uses this object, so the script and the ending are set before the
    // listener is created. port_ comes last because it is read from the listener.
    explicit ScriptedServer(std::vector<Piece> script, Ending ending = kHoldOpen)
        : script_(std::move(script)),
          ending_(ending),
          listener_(std::make_unique<LoopbackListener>(
              [this](int connection, const StopSignal& stopping) { serve(connection, stopping); })),
          port_(listener_->port())
    {
    }
    // Ends the server's part: a request still arriving is read to its end first.
    void stop() { listener_.reset(); }

    // Uses the copied port, so it still works after stop() has dropped the listener.
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    unsigned short port() const { return port_; }
    // The request as it arrived; empty until it did.
    std::string request()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return request_;
    }
    // True only once the whole script went out; it stays false when the client left early or the
    // test stopped the server.
    bool scriptSent() const { return scriptSent_; }
    // Counts what the socket accepted, which can be more than the client has read.
    std::int64_t bytesSent() const { return bytesSent_; }

private:
    void serve(int connection, const StopSignal& stopping)
    {
        // The exchange lets exactly one connection through, even if two arrive together.
        if (!connected_.exchange(true)) {
            readRequest(connection);
            sendScript(connection, stopping);
            // until the client closes or the test ends
            char sink[4096];
            // Waits in steps of 50 ms so that a stop is noticed soon. Further bytes from the
            // client are thrown away; a result of 0 or less from recv means that it has closed or
            // failed.
            while (ending_ == kHoldOpen && !stopping) {
                pollfd open{connection, POLLIN, 0};
                if (::poll(&open, 1, 50) == 1 && ::recv(connection, sink, sizeof sink, 0) <= 0) break;
            }
        }
        ::close(connection);
    }

    // Collects the request and publishes it in one go, so request() returns either nothing or the
    // final text, never one still growing. When the client closes early or sends nothing for 10 s,
    // whatever has arrived is published.
    void readRequest(int connection)
    {
        std::string text;
        char buffer[4096];
        std::size_t end = std::string::npos, length = 0;
        // Until the blank line is found only the first condition counts, which keeps npos out of
        // the sum. After that the target is head, four bytes of separator and body: with the
        // separator at 100 and a body of 14 bytes, reading goes on up to 118.
        while (end == std::string::npos || text.size() < end + 4 + length) {
            pollfd ready{connection, POLLIN, 0};
            if (::poll(&ready, 1, 10000) != 1) break;
            const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
            // Searches the whole text again, because the separator may be split between two reads.
            end = text.find("\r\n\r\n");
            // A match after the end of the head belongs to the body and is ignored. 16 is the
            // length of "Content-Length: ".
            const std::size_t field = text.find("Content-Length: ");
            if (field != std::string::npos && field < end) length = std::stoul(text.substr(field + 16));
        }
        std::lock_guard<std::mutex> lock(mutex_);
        request_ = text;
    }

    void sendScript(int connection, const StopSignal& stopping)
    {
        for (const Piece& piece : script_) {
            for (int i = 0; i < piece.repeat; ++i) {
                if (!stopping.pauseUnlessStopped(piece.pause)) return;
                // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise
                // SIGPIPE would end the whole test program.
                const ssize_t n = ::send(connection, piece.bytes.data(), piece.bytes.size(), MSG_NOSIGNAL);
                if (n < 0) return;  // the client is gone
                bytesSent_ += n;
            }
        }
        scriptSent_ = true;
    }

    std::vector<Piece> script_;
    Ending ending_;
    std::mutex mutex_;
    std::string request_;
    // These three are atomic because the serving side writes them while the test reads them.
    std::atomic<bool> connected_{false};
    std::atomic<bool> scriptSent_{false};
    std::atomic<std::int64_t> bytesSent_{0};
    std::unique_ptr<LoopbackListener> listener_;  // its relays end before the members above
    unsigned short port_;
};

// 48 bytes long. The message shows up in the status text, and the array lets a test check that
// nested values arrive.
const std::string kOkBody = "{\"status\": 0, \"message\": \"fine\", \"echo\": [1, 2]}";

// Each field passed in must bring its own line end; the last one added here closes the head. With
// no fields the answer has no length, and only the close of the connection ends it.
std::string head(const std::string& fields)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + fields + "\r\n";
}

// `text` in chunks of the given sizes (the rest in a last one), with an extension and a trailer.
std::string chunked(const std::string& text, const std::vector<std::size_t>& sizes)
{
    std::string body;
    std::size_t at = 0;
    char size[32];
    // Sizes {5, 11, 26, 1} cut the 48 bytes of kOkBody into chunks headed "5;name=value", "B",
    // "1A", "1" and, for the rest, "5". The upper-case digits and the extension are there to be
    // parsed, and std::min keeps a size from running past the end of the text.
    for (std::size_t i = 0; at < text.size(); ++i) {
        const std::size_t n = i < sizes.size() ? std::min(sizes[i], text.size() - at) : text.size() - at;
        std::snprintf(size, sizeof size, i == 0 ? "%zx;name=value" : "%zX", n);
        body += std::string(size) + "\r\n" + text.substr(at, n) + "\r\n";
        at += n;
    }
    // The chunk of size 0 ends the body; the trailer and an empty line follow it.
    return body + "0\r\nTrailer: x\r\n\r\n";
}

// Small limits so that each hostile case ends quickly; answers that should arrive get a
// deadline a loaded machine cannot miss.
constexpr std::chrono::milliseconds kHostileDeadline = 700ms;
constexpr std::chrono::milliseconds kPatientDeadline = 10s;

// Posts {"user": "ann"} to api/login with a cap of 65536 bytes, the number the error texts below
// must contain. By default the short deadline applies; tests that expect an answer pass
// kPatientDeadline.
Status call(const std::string& url, lx::JsonValue& answer, const webgate::Proxy& proxy = webgate::Proxy(),
            std::chrono::milliseconds deadline = kHostileDeadline, const webgate::Tls& tls = webgate::Tls())
{
    HostClient::Limits limits;
    limits.maxAnswerBytes = 64 * 1024;
    limits.deadline = deadline;
    lx::JsonValue request = lx::JsonValue::object();
    request["user"] = "ann";
    return HostClient(url, proxy, limits, tls).post("api/login", request, answer);
}

}  // namespace

TEST(HostClient, ReadsWellFormedAnswers)
{
    const std::string length = "Content-Length: " + std::to_string(kOkBody.size()) + "\r\n";
    struct Case {
        const char* name;
        std::vector<Piece> script;
        ScriptedServer::Ending ending;
    };
    // The same body in five framings. Only "up to the close" needs the server to close; in the
    // others a client that waited for the close would run into its deadline.
    const Case cases[] = {
        {"with a length", {{head(length) + kOkBody}}, ScriptedServer::kHoldOpen},
        {"in chunks", {{head("Transfer-Encoding: chunked\r\n") + chunked(kOkBody, {5, 11, 26, 1})}},
         ScriptedServer::kHoldOpen},
        {"up to the close", {{head("") + kOkBody}}, ScriptedServer::kClose},
        {"after an interim answer", {{"HTTP/1.1 100 Continue\r\n\r\n"}, {head(length) + kOkBody}},
         ScriptedServer::kHoldOpen},
        {"a byte at a time", dribbled(head(length) + kOkBody, 0ms), ScriptedServer::kHoldOpen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(c.script, c.ending);
        lx::JsonValue answer;
        const Status status = call(server.url(), answer, webgate::Proxy(), kPatientDeadline);
        ASSERT_TRUE(status.good()) << status.toString();
        // The text from the answer takes precedence over the plain "OK".
        EXPECT_EQ(status.toString(), "fine");
        EXPECT_EQ(answer["echo"][1].integer(), 2);
        const std::string request = server.request();
        // rfind with position 0 matches only at the start, so this checks the request line and the
        // Host field as a prefix.
        EXPECT_EQ(request.rfind("POST /api/login HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n", 0),
                  0u)
            << request;
        // The body has to follow the blank line directly, as compact JSON.
        EXPECT_NE(request.find("\r\n\r\n{\"user\":\"ann\"}"), std::string::npos) << request;
    }
}

// Each case must end with its own code and text: an answer that breaks the rules or the cap is a
// protocol error, while silence, slowness or an early close is a transport error.
TEST(HostClient, HostileAnswersEndInAnErrorWithinTheLimits)
{
    // Sent 8192 times, this block makes 536870912 bytes, the length announced in the first case.
    // As a chunk its size is 10000 in hexadecimal.
    const std::string block(64 * 1024, 'x');
    const std::string length = "Content-Length: " + std::to_string(kOkBody.size()) + "\r\n";
    struct Case {
        const char* name;
        std::vector<Piece> script;
        int code;
        const char* text;
        ScriptedServer::Ending ending = ScriptedServer::kHoldOpen;
    };
    // The dribbled cases deliver something every 100 ms, so a limit on idle time alone would not
    // stop them. They end only because the 700 ms cover the whole call, from the first byte of the
    // head to the last of the body.
    const Case cases[] = {
        {"announces a body above the cap", {{head("Content-Length: 536870912\r\n")}, {block, 0ms, 8192}},
         Status::kProtocolError, "is longer than 65536 bytes"},
        {"chunks beyond the cap", {{head("Transfer-Encoding: chunked\r\n")}, {"10000\r\n" + block + "\r\n", 0ms, 8192}},
         Status::kProtocolError, "is longer than 65536 bytes"},
        {"no length, beyond the cap", {{head("")}, {block, 0ms, 8192}}, Status::kProtocolError,
         "is longer than 65536 bytes"},
        {"a head byte every 100 ms", dribbled(head(length) + kOkBody, 100ms), Status::kTransportError,
         "did not answer /api/login within 700 ms"},
        {"a body byte every 100 ms", std::vector<Piece>{{head(length)}} + dribbled(kOkBody, 100ms), Status::kTransportError,
         "did not answer /api/login within 700 ms"},
        {"never answers", {}, Status::kTransportError, "did not answer"},
        {"not HTTP", {{"SSH-2.0-OpenSSH\r\n\r\n"}}, Status::kProtocolError, "malformed answer (not an HTTP answer)"},
        {"cut short", {{head(length) + kOkBody.substr(0, 10)}}, Status::kTransportError,
         "closed before the answer was complete", ScriptedServer::kClose},
        {"not JSON", {{head("Content-Length: 5\r\n") + "hello"}}, Status::kProtocolError, "with HTTP 200 OK."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(c.script, c.ending);
        lx::JsonValue answer;
        const Status status = call(server.url(), answer);
        EXPECT_EQ(status.code(), c.code) << status.toString();
        EXPECT_NE(status.toString().find(c.text), std::string::npos) << status.toString();
        // A failed call must not hand out a partly read answer.
        EXPECT_TRUE(answer.isNull());
        // The call ended before the server was through: it neither waited nor read it all.
        if (c.script.size() > 1 || (c.script.size() == 1 && c.script[0].repeat > 1)) {
            // Checked only for scripts with several sends. A single piece, or an empty script, can
            // be through before the client gives up.
            EXPECT_FALSE(server.scriptSent());
        }
        EXPECT_LT(server.bytesSent(), std::int64_t(8192) * 64 * 1024);
    }
}

TEST(HostClient, NothingListeningIsATransportError)
{
    // nothing else can take the port while it refuses
    const http_client::testing::RefusingPort refusing;
    const unsigned short port = refusing.port();
    lx::JsonValue answer;
    const Status status = call("http://127.0.0.1:" + std::to_string(port) + "/", answer);
    EXPECT_EQ(status.code(), Status::kTransportError);
    // The status has to carry both the system's reason and the port that was tried.
    EXPECT_NE(status.toString().find("cannot be reached: Connection refused"), std::string::npos) << status.toString();
    EXPECT_NE(status.toString().find(std::to_string(port)), std::string::npos) << status.toString();
}

// The scripted server plays the proxy, and the target is a documentation address that is never
// contacted directly. The request line must hold the full URL with the base path kept, and Host
// must name the target, not the proxy.
TEST(HostClient, AProxyIsAskedForTheWholeAddress)
{
    ScriptedServer proxy({{head("Content-Length: " + std::to_string(kOkBody.size()) + "\r\n") + kOkBody}});
    lx::JsonValue answer;
    webgate::Proxy settings;
    settings.host = "127.0.0.1";
    settings.port = proxy.port();
    const Status status = call("http://192.0.2.10:8080/base/", answer, settings, kPatientDeadline);
    ASSERT_TRUE(status.good()) << status.toString();
    EXPECT_EQ(proxy.request().rfind("POST http://192.0.2.10:8080/base/api/login HTTP/1.1\r\nHost: 192.0.2.10:8080\r\n", 0),
              0u)
        << proxy.request();
}

// A TLS front stands before the plain scripted server, which lets the test see whether a request
// got past the certificate check.
TEST(HostClient, AnHttpsHostIsCheckedAgainstTheTrustedCertificates)
{
    using http_client::testing::TemporaryCertificates;
    using http_client::testing::Verdict;
    // Three separate sets of certificates: one for the host, one that only lends its CA file, and
    // one issued for a different name.
    const TemporaryCertificates host, otherCa, otherName("DNS:elsewhere.example");
    struct Case {
        const char* name;
        const TemporaryCertificates& served;
        std::string caFile;  // empty: the system's store
        Verdict verdict;
    };
    // In the last case the client is given the matching CA file, so the name alone is left to
    // fail.
    const Case cases[] = {
        {"the host's CA", host, host.files().caFile, Verdict::kTrusted},
        {"the system's store", host, "", Verdict::kUnknownCa},
        {"another CA", host, otherCa.files().caFile, Verdict::kUnknownCa},
        {"a certificate for another name", otherName, otherName.files().caFile, Verdict::kOtherName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The front needs the server's port, so the server comes first; the front is then
        // destroyed before it.
        ScriptedServer server({{head("Content-Length: " + std::to_string(kOkBody.size()) + "\r\n") + kOkBody}});
        http_client::testing::TlsFront front(server.port(), c.served.files());
        const std::string url = "https://127.0.0.1:" + std::to_string(front.port()) + "/";
        lx::JsonValue answer;
        // The patient deadline keeps a slow handshake from passing for a rejected certificate.
        const Status status = call(url, answer, webgate::Proxy(), kPatientDeadline, webgate::Tls{c.caFile});
        if (c.verdict == Verdict::kTrusted) {
            ASSERT_TRUE(status.good()) << status.toString();
            EXPECT_EQ(answer["echo"][1].integer(), 2);
            // Host must carry the front's port, the one the client was told, not the port of the
            // server behind it.
            EXPECT_EQ(server.request().rfind("POST /api/login HTTP/1.1\r\nHost: 127.0.0.1:" +
                                                 std::to_string(front.port()) + "\r\n",
                                             0),
                      0u)
                << server.request();
            EXPECT_EQ(front.failedHandshakes(), 0);
            continue;
        }
        EXPECT_EQ(status.code(), Status::kTransportError);
        // Compared only up to the bracket, since the reason inside depends on the case.
        EXPECT_EQ(status.toString().rfind("The certificate of the data host " + url + " is not trusted (", 0), 0u)
            << status.toString();
        EXPECT_TRUE(answer.isNull());
        // Only an unknown CA is expected to show up as a failed handshake on the front's side. The
        // front may notice it after the call has returned, hence the wait.
        if (c.verdict == Verdict::kUnknownCa) {
            EXPECT_TRUE(front.waitForAFailedHandshake(20s));
        }
        // the call is over before a request could reach the server
        server.stop();
        // Read after stop(), so a request still on its way would have been recorded by now.
        EXPECT_EQ(server.request(), "");
    }
}
