#include "qb/testing/notice_host.h"

#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/StreamCopier.h>

#include <mutex>
#include <stdexcept>
#include <utility>

#include "lx/json.h"
#include "webgate/services.h"

namespace qb {
namespace testing {

struct NoticeHost::Impl {
    mutable std::mutex mutex;
    std::vector<std::pair<std::string, int>> rules;
    std::vector<Request> requests;
    std::unique_ptr<Poco::Net::HTTPServer> server;

    int record(Request request)
    {
        std::lock_guard<std::mutex> lock(mutex);
        int status = 0;
        for (const auto& rule : rules) {
            if (request.path.find(rule.first) != std::string::npos) {
                status = rule.second;
                break;
            }
        }
        requests.push_back(std::move(request));
        return status;
    }
};

namespace {

class Handler : public Poco::Net::HTTPRequestHandler {
public:
    explicit Handler(NoticeHost::Impl& host) : host_(host) {}
    void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override
    {
        NoticeHost::Request seen;
        seen.path = request.getURI();
        Poco::StreamCopier::copyToString(request.stream(), seen.body);
        lx::JsonValue answer = lx::JsonValue::object();
        answer["status"] = host_.record(std::move(seen));
        answer["message"] = "";
        const std::string text = answer.toString(false);
        response.setContentType("application/json");
        response.setContentLength(static_cast<std::streamsize>(text.size()));
        response.send() << text;
    }

private:
    NoticeHost::Impl& host_;
};

class Factory : public Poco::Net::HTTPRequestHandlerFactory {
public:
    explicit Factory(NoticeHost::Impl& host) : host_(host) {}
    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override
    {
        return new Handler(host_);
    }

private:
    NoticeHost::Impl& host_;
};

}  // namespace

NoticeHost::NoticeHost() : impl_(std::make_unique<Impl>())
{
    Poco::Net::ServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
    auto params = new Poco::Net::HTTPServerParams;
    params->setMaxThreads(2);
    impl_->server = std::make_unique<Poco::Net::HTTPServer>(new Factory(*impl_), socket, params);
    impl_->server->start();
}

NoticeHost::~NoticeHost() { impl_->server->stopAll(true); }

std::string NoticeHost::url() const
{
    return "http://127.0.0.1:" + std::to_string(impl_->server->port()) + "/";
}

void NoticeHost::answer(const std::string& pathPart, int status)
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->rules.insert(impl_->rules.begin(), {pathPart, status});
}

std::vector<NoticeHost::Request> NoticeHost::requests() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->requests;
}

std::vector<NoticeHost::Request> NoticeHost::requests(const std::string& pathPart) const
{
    std::vector<Request> out;
    for (Request& r : requests())
        if (r.path.find(pathPart) != std::string::npos) out.push_back(std::move(r));
    return out;
}

NetworkServicesScope::NetworkServicesScope(const std::string& dataFolder)
{
    webgate::Services::instance().shutdown();
    if (!webgate::Services::instance().initialize(host_.url(), dataFolder, dataFolder, webgate::Proxy()))
        throw std::runtime_error("the network services did not initialise with " + host_.url());
}

NetworkServicesScope::~NetworkServicesScope()
{
    webgate::Services::instance().shutdown();
}

std::string jsonStringContent(const std::string& text)
{
    const std::string quoted = lx::JsonValue(text).toString(false);
    return quoted.substr(1, quoted.size() - 2);
}

}  // namespace testing
}  // namespace qb
