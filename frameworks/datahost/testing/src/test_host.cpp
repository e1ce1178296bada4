/*
 * Runs a real DataHost on a scratch folder and hooks into it through answerFirst. The hook records
 * the request, looks its path up among the registered contents and directories and applies the
 * fault set for that path; returning false leaves the request to the host's own answers. Served
 * texts and cut-short bodies are first written to the scratch folder, because the host sends them
 * from files. One mutex guards registrations, faults and records, as a test may change them while
 * the host is answering.
 */
#include "datahost/testing/test_host.h"

#include <Poco/Exception.h>
#include <Poco/URI.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "syncdir_gzip/gzip.h"

namespace fs = std::filesystem;
using Poco::Net::HTTPResponse;

namespace datahost {
namespace testing {

namespace {

// Compares whole segments, so "/a/../b" is found while "/a..b" passes.
bool hasDotDot(const std::string& path)
{
    std::istringstream in(path);
    std::string segment;
    while (std::getline(in, segment, '/'))
        if (segment == "..") return true;
    return false;
}

// Needs a length of zero or more. A read that comes up short sets the stream's fail state, so the
// caller gets either exactly length bytes or an exception.
std::string readSlice(const std::string& file, std::int64_t offset, std::int64_t length)
{
    std::ifstream in(file, std::ios::binary);
    in.seekg(offset);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    if (length > 0) in.read(&bytes[0], length);
    if (!in) throw std::runtime_error("cannot read " + file);
    return bytes;
}

std::string makeScratchFolder()
{
    std::string pattern = (fs::temp_directory_path() / "datahost-test-XXXXXX").string();
    // mkdtemp replaces the six X in place, so pattern holds the real folder name afterwards.
    if (!::mkdtemp(&pattern[0])) throw std::runtime_error("cannot make a folder for the test host");
    fs::create_directories(fs::path(pattern) / "data");
    fs::create_directories(fs::path(pattern) / "state");
    fs::create_directories(fs::path(pattern) / "served");
    return pattern;
}

}  // namespace

TestHost::TestHost(const std::string& dataRoot) : scratch_(makeScratchFolder())
{
    DataHostOptions options;
    options.dataRoot = dataRoot.empty() ? (fs::path(scratch_) / "data").string() : dataRoot;
    options.stateDir = (fs::path(scratch_) / "state").string();
    // Requests may arrive as soon as start() has bound the port. The members that answer() uses
    // are declared before host_ and thus already constructed by then.
    options.answerFirst = [this](const HttpRequest& request, HttpResponse& response) {
        return answer(request, response);
    };
    host_ = std::make_unique<DataHost>(std::move(options));
    host_->start();  // bound and listening on return
}

TestHost::~TestHost()
{
    // The host stops before the files it serves are deleted; the error_code overload keeps a
    // failed removal from throwing out of the destructor.
    host_->stop();
    std::error_code ignored;
    fs::remove_all(scratch_, ignored);
}

int TestHost::port() const
{
    return host_->port();
}

std::string TestHost::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port()) + path;
}

std::string TestHost::scratchFile(const std::string& bytes)
{
    // The atomic counter gives each file its own name ("1", "2" and so on) without the mutex,
    // which serveContent holds when calling here and answer() does not.
    const fs::path file = fs::path(scratch_) / "served" / std::to_string(++scratchFiles_);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the check below also sees a write that fails only then.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + file.string());
    return file.string();
}

void TestHost::serveContent(const std::string& urlPath, std::string body, std::string contentType)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Serving the same path again replaces the entry but leaves the old scratch file in place, so
    // an answer that has already copied the old entry can still read it.
    contents_[urlPath] = Resource{scratchFile(body), std::move(contentType)};
}

void TestHost::serveFile(const std::string& urlPath, const std::string& file)
{
    std::lock_guard<std::mutex> lock(mutex_);
    contents_[urlPath] = Resource{file, "application/octet-stream"};
}

void TestHost::serveDirectory(const std::string& urlPrefix, const std::string& dir)
{
    std::lock_guard<std::mutex> lock(mutex_);
    directories_[urlPrefix] = dir;
}

void TestHost::setFault(const std::string& urlPath, ResponseFault fault)
{
    std::lock_guard<std::mutex> lock(mutex_);
    faults_[urlPath] = std::move(fault);
}

void TestHost::clearFaults()
{
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.clear();
}

std::vector<RecordedRequest> TestHost::requests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void TestHost::clearRequests()
{
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
}

// The caller holds mutex_, which is not recursive, so this must not lock it. Keys are compared
// with the decoded path: register "/a b", not "/a%20b". An exact entry wins over directories;
// these are tried in sorted order, moving on when one lacks the file.
bool TestHost::find(const std::string& decodedPath, Resource& resource) const
{
    auto it = contents_.find(decodedPath);
    if (it != contents_.end()) {
        resource = it->second;
        return true;
    }
    for (const auto& [prefix, dir] : directories_) {
        if (decodedPath.compare(0, prefix.size(), prefix) != 0 || hasDotDot(decodedPath)) continue;
        const fs::path file = fs::path(dir) / decodedPath.substr(prefix.size());
        std::error_code ec;
        if (fs::is_regular_file(file, ec)) {
            resource = Resource{file.string(), "application/octet-stream"};
            return true;
        }
    }
    return false;
}

bool TestHost::answer(const HttpRequest& request, HttpResponse& response)
{
    std::string decodedPath;
    try {
        // getPath() decodes the path and leaves out the query, so "/x?v=1" finds what was
        // registered as "/x".
        decodedPath = Poco::URI(request.head.getURI()).getPath();
    } catch (const Poco::SyntaxException&) {
        return false;  // the host's own answer
    }
    Resource resource;
    ResponseFault fault;
    bool found = false;
    {
        // Resource and fault are copied out under the lock, and the rest runs without it. That
        // keeps file reading out of the lock and lets onDrop call this object's methods without a
        // deadlock.
        std::lock_guard<std::mutex> lock(mutex_);
        RecordedRequest record;
        record.path = request.head.getURI();
        record.range = request.head.get("Range", "");
        record.hasUserAgent = request.head.has("User-Agent");
        record.userAgent = request.head.get("User-Agent", "");
        record.client = request.peer;
        requests_.push_back(record);
        found = find(decodedPath, resource);
        auto f = faults_.find(decodedPath);
        if (f != faults_.end()) fault = f->second;
    }
    // A status fault needs no registered resource and applies to any request method; the other
    // faults act only on a GET of something registered here.
    if (fault.status != 0) {
        const auto status = static_cast<HTTPResponse::HTTPStatus>(fault.status);
        response.head.setStatusAndReason(status);
        response.head.setContentType("text/plain");
        response.body = HTTPResponse::getReasonForStatus(status);
        return true;
    }
    if (!found || request.head.getMethod() != "GET") return false;

    std::error_code error;
    const auto size = static_cast<std::int64_t>(fs::file_size(resource.file, error));
    if (error) return false;
    if (fault.ignoreRange) {
        // The request is const, so the range is dropped from a copy; the record above keeps the
        // header as sent.
        HttpRequest whole;
        whole.head = request.head;
        whole.head.erase("Range");
        answerFile(whole, response, resource.file, size);
    } else {
        answerFile(request, response, resource.file, size);
    }
    if (response.file.empty()) return true;  // 416
    response.head.setContentType(fault.contentType.empty() ? resource.contentType : fault.contentType);
    if (!fault.contentRange.empty() && response.head.has("Content-Range"))
        response.head.set("Content-Range", fault.contentRange);
    std::string bytes;
    if (fault.gzipEncoding) {
        // The range is cut first and the slice compressed afterwards, so a "Content-Range" header
        // still counts uncompressed bytes.
        bytes = syncdir::gzip::compress(readSlice(resource.file, response.fileOffset, response.fileLength));
        response.head.set("Content-Encoding", "gzip");
    }
    if (fault.dropAfterBytes >= 0) {
        // a file that ends early: the host sends what there is and closes the connection
        if (!fault.gzipEncoding) bytes = readSlice(resource.file, response.fileOffset, response.fileLength);
        const std::int64_t length = static_cast<std::int64_t>(bytes.size());
        // For a body of 1000 bytes and a drop after 300, the file gets 300 bytes while fileLength
        // stays 1000. A drop point beyond the body is capped at its length, so nothing is missing
        // then, yet onDrop still runs.
        response.file = scratchFile(bytes.substr(0, static_cast<std::size_t>(std::min(fault.dropAfterBytes, length))));
        response.fileOffset = 0;
        response.fileLength = length;
        if (fault.onDrop) fault.onDrop();
    } else if (fault.gzipEncoding) {
        // The compressed bytes exist only in memory, so they go out as the body and the file slice
        // is cleared.
        response.file.clear();
        response.fileOffset = response.fileLength = 0;
        response.body = std::move(bytes);
    }
    return true;
}

}  // namespace testing
}  // namespace datahost
