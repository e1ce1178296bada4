#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "syncdir/testing/stop_signal.h"

namespace syncdir {
namespace testing {

class LoopbackListener;

// Certificates made for one test: a CA of its own and a server certificate it signed for
// 127.0.0.1 and localhost, as PEM files in a folder.
struct TestCertificates {
    std::string caFile;
    std::string certificateFile;
    std::string keyFile;
};
// Makes them with the openssl program into `folder`; throws std::runtime_error when it fails.
TestCertificates makeTestCertificates(const std::string& folder);

// A TLS endpoint on 127.0.0.1 in front of a plain server on loopback: takes TLS connections
// with the given certificate and passes their bytes on to the server and back, one connection
// to the server for each.
class TlsFront {
public:
    TlsFront(unsigned short serverPort, const TestCertificates& certificates);
    ~TlsFront();
    TlsFront(const TlsFront&) = delete;
    TlsFront& operator=(const TlsFront&) = delete;

    unsigned short port() const;
    // TLS handshakes that failed (the client refused the certificate, say).
    int failedHandshakes() const;
    // Waits until more than `count` handshakes failed, for at most `timeout`; false if none did.
    bool waitForFailedHandshakes(int count, std::chrono::milliseconds timeout) const;

private:
    void relay(int client, const StopSignal& stopping);

    unsigned short serverPort_;
    void* context_ = nullptr;  // SSL_CTX
    int failedHandshakes_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable handshakeFailed_;
    std::unique_ptr<LoopbackListener> listener_;  // last: its relays end first
};

}  // namespace testing
}  // namespace syncdir
