/*
 * Holds what a test needs to run, as value records that read themselves from JSON and write
 * themselves back. The records nest by value: a DescriptorList holds Descriptors, a Descriptor
 * holds an Environment, and the Environment holds Graphics and Compute, with Config inside
 * Graphics. A read or write started at an outer record passes down through the same two virtual
 * methods, and a fault in an inner record ends the whole read. Setters store what they get
 * unchecked; rules on the input apply while reading. Free-form test parameters stay raw JSON and
 * are looked up by key.
 */
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "lx/json.h"
#include "tfw/api_definition.h"
#include "tfw/serializable.h"

namespace tfw {

// Framebuffer a test asks for; a negative size asks for nothing for that component.
class Config : public Serializable {
public:
    std::int32_t redSize() const { return redSize_; }
    std::int32_t greenSize() const { return greenSize_; }
    std::int32_t blueSize() const { return blueSize_; }
    std::int32_t depthSize() const { return depthSize_; }
    std::int32_t alphaSize() const { return alphaSize_; }
    std::int32_t stencilSize() const { return stencilSize_; }
    std::int32_t samples() const { return samples_; }
    bool exact() const { return exact_; }
    bool vsync() const { return vsync_; }

    void setRedSize(std::int32_t v) { redSize_ = v; }
    void setGreenSize(std::int32_t v) { greenSize_ = v; }
    void setBlueSize(std::int32_t v) { blueSize_ = v; }
    void setDepthSize(std::int32_t v) { depthSize_ = v; }
    void setAlphaSize(std::int32_t v) { alphaSize_ = v; }
    void setStencilSize(std::int32_t v) { stencilSize_ = v; }
    void setSamples(std::int32_t v) { samples_ = v; }
    void setExact(bool v) { exact_ = v; }
    void setVsync(bool v) { vsync_ = v; }

    // Resets the whole record: a key that is absent puts its field back to the initial value
    // below, so no size from an earlier read is left.
    void fromJsonValue(const lx::JsonValue& value) override;
    lx::JsonValue toJsonValue() const override;

private:
    // The initial values are repeated as fallbacks in Config::fromJsonValue. Change both together,
    // or a default-made Config and one read from an empty object would differ.
    std::int32_t redSize_ = 5;
    std::int32_t greenSize_ = 6;
    std::int32_t blueSize_ = 5;
    std::int32_t depthSize_ = 16;
    // By the rule for negative sizes, a default Config asks for no alpha, stencil or sample count.
    std::int32_t alphaSize_ = -1;
    std::int32_t stencilSize_ = -1;
    std::int32_t samples_ = -1;
    bool exact_ = false;
    bool vsync_ = true;
};

// Graphics requirements: the first API definition decides the kind of context.
class Graphics : public Serializable {
public:
    // Order counts: a definition meant to decide the context has to be inserted in front, since
    // push_back only adds a further one.
    std::vector<ApiDefinition>& versions() { return versions_; }
    const std::vector<ApiDefinition>& versions() const { return versions_; }
    std::string deviceId() const { return deviceId_; }
    Config& config() { return config_; }
    const Config& config() const { return config_; }
    bool fullscreen() const { return fullscreen_; }

    void setVersions(const std::vector<ApiDefinition>& versions) { versions_ = versions; }
    void setDeviceId(const std::string& deviceId) { deviceId_ = deviceId; }
    void setConfig(const Config& config) { config_ = config; }
    void setFullscreen(bool fullscreen) { fullscreen_ = fullscreen; }

    // Not a full reset: the device id stays when the JSON has no string for it, and the config
    // stays when its JSON is null. The fullscreen flag falls back to false, and versions that are
    // not an array empty the list.
    void fromJsonValue(const lx::JsonValue& value) override;
    lx::JsonValue toJsonValue() const override;

private:
    std::vector<ApiDefinition> versions_;
    std::string deviceId_;
    Config config_;
    bool fullscreen_ = false;
};

// Compute settings; only the configuration index is acted on, the rest is carried.
class Compute : public Serializable {
public:
    // The numbers are positions in the table of JSON names, so a new type needs the next free
    // number and its name at the same place there.
    enum Type : std::int32_t { UNSET = 0, CL = 1, CS = 2, CU = 3, MTL = 4, RS = 5 };

    // The fixed underlying type makes this cast well defined for codes without an enumerator:
    // after setType(9), type() returns a value equal to none of the six.
    Type type() const { return static_cast<Type>(type_); }
    std::int32_t configIndex() const { return configIndex_; }
    std::int32_t iterationCount() const { return iterationCount_; }
    bool dump() const { return dump_; }
    bool warmup() const { return warmup_; }
    bool fastmath() const { return fastmath_; }
    bool verify() const { return verify_; }
    float verifyEpsilon() const { return verifyEpsilon_; }

    // Any code is accepted; one outside the six types is written without "type".
    void setType(std::int32_t type) { type_ = type; }
    void setConfigIndex(std::int32_t v) { configIndex_ = v; }
    void setIterationCount(std::int32_t v) { iterationCount_ = v; }
    void setDump(bool v) { dump_ = v; }
    void setWarmup(bool v) { warmup_ = v; }
    void setFastmath(bool v) { fastmath_ = v; }
    void setVerify(bool v) { verify_ = v; }
    void setVerifyEpsilon(float v) { verifyEpsilon_ = v; }

    // The name of a type code; empty when the code has none.
    static std::string typeToString(std::int32_t type);

    // The type has no fallback, unlike the other settings: a text that is not one of the six names
    // fails the read before any field has changed.
    void fromJsonValue(const lx::JsonValue& value) override;
    lx::JsonValue toJsonValue() const override;

private:
    std::int32_t type_ = UNSET;
    std::int32_t configIndex_ = 0;
    // As in Config, these initial values appear again as fallbacks in fromJsonValue and have to
    // stay equal to them.
    std::int32_t iterationCount_ = -1;
    bool dump_ = false;
    bool warmup_ = true;
    bool fastmath_ = true;
    bool verify_ = false;
    float verifyEpsilon_ = 0.0f;
};

// Facts of one run: surface size, paths, graphics and compute settings, machine texts.
class Environment : public Serializable {
public:
    // Format of the run's time stamp.
    static constexpr const char* kTimestampFormat = "%Y.%m.%d. %H:%M:%S";
    // The given time in local time, formatted as kTimestampFormat.
    static std::string formatTimestamp(std::time_t time);

    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    const std::string& readPath() const { return readPath_; }
    const std::string& writePath() const { return writePath_; }
    // Returns the held record, so one nested setting can be changed without copying the record out
    // and back. The reference lasts no longer than this Environment.
    Graphics& graphics() { return graphics_; }
    const Graphics& graphics() const { return graphics_; }
    Compute& compute() { return compute_; }
    const Compute& compute() const { return compute_; }
    const std::string& locale() const { return locale_; }
    const std::string& device() const { return device_; }
    const std::string& os() const { return os_; }
    const std::string& timestamp() const { return timestamp_; }

    void setWidth(std::int32_t v) { width_ = v; }
    void setHeight(std::int32_t v) { height_ = v; }
    void setReadPath(const std::string& v) { readPath_ = v; }
    void setWritePath(const std::string& v) { writePath_ = v; }
    void setGraphics(const Graphics& v) { graphics_ = v; }
    void setCompute(const Compute& v) { compute_ = v; }
    void setLocale(const std::string& v) { locale_ = v; }
    void setDevice(const std::string& v) { device_ = v; }
    void setOs(const std::string& v) { os_ = v; }
    void setTimestamp(const std::string& v) { timestamp_ = v; }

    // Sizes and texts are replaced by each read, while graphics and compute stay as they were when
    // their JSON is null. A compute object that is present must name its type.
    void fromJsonValue(const lx::JsonValue& value) override;
    lx::JsonValue toJsonValue() const override;

private:
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::string readPath_;
    std::string writePath_;
    Graphics graphics_;
    Compute compute_;
    std::string locale_;
    std::string device_;
    std::string os_;
    std::string timestamp_;
};

// What a test runs and where: identity, plug-in binding, data, environment and parameters.
class Descriptor : public Serializable {
public:
    std::int32_t version() const { return version_; }
    const std::string& testId() const { return testId_; }
    const std::string& factoryMethod() const { return factoryMethod_; }
    const std::string& className() const { return className_; }
    Environment& environment() { return environment_; }
    const Environment& environment() const { return environment_; }
    lx::JsonValue& rawConfig() { return rawConfig_; }
    const lx::JsonValue& rawConfig() const { return rawConfig_; }
    const std::string& dataPrefix() const { return dataPrefix_; }
    std::vector<std::string>& preloadLibs() { return preloadLibs_; }
    const std::vector<std::string>& preloadLibs() const { return preloadLibs_; }

    void setVersion(std::int32_t v) { version_ = v; }
    void setTestId(const std::string& v) { testId_ = v; }
    void setFactoryMethod(const std::string& v) { factoryMethod_ = v; }
    void setClassName(const std::string& v) { className_ = v; }
    void setEnvironment(const Environment& v) { environment_ = v; }
    void setRawConfig(const lx::JsonValue& v) { rawConfig_ = v; }
    void setDataPrefix(const std::string& v) { dataPrefix_ = v; }
    void setPreloadLibs(const std::vector<std::string>& v) { preloadLibs_ = v; }

    // Test parameters in the raw config (see tfw/json_fields.h for the failures).
    bool hasRawConfig(const std::string& key) const;
    // The lookups without a default are strict and suit parameters a test cannot run without; a
    // null member counts as not set, just as in hasRawConfig.
    double rawConfigNumber(const std::string& key) const;
    bool rawConfigBool(const std::string& key) const;
    std::string rawConfigString(const std::string& key) const;
    // One element of the wrong type ends the call with an exception; it is not skipped or
    // converted.
    std::vector<double> rawConfigNumbers(const std::string& key) const;
    std::vector<bool> rawConfigBools(const std::string& key) const;
    std::vector<std::string> rawConfigStrings(const std::string& key) const;
    // A mistyped member gives the default without a sign. With {"n": "7"} as raw config,
    // hasRawConfig("n") is true, rawConfigNumber("n", 3) returns 3 and rawConfigNumber("n")
    // throws.
    double rawConfigNumber(const std::string& key, double defaultValue) const;
    bool rawConfigBool(const std::string& key, bool defaultValue) const;
    std::string rawConfigString(const std::string& key, const std::string& defaultValue) const;
    // Creates or replaces the key; a raw config that is not an object becomes one.
    void setRawConfig(const std::string& key, std::int32_t value);
    // Pass the exact type: a 64-bit integer is ambiguous among the three overloads, a float goes
    // to double, and a string literal would convert to bool.
    void setRawConfig(const std::string& key, double value);
    void setRawConfig(const std::string& key, bool value);

    // A fault leaves the record partly changed: when the test id is refused, the version has
    // already been replaced. To keep the old state, read into a fresh Descriptor and assign it
    // after success.
    void fromJsonValue(const lx::JsonValue& value) override;
    lx::JsonValue toJsonValue() const override;

private:
    std::int32_t version_ = 1;
    std::string testId_;
    std::string factoryMethod_;
    std::string className_;
    Environment environment_;
    lx::JsonValue rawConfig_;
    std::string dataPrefix_;
    std::vector<std::string> preloadLibs_;
};

// A JSON array of descriptors.
class DescriptorList : public Serializable {
public:
    // Growing the vector can move its elements, so references to a Descriptor or to its nested
    // records do not survive adding another one.
    std::vector<Descriptor>& descriptors() { return descriptors_; }
    const std::vector<Descriptor>& descriptors() const { return descriptors_; }

    // Anything but an array empties the list without a fault, but a bad element throws. If the
    // second of three is bad, the list already has length 3, with the first element read, the
    // second partly read and the third untouched.
    void fromJsonValue(const lx::JsonValue& value) override;
    lx::JsonValue toJsonValue() const override;

private:
    std::vector<Descriptor> descriptors_;
};

}  // namespace tfw
