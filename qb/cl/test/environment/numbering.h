#pragma once

// One configuration as both sides list it: the plug-in's device choice and the program's
// device configurations must agree row by row, so that a configuration index means the same
// device on both sides.

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "qb/cl/environment.h"
#include "sysinf/system_info_gateway.h"

struct ConfigRow {
    std::string name;
    std::string type;
    std::string status;
    bool available = true;

    bool operator==(const ConfigRow& o) const
    {
        return std::tie(name, type, status, available) == std::tie(o.name, o.type, o.status, o.available);
    }
};

inline void PrintTo(const ConfigRow& row, std::ostream* out)
{
    *out << "{" << row.name << ", " << row.type << ", '" << row.status << "', " << (row.available ? "on" : "off")
         << "}";
}

inline std::vector<ConfigRow> pluginRows()
{
    std::vector<ConfigRow> rows;
    for (const qb::cl::ConfigInfo& c : qb::cl::EnvironmentAdapter::getConfigs())
        rows.push_back({c.name, c.type, c.status, c.available});
    return rows;
}

inline std::vector<ConfigRow> programRows()
{
    std::vector<ConfigRow> rows;
    SystemInfoGateway gateway(nullptr);
    for (const bsvc::Configuration& c : gateway.getClConfigurations())
        rows.push_back({c.name(), c.type(), c.error(), c.isEnabled()});
    return rows;
}
