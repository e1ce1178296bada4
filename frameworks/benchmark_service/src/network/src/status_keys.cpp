/*
 * Maps webgate error codes to dialog keys, one function per operation. The handshake compares the
 * whole code, while login and sign-up test single bits and so accept combined codes. Codes that
 * match nothing become "NetworkError".
 */
#include "network/status_keys.h"

#include "webgate/status.h"

namespace bsvc {

using webgate::Status;

const char* handshakeErrorKey(int code)
{
    return code == Status::kOutdated ? "OutdatedDialog" : "NetworkError";
}

const char* loginErrorKey(int code)
{
    return (code & Status::kInvalidCredentials) ? "InvalidCredentials" : "NetworkError";
}

const char* signUpErrorKey(int code)
{
    // The first matching bit wins: 12 is 4 + 8 and reports the user name, not the address.
    if (code & Status::kUserNameTaken) return "UsernameTakenDialog";
    if (code & Status::kEmailTaken) return "EmailTakenDialog";
    if (code & Status::kInvalidEmail) return "InvalidEmailDialog";
    if (code & Status::kInvalidCredentials) return "InvalidCredentials";
    return "NetworkError";
}

}  // namespace bsvc
