#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "datahost/data_host.h"

namespace datahost {
namespace testing {

// How the host misbehaves for one request path.
struct ResponseFault {
    int status = 0;                    // answer this status (with its standard reason) instead
    bool ignoreRange = false;          // answer 200 with the whole resource despite "Range"
    bool gzipEncoding = false;         // send the body gzip-compressed with "Content-Encoding: gzip"
    std::int64_t dropAfterBytes = -1;  // the answer ends after this many body bytes, the connection with it
    std::function<void()> onDrop;      // called when an answer to be cut short is made
    std::string contentType;           // overrides the content type
    std::string contentRange;          // overrides the "Content-Range" header of a 206 answer
};

struct RecordedRequest {
    std::string path;       // the request target as sent
    std::string range;      // "Range" header, empty when absent
    std::string userAgent;  // "User-Agent" header, empty when absent
    bool hasUserAgent = false;
    std::string client;     // client address and port: one value per connection
};

// The data host on 127.0.0.1 with an ephemeral port (listening once constructed), which also
// serves the texts, files and folders a test gives it and misbehaves where told. What it is
// given goes before the host's own answers; the rest is the host's.
class TestHost {
public:
    // dataRoot: the host's own data folder; empty: an empty folder of its own.
    explicit TestHost(const std::string& dataRoot = std::string());
    ~TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    int port() const;
    // "http://127.0.0.1:<port>" followed by `path`.
    std::string url(const std::string& path) const;
    DataHost& host() { return *host_; }

    void serveContent(const std::string& urlPath, std::string body,
                      std::string contentType = "application/json");
    void serveFile(const std::string& urlPath, const std::string& file);
    // Files below `dir` under `urlPrefix` (which ends in "/"); paths with ".." are refused.
    void serveDirectory(const std::string& urlPrefix, const std::string& dir);

    void setFault(const std::string& urlPath, ResponseFault fault);
    void clearFaults();

    std::vector<RecordedRequest> requests() const;
    void clearRequests();

private:
    struct Resource {
        std::string file;  // the bytes: a file of the test's, or of this host's for a text
        std::string contentType;
    };
    bool answer(const HttpRequest& request, HttpResponse& response);
    bool find(const std::string& decodedPath, Resource& resource) const;
    // A file of this host's scratch folder holding `bytes`.
    std::string scratchFile(const std::string& bytes);

    std::string scratch_;
    mutable std::mutex mutex_;
    std::map<std::string, Resource> contents_;
    std::map<std::string, std::string> directories_;
    std::map<std::string, ResponseFault> faults_;
    std::vector<RecordedRequest> requests_;
    std::atomic<std::uint64_t> scratchFiles_{0};
    std::unique_ptr<DataHost> host_;
};

}  // namespace testing
}  // namespace datahost
