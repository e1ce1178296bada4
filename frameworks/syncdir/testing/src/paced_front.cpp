/*
 * Relays HTTP traffic between loopback clients and a plain server, and slows, stalls or prefixes
 * with 100 Continue the answers to chosen paths. The listener passes a client socket to relay(),
 * which opens a server connection of its own and reads the request heads going by to find the
 * fault for their path. Faults are kept in a map under mutex_, because tests change them while
 * relays run. A relay works with a copy of the fault, so a change counts from the next request
 * head on.
 */
#include "syncdir/testing/paced_front.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <Poco/Exception.h>
#include <Poco/URI.h>

#include <algorithm>
#include <stdexcept>

#include "http_client/testing/loopback_listener.h"

namespace syncdir {
namespace testing {

using http_client::testing::connectToLoopback;
using http_client::testing::sendAll;

PacedFront::PacedFront(unsigned short serverPort) : serverPort_(serverPort)
{
    // The callback uses this object, so relays must have ended before the members they read are
    // destroyed.
    listener_ = std::make_unique<LoopbackListener>(
        [this](int client, const StopSignal& stopping) { relay(client, stopping); });
}

PacedFront::~PacedFront() = default;

unsigned short PacedFront::port() const
{
    return listener_->port();
}

std::string PacedFront::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port()) + path;
}

void PacedFront::setFault(const std::string& urlPath, PacedFault fault)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Replaces an earlier fault for the same path. The key is the decoded path without a query, as
    // faultFor() looks it up.
    faults_[urlPath] = fault;
}

void PacedFront::clearFaults()
{
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.clear();
}

// Takes the text between the first two spaces: "GET /a/b?x=1 HTTP/1.1" gives "/a/b". A head
// without two spaces, or with a target Poco cannot parse, gets the default fault instead of ending
// the relay.
PacedFault PacedFront::faultFor(const std::string& requestHead) const
{
    // "<method> <target> HTTP/1.1"
    const std::size_t start = requestHead.find(' ');
    const std::size_t end = start == std::string::npos ? start : requestHead.find(' ', start + 1);
    if (end == std::string::npos) return PacedFault();
    std::string path;
    try {
        path = Poco::URI(requestHead.substr(start + 1, end - start - 1)).getPath();
    } catch (const Poco::Exception&) {
        return PacedFault();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = faults_.find(path);
    return found == faults_.end() ? PacedFault() : found->second;
}

void PacedFront::relay(int client, const StopSignal& stopping)
{
    const int server = connectToLoopback(serverPort_);
    // False once the endpoint stops or the client takes no more.
    const auto paced = [&](const char* data, std::size_t size, std::chrono::milliseconds pause) {
        for (std::size_t i = 0; i < size; ++i) {
            // The pause falls between bytes, not before the first, so three bytes take two pauses.
            if (i > 0 && !stopping.pauseUnlessStopped(pause)) return false;
            if (!sendAll(client, data + i, 1)) return false;
        }
        return true;
    };
    PacedFault fault;
    std::string heads;       // request bytes not yet split into heads
    std::string answerHead;  // of the answer under way, until its end has passed
    bool headSent = false;
    std::int64_t bodySent = 0;  // of the answer under way
    char buffer[65536];
    bool open = server >= 0;
    bool serverOpen = open;  // a stalled answer holds the client after the server ended
    while (open && !stopping) {
        // poll() skips an entry with a negative descriptor, so an ended server no longer wakes the
        // loop. The 50 ms limit makes a quiet connection notice the stop signal.
        pollfd entries[2] = {{client, POLLIN, 0}, {serverOpen ? server : -1, POLLIN, 0}};
        if (::poll(entries, 2, 50) <= 0) continue;
        if (entries[0].revents) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            // Forwarding before the fault lookup is in time, since this same thread reads the
            // answer further down.
            if (n <= 0 || !sendAll(server, buffer, static_cast<std::size_t>(n))) break;
            heads.append(buffer, static_cast<std::size_t>(n));
            // the client sends heads only (GET), each after the last answer
            for (std::size_t end; (end = heads.find("\r\n\r\n")) != std::string::npos;) {
                fault = faultFor(heads.substr(0, end));
                heads.erase(0, end + 4);
                answerHead.clear();
                headSent = false;
                bodySent = 0;
                const std::string interim = "HTTP/1.1 100 Continue\r\n\r\n";
                for (int i = 0; i < fault.continueAnswers && open; ++i) {
                    open = (i == 0 || stopping.pauseUnlessStopped(fault.pause)) && !stopping &&
                           sendAll(client, interim.data(), interim.size());
                }
            }
        }
        if (open && entries[1].revents) {
            const ssize_t n = ::recv(server, buffer, sizeof buffer, 0);
            // The server has ended but the fault asks for a stall: keep the client's connection
            // open and silent until it leaves or the endpoint stops.
            if (n <= 0 && fault.stallAfterBytes >= 0) {
                serverOpen = false;
                continue;
            }
            if (n <= 0) break;
            // the head goes at once, a paced body a byte at a time, and none past a stall
            std::size_t head = 0;
            if (!headSent) {
                // The end of the head can straddle two reads. With 10 bytes held and the blank
                // line found at 36, 36 + 4 - 10 = 30 bytes of this read are head and the rest is
                // body.
                const std::size_t before = answerHead.size();
                answerHead.append(buffer, static_cast<std::size_t>(n));
                const std::size_t end = answerHead.find("\r\n\r\n");
                headSent = end != std::string::npos;
                head = headSent ? end + 4 - before : static_cast<std::size_t>(n);
            }
            std::size_t body = static_cast<std::size_t>(n) - head;
            // With a stall after 100 bytes and 90 sent, a read of 50 passes on 10, and later reads
            // pass on none.
            if (fault.stallAfterBytes >= 0)
                body = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(body),
                                                                       fault.stallAfterBytes - bodySent));
            bodySent += static_cast<std::int64_t>(body);
            open = sendAll(client, buffer, head) &&
                   (fault.pause.count() > 0 ? paced(buffer + head, body, fault.pause)
                                            : sendAll(client, buffer + head, body));
        }
    }
    // The relay closes both sockets itself. Without a server connection the loop never ran and the
    // client is just closed.
    if (server >= 0) ::close(server);
    ::close(client);
}

}  // namespace testing
}  // namespace syncdir
