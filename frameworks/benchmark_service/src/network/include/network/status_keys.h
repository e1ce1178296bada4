#pragma once

namespace bsvc {

// The dialog keys for the error codes of the network services, by operation.

const char* handshakeErrorKey(int code);  // "OutdatedDialog" or "NetworkError"
const char* loginErrorKey(int code);      // "InvalidCredentials" or "NetworkError"
const char* signUpErrorKey(int code);     // by the bits 4, 8, 16, 1, in that order

}  // namespace bsvc
