#pragma once

// Reading rules shared by the schema records (not part of the public interface).

#include <cstdint>
#include <string>

#include "lx/json.h"

namespace tfw {
namespace reading {

// A JSON number as a signed 32-bit field: truncated toward zero, saturated at the
// range ends, NaN gives 0.
std::int32_t toInt32(double value);

// Optional members: an absent, null or mistyped member gives the default.
std::int32_t intOr(const lx::JsonValue& object, const char* key, std::int32_t defaultValue);
float floatOr(const lx::JsonValue& object, const char* key, float defaultValue);

[[noreturn]] void fail(const std::string& message);

// The texts of one record family for a required member that is null or mistyped.
struct Wording {
    const char* nullText;
    const char* typeText;
};
// Descriptor and result documents: "Type of required field  is" with two blanks.
extern const Wording kDocumentWording;
// Compute settings: "Required field is null", one blank before "is".
extern const Wording kComputeWording;

// Required members of one object; messages name the member as path + key.
class RequiredFields {
public:
    RequiredFields(const lx::JsonValue& object, const char* path, const Wording& wording)
        : object_(object), path_(path), wording_(wording) {}

    double number(const char* key) const;
    std::int32_t integer(const char* key) const { return toInt32(number(key)); }
    const std::string& string(const char* key) const;

    [[noreturn]] void failType(const char* key) const;
    // "Value of required field is incorrect: '<path><key>'"
    [[noreturn]] void failValue(const char* key) const;

private:
    const lx::JsonValue& present(const char* key) const;
    std::string quoted(const char* key) const;

    const lx::JsonValue& object_;
    const char* path_;
    const Wording& wording_;
};

}  // namespace reading
}  // namespace tfw
