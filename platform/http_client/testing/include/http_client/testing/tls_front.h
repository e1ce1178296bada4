#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "http_client/testing/stop_signal.h"

namespace http_client {
namespace testing {

class LoopbackListener;

// Certificates made for one test: a CA of its own and a server certificate it signed, as PEM
// files in a folder.
struct TestCertificates {
    std::string caFile;
    std::string certificateFile;
    std::string keyFile;
};
// The names a server certificate is made for: this machine's.
constexpr const char* kLoopbackNames = "IP:127.0.0.1,DNS:localhost";

// How a client that is given a CA file takes a test server's certificate: trusts it, refuses
// it in the TLS handshake (signed by a CA it does not know), or after (made for another name).
enum class Verdict { kTrusted, kUnknownCa, kOtherName };

// Test certificates, made with the openssl program for the server's `names` (a subjectAltName
// list), in a new temporary folder removed with the object; throws std::runtime_error when the
// program fails.
class TemporaryCertificates {
public:
    explicit TemporaryCertificates(const std::string& names = kLoopbackNames);
    ~TemporaryCertificates();
    TemporaryCertificates(const TemporaryCertificates&) = delete;
    TemporaryCertificates& operator=(const TemporaryCertificates&) = delete;

    const TestCertificates& files() const { return files_; }

private:
    std::string folder_;
    TestCertificates files_;
};

// A TLS endpoint on 127.0.0.1 in front of a plain server on loopback: takes TLS connections
// with the given certificate and passes their bytes on to the server and back, one connection
// to the server for each. The server may start after the endpoint (to be told its address).
class TlsFront {
public:
    TlsFront(unsigned short serverPort, const TestCertificates& certificates);
    // Connections that arrive from now on go to this server port.
    void forwardTo(unsigned short serverPort) { serverPort_ = serverPort; }
    ~TlsFront();
    TlsFront(const TlsFront&) = delete;
    TlsFront& operator=(const TlsFront&) = delete;

    unsigned short port() const;
    // TLS handshakes that failed (the client refused the certificate, say).
    int failedHandshakes() const;
    // Waits until a handshake has failed, for at most `timeout`; false if none did.
    bool waitForAFailedHandshake(std::chrono::milliseconds timeout) const;

private:
    void relay(int client, const StopSignal& stopping);

    std::atomic<unsigned short> serverPort_;
    void* context_ = nullptr;  // SSL_CTX
    int failedHandshakes_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable handshakeFailed_;
    std::unique_ptr<LoopbackListener> listener_;  // last: its relays end first
};

}  // namespace testing
}  // namespace http_client
