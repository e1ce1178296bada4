/*
 * Maps configuration indices to members of ApplicationConfig through one table of member pointers,
 * which both the reader and the setter search. A new index needs a row here, or it reads as an
 * empty text and cannot be set.
 */
#include "config/application_config.h"

namespace bsvc {

namespace {

// The field of each index: a text or a flag.
struct Field {
    // Exactly one of the two member pointers is set in each row; the code tests text first and
    // otherwise uses flag without a check.
    ConfigIndex index;
    std::string ApplicationConfig::*text;
    bool ApplicationConfig::*flag;
};

const Field kFields[] = {
    {ConfigIndex::AppId, &ApplicationConfig::appId, nullptr},
    {ConfigIndex::Version, &ApplicationConfig::version, nullptr},
    {ConfigIndex::Platform, &ApplicationConfig::platform, nullptr},
    {ConfigIndex::StoreId, &ApplicationConfig::storeId, nullptr},
    {ConfigIndex::BundleId, &ApplicationConfig::bundleId, nullptr},
    {ConfigIndex::Locale, &ApplicationConfig::locale, nullptr},
    {ConfigIndex::Windowed, nullptr, &ApplicationConfig::windowed},
    {ConfigIndex::Corporate, nullptr, &ApplicationConfig::corporate},
    {ConfigIndex::ConfigPath, &ApplicationConfig::configPath, nullptr},
    {ConfigIndex::DataPath, &ApplicationConfig::dataPath, nullptr},
    {ConfigIndex::PluginPath, &ApplicationConfig::pluginPath, nullptr},
    {ConfigIndex::AppDataPath, &ApplicationConfig::appDataPath, nullptr},
    {ConfigIndex::SyncPath, &ApplicationConfig::syncPath, nullptr},
    {ConfigIndex::AssetImagePath, &ApplicationConfig::assetImagePath, nullptr},
    {ConfigIndex::TestImagePath, &ApplicationConfig::testImagePath, nullptr},
    {ConfigIndex::SyncEnabled, nullptr, &ApplicationConfig::syncEnabled},
};

// Rows are matched by their index and not by position, so their order in the table is free.
const Field* findField(ConfigIndex index)
{
    for (const Field& field : kFields)
        if (field.index == index) return &field;
    return nullptr;
}

}  // namespace

const char* ApplicationConfig::value(ConfigIndex index) const
{
    const Field* field = findField(index);
    if (!field) return "";
    // The pointer refers to the live string, so it is valid only until that field changes or the
    // config is destroyed.
    if (field->text) return (this->*field->text).c_str();
    return this->*field->flag ? "true" : "false";
}

bool ApplicationConfig::setValue(ConfigIndex index, const char* text)
{
    const Field* field = findField(index);
    if (!field || index == ConfigIndex::Corporate) return false;  // the edition is never set
    // A null text counts as empty, which clears a text field and turns a flag off. The copy also
    // keeps the value intact if text points into the field being assigned.
    const std::string value = text ? text : "";
    if (field->text)
        this->*field->text = value;
    else
        this->*field->flag = value == "true";
    return true;
}

std::string ApplicationConfig::testListName(const sysinf::SystemInfo&) const
{
    return "benchmark_tests.json";
}

}  // namespace bsvc
