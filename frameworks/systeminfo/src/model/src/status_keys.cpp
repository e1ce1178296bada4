/*
 * Defines the key texts once for the whole program; the extern declarations in the included header
 * give these constants external linkage, which const objects would otherwise lack. A changed text
 * must also change in the names of the localised texts.
 */
#include "sysinf/status_keys.h"

namespace sysinf::status {

const std::string alreadyRunning = "AlreadyRunning";
const std::string batteryConnected = "BatteryConnected";
const std::string benchmarkError = "BenchmarkError";
// The one text that does not repeat its constant's name.
const std::string cannotCreateTest = "STATUS_CANNOT_CREATE_TEST";
const std::string databaseError = "DatabaseError";
const std::string emailTakenDialog = "EmailTakenDialog";
const std::string focusLost = "FocusLost";
const std::string internalError = "InternalError";
const std::string invalidCredentials = "InvalidCredentials";
const std::string invalidEmailDialog = "InvalidEmailDialog";
const std::string networkError = "NetworkError";
const std::string outdatedDialog = "OutdatedDialog";
const std::string primaryScreen = "PrimaryScreen";
const std::string syncErrorDialog = "SyncErrorDialog";
const std::string usernameTakenDialog = "UsernameTakenDialog";

}  // namespace sysinf::status
