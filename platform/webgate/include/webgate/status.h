#pragma once

#include <string>

#include "webgate/export.h"

namespace webgate {

// The outcome of a network-services call: a code (0 success; otherwise bits, see below)
// and a text for the user.
class WEBGATE_API Status {
public:
    enum Code : int {
        kOk = 0,
        kInvalidCredentials = 1,
        kOutdated = 2,
        kUserNameTaken = 4,
        kEmailTaken = 8,
        kInvalidEmail = 16,
        kTransportError = 256,   // the data host could not be reached
        kProtocolError = 512,    // the data host answered something unexpected
        kNotInitialized = 1024,  // initialize has not run (or failed)
        kRefused = 2048,         // the call was refused on this side
    };

    Status() = default;
    Status(int code, std::string message);

    int code() const { return code_; }
    bool good() const { return code_ == kOk; }
    bool error() const { return code_ != kOk; }
    // The message, or a standard text for the code when there is none.
    std::string toString() const;

private:
    int code_ = kOk;
    std::string message_;
};

}  // namespace webgate
