#pragma once

// Keys of the error situations: the key of a service exception or a result's error text;
// the GUI shows the localised texts named by the key followed by "Title" and "Body".

#include <string>

namespace sysinf::status {

extern const std::string alreadyRunning;       // "AlreadyRunning"
extern const std::string batteryConnected;     // "BatteryConnected"
extern const std::string benchmarkError;       // "BenchmarkError"
extern const std::string cannotCreateTest;     // "STATUS_CANNOT_CREATE_TEST"
extern const std::string databaseError;        // "DatabaseError"
extern const std::string emailTakenDialog;     // "EmailTakenDialog"
extern const std::string focusLost;            // "FocusLost"
extern const std::string internalError;        // "InternalError"
extern const std::string invalidCredentials;   // "InvalidCredentials"
extern const std::string invalidEmailDialog;   // "InvalidEmailDialog"
extern const std::string networkError;         // "NetworkError"
extern const std::string outdatedDialog;       // "OutdatedDialog"
extern const std::string primaryScreen;        // "PrimaryScreen"
extern const std::string syncErrorDialog;      // "SyncErrorDialog"
extern const std::string usernameTakenDialog;  // "UsernameTakenDialog"

}  // namespace sysinf::status
