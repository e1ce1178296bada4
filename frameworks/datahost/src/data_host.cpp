/*
 * Answers each request either as a JSON call under "/api/" or from the published folder. Control
 * passes from handle, which turns exceptions into a 500, through route to handleApi or handleData.
 * Logins and sign-ups only leave a function in the response, which runs on a slow worker after the
 * handler has returned. Handlers run on several workers at once, so the folder, the accounts, the
 * notices and the attempt counts each have a mutex of their own, and the options stay unchanged
 * after construction.
 */
#include "datahost/data_host.h"

#include <Poco/Exception.h>
#include <Poco/URI.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

#include "datahost/account_store.h"
#include "datahost/notice_log.h"
#include "datahost/published_folder.h"
#include "lx/log.h"
#include "lx/result.h"
#include "syncdir_manifest/range_header.h"
#include "webgate/protocol.h"
#include "webgate/status.h"

namespace fs = std::filesystem;
using Poco::Net::HTTPRequest;
using Poco::Net::HTTPResponse;
using webgate::Status;

namespace datahost {

namespace {

// The largest request body of each call: an account call carries a name, an address and a
// password; the device record carries a JSON document; a test notice carries a descriptor or
// a result, up to the protocol's notice size, and is kept in a log of bounded size (NoticeLog).
struct BodyLimit {
    // Without the leading slash, the same form in which route hands a call to handleApi.
    const char* call;
    std::int64_t bytes;
};
// A call that handleApi knows but that has no row here gets kUnknownCallBodyLimit, so a new call
// with larger bodies needs a row as well.
constexpr BodyLimit kBodyLimits[] = {
    {webgate::protocol::kHandshake, 16 * 1024},      {webgate::protocol::kDevice, 256 * 1024},
    {webgate::protocol::kLogin, 4 * 1024},           {webgate::protocol::kLogout, 4 * 1024},
    {webgate::protocol::kRegister, 4 * 1024},
    {webgate::protocol::kTestBegin, webgate::protocol::kMaxNoticeBytes},
    {webgate::protocol::kTestEnd, webgate::protocol::kMaxNoticeBytes},
};
// Calls the host does not know are answered 404 after a body of up to this size.
constexpr std::int64_t kUnknownCallBodyLimit = 4 * 1024;

// Given to the server, which asks it with the head alone, before the body is read. Methods other
// than POST get 0, so they may carry no body.
std::int64_t bodyLimit(const HTTPRequest& head)
{
    if (head.getMethod() != HTTPRequest::HTTP_POST) return 0;
    // The target is compared as sent, while route decodes it: a call spelled with percent escapes
    // gets the limit of an unknown call. Without a '?', find returns npos and substr keeps the
    // whole target.
    const std::string target = head.getURI().substr(0, head.getURI().find('?'));
    for (const BodyLimit& limit : kBodyLimits)
        if (target == std::string("/") + limit.call) return limit.bytes;
    return kUnknownCallBodyLimit;
}

// Never fails: "2.10b.x" gives 2, 10, 0, because a part counts up to its first character that is
// not a digit, and an empty text gives no parts.
std::vector<int> versionParts(const std::string& text)
{
    std::vector<int> parts;
    std::istringstream in(text);
    std::string part;
    while (std::getline(in, part, '.')) {
        // With a 32-bit int the bound below is (2147483647 - 9) / 10 = 214748363; times 10 plus 9
        // that is 2147483639, which still fits. A larger value becomes the maximum at its next
        // digit and stays there for the digits after it.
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
    // gmtime_r fills the caller's own struct; gmtime would share one between the workers.
    gmtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

// The two fields that the JSON answers have in common; handlers add their own to the returned
// object.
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
    // A failed parse is no error here: the notice is logged either way, with the text as a plain
    // string.
    lx::JsonValue value;
    lx::Result result;
    if (value.fromString(text, result)) return value;
    return lx::JsonValue(text);
}

// Sets status, content type and body but leaves other fields alone, so "Retry-After" or
// "Content-Range" set before the call stays in the answer.
void sendJson(HttpResponse& response, const lx::JsonValue& body,
              HTTPResponse::HTTPStatus status = HTTPResponse::HTTP_OK)
{
    response.head.setStatusAndReason(status);
    response.head.setContentType("application/json");
    response.body = body.toString(false);
}

void sendStatus(HttpResponse& response, HTTPResponse::HTTPStatus status)
{
    sendJson(response, answer(Status::kProtocolError, HTTPResponse::getReasonForStatus(status)), status);
}

// How soon a login or sign-up that found every slow worker busy may try again.
constexpr std::chrono::seconds kBusyRetry{1};

// A refusal the client may try again after `wait`: "Retry-After", and the time in the message.
void sendRetryLater(HttpResponse& response, HTTPResponse::HTTPStatus status, std::chrono::seconds wait,
                    const std::string& what)
{
    // Both callers pass at least one second, so the client is never told to retry after 0.
    const std::string seconds = std::to_string(wait.count());
    response.head.set("Retry-After", seconds);
    sendJson(response, answer(Status::kRefused, what + "; try again in " + seconds + " s."), status);
}

}  // namespace

void answerFile(const HttpRequest& request, HttpResponse& response, const std::string& file, std::int64_t size)
{
    // The range is inclusive: 1000 bytes give 0 to 999. An empty file gives last = -1 and so a
    // length of 0, with no case of its own.
    std::int64_t first = 0, last = size - 1;
    if (request.head.has("Range")) {
        // the server refused a malformed range; other forms (suffixes, several, other units)
        // get the whole file
        std::int64_t rangeFirst = 0, rangeLast = -1;
        if (syncdir::parseRangeHeader(request.head.get("Range"), rangeFirst, rangeLast)) {
            // An empty file has no byte to start at, so a range that parses ends here for it too.
            if (rangeFirst >= size) {
                response.head.set("Content-Range", "bytes */" + std::to_string(size));
                sendStatus(response, HTTPResponse::HTTP_REQUESTED_RANGE_NOT_SATISFIABLE);
                return;
            }
            first = rangeFirst;
            // A negative end counts as open, and one past the file is cut: for 1000 bytes,
            // "bytes=900-2000" becomes 900 to 999, sent as "bytes 900-999/1000" with a length of
            // 100.
            last = rangeLast < 0 || rangeLast >= size ? size - 1 : rangeLast;
            response.head.setStatusAndReason(HTTPResponse::HTTP_PARTIAL_CONTENT);
            response.head.set("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                                                   std::to_string(size));
        }
    }
    response.head.set("Accept-Ranges", "bytes");
    response.head.setContentType("application/octet-stream");
    // Only names the file and the span; the server reads and sends the bytes later. Without a
    // range the status stays at Poco's default of 200.
    response.file = file;
    response.fileOffset = first;
    response.fileLength = last - first + 1;
}

// Parts compare as numbers, so "1.10" is above "1.9"; the shorter list is filled with zeros, so
// "1.2" equals "1.2.0".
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
    // The other members are built from the stored options, since the parameter has been moved
    // from. An empty stateDir turns the checksum file off, and the accounts and notices then lie
    // in the working directory.
    explicit Impl(DataHostOptions o)
        : options(std::move(o)),
          folder(options.dataRoot,
                 options.stateDir.empty() ? std::string()
                                          : (fs::path(options.stateDir) / "published_checksums.tsv").string()),
          accounts((fs::path(options.stateDir) / "accounts.json").string(), options.passwordHashing),
          notices((fs::path(options.stateDir) / "test_notices.jsonl").string()),
          attempts(options.accountAttempts)
    {
    }

    // Answers 500 for what the calls below throw.
    void handle(const HttpRequest& request, HttpResponse& response);
    void route(const HttpRequest& request, HttpResponse& response);
    void handleApi(const std::string& call, const lx::JsonValue& body, const HttpRequest& request,
                   HttpResponse& response);
    // A login or sign-up: counted against the address's limit, hashed on a slow worker.
    void handleAccount(const std::string& call, const lx::JsonValue& body, const HttpRequest& request,
                       HttpResponse& response);
    void handleData(const std::string& path, const HttpRequest& request, HttpResponse& response);
    std::string ownOrigin(const HttpRequest& request) const;
    // Builds the manifest once, so that the first sync's request finds the checksums taken.
    void prepareManifest();

    // Must stay the first member: folder, accounts, notices and attempts read it while they are
    // constructed.
    DataHostOptions options;
    PublishedFolder folder;
    AccountStore accounts;
    NoticeLog notices;
    AttemptLimiter attempts;  // of logins and sign-ups, per client address
    // 0 until the first start, then the port really bound; stop leaves it as it is.
    unsigned short port = 0;
    // Null while the host is not running; start and stop both decide by it.
    std::unique_ptr<HttpServer> server;
    // Has to be joined before Impl is destroyed, because destroying a joinable std::thread ends
    // the process.
    std::thread manifestPreparation;  // from start to stop
};

void DataHost::Impl::prepareManifest()
{
    // An exception that left the thread's function would end the process, so a folder that cannot
    // be read only leaves a warning.
    try {
        // The text is dropped; what counts is that the folder keeps the manifest and the
        // checksums.
        if (folder.exists()) folder.manifestText();
    } catch (const std::exception& e) {
        // the request answers the same error
        lx::log::logf(lx::log::kWarning, "Data host: the manifest cannot be built yet: %s", e.what());
    }
}

void DataHost::Impl::handle(const HttpRequest& request, HttpResponse& response)
{
    std::string failure;
    try {
        // Inside the try, so that an exception from the test hook is answered 500 as well.
        if (options.answerFirst && options.answerFirst(request, response)) return;
        route(request, response);
        return;
    } catch (const Poco::Exception& e) {
        // Poco::Exception derives from std::exception, so it must be caught first; displayText
        // carries the message, which what() leaves out.
        failure = e.displayText();
    } catch (const std::exception& e) {
        failure = e.what();
    }
    lx::log::logf(lx::log::kError, "Data host: %s %s failed: %s", request.head.getMethod(), request.head.getURI(),
                  failure);
    // Starts afresh, so no field, file or later part of a half-made answer goes out with the 500.
    response = HttpResponse();
    sendStatus(response, HTTPResponse::HTTP_INTERNAL_SERVER_ERROR);
}

std::string DataHost::Impl::ownOrigin(const HttpRequest& request) const
{
    // The address the client used, so that the sync host is reachable the same way.
    const std::string host = request.head.getHost();
    if (!host.empty() && host.find_first_of("/?#@ ") == std::string::npos) return "http://" + host;
    return "http://" + options.bindAddress + ":" + std::to_string(port);
}

void DataHost::Impl::route(const HttpRequest& request, HttpResponse& response)
{
    std::string path;
    try {
        // getPath gives the decoded path without the query, so the comparisons below see plain
        // characters.
        path = Poco::URI(request.head.getURI()).getPath();
    } catch (const Poco::SyntaxException&) {
        sendStatus(response, HTTPResponse::HTTP_BAD_REQUEST);  // a bad percent escape among others
        return;
    }
    const std::string apiPrefix = "/api/";
    if (path.compare(0, apiPrefix.size(), apiPrefix) == 0) {
        if (request.head.getMethod() != HTTPRequest::HTTP_POST) {
            sendStatus(response, HTTPResponse::HTTP_METHOD_NOT_ALLOWED);
            return;
        }
        lx::JsonValue body;
        lx::Result result;
        // Each call needs a JSON object as its body, even logout, which reads nothing from it.
        if (!body.fromString(request.body, result) || !body.isObject()) {
            sendStatus(response, HTTPResponse::HTTP_BAD_REQUEST);
            return;
        }
        // Drops only the slash: "api/" stays part of the call's name, as in the protocol's
        // constants.
        handleApi(path.substr(1), body, request, response);
        return;
    }
    // Outside "/api/" only GET is served; HEAD is answered 405 too.
    if (request.head.getMethod() != HTTPRequest::HTTP_GET) {
        sendStatus(response, HTTPResponse::HTTP_METHOD_NOT_ALLOWED);
        return;
    }
    handleData(path, request, response);
}

void DataHost::Impl::handleApi(const std::string& call, const lx::JsonValue& body, const HttpRequest& request,
                               HttpResponse& response)
{
    if (call == webgate::protocol::kHandshake) {
        const std::string version = body["version"].str();
        // An empty version counts as all zeros, so it is outdated against a minimum that has any
        // part above 0. Without a minimum, no version is refused.
        if (!options.minimumVersion.empty() && compareVersions(version, options.minimumVersion) < 0) {
            sendJson(response, answer(webgate::Status::kOutdated, "Version " + version + " is outdated; version " +
                                                             options.minimumVersion + " or later is required."));
            return;
        }
        lx::JsonValue reply = answer(webgate::Status::kOk);
        reply["server_message"] = options.message;
        reply["server_message_time"] = options.messageTime;
        lx::JsonValue hosts = lx::JsonValue::array();
        // Entries that begin with "http" pass unchanged; the others are put behind the origin this
        // client used, so two clients may be given different addresses.
        for (const std::string& syncPath : options.syncPaths)
            hosts.push_back(syncPath.rfind("http", 0) == 0 ? syncPath : ownOrigin(request) + syncPath);
        reply["sync_hosts"] = hosts;
        sendJson(response, reply);
    } else if (call == webgate::protocol::kDevice) {
        lx::JsonValue reply = answer(webgate::Status::kOk);
        // The client gets an object even when no device properties were set.
        reply["properties"] = options.deviceProperties.isObject() ? options.deviceProperties : lx::JsonValue::object();
        sendJson(response, reply);
    } else if (call == webgate::protocol::kRegister || call == webgate::protocol::kLogin) {
        handleAccount(call, body, request, response);
    } else if (call == webgate::protocol::kLogout) {
        // There is nothing to undo: a login leaves no session behind on this host.
        sendJson(response, answer(webgate::Status::kOk));
    } else if (call == webgate::protocol::kTestBegin || call == webgate::protocol::kTestEnd) {
        const bool begin = call == webgate::protocol::kTestBegin;
        lx::JsonValue notice = lx::JsonValue::object();
        notice["event"] = begin ? "begin" : "end";
        notice["time"] = utcNow();
        notice["user"] = body["user"].str();
        // The field arrives as a string that holds JSON; parsing it first nests it in the log line
        // instead of storing it as an escaped string.
        notice[begin ? "descriptor" : "result"] = jsonOrText(body[begin ? "descriptor" : "result"].str());
        // Appended before the answer is made, so a log that cannot be written gives a 500 and not
        // a false kOk.
        notices.append(notice);
        sendJson(response, answer(webgate::Status::kOk));
    } else {
        sendStatus(response, HTTPResponse::HTTP_NOT_FOUND);
    }
}

void DataHost::Impl::handleAccount(const std::string& call, const lx::JsonValue& body, const HttpRequest& request,
                                   HttpResponse& response)
{
    const bool login = call == webgate::protocol::kLogin;
    // Logins and sign-ups share one allowance, and successful ones count too. With the default of
    // 10 and 6 s, the eleventh attempt at one instant finds 60 s outstanding where 54 are
    // tolerated, and is told to wait 6 s.
    const std::chrono::seconds wait = attempts.attempt(request.address);
    if (wait.count() > 0) {
        sendRetryLater(response, HTTPResponse::HTTP_TOO_MANY_REQUESTS, wait,
                       std::string("Too many ") + (login ? "login" : "sign-up") + " attempts from this address");
        return;
    }
    // Made first as the answer for when the slow workers have no room; otherwise the later part
    // below takes its place.
    sendRetryLater(response, HTTPResponse::HTTP_SERVICE_UNAVAILABLE, kBusyRetry,
                   std::string("The data host is busy with other ") + (login ? "logins" : "sign-ups"));
    const std::string user = body["user"].str(), password = body["password"].str(), email = body["email"].str();
    // Captures the strings by value, since request and body may be gone when it runs. The pointer
    // to Impl holds because stopping the server waits for its workers.
    response.later = [this, login, user, password, email](HttpResponse& later) {
        if (!login) {
            // A refused sign-up is still HTTP 200; the client reads the outcome from the JSON
            // status, which is 0 with an empty message on success.
            const Registration registration = accounts.registerUser(email, user, password);
            sendJson(later, answer(registration.code, registration.message));
        } else if (accounts.verify(user, password)) {
            sendJson(later, answer(webgate::Status::kOk));
        } else {
            // One answer for an unknown name and a wrong password, so it does not show which names
            // exist.
            sendJson(later, answer(webgate::Status::kInvalidCredentials, "Invalid user name or password."));
        }
    };
}

void DataHost::Impl::handleData(const std::string& path, const HttpRequest& request, HttpResponse& response)
{
    if (path == webgate::protocol::kManifestPath) {
        if (!folder.exists()) {
            lx::log::logf(lx::log::kWarning, "Data host: data folder not found: %s", folder.root());
            sendStatus(response, HTTPResponse::HTTP_SERVICE_UNAVAILABLE);
            return;
        }
        response.head.setContentType("application/json");
        response.body = folder.manifestText();
        return;
    }
    const std::string prefix = webgate::protocol::kContentPrefix;
    // A path under another prefix and one the manifest does not list both leave this empty and end
    // in the 404 below.
    const std::string file =
        path.compare(0, prefix.size(), prefix) == 0 ? folder.fileFor(path.substr(prefix.size())) : std::string();
    std::error_code error;
    // The size is read now rather than taken from the manifest, and through the error code, so a
    // file deleted since the manifest was built gives 404 and not an exception.
    const std::int64_t size = file.empty() ? -1 : static_cast<std::int64_t>(fs::file_size(file, error));
    if (file.empty() || error) {
        sendStatus(response, HTTPResponse::HTTP_NOT_FOUND);
        return;
    }
    answerFile(request, response, file, size);
}

DataHost::DataHost(DataHostOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

DataHost::~DataHost()
{
    // Has to run while impl_ is still whole, since the workers and the manifest thread use it.
    stop();
}

void DataHost::start()
{
    // A second start while running does nothing; after stop, the host can be started again.
    if (impl_->server) return;
    auto server = std::make_unique<HttpServer>(impl_->options.limits, bodyLimit,
                                               [this](const HttpRequest& request, HttpResponse& response) {
                                                   impl_->handle(request, response);
                                               });
    // Started through the local pointer: if binding throws, impl_->server stays null and start may
    // be tried again.
    server->start(impl_->options.bindAddress, impl_->options.port);
    // Asked of the server because the option may be 0; url() in the log line below needs it set.
    impl_->port = server->port();
    impl_->server = std::move(server);
    lx::log::logf(lx::log::kInfo, "Data host listening on %s, data folder %s", url(), impl_->options.dataRoot);
    // Assigning over a joinable thread would end the process; stop has joined any earlier one by
    // now.
    impl_->manifestPreparation = std::thread([impl = impl_.get()] { impl->prepareManifest(); });
}

void DataHost::stop()
{
    if (!impl_->server) return;
    // The server goes first, so no handler is running when the rest is taken down.
    impl_->server->stop();
    impl_->server.reset();
    // Waits for a manifest still being built, as nothing interrupts it; stop can take long on a
    // large folder.
    if (impl_->manifestPreparation.joinable()) impl_->manifestPreparation.join();
}

unsigned short DataHost::port() const
{
    return impl_->port;
}

// Built from the bound address and not from what a client used; before the first start it shows
// port 0.
std::string DataHost::url() const
{
    return "http://" + impl_->options.bindAddress + ":" + std::to_string(port()) + "/";
}

const DataHostOptions& DataHost::options() const
{
    return impl_->options;
}

}  // namespace datahost
