#pragma once

#include <memory>
#include <string>
#include <vector>

namespace qb {
namespace testing {

// The data host on 127.0.0.1 (ephemeral port, listening once made) for the network services
// of a test process: it keeps every request and answers it with the status code of the first
// rule whose path part the request path contains, else as the data host answers.
class NoticeHost {
public:
    struct Request {
        std::string path;
        std::string body;
    };

    NoticeHost();
    ~NoticeHost();
    NoticeHost(const NoticeHost&) = delete;
    NoticeHost& operator=(const NoticeHost&) = delete;

    // "http://127.0.0.1:<port>/"
    std::string url() const;
    // Requests whose path contains pathPart are answered with status (thread-safe).
    void answer(const std::string& pathPart, int status);
    std::vector<Request> requests() const;
    // The requests whose path contains the part.
    std::vector<Request> requests(const std::string& pathPart) const;
    // The host's notice log: one JSON line per notice it took.
    std::string noticeLog() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// While it lives, the process's webgate::Services talk to a NoticeHost of its own; the
// services are shut down at the end.
class NetworkServicesScope {
public:
    // The paths of the begin and end notices contain these.
    static constexpr const char* kTestBegin = "test/begin";
    static constexpr const char* kTestEnd = "test/end";

    // Throws std::runtime_error when the services do not initialise.
    explicit NetworkServicesScope(const std::string& dataFolder);
    ~NetworkServicesScope();
    NetworkServicesScope(const NetworkServicesScope&) = delete;
    NetworkServicesScope& operator=(const NetworkServicesScope&) = delete;

    NoticeHost& host() { return host_; }

private:
    NoticeHost host_;
};

// The text as it appears inside a JSON string (escaped, without the quotes), to find a
// text that a request carries as a string member.
std::string jsonStringContent(const std::string& text);

}  // namespace testing
}  // namespace qb
