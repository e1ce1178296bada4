#pragma once

#include <string>
#include <vector>

#include "service_interface/config_index.h"

namespace sysinf {
struct SystemInfo;
}

namespace bsvc {

// The service's configuration values, set by index before the service starts and read
// directly by the gateways and the background tasks. The comment gives each field's
// ConfigIndex.
struct ApplicationConfig {
    std::string appId;           // AppId
    std::string version;         // Version
    std::string platform;        // Platform
    std::string storeId;         // StoreId
    std::string bundleId;        // BundleId
    std::string locale;          // Locale
    bool syncEnabled = true;     // SyncEnabled
    bool corporate = false;      // Corporate
    bool windowed = false;       // Windowed
    std::string configPath;      // ConfigPath
    std::string dataPath;        // DataPath
    std::string pluginPath;      // PluginPath
    std::string appDataPath;     // AppDataPath
    std::string syncPath;        // SyncPath
    std::string testImagePath;   // TestImagePath
    std::string assetImagePath;  // AssetImagePath

    // The text of the value at a configuration index: the field's own buffer for a text,
    // "true" or "false" for a flag, "" for an index outside the enumeration.
    const char* value(ConfigIndex index) const;
    // Stores the value of a settable index (all but Corporate); a flag becomes true exactly
    // for "true". False, and nothing stored, for Corporate and unknown indices.
    bool setValue(ConfigIndex index, const char* text);

    // The built-in test list of this product.
    std::string testListName(const sysinf::SystemInfo& systemInfo) const;

    // The flags that select the data files this machine's graphics APIs can use, in order;
    // none (and a log line) for an unknown platform.
    std::vector<std::string> syncFlags(const sysinf::SystemInfo& systemInfo) const;
};

}  // namespace bsvc
