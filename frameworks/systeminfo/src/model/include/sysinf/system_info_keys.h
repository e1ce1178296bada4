#pragma once

// Key texts of the flat system-information record that code outside the field tables
// builds or reads. The records' own keys are their field tables (sysinf/record_fields.h).

#include <string>

namespace sysinf::keys {

// The OpenCL configurations the gateway adds: "api/cl/configuration_count" and
// "api/cl/configurations/<i>/name", ".../type".
namespace cl {
inline const std::string section = "api/cl";
}  // namespace cl
namespace cl::config {
inline const std::string configurations = "configurations";
inline const std::string configurationCount = "configuration_count";
inline const std::string name = "name";
inline const std::string type = "type";
}  // namespace cl::config

// The services' per-test restriction reasons: "server/restriction_reason/<test id>[/...]".
namespace server {
inline const std::string restrictionReason = "server/restriction_reason";
}  // namespace server

}  // namespace sysinf::keys
