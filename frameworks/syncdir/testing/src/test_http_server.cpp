/*
 * Runs an HTTP server on a free loopback port that answers GET requests from registered texts,
 * files and folders, records the requests and applies faults set per path. Poco gets a Handler
 * from Factory for a request, and the handler passes it on to TestHttpServer::handle(). That
 * method copies the resource and fault under mutex_ and sends the answer without the lock. A
 * separate mutex and condition variable let the destructor wake paced answers.
 */
#include "syncdir/testing/test_http_server.h"

#include "syncdir_manifest/range_header.h"

#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/URI.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "syncdir_gzip/gzip.h"

namespace fs = std::filesystem;
using Poco::Net::HTTPResponse;

namespace syncdir {

namespace {

class Handler : public Poco::Net::HTTPRequestHandler {
public:
    explicit Handler(TestHttpServer& server) : server_(server) {}
    void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override
    {
        server_.handle(request, response);
    }

private:
    TestHttpServer& server_;
};

class Factory : public Poco::Net::HTTPRequestHandlerFactory {
public:
    explicit Factory(TestHttpServer& server) : server_(server) {}
    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override
    {
        // Poco's server owns the returned handler and deletes it after the request.
        return new Handler(server_);
    }

private:
    TestHttpServer& server_;
};

// Compares whole segments: "/a/../b" matches, "/a..b/c" does not.
bool hasDotDot(const std::string& path)
{
    std::istringstream in(path);
    std::string segment;
    while (std::getline(in, segment, '/'))
        if (segment == "..") return true;
    return false;
}


}  // namespace

TestHttpServer::TestHttpServer()
{
    // Port 0 lets the system pick a free port. The socket is already bound here, so the real
    // number can be read before the server starts.
    Poco::Net::ServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
    port_ = socket.address().port();
    Poco::Net::HTTPServerParams::Ptr params = new Poco::Net::HTTPServerParams;
    // An open connection occupies a thread even while idle, so 8 are served at once and further
    // ones wait in the queue.
    params->setMaxThreads(8);
    params->setMaxQueued(64);
    params->setKeepAlive(true);
    params->setMaxKeepAliveRequests(0);  // unlimited: a whole sync runs over one connection
    // The server takes ownership of the factory, which refers back to this object; the server must
    // therefore not outlive it.
    server_.reset(new Poco::Net::HTTPServer(new Factory(*this), socket, params));
    server_->start();
}

TestHttpServer::~TestHttpServer()
{
    {
        // Setting the flag under the mutex keeps a waiter from missing the wake-up between testing
        // the flag and going to sleep. Paced answers are woken before stopAll() so that they end
        // early.
        std::lock_guard<std::mutex> lock(stopMutex_);
        stopping_ = true;
    }
    stopped_.notify_all();
    server_->stopAll(true);
}

bool TestHttpServer::pauseUnlessStopping(std::chrono::milliseconds pause)
{
    std::unique_lock<std::mutex> lock(stopMutex_);
    // wait_for() returns the flag's state, so the result is true after a full pause and false as
    // soon as the server stops.
    return !stopped_.wait_for(lock, pause, [this] { return stopping_.load(); });
}

std::string TestHttpServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void TestHttpServer::serveContent(const std::string& urlPath, std::string body, std::string contentType)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Resource& r = contents_[urlPath];
    // Starting afresh drops a file path left by serveFile(), which handle() would otherwise prefer
    // to the text.
    r = Resource();
    r.found = true;
    r.content = std::move(body);
    r.contentType = std::move(contentType);
}

void TestHttpServer::serveFile(const std::string& urlPath, const std::string& file)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Resource& r = contents_[urlPath];
    r = Resource();
    r.found = true;
    // Only the path is kept. The file is opened for each request, so later changes on disk show in
    // the answers.
    r.file = file;
    r.contentType = "application/octet-stream";
}

void TestHttpServer::serveDirectory(const std::string& urlPrefix, const std::string& dir)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The prefix should end with a slash, so that what find() cuts off behind it is a relative
    // path.
    directories_[urlPrefix] = dir;
}

void TestHttpServer::setFault(const std::string& urlPath, ResponseFault fault)
{
    std::lock_guard<std::mutex> lock(mutex_);
    faults_[urlPath] = std::move(fault);
}

void TestHttpServer::clearFaults()
{
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.clear();
}

std::vector<RecordedRequest> TestHttpServer::requests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void TestHttpServer::clearRequests()
{
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
}

// The caller must hold mutex_. An exact entry wins over folders; a folder without the file lets
// the search go on to the next. With the prefix "/p/content/", the path "/p/content/x/y.bin"
// becomes x/y.bin inside the folder.
TestHttpServer::Resource TestHttpServer::find(const std::string& decodedPath) const
{
    auto it = contents_.find(decodedPath);
    if (it != contents_.end()) return it->second;
    for (const auto& [prefix, dir] : directories_) {
        if (decodedPath.compare(0, prefix.size(), prefix) != 0 || hasDotDot(decodedPath)) continue;
        const fs::path file = fs::path(dir) / decodedPath.substr(prefix.size());
        std::error_code ec;
        if (fs::is_regular_file(file, ec)) {
            Resource r;
            r.found = true;
            r.file = file.string();
            r.contentType = "application/octet-stream";
            return r;
        }
    }
    return Resource();
}

void TestHttpServer::handle(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response)
{
    // Resources and faults are looked up by the decoded path without its query, while the record
    // keeps the target as it was sent.
    const std::string decodedPath = Poco::URI(request.getURI()).getPath();
    Resource resource;
    ResponseFault fault;
    {
        // The lock covers only the record and the copies. A slow answer thus does not block other
        // requests, and onDrop can call setFault() without a deadlock.
        std::lock_guard<std::mutex> lock(mutex_);
        RecordedRequest record;
        record.path = request.getURI();
        record.range = request.get("Range", "");
        record.hasUserAgent = request.has("User-Agent");
        record.userAgent = request.get("User-Agent", "");
        record.client = request.clientAddress().toString();
        requests_.push_back(record);
        resource = find(decodedPath);
        auto f = faults_.find(decodedPath);
        if (f != faults_.end()) fault = f->second;
    }

    auto sendStatus = [&response](HTTPResponse::HTTPStatus status) {
        response.setStatusAndReason(status);
        response.setContentType("text/plain");
        const std::string text = HTTPResponse::getReasonForStatus(status);
        response.setContentLength(static_cast<std::streamsize>(text.size()));
        response.send() << text;
    };
    for (int i = 0; i < fault.continueAnswers && !stopping_; ++i) {
        response.sendContinue();
        pauseUnlessStopping(fault.pause);
    }
    // A forced status comes before the method and resource checks, so it also works for a path
    // that serves nothing.
    if (fault.status != 0) return sendStatus(static_cast<HTTPResponse::HTTPStatus>(fault.status));
    if (request.getMethod() != "GET") return sendStatus(HTTPResponse::HTTP_METHOD_NOT_ALLOWED);
    if (!resource.found) return sendStatus(HTTPResponse::HTTP_NOT_FOUND);

    std::int64_t total = 0;
    std::ifstream file;
    if (!resource.file.empty()) {
        file.open(resource.file, std::ios::binary);
        if (!file) return sendStatus(HTTPResponse::HTTP_NOT_FOUND);
        total = static_cast<std::int64_t>(fs::file_size(resource.file));
    } else {
        total = static_cast<std::int64_t>(resource.content.size());
    }

    std::int64_t first = 0, last = total - 1;
    bool partial = false;
    const std::string range = request.get("Range", "");
    if (!range.empty() && !fault.ignoreRange && syncdir::parseRangeHeader(range, first, last)) {
        // A range starting at or past the end gets 416: with 100 bytes, first = 100 is refused. An
        // empty resource refuses every parsed range.
        if (first >= total) {
            response.set("Content-Range", "bytes */" + std::to_string(total));
            return sendStatus(HTTPResponse::HTTP_REQUESTED_RANGE_NOT_SATISFIABLE);
        }
        // A negative or too large end means up to the last byte: of 100 bytes, 90 to 200 becomes
        // 90 to 99, a length of 10.
        if (last < 0 || last >= total) last = total - 1;
        partial = true;
    } else {
        // Set again so that nothing a failed parse left behind counts. An empty resource gives
        // last = -1 and length 0.
        first = 0;
        last = total - 1;
    }
    const std::int64_t length = last - first + 1;

    // The selected bytes, read in pieces.
    auto readSlice = [&](std::int64_t offset, char* out, std::int64_t n) {
        if (!resource.file.empty()) {
            // offset counts from the start of the chosen range: with first = 90, offset 4 reads
            // from byte 94.
            file.seekg(first + offset);
            file.read(out, n);
        } else {
            std::copy_n(resource.content.data() + first + offset, n, out);
        }
    };

    response.setStatusAndReason(partial ? HTTPResponse::HTTP_PARTIAL_CONTENT : HTTPResponse::HTTP_OK);
    response.setContentType(fault.contentType.empty() ? resource.contentType : fault.contentType);
    if (partial)
        response.set("Content-Range", !fault.contentRange.empty()
                                          ? fault.contentRange
                                          : "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                                                std::to_string(total));
    std::string encoded;
    const bool gzipBody = fault.gzipEncoding;
    if (gzipBody) {
        // Only the chosen range is compressed, and in one piece, because the compressed size must
        // be known for Content-Length. From here on, limits and drops count compressed bytes.
        std::string slice(static_cast<std::size_t>(length), '\0');
        if (length > 0) readSlice(0, &slice[0], length);
        encoded = gzip::compress(slice);
        response.set("Content-Encoding", "gzip");
    }
    const std::int64_t bodyLength = gzipBody ? static_cast<std::int64_t>(encoded.size()) : length;
    // The full length is announced even when a drop will cut the body, which is how the client can
    // tell that bytes are missing.
    response.setContentLength64(bodyLength);
    const bool drop = fault.dropAfterBytes >= 0;
    if (drop) response.setKeepAlive(false);
    std::ostream& out = response.send();

    // With a body of 1000 bytes, a drop after 300 sends 300; a drop after 0 sends the headers
    // alone.
    const std::int64_t limit = drop ? std::min(fault.dropAfterBytes, bodyLength) : bodyLength;
    const bool paced = fault.pause.count() > 0;
    char buffer[16384];
    for (std::int64_t sent = 0; sent < limit && out && !stopping_;) {
        if (paced && sent > 0) {
            // Without the flush, bytes would gather in the stream's buffer and arrive together
            // despite the pauses.
            out.flush();
            if (!pauseUnlessStopping(fault.pause)) break;
        }
        const std::int64_t n = std::min<std::int64_t>(paced ? 1 : sizeof buffer, limit - sent);
        if (gzipBody)
            std::copy_n(encoded.data() + sent, n, buffer);
        else
            readSlice(sent, buffer, n);
        out.write(buffer, n);
        sent += n;
    }
    out.flush();
    // Called after the last bytes were flushed and before the connection closes.
    if (drop && fault.onDrop) fault.onDrop();
    // With keep-alive off, returning closes the connection: a short body ends the transfer.
}

}  // namespace syncdir
