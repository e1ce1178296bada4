/*
 * Turns each protocol call into one HTTP POST on its own session and folds the ways it can end
 * into a Status. The constructor parses the base address once; post, isLoopback, isEncrypted and
 * sameOrigin work from the parts it stored. A bad base address throws from the constructor, while
 * a failed exchange comes back as a transport or protocol error with a text for the user.
 */
#include "webgate/host_client.h"

#include <stdexcept>
#include <utility>

#include "http_client/session.h"
#include "lx/result.h"

namespace webgate {

namespace {

// Whole seconds read as seconds, anything else as milliseconds: 5000 gives "5 s", 1500 gives "1500
// ms".
std::string durationText(std::chrono::milliseconds duration)
{
    const auto ms = duration.count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

}  // namespace

HostClient::HostClient(const std::string& base, const Proxy& proxy) : HostClient(base, proxy, Limits()) {}

HostClient::HostClient(const std::string& base, const Proxy& proxy, Limits limits, Tls tls)
    : proxy_(proxy), limits_(limits), tls_(std::move(tls))
{
    http_client::Url url;
    std::string error;
    if (!http_client::parseUrl(base, url, error))
        throw std::invalid_argument("not an http or https address of a data host: " + base + " (" + error + ")");
    scheme_ = url.scheme;
    host_ = url.host;
    port_ = url.port;
    authority_ = url.authority();
    // The path must end in a slash because post appends the call name directly: "/app" becomes
    // "/app/", and "api/login" then goes to "/app/api/login".
    path_ = url.path.back() == '/' ? url.path : url.path + "/";
}

std::string HostClient::baseUrl() const
{
    return scheme_ + "://" + authority_ + path_;
}

Status HostClient::post(const std::string& call, const lx::JsonValue& request, lx::JsonValue& answer) const
{
    // Emptied first, so a failed exchange does not leave an earlier answer with the caller.
    answer = lx::JsonValue();
    const std::string target = path_ + call;
    http_client::Request exchange;
    exchange.method = "POST";
    exchange.url.scheme = scheme_;
    exchange.url.host = host_;
    exchange.url.port = port_;
    exchange.url.path = target;
    exchange.headers = {"Content-Type: application/json", "Connection: close"};
    exchange.body = request.toString(false);
    http_client::Limits limits;
    limits.deadline = limits_.deadline;
    limits.connectTimeout = limits_.deadline;
    limits.maxBodyBytes = static_cast<std::int64_t>(limits_.maxAnswerBytes);
    http_client::Session session(http_client::Tls{tls_.caFile}, http_client::Proxy{proxy_.host, proxy_.port});
    std::string body;
    // A failed open is not handled here; the outcome below covers both steps.
    if (session.open(exchange, limits)) session.readBody(body);
    switch (session.outcome()) {
    case http_client::Outcome::kComplete:
        break;
    case http_client::Outcome::kTimedOut:
        return Status(Status::kTransportError, "The data host " + baseUrl() + " did not answer " + target +
                                                   " within " + durationText(limits_.deadline) + ".");
    case http_client::Outcome::kTooLarge:
        return Status(Status::kProtocolError, "The data host's answer to " + target + " is " + session.error() + ".");
    case http_client::Outcome::kUntrusted:
        return Status(Status::kTransportError, "The certificate of the data host " + baseUrl() +
                                                   " is not trusted (" + session.error() + ").");
    case http_client::Outcome::kMalformed:
        return Status(Status::kProtocolError, "The data host answered " + target + " with a malformed answer (" +
                                                  session.error() + ").");
    default:
        return Status(Status::kTransportError,
                      "The data host " + baseUrl() + " cannot be reached: " + session.error());
    }
    lx::Result result;
    // This check does not look at the HTTP status: an object with an integer "status" is taken as
    // the host's answer, and anything else becomes a protocol error that names the HTTP status
    // instead.
    if (!answer.fromString(body, result) || !answer.isObject() || !answer["status"].isInteger()) {
        answer = lx::JsonValue();
        return Status(Status::kProtocolError, "The data host answered " + target + " with HTTP " +
                                                  std::to_string(session.status()) + " " + session.reason() + ".");
    }
    return Status(static_cast<int>(answer["status"].integer()), answer["message"].str());
}

bool HostClient::isLoopback() const
{
    return http_client::isLoopbackHost(host_);
}

bool HostClient::isEncrypted() const
{
    return scheme_ == "https";
}

bool HostClient::sameOrigin(const std::string& url) const
{
    http_client::Url own, other;
    own.scheme = scheme_;
    own.host = host_;
    own.port = port_;
    std::string error;
    // An address that does not parse belongs to no origin, so the result is false.
    return http_client::parseUrl(url, other, error) && http_client::sameOrigin(own, other);
}

}  // namespace webgate
