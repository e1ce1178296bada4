#pragma once

#include <string>

#include "lx/json.h"

namespace PXL {

struct Matrix4x4;
struct Vector2D;
struct Vector3D;
template <class T, class Vector3>
struct Vector4T;
using Vector4D = Vector4T<float, Vector3D>;

// One load (writing false) or one save (writing true) of a Serialize description. Each
// field operation stores the member under the key, or replaces the member with the value
// under the key; a missing or mistyped key leaves the member unchanged.
class ParameterSerializer {
public:
    explicit ParameterSerializer(bool writing) : m_writing(writing) {}

    void SerializeString(const char* key, std::string& member);
    // Numbers are truncated toward zero (and saturated) to int.
    void SerializeInt(const char* key, int& member);
    template <class Enum>
    void SerializeEnum(const char* key, Enum& member)
    {
        int value = static_cast<int>(member);
        SerializeInt(key, value);
        member = static_cast<Enum>(value);
    }
    void SerializeFloat(const char* key, float& member);
    void SerializeBool(const char* key, bool& member);
    // "#RRGGBB" from r, g, b in 0..1 (scaled by 255 and truncated). Reading takes a string
    // longer than six characters, drops its first character and reads the rest as hex.
    void SerializeColor(const char* key, float& r, float& g, float& b);
    // The colour of x, y, z; w is 1 afterwards, reading or writing.
    void SerializeColor4(const char* key, Vector4D& member);
    // Arrays of 2, 3, 4 or 16 numbers.
    void SerializeVector2D(const char* key, Vector2D& member);
    void SerializeVector3D(const char* key, Vector3D& member);
    void SerializeVector4D(const char* key, Vector4D& member);
    void SerializeMatrix4x4(const char* key, Matrix4x4& member);

    bool IsWriting() const { return m_writing; }

    lx::JsonValue m_value;  // the object being read or written
    bool m_writing;

private:
    void SerializeFloats(const char* key, float* values, int count);
};

// "#" and six upper-case hexadecimal digits.
std::string FormatColor(float r, float g, float b);
// False (colour unchanged) for a text of six characters or fewer.
bool ParseColor(const std::string& text, float& r, float& g, float& b);

}  // namespace PXL
