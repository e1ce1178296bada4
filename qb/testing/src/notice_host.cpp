/*
 * Runs a data host inside the test process and records what the network services send to it. A
 * request first reaches Impl::answer through the answerFirst hook, which stores it and either
 * answers from a rule or leaves it to the host. Rules and stored requests are shared with the
 * test's own calls and guarded by one mutex. NetworkServicesScope points the process-wide services
 * at such a host.
 */
#include "qb/testing/notice_host.h"

#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "datahost/data_host.h"
#include "lx/json.h"
#include "qb/testing/temp_folder.h"
#include "webgate/services.h"

namespace qb {
namespace testing {

struct NoticeHost::Impl {
    // Declared first so that it is destroyed last: the host is gone before its folders are
    // removed.
    TempFolder folder{"qb notice host"};
    mutable std::mutex mutex;
    std::vector<std::pair<std::string, int>> rules;
    std::vector<Request> requests;
    std::unique_ptr<datahost::DataHost> host;

    // Keeps the request; answers it with the status of the first rule that matches, or leaves
    // it to the host.
    bool answer(const datahost::HttpRequest& request, datahost::HttpResponse& response)
    {
        std::lock_guard<std::mutex> lock(mutex);
        requests.push_back(Request{request.head.getURI(), request.body});
        // The first match wins, and new rules go to the front. After rules "test" with 500 and
        // then "test/begin" with 404, a request for "/test/begin" gets 404 and one for "/test/end"
        // gets 500.
        for (const auto& rule : rules) {
            if (requests.back().path.find(rule.first) == std::string::npos) continue;
            lx::JsonValue answer = lx::JsonValue::object();
            answer["status"] = rule.second;
            answer["message"] = "";
            response.head.setContentType("application/json");
            response.body = answer.toString(false);
            return true;
        }
        return false;
    }
};

NoticeHost::NoticeHost() : impl_(std::make_unique<Impl>())
{
    datahost::DataHostOptions options;
    options.dataRoot = impl_->folder.file("data");
    options.stateDir = impl_->folder.file("state");
    std::filesystem::create_directories(options.dataRoot);
    std::filesystem::create_directories(options.stateDir);
    // The raw pointer stays good because the Impl lives on the heap and owns the host that holds
    // this callback.
    options.answerFirst = [impl = impl_.get()](const datahost::HttpRequest& request,
                                               datahost::HttpResponse& response) {
        return impl->answer(request, response);
    };
    impl_->host = std::make_unique<datahost::DataHost>(std::move(options));
    impl_->host->start();  // listening on return
}

NoticeHost::~NoticeHost() { impl_->host->stop(); }

std::string NoticeHost::url() const
{
    return impl_->host->url();
}

std::string NoticeHost::noticeLog() const
{
    // Empty while the log file does not exist, as readFile yields no bytes then.
    return readFile(impl_->folder.file("state/test_notices.jsonl"));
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
    // requests() hands out a copy, so the lock is not held while filtering and the moves leave the
    // record whole.
    for (Request& r : requests())
        if (r.path.find(pathPart) != std::string::npos) out.push_back(std::move(r));
    return out;
}

NetworkServicesScope::NetworkServicesScope(const std::string& dataFolder)
{
    // The services are one instance per process, so an earlier user's set-up is ended first. The
    // member host_ is listening by now.
    webgate::Services::instance().shutdown();
    if (!webgate::Services::instance().initialize(host_.url(), dataFolder, dataFolder, webgate::Proxy()))
        throw std::runtime_error("the network services did not initialise with " + host_.url());
}

NetworkServicesScope::~NetworkServicesScope()
{
    // Runs before host_ is destroyed, so the services shut down while their host still listens.
    webgate::Services::instance().shutdown();
}

std::string jsonStringContent(const std::string& text)
{
    const std::string quoted = lx::JsonValue(text).toString(false);
    // Cuts the outer quotes: a"b is written as "a\"b", six characters, of which the middle four
    // remain.
    return quoted.substr(1, quoted.size() - 2);
}

}  // namespace testing
}  // namespace qb
