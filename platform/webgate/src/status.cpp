/*
 * Turns a result code and an optional text into one sentence for the user; a text given at
 * construction wins, and the fixed sentence for the code is used only when that text is empty.
 */
#include "webgate/status.h"

namespace webgate {

Status::Status(int code, std::string message) : code_(code), message_(std::move(message)) {}

std::string Status::toString() const
{
    // Message "fine" with kOk therefore yields "fine", not "OK".
    if (!message_.empty()) return message_;
    switch (code_) {
    case kOk: return "OK";
    case kInvalidCredentials: return "Invalid user name or password.";
    case kOutdated: return "This version is outdated.";
    case kUserNameTaken: return "The user name is already taken.";
    case kEmailTaken: return "The e-mail address is already registered.";
    case kInvalidEmail: return "The e-mail address is not valid.";
    case kTransportError: return "The data host cannot be reached.";
    case kProtocolError: return "The data host sent an unexpected answer.";
    case kNotInitialized: return "The network services are not initialized.";
    case kRefused: return "The request was refused.";
    default: return "Network services error " + std::to_string(code_) + ".";
    }
}

}  // namespace webgate
