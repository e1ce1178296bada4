#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cursors/variant.h"
#include "tfw/api_definition.h"

namespace bsvc {

// One device on which tests can run, with the APIs a test may use on it: a row of the
// configuration list.
class Configuration {
public:
    const std::string& name() const { return name_; }
    const std::string& type() const { return type_; }   // "iGPU", "dGPU", "ACC", "GPU", ...
    const std::string& error() const { return error_; } // a "STATUS_" key; empty when usable
    const std::vector<tfw::ApiDefinition>& apis() const { return apis_; }
    const std::vector<std::string>& features() const { return features_; }
    // Position in the test repository's list; unset until the repository adds it.
    std::optional<std::uint64_t> id() const { return id_; }
    bool isEnabled() const { return isEnabled_; }
    bool isChecked() const { return isChecked_; }

    void setName(const std::string& name) { name_ = name; }
    void setType(const std::string& type) { type_ = type; }
    void setError(const std::string& error) { error_ = error; }
    void setApis(const std::vector<tfw::ApiDefinition>& apis) { apis_ = apis; }
    void setFeatures(const std::vector<std::string>& features) { features_ = features; }
    void setId(std::uint64_t id) { id_ = id; }
    void setEnabled(bool enabled) { isEnabled_ = enabled; }
    void setChecked(bool checked) { isChecked_ = checked; }

    // Bitwise OR of the type codes of every API.
    int apiTypeMask() const;
    // "asset:/config_" followed by the type in lower case.
    std::string icon() const;
    // The API type names in order, joined by "|".
    std::string apiNames() const;

    static int columnCount() { return 8; }
    static const char* columnName(int column);
    Variant cell(int column) const;

private:
    std::string name_;
    std::string type_;
    std::string error_;
    std::vector<tfw::ApiDefinition> apis_;
    std::vector<std::string> features_;
    std::optional<std::uint64_t> id_;
    bool isEnabled_ = true;
    bool isChecked_ = false;
};

}  // namespace bsvc
