#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datahost/account_store.h"
#include "datahost/attempt_limiter.h"
#include "datahost/http_server.h"
#include "lx/json.h"

namespace datahost {

struct DataHostOptions {
    std::string dataRoot;                  // the published data folder
    std::string stateDir;                  // writable: accounts.json, test_notices.jsonl, published_checksums.tsv
    std::string bindAddress = "127.0.0.1";
    unsigned short port = 0;               // 0: an ephemeral port
    std::string minimumVersion;            // older program versions are told they are outdated
    std::string message;                   // the server message of the handshake
    std::string messageTime;               // its time stamp
    lx::JsonValue deviceProperties;        // flat object returned for the device record
    // The sync hosts the handshake names, in order: paths on this host's own address, or
    // whole "http://" addresses taken as they are.
    std::vector<std::string> syncPaths{"/data/manifest.json"};
    HttpLimits limits;                     // time limits, workers and connections
    AttemptLimit accountAttempts;          // logins and sign-ups of one client address
    PasswordHashing passwordHashing;       // of the accounts (tests lower or watch it)
    // For tests only (empty otherwise): sees each request first; when it returns true, its
    // answer is sent instead of the host's own.
    std::function<bool(const HttpRequest&, HttpResponse&)> answerFirst;
};

// The data host: answers the network-services protocol (request bodies up to what each call
// needs) and publishes the data folder with a manifest that follows the folder's changes.
// Logins and sign-ups hash on the server's slow workers, so that downloads are answered
// while they run: one that finds no room is answered 503 at once, and one past its address's
// AttemptLimit 429; both with "Retry-After" and the protocol's JSON answer.
class DataHost {
public:
    explicit DataHost(DataHostOptions options);
    ~DataHost();
    DataHost(const DataHost&) = delete;
    DataHost& operator=(const DataHost&) = delete;

    // Throws std::runtime_error when the address cannot be bound; a port another socket
    // listens on is never shared. Starts building the manifest on a thread of its own (stop
    // waits for it), so that the checksums are taken while the client starts up.
    void start();
    void stop();

    unsigned short port() const;
    // "http://<bind address>:<port>/"
    std::string url() const;
    const DataHostOptions& options() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Answers a GET of `file` (`size` bytes): the whole file, or the one range "Range" asks for
// (206, or 416 past the end); a "Range" of another form gets the whole file.
void answerFile(const HttpRequest& request, HttpResponse& response, const std::string& file, std::int64_t size);

// -1, 0 or 1 as the dotted version a is below, equal to or above b (missing parts are 0).
int compareVersions(const std::string& a, const std::string& b);

}  // namespace datahost
