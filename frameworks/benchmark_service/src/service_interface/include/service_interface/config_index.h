#pragma once

namespace bsvc {

// The index of each configuration value of the service: the GUI pushes the values with
// BenchmarkService::setConfig and reads them back with getConfig. The numbers are fixed;
// they are not the field order of the values.
enum class ConfigIndex : int {
    AppId = 0,        // product id
    Version = 1,
    Platform = 2,     // "windows", "linux", "macosx", "android", "apple"
    StoreId = 3,
    BundleId = 4,
    Locale = 5,       // language and country joined by "_"
    Windowed = 6,     // flag
    Corporate = 7,    // flag, never set
    ConfigPath = 8,
    DataPath = 9,     // the synchronised test data
    PluginPath = 10,
    AppDataPath = 11, // the writable data folder
    SyncPath = 12,    // the synchronised folder
    AssetImagePath = 13,
    TestImagePath = 14,
    SyncEnabled = 15, // flag
};

// True for the sixteen indices above, false for any other number cast to the type.
constexpr bool isConfigIndex(ConfigIndex index)
{
    return index >= ConfigIndex::AppId && index <= ConfigIndex::SyncEnabled;
}

}  // namespace bsvc
