#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tfw/serializable.h"

namespace tfw {

// A graphics or compute API with a version and extensions: what a test requires, or what a
// device offers.
class ApiDefinition : public Serializable {
public:
    // Single bits, so that a set of types fits in one mask; NOT_DEFINED as a mask means no filter.
    enum Type : std::int32_t {
        GL = 1,
        ES = 2,
        DX = 4,
        METAL = 8,
        CL = 16,
        RS = 32,
        CUDA = 64,
        VULKAN = 128,
        DX12 = 256,
        NOT_DEFINED = 512
    };

    ApiDefinition();
    ApiDefinition(Type type, std::int32_t major, std::int32_t minor);
    ApiDefinition(Type type, std::int32_t major, std::int32_t minor, const std::vector<std::string>& extensions);

    Type type() const { return type_; }
    std::int32_t major() const { return major_; }
    std::int32_t minor() const { return minor_; }
    std::vector<std::string> extensions() const { return extensions_; }
    const std::string& device() const { return device_; }

    void setType(Type type) { type_ = type; }
    void setMajor(std::int32_t major) { major_ = major; }
    void setMinor(std::int32_t minor) { minor_ = minor; }
    void setExtensions(const std::vector<std::string>& extensions) { extensions_ = extensions; }
    void setDevice(const std::string& device) { device_ = device; }

    // "device" is neither read nor written.
    void fromJsonValue(const lx::JsonValue& value) override;
    lx::JsonValue toJsonValue() const override;

    // Takes the first two digit groups of a version text as major and minor ("4.6.0 NVIDIA 471.41" -> 4.6).
    void parseVersion(const std::string& text);
    // "OpenGL 4.3 extensions: A, B"
    std::string toString() const;
    // Called on the offered definition: does it meet the required one?
    bool satisfies(const ApiDefinition& required) const;

    // The JSON text of a type; empty for a value that is not one of the ten types.
    static std::string typeToString(Type type);
    // Throws std::runtime_error("Incorrect api type string") for an unknown text.
    static Type typeFromString(const std::string& text);

private:
    Type type_ = GL;
    std::int32_t major_ = -1;
    std::int32_t minor_ = -1;
    std::string device_ = "no device";
    std::vector<std::string> extensions_;
};

}  // namespace tfw
