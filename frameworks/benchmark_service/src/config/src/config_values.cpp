#include "config/application_config.h"

namespace {

const char* flagText(bool flag) { return flag ? "true" : "false"; }

}  // namespace

const char* ApplicationConfig::value(int index) const
{
    switch (index) {
    case 0: return appId.c_str();
    case 1: return version.c_str();
    case 2: return platform.c_str();
    case 3: return storeId.c_str();
    case 4: return bundleId.c_str();
    case 5: return locale.c_str();
    case 6: return flagText(windowed);
    case 7: return flagText(corporate);
    case 8: return configPath.c_str();
    case 9: return dataPath.c_str();
    case 10: return pluginPath.c_str();
    case 11: return appDataPath.c_str();
    case 12: return syncPath.c_str();
    case 13: return assetImagePath.c_str();
    case 14: return testImagePath.c_str();
    case 15: return flagText(syncEnabled);
    default: return "";
    }
}

bool ApplicationConfig::setValue(int index, const char* text)
{
    const std::string value = text ? text : "";
    switch (index) {
    case 0: appId = value; return true;
    case 1: version = value; return true;
    case 2: platform = value; return true;
    case 3: storeId = value; return true;
    case 4: bundleId = value; return true;
    case 5: locale = value; return true;
    case 6: windowed = value == "true"; return true;
    case 8: configPath = value; return true;
    case 9: dataPath = value; return true;
    case 10: pluginPath = value; return true;
    case 11: appDataPath = value; return true;
    case 12: syncPath = value; return true;
    case 13: assetImagePath = value; return true;
    case 14: testImagePath = value; return true;
    case 15: syncEnabled = value == "true"; return true;
    default: return false;
    }
}

std::string ApplicationConfig::testListName(const sysinf::SystemInfo&) const
{
    return "benchmark_tests.json";
}
