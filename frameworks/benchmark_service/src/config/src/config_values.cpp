#include "config/application_config.h"

namespace bsvc {

namespace {

const char* flagText(bool flag) { return flag ? "true" : "false"; }

}  // namespace

const char* ApplicationConfig::value(ConfigIndex index) const
{
    switch (index) {
    case ConfigIndex::AppId: return appId.c_str();
    case ConfigIndex::Version: return version.c_str();
    case ConfigIndex::Platform: return platform.c_str();
    case ConfigIndex::StoreId: return storeId.c_str();
    case ConfigIndex::BundleId: return bundleId.c_str();
    case ConfigIndex::Locale: return locale.c_str();
    case ConfigIndex::Windowed: return flagText(windowed);
    case ConfigIndex::Corporate: return flagText(corporate);
    case ConfigIndex::ConfigPath: return configPath.c_str();
    case ConfigIndex::DataPath: return dataPath.c_str();
    case ConfigIndex::PluginPath: return pluginPath.c_str();
    case ConfigIndex::AppDataPath: return appDataPath.c_str();
    case ConfigIndex::SyncPath: return syncPath.c_str();
    case ConfigIndex::AssetImagePath: return assetImagePath.c_str();
    case ConfigIndex::TestImagePath: return testImagePath.c_str();
    case ConfigIndex::SyncEnabled: return flagText(syncEnabled);
    }
    return "";
}

bool ApplicationConfig::setValue(ConfigIndex index, const char* text)
{
    const std::string value = text ? text : "";
    switch (index) {
    case ConfigIndex::AppId: appId = value; return true;
    case ConfigIndex::Version: version = value; return true;
    case ConfigIndex::Platform: platform = value; return true;
    case ConfigIndex::StoreId: storeId = value; return true;
    case ConfigIndex::BundleId: bundleId = value; return true;
    case ConfigIndex::Locale: locale = value; return true;
    case ConfigIndex::Windowed: windowed = value == "true"; return true;
    case ConfigIndex::Corporate: return false;  // never settable
    case ConfigIndex::ConfigPath: configPath = value; return true;
    case ConfigIndex::DataPath: dataPath = value; return true;
    case ConfigIndex::PluginPath: pluginPath = value; return true;
    case ConfigIndex::AppDataPath: appDataPath = value; return true;
    case ConfigIndex::SyncPath: syncPath = value; return true;
    case ConfigIndex::AssetImagePath: assetImagePath = value; return true;
    case ConfigIndex::TestImagePath: testImagePath = value; return true;
    case ConfigIndex::SyncEnabled: syncEnabled = value == "true"; return true;
    }
    return false;
}

std::string ApplicationConfig::testListName(const sysinf::SystemInfo&) const
{
    return "benchmark_tests.json";
}

}  // namespace bsvc
