/*
 * Makes short-lived test certificates with the openssl program and runs a TLS endpoint that
 * decrypts client bytes for a plain loopback server and encrypts its replies. LoopbackListener
 * calls relay on a separate thread for each client; relay does the handshake, connects to the
 * server and moves bytes both ways until one side ends or the endpoint stops. The relays share the
 * TLS context, the server port and a failure count guarded by mutex_. The context must be loaded
 * before the listener starts and outlive it.
 */
#include "http_client/testing/tls_front.h"

#include "http_client/testing/loopback_listener.h"
#include "lx/testing/command_output.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace http_client {
namespace testing {

namespace {

void run(const std::string& command)
{
    // Error output is merged into the captured text so that the exception can show what the
    // program complained about.
    const lx::testing::CommandOutput output = lx::testing::runCommand(command + " 2>&1");
    if (!output.ok) throw std::runtime_error("failed: " + command + "\n" + output.text);
}

std::string newTemporaryFolder()
{
    // mkdtemp replaces the six X characters in place, so the string then holds the real folder
    // name. The name contains a space, so shell commands must quote it.
    std::string pattern = (std::filesystem::temp_directory_path() / "test certificates XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder for test certificates");
    return pattern;
}

// Makes the CA and a server certificate for `names` (a subjectAltName list) with the openssl
// program into `folder`.
TestCertificates makeTestCertificates(const std::string& folder, const std::string& names)
{
    // The opening quote here is closed at each use: f + "ca.key'" becomes one quoted path. The
    // paths in `made` carry no quotes because they go to file functions, not to a shell.
    const std::string f = "'" + folder + "/";
    const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    TestCertificates made{folder + "/ca.pem", folder + "/server.pem", folder + "/server.key"};
    // The order matters: the last command signs the server's request with the CA certificate and
    // key made here.
    run("openssl req -x509" + key + " -keyout " + f + "ca.key' -out " + f + "ca.pem' -days 2 -subj '/CN=test CA'");
    run("openssl req" + key + " -keyout " + f + "server.key' -out " + f + "server.csr' -subj '/CN=test server'");
    // The temporary stream is destroyed at the end of this statement, which writes and closes the
    // file before openssl reads it.
    std::ofstream(folder + "/server.ext") << "subjectAltName=" << names << "\n";
    run("openssl x509 -req -in " + f + "server.csr' -CA " + f + "ca.pem' -CAkey " + f + "ca.key' -CAcreateserial -out " +
        f + "server.pem' -days 2 -extfile " + f + "server.ext'");
    return made;
}

}  // namespace

TemporaryCertificates::TemporaryCertificates(const std::string& names) : folder_(newTemporaryFolder())
{
    // A constructor that throws gets no destructor call, so the folder is removed here.
    try {
        files_ = makeTestCertificates(folder_, names);
    } catch (...) {
        std::filesystem::remove_all(folder_);
        throw;
    }
}

TemporaryCertificates::~TemporaryCertificates()
{
    // The overload with an error code reports failure without throwing, since an exception leaving
    // a destructor would end the process.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

TlsFront::TlsFront(unsigned short serverPort, const TestCertificates& certificates) : serverPort_(serverPort)
{
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    context_ = context;
    if (!context || SSL_CTX_use_certificate_chain_file(context, certificates.certificateFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, certificates.keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
        SSL_CTX_free(context);  // the destructor does not run for a constructor that throws
        throw std::runtime_error("the test certificate does not load");
    }
    // The listener accepts clients as soon as it exists, so it is created after the certificate
    // and key are in the context.
    listener_ = std::make_unique<LoopbackListener>([this](int client, const StopSignal& stopping) { relay(client, stopping); });
}

TlsFront::~TlsFront()
{
    // Resetting the listener joins its relays, which still use the context freed next.
    listener_.reset();
    SSL_CTX_free(static_cast<SSL_CTX*>(context_));
}

unsigned short TlsFront::port() const
{
    return listener_->port();
}

int TlsFront::failedHandshakes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return failedHandshakes_;
}

bool TlsFront::waitForAFailedHandshake(std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is tested before waiting, so a failure counted earlier returns true at once,
    // and a spurious wake-up goes back to waiting.
    return handshakeFailed_.wait_for(lock, timeout, [&] { return failedHandshakes_ > 0; });
}

void TlsFront::relay(int client, const StopSignal& stopping)
{
    // TLS writes to a client that has gone fail with EPIPE instead of ending the process: the
    // signal such a write raises is held on this thread, which ends with the relay.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    // A client that stalls in the handshake cannot hold the endpoint's end up for long.
    timeval patience{10, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    SSL* tls = SSL_new(static_cast<SSL_CTX*>(context_));
    SSL_set_fd(tls, client);
    // The server is contacted only after the client's handshake succeeds, with the port read at
    // that moment, so the endpoint can exist before its server does.
    const int server = SSL_accept(tls) == 1 ? connectToLoopback(serverPort_) : -1;
    if (server < 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++failedHandshakes_;
        handshakeFailed_.notify_all();
    }
    char buffer[65536];
    // The 50 ms poll limit inside lets the loop see `stopping` even when both sides are silent.
    while (server >= 0 && !stopping) {
        pollfd entries[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        // Bytes TLS has decoded already are not seen by poll.
        if (SSL_pending(tls) == 0 && ::poll(entries, 2, 50) <= 0) continue;
        // A non-zero revents includes hang-ups and errors, so a closed connection also leads to a
        // read, whose result then ends the loop. When poll was skipped for pending bytes, both
        // revents are still 0 and the server's turn waits for a later round.
        if (SSL_pending(tls) > 0 || entries[0].revents) {
            const int n = SSL_read(tls, buffer, sizeof buffer);
            if (n <= 0 || !sendAll(server, buffer, static_cast<std::size_t>(n))) break;
        }
        if (entries[1].revents) {
            const ssize_t n = ::recv(server, buffer, sizeof buffer, 0);
            // One call is enough here: on a blocking socket SSL_write by default returns success
            // only after writing the whole buffer, unlike send.
            if (n <= 0 || SSL_write(tls, buffer, static_cast<int>(n)) <= 0) break;
        }
    }
    if (server >= 0) {
        // This sends the closing alert that tells the client the stream ended on purpose; it does
        // not wait for the client's own.
        SSL_shutdown(tls);
        ::close(server);
    }
    // SSL_set_fd leaves the descriptor with the caller, so freeing the TLS object does not close
    // it.
    SSL_free(tls);
    ::close(client);
}

}  // namespace testing
}  // namespace http_client
