#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Poco {
namespace Net {
class HTTPServer;
class HTTPServerRequest;
class HTTPServerResponse;
}  // namespace Net
}  // namespace Poco

namespace syncdir {

// How the server misbehaves for one request path.
struct ResponseFault {
    int status = 0;                // answer this status (with its standard reason) instead
    bool ignoreRange = false;      // answer 200 with the whole resource despite "Range"
    bool gzipEncoding = false;     // send the body gzip-compressed with "Content-Encoding: gzip"
    std::int64_t dropAfterBytes = -1;  // close the connection after this many body bytes
    std::function<void()> onDrop;  // called just before the connection is dropped
    std::string contentType;       // overrides the content type
    std::string contentRange;      // overrides the "Content-Range" header of a 206 answer
    int continueAnswers = 0;       // "100 Continue" interim answers sent before the answer, `pause` apart
    std::chrono::milliseconds pause{0};  // when set, also the body goes one byte at a time, `pause` apart
};

struct RecordedRequest {
    std::string path;       // the request target as sent
    std::string range;      // "Range" header, empty when absent
    std::string userAgent;  // "User-Agent" header, empty when absent
    bool hasUserAgent = false;
    std::string client;     // client address and port: one value per connection
};

// An HTTP server on 127.0.0.1 with an ephemeral port, serving texts, files and folders.
// GET only; honours single "bytes=a-b" / "bytes=a-" ranges (206, or 416 past the end).
class TestHttpServer {
public:
    TestHttpServer();
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by `path`.
    std::string url(const std::string& path) const;

    void serveContent(const std::string& urlPath, std::string body,
                      std::string contentType = "application/json");
    void serveFile(const std::string& urlPath, const std::string& file);
    // Files below `dir` under `urlPrefix` (which ends in "/"); paths with ".." are refused.
    void serveDirectory(const std::string& urlPrefix, const std::string& dir);

    void setFault(const std::string& urlPath, ResponseFault fault);
    void clearFaults();

    std::vector<RecordedRequest> requests() const;
    void clearRequests();

    // Called by the request handler.
    void handle(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);

private:
    struct Resource {
        bool found = false;
        std::string content;  // when not a file
        std::string file;     // empty: in-memory content
        std::string contentType;
    };
    Resource find(const std::string& decodedPath) const;
    // A paced answer's pause: over after `pause`, or at once when the server goes. False
    // when the server goes.
    bool pauseUnlessStopping(std::chrono::milliseconds pause);

    mutable std::mutex mutex_;
    std::map<std::string, Resource> contents_;
    std::map<std::string, std::string> directories_;
    std::map<std::string, ResponseFault> faults_;
    std::vector<RecordedRequest> requests_;
    std::atomic<bool> stopping_{false};  // ends paced answers when the server goes
    std::mutex stopMutex_;
    std::condition_variable stopped_;
    std::unique_ptr<Poco::Net::HTTPServer> server_;
    int port_ = 0;
};

}  // namespace syncdir
