#pragma once

#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace datahost {

// A request with its whole body, read before a worker sees it.
struct HttpRequest {
    Poco::Net::HTTPRequest head;
    std::string body;
    std::string peer;     // the client's "address:port": one value per connection
    std::string address;  // the client's address alone
};

// What a handler answers: the status and fields in `head`, then `body`, or, when `file` is
// set, bytes [fileOffset, fileOffset + fileLength) of that file. Content-Length and the
// connection's keep-alive are the server's.
struct HttpResponse {
    Poco::Net::HTTPResponse head;
    std::string body;
    std::string file;
    std::int64_t fileOffset = 0;
    std::int64_t fileLength = 0;
    // Set by a handler whose answer takes long to make (a password hash): the server runs it
    // on one of its slow workers, where it makes the answer in place of the handler's, and
    // the worker moves on. When the slow workers have no room, the handler's answer is sent.
    std::function<void(HttpResponse&)> later;
};

struct HttpLimits {
    std::chrono::milliseconds idleTimeout{10000};  // a kept-alive connection waiting for its next request
    std::chrono::milliseconds headTimeout{5000};   // a new connection's, or a request's first byte's, to the end of its head
    std::chrono::milliseconds bodyTimeout{30000};  // the end of the head to the end of the body
    std::chrono::milliseconds sendTimeout{30000};  // an answer the client takes no byte of for this long is dropped
    std::size_t maxHeadBytes = 16 * 1024;
    int workers = 16;
    int slowWorkers = 4;  // run what handlers leave for later (HttpResponse::later)
    int slowQueue = 16;   // parts left for later that wait for a slow worker, at most
    int backlog = 1024;
    // When all are open (or the process is out of file descriptors), a new connection closes
    // one that is ending, else the kept-alive one idle longest whose next request has not
    // begun, else the one that has waited longest for its head; while each is busy, more wait
    // in the backlog.
    int maxConnections = 512;
};

// An HTTP/1.1 server on one address. One thread accepts connections, reads their requests,
// each head and body within its time limit, and sends the answers as each socket takes them
// (files through sendfile), so that slow, stalled or slowly reading clients hold no worker;
// complete requests go to a pool of workers, which only run the handler. Heads are read as
// RFC 9112 says a strict server reads them: any other framing is refused and the connection
// closed. Slow parts of answers run on slow workers of their own, so that they never keep the
// workers from other requests.
class HttpServer {
public:
    // The largest body the request may carry, from its head; a longer one is refused with 413.
    using BodyLimit = std::function<std::int64_t(const Poco::Net::HTTPRequest&)>;
    // Called on a worker (the answer's `later` part on a slow worker); an exception becomes 500.
    using Handler = std::function<void(const HttpRequest&, HttpResponse&)>;

    HttpServer(HttpLimits limits, BodyLimit bodyLimit, Handler handler);
    ~HttpServer();  // stops
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds (never sharing the port with another socket: a port in use is an error) and
    // serves. Throws std::runtime_error with the reason when the address cannot be used.
    void start(const std::string& address, unsigned short port);
    // Closes the listening socket and every connection and waits for the workers.
    void stop();
    unsigned short port() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace datahost
