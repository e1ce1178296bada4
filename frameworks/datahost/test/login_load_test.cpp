// Logins and sign-ups beside downloads: the hashes run apart, and each address is limited.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "datahost/data_host.h"
#include "lx/json.h"
#include "lx/result.h"
#include "raw_connection.h"
#include "test_support.h"
#include "webgate/host_client.h"
#include "webgate/protocol.h"
#include "webgate/status.h"

using namespace std::chrono_literals;
using datahost::DataHost;
using datahost::DataHostOptions;
using datahost::PasswordHash;
using datahost::PasswordHashing;
using datahost::testing::RawConnection;
using datahost::testing::statusLine;
using datahost::testing::TempDir;
using webgate::Status;

namespace {

// Holds every password check until opened, and counts the checks held.
class HashGate {
public:
    // The returned check holds a pointer to this gate, so copies of it share the one gate, and the
    // gate must outlive their use.
    PasswordHashing hashing()
    {
        PasswordHashing hashing;
        hashing.iterations = 1000;
        hashing.verify = [this](const PasswordHash& hash, const std::string& password) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // Counts arrivals and isn't lowered when a check goes on, so it is the total so
                // far. It is raised before the wait, which lets holds() see a check that is
                // blocked.
                ++held_;
                changed_.notify_all();
                changed_.wait(lock, [this] { return open_; });
            }
            // The real check runs after the lock is released, so opened checks can run side by
            // side.
            return datahost::verifyPassword(hash, password);
        };
        return hashing;
    }
    // True once `count` checks are held, within `bound`.
    bool holds(int count, std::chrono::milliseconds bound)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, bound, [&] { return held_ >= count; });
    }
    // The gate stays open: checks that arrive later pass straight through.
    void open()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int held_ = 0;
    bool open_ = false;
};

std::string post(const char* call, const std::string& body)
{
    return std::string("POST /") + call + " HTTP/1.1\r\nHost: h\r\nConnection: close\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

const std::string kLogin = post(webgate::protocol::kLogin, "{\"user\": \"ann\", \"password\": \"pw\"}");
// Registers the same name and password that kLogin uses, so the same login fails before this
// request and succeeds after it.
const std::string kSignUp =
    post(webgate::protocol::kRegister, "{\"email\": \"ann@example.org\", \"user\": \"ann\", \"password\": \"pw\"}");

// An answer read to its close: the status line, one field and the JSON body.
struct Answer {
    std::string status;
    std::string retryAfter;  // "Retry-After", empty when absent
    lx::JsonValue body;
};

Answer readAnswer(RawConnection& connection)
{
    bool closed = false;
    const std::string text = connection.readToClose(10s, closed);
    Answer answer;
    answer.status = statusLine(text);
    const std::size_t headEnd = text.find("\r\n\r\n");
    // npos is the largest value, so a missing field fails the comparison below; a match in the
    // body, past headEnd, isn't taken for a header either.
    const std::size_t field = text.find("\r\nRetry-After: ");
    // 15 is the length of the line end and "Retry-After: ". With `field` at 100 and the value 1,
    // the text starts at 115 and the next line end is at 116, so one character is taken.
    if (field < headEnd) answer.retryAfter = text.substr(field + 15, text.find("\r\n", field + 2) - field - 15);
    lx::Result result;
    if (headEnd != std::string::npos) answer.body.fromString(text.substr(headEnd + 4), result);
    return answer;
}

Answer exchange(unsigned short port, const std::string& request, const std::string& from = std::string())
{
    RawConnection connection(port, 0, from);
    connection.send(request);
    return readAnswer(connection);
}

class LoginLoad : public ::testing::Test {
protected:
    LoginLoad() { datahost::testing::writeSampleData(dataRoot_.path()); }
    // Runs also when an ASSERT has ended a test early with logins still held; without the open,
    // their checks would go on waiting.
    ~LoginLoad() override
    {
        gate_.open();  // before the host waits for its slow workers
        host_.reset();
    }

    DataHostOptions options() const
    {
        DataHostOptions o;
        o.dataRoot = dataRoot_.str();
        o.stateDir = state_.str();
        o.passwordHashing.iterations = 1000;
        return o;
    }
    void start(const DataHostOptions& o)
    {
        host_ = std::make_unique<DataHost>(o);
        host_->start();
    }

    TempDir dataRoot_, state_;
    HashGate gate_;
    std::unique_ptr<DataHost> host_;
};

}  // namespace

TEST_F(LoginLoad, DownloadsAreAnsweredWhileEveryHashIsHeld)
{
    DataHostOptions o = options();
    // As many ordinary workers as logins held below: if the hashes ran on these, none would be
    // left for the downloads.
    o.limits.workers = 2;
    o.limits.slowWorkers = 2;
    // No login may queue for a slow worker, so with both held the third is refused at once.
    o.limits.slowQueue = 0;
    o.passwordHashing = gate_.hashing();
    start(o);
    // As many logins as slow workers, each held in its hash.
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 2; ++i) {
        held.push_back(std::make_unique<RawConnection>(host_->port()));
        held.back()->send(kLogin);
    }
    // Both slow workers must be inside a check before more logins are sent, or one of those could
    // take a free place.
    ASSERT_TRUE(gate_.holds(2, 10s));

    // More logins than workers are each told at once that the host is busy.
    for (int i = 0; i < 3; ++i) {
        const Answer busy = exchange(host_->port(), kLogin);
        EXPECT_EQ(busy.status, "HTTP/1.1 503 Service Unavailable") << i;
        EXPECT_EQ(busy.retryAfter, "1");
        EXPECT_EQ(busy.body["status"].integer(), Status::kRefused);
        EXPECT_EQ(busy.body["message"].str(), "The data host is busy with other logins; try again in 1 s.");
    }
    for (const char* path : {"/data/manifest.json", "/data/content/config/settings.json"}) {
        const Answer data =
            exchange(host_->port(), std::string("GET ") + path + " HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(data.status, "HTTP/1.1 200 OK") << path;
    }

    // Once opened, the held logins get a normal answer: HTTP 200, with invalid credentials in the
    // JSON, as nobody has signed up.
    gate_.open();
    for (auto& connection : held) {
        const Answer login = readAnswer(*connection);
        EXPECT_EQ(login.status, "HTTP/1.1 200 OK");
        EXPECT_EQ(login.body["status"].integer(), Status::kInvalidCredentials);
    }
}

TEST_F(LoginLoad, AttemptsPastTheLimitOfAnAddressAreAnswered429)
{
    DataHostOptions o = options();
    o.accountAttempts = datahost::AttemptLimit{3, 600s};
    start(o);
    struct Step {
        const char* name;
        const char* from;
        std::string request;
        const char* status;
        int code;
        const char* message;  // the start of the answer's message
    };
    const Step steps[] = {
        {"a login", "127.0.0.1", kLogin, "HTTP/1.1 200 OK", Status::kInvalidCredentials, "Invalid user name"},
        {"a sign-up", "127.0.0.1", kSignUp, "HTTP/1.1 200 OK", Status::kOk, ""},
        {"a login", "127.0.0.1", kLogin, "HTTP/1.1 200 OK", Status::kOk, ""},
        {"a login past the limit", "127.0.0.1", kLogin, "HTTP/1.1 429 Too Many Requests", Status::kRefused,
         "Too many login attempts from this address; try again in "},
        {"a sign-up past the limit", "127.0.0.1", kSignUp, "HTTP/1.1 429 Too Many Requests", Status::kRefused,
         "Too many sign-up attempts from this address; try again in "},
        {"a login from another address", "127.0.0.2", kLogin, "HTTP/1.1 200 OK", Status::kOk, ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const Answer answer = exchange(host_->port(), step.request, step.from);
        EXPECT_EQ(answer.status, step.status);
        EXPECT_EQ(answer.body["status"].integer(), step.code);
        const std::string message = answer.body["message"].str();
        // rfind at position 0 tests for a prefix; an empty expected text matches whatever message
        // came.
        EXPECT_EQ(message.rfind(step.message, 0), 0u) << message;
        if (step.code != Status::kRefused) continue;
        // "Retry-After" and the message name the same wait, at most the refill.
        const int wait = answer.retryAfter.empty() ? 0 : std::stoi(answer.retryAfter);
        // A missing field was turned into 0 and fails here.
        EXPECT_GE(wait, 1);
        EXPECT_LE(wait, 600);
        EXPECT_EQ(message, step.message + answer.retryAfter + " s.");
    }
    // The network client reports the host's sentence.
    webgate::HostClient::Limits limits;
    limits.deadline = 10s;
    // This client comes from an address whose allowance is spent, so its login is refused too; the
    // 429 must reach the caller as kRefused with the sentence from the body.
    const webgate::HostClient client(host_->url(), webgate::Proxy(), limits);
    lx::JsonValue request = lx::JsonValue::object(), answer;
    request["user"] = "ann";
    request["password"] = "pw";
    const Status status = client.post(webgate::protocol::kLogin, request, answer);
    EXPECT_EQ(status.code(), Status::kRefused);
    EXPECT_EQ(status.toString().rfind("Too many login attempts from this address; try again in ", 0), 0u)
        << status.toString();
}
