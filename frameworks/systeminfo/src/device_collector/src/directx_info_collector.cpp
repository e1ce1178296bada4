/*
 * Fills the DirectX part of a SystemInfo through the DxgiApi interface, so the walk over adapters
 * does not depend on a real graphics library. The walk needs createFactory to succeed first, then
 * enumerates by index, creates a device to learn the feature level and releases the factory at the
 * end. Helpers turn the UTF-16 description into UTF-8 and the feature level into a version pair.
 * The overload without an api argument runs the same walk with AbsentDxgi, which stops at the
 * first step and leaves the info unchanged.
 */
#include "sysinf/directx_info_collector.h"

namespace sysinf {

namespace {

constexpr unsigned int kSoftwareAdapterVendor = 0x1414;
constexpr unsigned int kSoftwareAdapterDevice = 0x8C;

// No DXGI on this platform: the factory cannot be created.
class AbsentDxgi : public DxgiApi {
public:
    bool createFactory() override { return false; }
    Enum enumAdapter(unsigned int, DxgiAdapterDesc&) override { return Enum::kNotFound; }
    bool createDevice(unsigned int, unsigned int&) override { return false; }
    void releaseFactory() override {}
};

void appendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

std::string utf16ToUtf8(const std::u16string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
            // written as F0 9F 98 80. The extra ++i keeps the low half from being read again as a
            // lone surrogate.
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            // An unpaired surrogate has no valid UTF-8 form, so U+FFFD takes its place and the
            // output stays well formed.
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

void featureLevelNumbers(unsigned int featureLevel, int& major, int& minor)
{
    switch (featureLevel) {
    case 0xB100: major = 11; minor = 1; break;
    case 0xB000: major = 11; minor = 0; break;
    case 0xA100: major = 10; minor = 1; break;
    case 0xA000: major = 10; minor = 0; break;
    case 0x9300: major = 9; minor = 3; break;
    case 0x9200: major = 9; minor = 2; break;
    case 0x9100: major = 9; minor = 1; break;
    // A level outside the table is reported as 0.0, and the device is still recorded.
    default: major = 0; minor = 0; break;
    }
}

void collectDirectxInfo(SystemInfo& info, DxgiApi& api)
{
    if (!api.createFactory()) return;
    for (unsigned int index = 0;; ++index) {
        DxgiAdapterDesc desc;
        const DxgiApi::Enum found = api.enumAdapter(index, desc);
        // Any other enumeration failure ends the list as its end does: only adapters
        // actually obtained are recorded.
        if (found != DxgiApi::Enum::kAdapter) break;
        if (desc.vendorId == kSoftwareAdapterVendor && desc.deviceId == kSoftwareAdapterDevice) continue;
        unsigned int featureLevel = 0;
        if (!api.createDevice(index, featureLevel)) continue;
        DirectxDeviceInfo device;
        // Cuts the description at its first NUL. Without one, find gives npos and substr keeps the
        // whole text.
        device.name = utf16ToUtf8(desc.description.substr(0, desc.description.find(u'\0')));
        device.vendorId = desc.vendorId;
        device.deviceId = desc.deviceId;
        device.luid = desc.luid;
        featureLevelNumbers(featureLevel, device.featureLevelMajor, device.featureLevelMinor);
        info.directx.dx11Devices.push_back(device);
    }
    api.releaseFactory();
    // Set once the factory existed, even if no adapter made it into the list.
    info.hasDirectx = true;
}

void collectDirectxInfo(SystemInfo& info)
{
    AbsentDxgi absent;
    collectDirectxInfo(info, absent);
}

}  // namespace sysinf
