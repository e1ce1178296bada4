#include "host_client.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/String.h>

#include <stdexcept>

#include "lx/result.h"

namespace webgate {

namespace {

constexpr long kTimeoutSeconds = 30;

}  // namespace

HostClient::HostClient(const std::string& base, const Proxy& proxy) : proxy_(proxy)
{
    try {
        base_ = Poco::URI(base);
    } catch (const Poco::Exception& e) {
        throw std::invalid_argument("not a data host address: " + base + " (" + e.displayText() + ")");
    }
    if (Poco::toLower(base_.getScheme()) != "http" || base_.getHost().empty())
        throw std::invalid_argument("not an http address of a data host: " + base);
    std::string path = base_.getPath();
    if (path.empty() || path.back() != '/') path += '/';
    base_.setPath(path);
    base_.setQuery("");
    base_.setFragment("");
}

Status HostClient::post(const std::string& call, const lx::JsonValue& request, lx::JsonValue& answer) const
{
    answer = lx::JsonValue();
    const std::string target = base_.getPath() + call;
    const std::string body = request.toString(false);
    std::string text;
    try {
        Poco::Net::HTTPClientSession session(base_.getHost(), base_.getPort());
        if (!proxy_.host.empty()) session.setProxy(proxy_.host, proxy_.port);
        session.setTimeout(Poco::Timespan(kTimeoutSeconds, 0));
        Poco::Net::HTTPRequest httpRequest(Poco::Net::HTTPRequest::HTTP_POST, target,
                                           Poco::Net::HTTPMessage::HTTP_1_1);
        httpRequest.setContentType("application/json");
        httpRequest.setContentLength(static_cast<std::streamsize>(body.size()));
        session.sendRequest(httpRequest) << body;
        Poco::Net::HTTPResponse response;
        std::istream& in = session.receiveResponse(response);
        char chunk[8192];
        while (in.read(chunk, sizeof chunk) || in.gcount() > 0) text.append(chunk, static_cast<std::size_t>(in.gcount()));
        lx::Result result;
        if (!answer.fromString(text, result) || !answer.isObject() || !answer["status"].isInteger()) {
            answer = lx::JsonValue();
            return Status(Status::kProtocolError, "The data host answered " + target + " with HTTP " +
                                                      std::to_string(static_cast<int>(response.getStatus())) + " " +
                                                      response.getReason() + ".");
        }
    } catch (const Poco::Exception& e) {
        return Status(Status::kTransportError, "The data host " + baseUrl() + " cannot be reached: " + e.displayText());
    }
    return Status(static_cast<int>(answer["status"].integer()), answer["message"].str());
}

bool HostClient::isLoopback() const
{
    const std::string host = Poco::toLower(base_.getHost());
    if (host == "localhost") return true;
    Poco::Net::IPAddress address;
    return Poco::Net::IPAddress::tryParse(host, address) && address.isLoopback();
}

bool HostClient::sameOrigin(const std::string& url) const
{
    try {
        const Poco::URI uri(url);
        return Poco::toLower(uri.getScheme()) == Poco::toLower(base_.getScheme()) &&
               Poco::toLower(uri.getHost()) == Poco::toLower(base_.getHost()) && uri.getPort() == base_.getPort();
    } catch (const Poco::Exception&) {
        return false;
    }
}

}  // namespace webgate
