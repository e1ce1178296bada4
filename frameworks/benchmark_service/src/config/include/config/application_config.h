#pragma once

#include <string>
#include <vector>

namespace sysinf {
struct SystemInfo;
}

// The service's configuration values, set by index before the service starts and read
// directly by the gateways and the background tasks. The comment gives each field's index.
struct ApplicationConfig {
    std::string appId;           // 0: product id
    std::string version;         // 1
    std::string platform;        // 2: "windows", "linux", "macosx", "android", "apple"
    std::string storeId;         // 3
    std::string bundleId;        // 4
    std::string locale;          // 5
    bool syncEnabled = true;     // 15
    bool corporate = false;      // 7
    bool windowed = false;       // 6
    std::string configPath;      // 8
    std::string dataPath;        // 9
    std::string pluginPath;      // 10
    std::string appDataPath;     // 11: the writable data folder
    std::string syncPath;        // 12: the synchronised folder
    std::string testImagePath;   // 14
    std::string assetImagePath;  // 13

    // The text of the value at a configuration index: the field's own buffer for the texts
    // (0 to 5, 8 to 14), "true" or "false" for the flags (6, 7, 15), "" for any other index.
    const char* value(int index) const;
    // Stores the value of a settable index (0 to 6, 8 to 15); the flags become true exactly for
    // "true". False, and nothing stored, for index 7 (never settable) and unknown indices.
    bool setValue(int index, const char* text);

    // The built-in test list of this product.
    std::string testListName(const sysinf::SystemInfo& systemInfo) const;

    // The flags that select the data files this machine's graphics APIs can use, in order;
    // none (and a log line) for an unknown platform.
    std::vector<std::string> syncFlags(const sysinf::SystemInfo& systemInfo) const;
};
