/*
 * Moves test descriptors and their nested settings between memory and JSON. A read runs from the
 * list or a single Descriptor down through Environment to Graphics, Config and Compute, each
 * taking its own keys; a write builds the same tree. Three policies are mixed: required fields
 * throw, many optional ones return to a fallback, and some, such as the data prefix and the nested
 * records, keep what the object already holds. Because of the last group, a read can depend on the
 * object's earlier state. Keyed raw config lookups go to the functions of json_fields.h.
 */
#include "tfw/descriptor.h"

#include "reading.h"
#include "tfw/json_fields.h"

namespace tfw {

using reading::intOr;

namespace {

// The position of a name is its Compute::Type number, so the order must follow the enum, and the
// count below must equal the number of names because the search and the bounds checks rely on it.
const char* const kComputeTypeNames[] = {"UNSET", "CL", "CS", "CU", "MTL", "RS"};
constexpr std::int32_t kComputeTypeCount = 6;

}  // namespace

// ---- Config

void Config::fromJsonValue(const lx::JsonValue& value)
{
    // A config object is read whole: {"depth_size": 24} gives depth 24 with color sizes 5, 6 and
    // 5, even if other sizes were set before.
    redSize_ = intOr(value, "red_size", 5);
    greenSize_ = intOr(value, "green_size", 6);
    blueSize_ = intOr(value, "blue_size", 5);
    depthSize_ = intOr(value, "depth_size", 16);
    alphaSize_ = intOr(value, "alpha_size", -1);
    samples_ = intOr(value, "samples", -1);
    stencilSize_ = intOr(value, "stencil_size", -1);
    exact_ = value["exact"].booleanD(false);
    vsync_ = value["vsync"].booleanD(true);
}

lx::JsonValue Config::toJsonValue() const
{
    lx::JsonValue out;
    out["red_size"] = redSize_;
    out["green_size"] = greenSize_;
    out["blue_size"] = blueSize_;
    out["depth_size"] = depthSize_;
    out["alpha_size"] = alphaSize_;
    out["samples"] = samples_;
    out["stencil_size"] = stencilSize_;
    out["exact"] = exact_;
    out["vsync"] = vsync_;
    return out;
}

// ---- Graphics

void Graphics::fromJsonValue(const lx::JsonValue& value)
{
    const lx::JsonValue& versions = value["versions"];
    if (!versions.isArray()) {
        versions_.clear();
    } else {
        // kept elements are read in place
        versions_.resize(versions.size());
        for (std::size_t i = 0; i < versions_.size(); ++i) versions_[i].fromJsonValue(versions[i]);
    }
    const lx::JsonValue& deviceId = value["deviceid"];
    // Without a string the former device id stays.
    if (deviceId.isString()) deviceId_ = deviceId.str();
    const lx::JsonValue& config = value["config"];
    // Skipping null keeps the sizes already held; passing it on would put them back to the
    // defaults.
    if (!config.isNull()) config_.fromJsonValue(config);
    fullscreen_ = value["fullscreen"].booleanD(false);
}

lx::JsonValue Graphics::toJsonValue() const
{
    lx::JsonValue out;
    // The list is filled before the next key is added to out, so the code does not rely on this
    // reference outliving an insertion.
    lx::JsonValue& versions = out["versions"];
    versions.resize(versions_.size());
    for (std::size_t i = 0; i < versions_.size(); ++i) versions[i] = versions_[i].toJsonValue();
    out["config"] = config_.toJsonValue();
    out["fullscreen"] = fullscreen_;
    out["deviceid"] = deviceId_;
    return out;
}

// ---- Compute

std::string Compute::typeToString(std::int32_t type)
{
    // Both ends are checked because setType accepts any integer, negative ones included.
    if (type < 0 || type >= kComputeTypeCount) return "";
    return kComputeTypeNames[type];
}

void Compute::fromJsonValue(const lx::JsonValue& value)
{
    const reading::RequiredFields required(value, "", reading::kComputeWording);
    const std::string& name = required.string("type");
    // Searches for the name and uses its position as the code: "CU" stops at 3, and an unknown
    // text runs to 6, which equals the count and is refused. type_ is set only after that check.
    std::int32_t code = 0;
    while (code < kComputeTypeCount && name != kComputeTypeNames[code]) ++code;
    if (code == kComputeTypeCount) required.failValue("type");
    type_ = code;
    configIndex_ = intOr(value, "config_index", 0);
    iterationCount_ = intOr(value, "iter_count", -1);
    dump_ = value["dump"].booleanD(false);
    warmup_ = value["warmup"].booleanD(true);
    fastmath_ = value["fastmath"].booleanD(true);
    verify_ = value["verify"].booleanD(false);
    verifyEpsilon_ = reading::floatOr(value, "verifyEps", 0.0f);
}

lx::JsonValue Compute::toJsonValue() const
{
    lx::JsonValue out = lx::JsonValue::object();
    // A code outside the table has no name to write, so the key is left out; reading needs a valid
    // name and would not accept a made-up one.
    if (type_ >= 0 && type_ < kComputeTypeCount) out["type"] = kComputeTypeNames[type_];
    out["config_index"] = configIndex_;
    out["iter_count"] = iterationCount_;
    out["dump"] = dump_;
    out["warmup"] = warmup_;
    out["fastmath"] = fastmath_;
    out["verify"] = verify_;
    // Widening a float is exact, so 0.1f is written as about 0.10000000149, not as 0.1.
    out["verifyEps"] = static_cast<double>(verifyEpsilon_);
    return out;
}

// ---- Environment

std::string Environment::formatTimestamp(std::time_t time)
{
    std::tm local{};
    // Fills a caller-owned struct, so threads formatting times do not share the static buffer that
    // localtime uses.
    localtime_r(&time, &local);
    char text[64];
    // The text has 20 characters for a four-digit year, as in "2001.02.03. 04:05:06", so 64 bytes
    // leave ample room. strftime returns the length without the terminator, which is what the
    // string constructor needs.
    const std::size_t n = std::strftime(text, sizeof text, kTimestampFormat, &local);
    return std::string(text, n);
}

void Environment::fromJsonValue(const lx::JsonValue& value)
{
    width_ = intOr(value, "width", 0);
    height_ = intOr(value, "height", 0);
    readPath_ = value["read_path"].stringD("");
    writePath_ = value["write_path"].stringD("");
    const lx::JsonValue& graphics = value["graphics"];
    if (!graphics.isNull()) graphics_.fromJsonValue(graphics);
    const lx::JsonValue& compute = value["compute"];
    // The check matters beyond keeping old settings: Compute requires a type, so passing null on
    // would turn an environment without compute settings into a fault.
    if (!compute.isNull()) compute_.fromJsonValue(compute);
    locale_ = value["locale"].stringD("");
    device_ = value["device"].stringD("");
    os_ = value["os"].stringD("");
    timestamp_ = value["timestamp"].stringD("");
}

lx::JsonValue Environment::toJsonValue() const
{
    lx::JsonValue out;
    out["width"] = width_;
    out["height"] = height_;
    out["read_path"] = readPath_;
    out["write_path"] = writePath_;
    out["graphics"] = graphics_.toJsonValue();
    out["compute"] = compute_.toJsonValue();
    out["locale"] = locale_;
    out["device"] = device_;
    out["os"] = os_;
    out["timestamp"] = timestamp_;
    return out;
}

// ---- Descriptor

void Descriptor::fromJsonValue(const lx::JsonValue& value)
{
    // Tested first so that a null document gets its own message and not a complaint about a single
    // field.
    if (value.isNull()) reading::fail("Object is null.");
    const reading::RequiredFields required(value, "", reading::kDocumentWording);
    version_ = required.integer("version");
    testId_ = required.string("test_id");
    factoryMethod_ = required.string("factory_method");
    className_ = value["jclass"].stringD("");
    // Replaced as a whole, not merged by key: parameters from an earlier read or from setRawConfig
    // are gone afterwards.
    rawConfig_ = value["raw_config"];

    const lx::JsonValue& preload = value["preload_libs"];
    if (preload.isArray()) {
        // Collected aside so that an element that is not a string leaves the old library list as
        // it was. An empty array does replace the list; a member that is not an array does not.
        std::vector<std::string> libs;
        for (std::size_t i = 0; i < preload.size(); ++i) {
            if (!preload[i].isString()) reading::fail("preload_libs array must contain strings");
            libs.push_back(preload[i].str());
        }
        preloadLibs_ = std::move(libs);
    }

    const lx::JsonValue& dataPrefix = value["data_prefix"];
    if (dataPrefix.isString()) dataPrefix_ = dataPrefix.str();
    const lx::JsonValue& env = value["env"];
    // Read last, so a fault inside the environment comes after the descriptor's own fields have
    // been replaced.
    if (!env.isNull()) environment_.fromJsonValue(env);
}

lx::JsonValue Descriptor::toJsonValue() const
{
    lx::JsonValue out;
    out["version"] = version_;
    out["test_id"] = testId_;
    out["factory_method"] = factoryMethod_;
    out["data_prefix"] = dataPrefix_;
    // An empty list is left out, and a reader that finds no array keeps the list it already has.
    if (!preloadLibs_.empty()) {
        lx::JsonValue& libs = out["preload_libs"];
        for (const std::string& lib : preloadLibs_) libs.push_back(lib);
    }
    out["env"] = environment_.toJsonValue();
    out["raw_config"] = rawConfig_;
    out["jclass"] = className_;
    return out;
}

// A member that is present but null counts as absent, which agrees with the typed lookups; the
// type is not checked here.
bool Descriptor::hasRawConfig(const std::string& key) const { return !rawConfig_.find(key).isNull(); }

double Descriptor::rawConfigNumber(const std::string& key) const { return fieldNumber(rawConfig_, key); }
bool Descriptor::rawConfigBool(const std::string& key) const { return fieldBool(rawConfig_, key); }
std::string Descriptor::rawConfigString(const std::string& key) const { return fieldString(rawConfig_, key); }

std::vector<double> Descriptor::rawConfigNumbers(const std::string& key) const
{
    return fieldNumbers(rawConfig_, key);
}

std::vector<bool> Descriptor::rawConfigBools(const std::string& key) const { return fieldBools(rawConfig_, key); }

std::vector<std::string> Descriptor::rawConfigStrings(const std::string& key) const
{
    return fieldStrings(rawConfig_, key);
}

double Descriptor::rawConfigNumber(const std::string& key, double defaultValue) const
{
    return fieldNumber(rawConfig_, key, defaultValue);
}

bool Descriptor::rawConfigBool(const std::string& key, bool defaultValue) const
{
    return fieldBool(rawConfig_, key, defaultValue);
}

std::string Descriptor::rawConfigString(const std::string& key, const std::string& defaultValue) const
{
    return fieldString(rawConfig_, key, defaultValue);
}

// One overload per type lets the JSON value be assigned from an integer, a double or a bool
// without a conversion in between.
void Descriptor::setRawConfig(const std::string& key, std::int32_t value) { rawConfig_[key] = value; }
void Descriptor::setRawConfig(const std::string& key, double value) { rawConfig_[key] = value; }
void Descriptor::setRawConfig(const std::string& key, bool value) { rawConfig_[key] = value; }

// ---- DescriptorList

void DescriptorList::fromJsonValue(const lx::JsonValue& value)
{
    // A value that is not an array becomes an empty list and no fault.
    const std::size_t n = value.isArray() ? value.size() : 0;
    // Elements that remain after the resize are read over their old contents: a data prefix absent
    // from the new JSON keeps its former value there, while an added element starts from the
    // defaults.
    descriptors_.resize(n);
    for (std::size_t i = 0; i < n; ++i) descriptors_[i].fromJsonValue(value[i]);
}

lx::JsonValue DescriptorList::toJsonValue() const
{
    // With no descriptors nothing is pushed and the value stays as constructed; fromJsonValue
    // gives an empty list for it whether or not it is an array.
    lx::JsonValue out;
    for (const Descriptor& d : descriptors_) out.push_back(d.toJsonValue());
    return out;
}

}  // namespace tfw
