#include "datahost/data_host.h"

#include "syncdir_manifest/range_header.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/ThreadPool.h>
#include <Poco/URI.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "lx/log.h"
#include "lx/result.h"
#include "webgate/status.h"
#include "datahost/account_store.h"
#include "datahost/notice_log.h"
#include "webgate/protocol.h"
#include "datahost/published_folder.h"

namespace fs = std::filesystem;
using Poco::Net::HTTPResponse;
using Poco::Net::HTTPServerRequest;
using Poco::Net::HTTPServerResponse;

namespace datahost {

namespace {

constexpr std::streamsize kMaxRequestBytes = 8 * 1024 * 1024;

std::vector<int> versionParts(const std::string& text)
{
    std::vector<int> parts;
    std::istringstream in(text);
    std::string part;
    while (std::getline(in, part, '.')) {
        int value = 0;
        for (char c : part) {
            if (c < '0' || c > '9') break;
            // the client's text: saturate instead of overflowing
            value = value > (std::numeric_limits<int>::max() - 9) / 10 ? std::numeric_limits<int>::max()
                                                                       : value * 10 + (c - '0');
        }
        parts.push_back(value);
    }
    return parts;
}

std::string utcNow()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    gmtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

lx::JsonValue answer(int status, const std::string& message = std::string())
{
    lx::JsonValue value = lx::JsonValue::object();
    value["status"] = status;
    value["message"] = message;
    return value;
}

// A JSON text kept as parsed JSON when it parses, else as the text itself.
lx::JsonValue jsonOrText(const std::string& text)
{
    lx::JsonValue value;
    lx::Result result;
    if (value.fromString(text, result)) return value;
    return lx::JsonValue(text);
}

void sendJson(HTTPServerResponse& response, const lx::JsonValue& body,
              HTTPResponse::HTTPStatus status = HTTPResponse::HTTP_OK)
{
    const std::string text = body.toString(false);
    response.setStatusAndReason(status);
    response.setContentType("application/json");
    response.setContentLength(static_cast<std::streamsize>(text.size()));
    response.send() << text;
}

void sendStatus(HTTPServerResponse& response, HTTPResponse::HTTPStatus status)
{
    sendJson(response, answer(webgate::Status::kProtocolError, HTTPResponse::getReasonForStatus(status)), status);
}


}  // namespace

int compareVersions(const std::string& a, const std::string& b)
{
    std::vector<int> x = versionParts(a), y = versionParts(b);
    const std::size_t n = std::max(x.size(), y.size());
    x.resize(n, 0);
    y.resize(n, 0);
    for (std::size_t i = 0; i < n; ++i)
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    return 0;
}

struct DataHost::Impl {
    explicit Impl(DataHostOptions o)
        : options(std::move(o)),
          folder(options.dataRoot),
          accounts((fs::path(options.stateDir) / "accounts.json").string()),
          notices((fs::path(options.stateDir) / "test_notices.jsonl").string())
    {
    }

    void handle(HTTPServerRequest& request, HTTPServerResponse& response);
    void handleApi(const std::string& call, const lx::JsonValue& body, const HTTPServerRequest& request,
                   HTTPServerResponse& response);
    void handleData(const std::string& path, const HTTPServerRequest& request, HTTPServerResponse& response);
    std::string ownOrigin(const HTTPServerRequest& request) const;

    DataHostOptions options;
    PublishedFolder folder;
    AccountStore accounts;
    NoticeLog notices;
    unsigned short port = 0;
    std::unique_ptr<Poco::ThreadPool> pool;
    std::unique_ptr<Poco::Net::HTTPServer> server;
};

namespace {

class Handler : public Poco::Net::HTTPRequestHandler {
public:
    explicit Handler(DataHost::Impl& host) : host_(host) {}
    void handleRequest(HTTPServerRequest& request, HTTPServerResponse& response) override;

private:
    DataHost::Impl& host_;
};

class Factory : public Poco::Net::HTTPRequestHandlerFactory {
public:
    explicit Factory(DataHost::Impl& host) : host_(host) {}
    Poco::Net::HTTPRequestHandler* createRequestHandler(const HTTPServerRequest&) override
    {
        return new Handler(host_);
    }

private:
    DataHost::Impl& host_;
};

}  // namespace

void Handler::handleRequest(HTTPServerRequest& request, HTTPServerResponse& response)
{
    std::string failure;
    try {
        host_.handle(request, response);
        return;
    } catch (const Poco::Exception& e) {
        failure = e.displayText();
    } catch (const std::exception& e) {
        failure = e.what();
    }
    lx::log::logf(lx::log::kError, "Data host: %s %s failed: %s", request.getMethod(), request.getURI(), failure);
    if (!response.sent()) sendStatus(response, HTTPResponse::HTTP_INTERNAL_SERVER_ERROR);
}

std::string DataHost::Impl::ownOrigin(const HTTPServerRequest& request) const
{
    // The address the client used, so that the sync host is reachable the same way.
    const std::string host = request.getHost();
    if (!host.empty() && host.find_first_of("/?#@ ") == std::string::npos) return "http://" + host;
    return "http://" + options.bindAddress + ":" + std::to_string(port);
}

void DataHost::Impl::handle(HTTPServerRequest& request, HTTPServerResponse& response)
{
    const Poco::URI uri(request.getURI());
    const std::string path = uri.getPath();
    const std::string apiPrefix = "/api/";
    if (path.compare(0, apiPrefix.size(), apiPrefix) == 0) {
        if (request.getMethod() != Poco::Net::HTTPRequest::HTTP_POST) {
            sendStatus(response, HTTPResponse::HTTP_METHOD_NOT_ALLOWED);
            return;
        }
        if (request.getContentLength64() > kMaxRequestBytes) {
            sendStatus(response, HTTPResponse::HTTP_REQUEST_ENTITY_TOO_LARGE);
            return;
        }
        std::string text;
        char chunk[8192];
        std::istream& in = request.stream();
        while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
            text.append(chunk, static_cast<std::size_t>(in.gcount()));
            if (static_cast<std::streamsize>(text.size()) > kMaxRequestBytes) {
                sendStatus(response, HTTPResponse::HTTP_REQUEST_ENTITY_TOO_LARGE);
                return;
            }
        }
        lx::JsonValue body;
        lx::Result result;
        if (!body.fromString(text, result) || !body.isObject()) {
            sendStatus(response, HTTPResponse::HTTP_BAD_REQUEST);
            return;
        }
        handleApi(path.substr(1), body, request, response);
        return;
    }
    if (request.getMethod() != Poco::Net::HTTPRequest::HTTP_GET) {
        sendStatus(response, HTTPResponse::HTTP_METHOD_NOT_ALLOWED);
        return;
    }
    handleData(path, request, response);
}

void DataHost::Impl::handleApi(const std::string& call, const lx::JsonValue& body, const HTTPServerRequest& request,
                               HTTPServerResponse& response)
{
    if (call == webgate::protocol::kHandshake) {
        const std::string version = body["version"].str();
        if (!options.minimumVersion.empty() && compareVersions(version, options.minimumVersion) < 0) {
            sendJson(response, answer(webgate::Status::kOutdated, "Version " + version + " is outdated; version " +
                                                             options.minimumVersion + " or later is required."));
            return;
        }
        lx::JsonValue reply = answer(webgate::Status::kOk);
        reply["server_message"] = options.message;
        reply["server_message_time"] = options.messageTime;
        lx::JsonValue hosts = lx::JsonValue::array();
        for (const std::string& syncPath : options.syncPaths)
            hosts.push_back(syncPath.rfind("http", 0) == 0 ? syncPath : ownOrigin(request) + syncPath);
        reply["sync_hosts"] = hosts;
        sendJson(response, reply);
    } else if (call == webgate::protocol::kDevice) {
        lx::JsonValue reply = answer(webgate::Status::kOk);
        reply["properties"] = options.deviceProperties.isObject() ? options.deviceProperties : lx::JsonValue::object();
        sendJson(response, reply);
    } else if (call == webgate::protocol::kRegister) {
        const int code = accounts.registerUser(body["email"].str(), body["user"].str(), body["password"].str());
        std::string message;
        if (code & webgate::Status::kUserNameTaken) message = "The user name is already taken.";
        else if (code & webgate::Status::kEmailTaken) message = "The e-mail address is already registered.";
        else if (code & webgate::Status::kInvalidEmail) message = "The e-mail address is not valid.";
        else if (code & webgate::Status::kInvalidCredentials) message = "The user name or password is not usable.";
        sendJson(response, answer(code, message));
    } else if (call == webgate::protocol::kLogin) {
        if (accounts.verify(body["user"].str(), body["password"].str()))
            sendJson(response, answer(webgate::Status::kOk));
        else
            sendJson(response, answer(webgate::Status::kInvalidCredentials, "Invalid user name or password."));
    } else if (call == webgate::protocol::kLogout) {
        sendJson(response, answer(webgate::Status::kOk));
    } else if (call == webgate::protocol::kTestBegin || call == webgate::protocol::kTestEnd) {
        const bool begin = call == webgate::protocol::kTestBegin;
        lx::JsonValue notice = lx::JsonValue::object();
        notice["event"] = begin ? "begin" : "end";
        notice["time"] = utcNow();
        notice["user"] = body["user"].str();
        notice[begin ? "descriptor" : "result"] = jsonOrText(body[begin ? "descriptor" : "result"].str());
        notices.append(notice);
        sendJson(response, answer(webgate::Status::kOk));
    } else {
        sendStatus(response, HTTPResponse::HTTP_NOT_FOUND);
    }
}

void DataHost::Impl::handleData(const std::string& path, const HTTPServerRequest& request,
                                HTTPServerResponse& response)
{
    if (path == webgate::protocol::kManifestPath) {
        if (!folder.exists()) {
            lx::log::logf(lx::log::kWarning, "Data host: data folder not found: %s", folder.root());
            sendStatus(response, HTTPResponse::HTTP_SERVICE_UNAVAILABLE);
            return;
        }
        const std::string text = folder.manifestText();
        response.setContentType("application/json");
        response.setContentLength(static_cast<std::streamsize>(text.size()));
        response.send() << text;
        return;
    }
    const std::string prefix = webgate::protocol::kContentPrefix;
    const std::string file =
        path.compare(0, prefix.size(), prefix) == 0 ? folder.fileFor(path.substr(prefix.size())) : std::string();
    if (file.empty()) {
        sendStatus(response, HTTPResponse::HTTP_NOT_FOUND);
        return;
    }
    std::ifstream in(file, std::ios::binary);
    std::error_code error;
    const std::int64_t size = static_cast<std::int64_t>(fs::file_size(file, error));
    if (!in || error) {
        sendStatus(response, HTTPResponse::HTTP_NOT_FOUND);
        return;
    }
    std::int64_t first = 0, last = size - 1;
    if (request.has("Range")) {
        std::int64_t rangeFirst = 0, rangeLast = -1;
        if (syncdir::parseRangeHeader(request.get("Range"), rangeFirst, rangeLast)) {
            if (rangeFirst >= size) {
                response.set("Content-Range", "bytes */" + std::to_string(size));
                sendStatus(response, HTTPResponse::HTTP_REQUESTED_RANGE_NOT_SATISFIABLE);
                return;
            }
            first = rangeFirst;
            last = rangeLast < 0 || rangeLast >= size ? size - 1 : rangeLast;
            response.setStatusAndReason(HTTPResponse::HTTP_PARTIAL_CONTENT);
            response.set("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                                              std::to_string(size));
        }
    }
    response.set("Accept-Ranges", "bytes");
    response.setContentType("application/octet-stream");
    response.setContentLength64(last - first + 1);
    std::ostream& out = response.send();
    in.seekg(first);
    char chunk[65536];
    std::int64_t left = last - first + 1;
    while (left > 0 && in) {
        in.read(chunk, static_cast<std::streamsize>(std::min<std::int64_t>(left, sizeof chunk)));
        out.write(chunk, in.gcount());
        left -= in.gcount();
    }
}

DataHost::DataHost(DataHostOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

DataHost::~DataHost()
{
    stop();
}

void DataHost::start()
{
    if (impl_->server) return;
    Poco::Net::ServerSocket socket(Poco::Net::SocketAddress(impl_->options.bindAddress, impl_->options.port));
    impl_->port = socket.address().port();
    auto* params = new Poco::Net::HTTPServerParams;
    params->setMaxThreads(8);
    params->setKeepAlive(true);
    impl_->pool = std::make_unique<Poco::ThreadPool>(1, 8);
    impl_->server = std::make_unique<Poco::Net::HTTPServer>(new Factory(*impl_), *impl_->pool, socket, params);
    impl_->server->start();
    lx::log::logf(lx::log::kInfo, "Data host listening on %s, data folder %s", url(), impl_->options.dataRoot);
}

void DataHost::stop()
{
    if (!impl_->server) return;
    impl_->server->stopAll(true);
    impl_->server.reset();
    impl_->pool->joinAll();
    impl_->pool.reset();
}

unsigned short DataHost::port() const
{
    return impl_->port;
}

std::string DataHost::url() const
{
    return "http://" + impl_->options.bindAddress + ":" + std::to_string(impl_->port) + "/";
}

const DataHostOptions& DataHost::options() const
{
    return impl_->options;
}

}  // namespace datahost
