/*
 * Moves members to and from a JSON value under string keys, in a direction fixed by m_writing.
 * When reading, the present value of a member is passed as the default, so set defaults before
 * calling Serialize. Colors travel as "#RRGGBB" strings, and vectors and matrices as number arrays
 * through SerializeFloats.
 */
#include "pxl/pxl_parameter_serializer.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "pxl/pxl_math.h"

namespace PXL {

namespace {

// The mask keeps a channel above 1 from spilling into its neighbour's bits: 2.0 gives 510, or
// 0x1FE, and leaves FE.
int ColorByte(float c) { return Math::TruncateToInt(c * 255.0) & 0xFF; }

}  // namespace

std::string FormatColor(float r, float g, float b)
{
    const int v = (ColorByte(r) << 16) + (ColorByte(g) << 8) + ColorByte(b);
    // Exactly enough for the hash sign, six digits and the terminator.
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", v);
    return text;
}

bool ParseColor(const std::string& text, float& r, float& g, float& b)
{
    // At least seven characters are needed, so "FF8000" without a leading character is refused and
    // the channels stay untouched.
    if (text.size() <= 6) return false;
    // the first character is dropped whatever it is
    const unsigned long v = std::strtoul(text.c_str() + 1, nullptr, 16);
    r = ((v >> 16) & 0xFF) / 255.0f;
    g = ((v >> 8) & 0xFF) / 255.0f;
    b = (v & 0xFF) / 255.0f;
    return true;
}

void ParameterSerializer::SerializeString(const char* key, std::string& member)
{
    if (m_writing) {
        m_value[key] = lx::JsonValue(member);
        return;
    }
    member = std::string(m_value.find(key).stringD(member.c_str()));
}

void ParameterSerializer::SerializeInt(const char* key, int& member)
{
    if (m_writing)
        m_value[key] = member;
    else
        member = Math::TruncateToInt(m_value.find(key).numberD(member));
}

void ParameterSerializer::SerializeFloat(const char* key, float& member)
{
    if (m_writing)
        m_value[key] = static_cast<double>(member);
    else
        member = static_cast<float>(m_value.find(key).numberD(member));
}

void ParameterSerializer::SerializeBool(const char* key, bool& member)
{
    if (m_writing)
        m_value[key] = member;
    else
        member = m_value.find(key).booleanD(member);
}

void ParameterSerializer::SerializeColor(const char* key, float& r, float& g, float& b)
{
    if (m_writing) {
        std::string text = FormatColor(r, g, b);
        SerializeString(key, text);
        return;
    }
    const lx::JsonValue& node = m_value.find(key);
    // A missing key or a value of another kind keeps the current color.
    if (node.isString()) ParseColor(node.str(), r, g, b);
}

void ParameterSerializer::SerializeColor4(const char* key, Vector4D& member)
{
    SerializeColor(key, member.x, member.y, member.z);
    // Only three channels are stored, so w is set to 1 in both modes.
    member.w = 1;
}

void ParameterSerializer::SerializeFloats(const char* key, float* values, int count)
{
    if (m_writing) {
        lx::JsonValue& array = m_value[key];
        // Starting from an empty array drops whatever the key held before.
        array = lx::JsonValue::array();
        for (int i = 0; i < count; ++i) array[i] = static_cast<double>(values[i]);
        return;
    }
    const lx::JsonValue& array = m_value.find(key);
    for (int i = 0; i < count; ++i) values[i] = static_cast<float>(array[i].numberD(values[i]));
}

// Passing the address of x with a count of 2 relies on y lying directly behind x in memory.
void ParameterSerializer::SerializeVector2D(const char* key, Vector2D& member) { SerializeFloats(key, &member.x, 2); }
void ParameterSerializer::SerializeVector3D(const char* key, Vector3D& member) { SerializeFloats(key, member.data(), 3); }
void ParameterSerializer::SerializeVector4D(const char* key, Vector4D& member) { SerializeFloats(key, member.data(), 4); }
void ParameterSerializer::SerializeMatrix4x4(const char* key, Matrix4x4& member) { SerializeFloats(key, member.data(), 16); }

}  // namespace PXL
