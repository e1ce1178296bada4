/*
 * Describes an API by type, version and extension names, converts it to and from JSON, prints it
 * for display and tests whether one definition meets another. The table kTypes supplies the names
 * for both directions: findType goes from enum value to row and typeFromString from text to row.
 * Version numbers come from JSON or through parseVersion, which takes the first two digit groups
 * of a free text.
 */
#include "tfw/api_definition.h"

#include <algorithm>
#include <limits>

#include "reading.h"

namespace tfw {

namespace {

struct TypeName {
    ApiDefinition::Type type;
    const char* json;
    // Ends in a space because toString puts the version number directly behind it.
    const char* display;
};

// In the order in which texts are matched.
const TypeName kTypes[] = {
    {ApiDefinition::GL, "GL", "OpenGL "},
    {ApiDefinition::ES, "ES", "OpenGL ES "},
    {ApiDefinition::DX, "DX", "DirectX "},
    {ApiDefinition::METAL, "METAL", "Metal "},
    {ApiDefinition::CL, "CL", "OpenCL "},
    {ApiDefinition::RS, "RS", "RenderScript "},
    {ApiDefinition::CUDA, "CUDA", "CUDA "},
    {ApiDefinition::VULKAN, "VULKAN", "VULKAN "},
    {ApiDefinition::DX12, "DX12", "DX12 "},
    {ApiDefinition::NOT_DEFINED, "NOT_DEFINED", "Unknown API "},
};

// The result points into the static table, so it stays valid. A type without a row gives null and
// is written as an empty text, which typeFromString refuses; a new enum value therefore needs a
// row.
const TypeName* findType(ApiDefinition::Type type)
{
    for (const TypeName& t : kTypes)
        if (t.type == type) return &t;
    return nullptr;
}

// Digit groups of a text, in order; everything else separates them.
std::vector<std::string> digitGroups(const std::string& text)
{
    std::vector<std::string> groups;
    std::string current;
    for (char c : text) {
        // A plain range test does not depend on the locale and, unlike isdigit, is defined for
        // negative char values.
        if (c >= '0' && c <= '9') {
            current += c;
        } else if (!current.empty()) {
            // Runs of separators make no empty groups: "ES 3..20 b1" gives "3", "20" and "1".
            groups.push_back(current);
            current.clear();
        }
    }
    // A text that ends in a digit has no separator to close its last group.
    if (!current.empty()) groups.push_back(current);
    return groups;
}

// Expects digits only, as digitGroups delivers them; out is left alone on failure.
bool parseInt32(const std::string& digits, std::int32_t& out)
{
    std::int64_t value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
        // Checking after each digit keeps value at or below 21474836479, well inside 64 bits,
        // however long the text is. "2147483647" passes and "2147483648" fails at its last digit.
        if (value > std::numeric_limits<std::int32_t>::max()) return false;
    }
    out = static_cast<std::int32_t>(value);
    return true;
}

}  // namespace

ApiDefinition::ApiDefinition() = default;

ApiDefinition::ApiDefinition(Type type, std::int32_t major, std::int32_t minor)
    : type_(type), major_(major), minor_(minor)
{
}

ApiDefinition::ApiDefinition(Type type, std::int32_t major, std::int32_t minor,
                             const std::vector<std::string>& extensions)
    : type_(type), major_(major), minor_(minor), extensions_(extensions)
{
}

std::string ApiDefinition::typeToString(Type type)
{
    const TypeName* t = findType(type);
    return t ? t->json : "";
}

ApiDefinition::Type ApiDefinition::typeFromString(const std::string& text)
{
    // The match is exact and case-sensitive: "ES" is found, "es" ends in the failure below.
    for (const TypeName& t : kTypes)
        if (text == t.json) return t.type;
    reading::fail("Incorrect api type string");
}

lx::JsonValue ApiDefinition::toJsonValue() const
{
    lx::JsonValue out;
    out["type"] = typeToString(type_);
    out["major"] = major_;
    out["minor"] = minor_;
    // The key is created by the first push, so a definition without extensions has no "extensions"
    // member.
    for (const std::string& e : extensions_) out["extensions"].push_back(e);
    return out;
}

void ApiDefinition::fromJsonValue(const lx::JsonValue& value)
{
    const lx::JsonValue& type = value["type"];
    if (!type.isString()) reading::fail("Type of required field is incorrect: 'type'");
    // Assigned only after the text has been recognized, so an unknown type leaves the whole
    // definition unchanged.
    type_ = typeFromString(type.str());
    major_ = reading::intOr(value, "major", -1);
    minor_ = reading::intOr(value, "minor", -1);
    const lx::JsonValue& extensions = value["extensions"];
    if (extensions.isArray()) {
        // appended to the names already held
        for (std::size_t i = 0; i < extensions.size(); ++i) extensions_.push_back(extensions[i].stringD(""));
    }
}

void ApiDefinition::parseVersion(const std::string& text)
{
    // A group that does not fit in 32 bits ends the parse; missing groups leave their field.
    const std::vector<std::string> groups = digitGroups(text);
    std::int32_t* fields[] = {&major_, &minor_};
    for (std::size_t i = 0; i < 2 && i < groups.size(); ++i) {
        // "4.6.0" sets 4 and 6 and ignores the third group; "3.99999999999" sets major to 3 and
        // keeps the old minor; "99999999999.1" changes neither.
        if (!parseInt32(groups[i], *fields[i])) break;
    }
}

std::string ApiDefinition::toString() const
{
    const TypeName* t = findType(type_);
    const bool named = t && type_ != NOT_DEFINED;
    std::string out = named ? t->display : "Unknown API ";
    out += std::to_string(major_) + "." + std::to_string(minor_);
    for (std::size_t i = 0; i < extensions_.size(); ++i) {
        out += i == 0 ? " extensions: " : ", ";
        out += extensions_[i];
    }
    return out;
}

// Called on what is offered, with the demand as argument. Extensions decide only when both version
// numbers are equal: 3.2 meets 3.1 whatever names are demanded, while 3.1 meets 3.1 only with all
// of them present. Extra extensions do no harm.
bool ApiDefinition::satisfies(const ApiDefinition& required) const
{
    if (type_ != required.type_) return false;
    if (major_ < required.major_) return false;
    if (major_ > required.major_) return true;
    if (minor_ < required.minor_) return false;
    if (minor_ > required.minor_) return true;
    const std::vector<std::string> wanted = required.extensions_;
    if (wanted.empty()) return true;
    if (extensions_.empty()) return false;
    for (const std::string& name : wanted) {
        if (std::find(extensions_.begin(), extensions_.end(), name) == extensions_.end()) return false;
    }
    return true;
}

}  // namespace tfw
