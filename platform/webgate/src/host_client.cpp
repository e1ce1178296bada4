#include "webgate/host_client.h"

#include <stdexcept>

#include "http_exchange.h"
#include "lx/result.h"

namespace webgate {

namespace {

std::string durationText(std::chrono::milliseconds duration)
{
    const auto ms = duration.count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

}  // namespace

HostClient::HostClient(const std::string& base, const Proxy& proxy) : HostClient(base, proxy, Limits()) {}

HostClient::HostClient(const std::string& base, const Proxy& proxy, Limits limits) : proxy_(proxy), limits_(limits)
{
    http::Url url;
    std::string error;
    if (!http::parseUrl(base, url, error))
        throw std::invalid_argument("not an http address of a data host: " + base + " (" + error + ")");
    host_ = url.host;
    port_ = url.port;
    authority_ = url.authority();
    path_ = url.path.back() == '/' ? url.path : url.path + "/";
}

std::string HostClient::baseUrl() const
{
    return "http://" + authority_ + path_;
}

Status HostClient::post(const std::string& call, const lx::JsonValue& request, lx::JsonValue& answer) const
{
    answer = lx::JsonValue();
    const std::string target = path_ + call;
    const std::string body = request.toString(false);
    // Through a proxy the request names the whole address.
    const std::string text = "POST " + (proxy_.host.empty() ? target : "http://" + authority_ + target) +
                             " HTTP/1.1\r\nHost: " + authority_ +
                             "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                             "\r\nConnection: close\r\n\r\n" + body;
    const http::Answer reply = proxy_.host.empty() ? http::exchange(host_, port_, text, limits_)
                                                   : http::exchange(proxy_.host, proxy_.port, text, limits_);
    switch (reply.outcome) {
    case http::Answer::kComplete:
        break;
    case http::Answer::kUnreachable:
        return Status(Status::kTransportError, "The data host " + baseUrl() + " cannot be reached: " + reply.error);
    case http::Answer::kTimedOut:
        return Status(Status::kTransportError, "The data host " + baseUrl() + " did not answer " + target +
                                                   " within " + durationText(limits_.deadline) + ".");
    case http::Answer::kTooLarge:
        return Status(Status::kProtocolError, "The data host's answer to " + target + " is " + reply.error + ".");
    case http::Answer::kMalformed:
        return Status(Status::kProtocolError, "The data host answered " + target + " with a malformed answer (" +
                                                  reply.error + ").");
    }
    lx::Result result;
    if (!answer.fromString(reply.body, result) || !answer.isObject() || !answer["status"].isInteger()) {
        answer = lx::JsonValue();
        return Status(Status::kProtocolError, "The data host answered " + target + " with HTTP " +
                                                  std::to_string(reply.status) + " " + reply.reason + ".");
    }
    return Status(static_cast<int>(answer["status"].integer()), answer["message"].str());
}

bool HostClient::isLoopback() const
{
    return http::isLoopbackHost(host_);
}

bool HostClient::sameOrigin(const std::string& url) const
{
    http::Url own, other;
    own.host = host_;
    own.port = port_;
    std::string error;
    return http::parseUrl(url, other, error) && http::sameOrigin(own, other);
}

}  // namespace webgate
