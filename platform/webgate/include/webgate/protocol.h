#pragma once

// The JSON-over-HTTP protocol between the network services and a data host. Every call is
// a POST of a JSON object below the host's base path; every answer is a JSON object with
// "status" (a webgate::Status code) and "message".

namespace webgate {
namespace protocol {

constexpr const char* kHandshake = "api/handshake";
constexpr const char* kDevice = "api/device";
constexpr const char* kLogin = "api/login";
constexpr const char* kLogout = "api/logout";
constexpr const char* kRegister = "api/register";
constexpr const char* kTestBegin = "api/test/begin";
constexpr const char* kTestEnd = "api/test/end";

// The largest request body of a test notice a host takes. A run's result grows with its
// length (its charts hold a sample every interval), so the services send an end notice that
// would be longer without its charts; the program keeps the whole result.
constexpr long kMaxNoticeBytes = 1024 * 1024;

// The published data folder: the sync manifest and the files below "content/".
constexpr const char* kManifestPath = "/data/manifest.json";
constexpr const char* kContentPrefix = "/data/content/";

}  // namespace protocol
}  // namespace webgate
