/*
 * Sends each service call to the one connected data host and keeps the remembered user name beside
 * it. initialize builds a Connection and publishes it; a call takes its own shared reference,
 * fills a JSON request, posts it and returns the Status. One mutex guards the settings, the
 * connection pointer, the user name and the failure text. It is not held while a post runs, so a
 * slow host does not block the other calls.
 */
#include "webgate/services.h"

#include <filesystem>
#include <mutex>

#include "lx/json.h"
#include "lx/log.h"
#include "lx/result.h"
#include "user_name_store.h"
#include "webgate/host_client.h"
#include "webgate/protocol.h"

namespace fs = std::filesystem;

namespace webgate {

// The members declared after the mutex are read and written only while it is held; what current
// points to is used without it.
struct Services::Impl {
    // Everything a call needs, fixed by initialize.
    struct Connection {
        std::unique_ptr<HostClient> client;
        std::unique_ptr<UserNameStore> userNames;
    };
    // What initialize was given, to keep the connection when it is given the same again.
    struct Settings {
        std::string serverUrl, dataPath, cachePath, proxyHost;
        unsigned short proxyPort = 0;
        std::string caFile;
        // Every field counts: a change of just the certificate file or the proxy port must build a
        // new client, since HostClient keeps the values it was constructed with.
        bool operator==(const Settings& o) const
        {
            return serverUrl == o.serverUrl && dataPath == o.dataPath && cachePath == o.cachePath &&
                   proxyHost == o.proxyHost && proxyPort == o.proxyPort && caFile == o.caFile;
        }
    };

    // The copied pointer keeps the client and the store alive for the caller, so shutdown or a new
    // initialize cannot destroy them in the middle of a post.
    std::shared_ptr<const Connection> connection() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return current;
    }
    // The answer of every call while there is no connection.
    Status notConnected() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return Status(Status::kNotInitialized, whyNotConnected);
    }
    // The caller must hold the mutex. One thread cannot lock a std::mutex twice, so initialize
    // uses this and not shutdown. The settings are left in place, and tls still reports them
    // afterwards.
    void shutdownLocked()
    {
        current.reset();
        userName.clear();
        whyNotConnected.clear();
    }

    mutable std::mutex mutex;
    Settings settings;
    std::shared_ptr<const Connection> current;
    std::string userName;
    std::string whyNotConnected;  // empty: initialize has not run
};

Services& Services::instance()
{
    static Services services;
    return services;
}

Services::Services() : impl_(std::make_unique<Impl>()) {}

Services::~Services() = default;

// Calls already running finish on the connection they hold; later ones get kNotInitialized.
void Services::shutdown()
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->shutdownLocked();
}

// True means that the address was usable, not that the host answers: constructing HostClient
// parses the address and sends nothing.
bool Services::initialize(const std::string& serverUrl, const std::string& dataPath, const std::string& cachePath,
                          const Proxy& proxy, const Tls& tls)
{
    const Impl::Settings settings{serverUrl, dataPath, cachePath, proxy.host, proxy.port, tls.caFile};
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Without the test of current, repeating the settings of a failed attempt, or those from
    // before a shutdown, would report success with no connection.
    if (impl_->current && impl_->settings == settings) return true;
    impl_->shutdownLocked();
    impl_->settings = settings;

    std::string why;
    if (serverUrl.empty()) {
        why = "The network services were given no data host address.";
    } else {
        try {
            auto connection = std::make_shared<Impl::Connection>();
            connection->client = std::make_unique<HostClient>(serverUrl, proxy, HostClient::Limits(), tls);
            connection->userNames =
                std::make_unique<UserNameStore>((fs::path(dataPath) / "webgate" / "user.json").string());
            // Loaded before the connection is published, so an exception up to here leaves no
            // current connection.
            impl_->userName = connection->userNames->load();
            impl_->current = connection;
            lx::log::logf(lx::log::kInfo, "Network services: data host %s", connection->client->baseUrl());
            return true;
        } catch (const std::exception& e) {
            why = std::string("The network services cannot use the data host: ") + e.what();
        }
    }
    lx::log::logf(lx::log::kError, "%s", why);
    // Clears the reason as well, so it has to come before the new reason is stored.
    impl_->shutdownLocked();
    impl_->whyNotConnected = why;
    return false;
}

bool Services::initialized() const
{
    return impl_->connection() != nullptr;
}

std::string Services::serverUrl() const
{
    const auto connection = impl_->connection();
    return connection ? connection->client->baseUrl() : std::string();
}

Tls Services::tls() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return Tls{impl_->settings.caFile};
}

// The three outputs are written only when the host's status is good; after an error they keep what
// the caller put in.
Status Services::handshake(const std::string& platform, const std::string& appId, const std::string& version,
                           const std::string& deviceName, const std::string& locale, const std::string& storeId,
                           const std::string& installerId, const std::string& bundleId, std::string& serverMessage,
                           std::string& serverMessageTime, std::vector<std::string>& syncHosts)
{
    const auto connection = impl_->connection();
    if (!connection) return impl_->notConnected();
    lx::JsonValue request = lx::JsonValue::object();
    request["platform"] = platform;
    request["app_id"] = appId;
    request["version"] = version;
    request["device_name"] = deviceName;
    request["locale"] = locale;
    request["store_id"] = storeId;
    request["installer_id"] = installerId;
    request["bundle_id"] = bundleId;
    lx::JsonValue answer;
    const Status status = connection->client->post(protocol::kHandshake, request, answer);
    if (status.error()) return status;

    serverMessage = answer["server_message"].str();
    serverMessageTime = answer["server_message_time"].str();
    syncHosts.clear();
    const lx::JsonValue& hosts = answer["sync_hosts"];
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        const std::string host = hosts[i].str();
        // Data files (kernels, shaders among them) come only from the host the user chose.
        if (connection->client->sameOrigin(host))
            syncHosts.push_back(host);
        else
            lx::log::logf(lx::log::kWarning, "Sync host refused, not on the data host's origin: %s", host);
    }
    return status;
}

// The text "null" counts as a record without properties, while an array or broken text is refused
// before anything is sent. serverJson changes only on success, and an answer whose "properties" is
// no object gives an empty object.
Status Services::getDeviceInfo(const std::string& deviceJson, std::string& serverJson)
{
    const auto connection = impl_->connection();
    if (!connection) return impl_->notConnected();
    lx::JsonValue properties;
    lx::Result result;
    if (!properties.fromString(deviceJson, result) || !(properties.isObject() || properties.isNull()))
        return Status(Status::kRefused, "The device record is not a JSON object.");
    lx::JsonValue request = lx::JsonValue::object();
    request["properties"] = properties.isObject() ? properties : lx::JsonValue::object();
    lx::JsonValue answer;
    const Status status = connection->client->post(protocol::kDevice, request, answer);
    if (status.good()) {
        const lx::JsonValue& back = answer["properties"];
        serverJson = (back.isObject() ? back : lx::JsonValue::object()).toString(false);
    }
    return status;
}

namespace {

// Passwords travel only encrypted or to a data host on this machine.
Status refuseRemoteCredentials(const HostClient& client)
{
    // A default Status has the code kOk, which lets login and registerUser go on; both ask here
    // before they put the password into a request.
    if (client.isLoopback() || client.isEncrypted()) return Status();
    return Status(Status::kRefused, "Passwords are sent only to a data host on this machine, not to " +
                                        client.baseUrl() + " over unencrypted HTTP.");
}

}  // namespace

Status Services::login(const Credentials& credentials)
{
    const auto connection = impl_->connection();
    if (!connection) return impl_->notConnected();
    Status status = refuseRemoteCredentials(*connection->client);
    if (status.error()) return status;
    lx::JsonValue request = lx::JsonValue::object();
    request["user"] = credentials.userName;
    request["password"] = credentials.password;
    lx::JsonValue answer;
    status = connection->client->post(protocol::kLogin, request, answer);
    if (status.good()) {
        // Only a name the host accepted is remembered, first in the store and then in memory.
        connection->userNames->save(credentials.userName);
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->userName = credentials.userName;
    }
    return status;
}

// The name is forgotten only after the host reports success, so a failed logout can be repeated
// for the same user.
Status Services::logout()
{
    const auto connection = impl_->connection();
    if (!connection) return impl_->notConnected();
    lx::JsonValue request = lx::JsonValue::object();
    // getStoredUserName locks the mutex itself, so it must not be held here.
    request["user"] = getStoredUserName();
    lx::JsonValue answer;
    const Status status = connection->client->post(protocol::kLogout, request, answer);
    if (status.good()) {
        connection->userNames->clear();
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->userName.clear();
    }
    return status;
}

// Success also makes the new user the remembered one, as after login, so later test notices carry
// this name.
Status Services::registerUser(const std::string& email, const Credentials& credentials)
{
    const auto connection = impl_->connection();
    if (!connection) return impl_->notConnected();
    Status status = refuseRemoteCredentials(*connection->client);
    if (status.error()) return status;
    lx::JsonValue request = lx::JsonValue::object();
    request["email"] = email;
    request["user"] = credentials.userName;
    request["password"] = credentials.password;
    lx::JsonValue answer;
    status = connection->client->post(protocol::kRegister, request, answer);
    if (status.good()) {
        connection->userNames->save(credentials.userName);
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->userName = credentials.userName;
    }
    return status;
}

std::string Services::getStoredUserName() const
{
    // The copy is made under the lock because a login or logout on another thread may change the
    // name.
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->userName;
}

// The descriptor goes out as a JSON string, not as a nested object, and is not parsed here.
Status Services::testBegin(const std::string& descriptorJson)
{
    const auto connection = impl_->connection();
    if (!connection) return impl_->notConnected();
    lx::JsonValue request = lx::JsonValue::object();
    request["user"] = getStoredUserName();
    request["descriptor"] = descriptorJson;
    lx::JsonValue answer;
    return connection->client->post(protocol::kTestBegin, request, answer);
}

namespace {

// The result group text without its charts, when it reads as an object; else the text.
std::string withoutCharts(const std::string& resultJson)
{
    lx::JsonValue group;
    lx::Result result;
    if (!group.fromString(resultJson, result) || !group.isObject() || !group.has("charts")) return resultJson;
    // The key stays, with an empty array: {"charts":[1,2],"score":5} keeps its score and gets
    // "charts":[].
    group["charts"] = lx::JsonValue::array();
    return group.toString(false);
}

}  // namespace

Status Services::endTest(const std::string& resultJson)
{
    const auto connection = impl_->connection();
    if (!connection) return impl_->notConnected();
    lx::JsonValue request = lx::JsonValue::object();
    request["user"] = getStoredUserName();
    request["result"] = resultJson;
    // Measured on the whole request, because embedding escapes the quotes in the result: {"a":1}
    // has 7 characters but takes 11 as a JSON string. A request of exactly 1048576 bytes still
    // goes out with its charts.
    if (static_cast<long>(request.toString(false).size()) > protocol::kMaxNoticeBytes) {
        request["result"] = withoutCharts(resultJson);
        lx::log::logf(lx::log::kInfo, "End notice of a %s-byte result sent without its charts", resultJson.size());
    }
    lx::JsonValue answer;
    return connection->client->post(protocol::kTestEnd, request, answer);
}

}  // namespace webgate
