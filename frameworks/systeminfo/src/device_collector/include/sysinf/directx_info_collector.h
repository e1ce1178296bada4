#pragma once

// The Direct3D 11 adapter list: every hardware adapter with the best feature level a
// device on it reaches.

#include <cstdint>
#include <string>

#include "sysinf/system_info.h"

namespace sysinf {

struct DxgiAdapterDesc {
    std::u16string description;
    unsigned int vendorId = 0;
    unsigned int deviceId = 0;
    std::uint64_t luid = 0;
};

// The adapter enumeration and device creation calls.
class DxgiApi {
public:
    enum class Enum { kAdapter, kNotFound, kFailed };

    virtual ~DxgiApi() {}
    virtual bool createFactory() = 0;
    virtual Enum enumAdapter(unsigned int index, DxgiAdapterDesc& desc) = 0;
    // The reached feature level (0xB100 for 11_1 ...), or false when no device is created.
    virtual bool createDevice(unsigned int index, unsigned int& featureLevel) = 0;
    virtual void releaseFactory() = 0;
};

// 11_1 ... 9_1 to their numbers; 0.0 for any other value.
void featureLevelNumbers(unsigned int featureLevel, int& major, int& minor);

// Appends the adapters to directx.dx11Devices and sets hasDirectx when the enumeration ran
// to its end; the software render adapter is left out.
void collectDirectxInfo(SystemInfo& info, DxgiApi& api);
// With the platform's DXGI: absent on Linux, so nothing is recorded.
void collectDirectxInfo(SystemInfo& info);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16ToUtf8(const std::u16string& text);

}  // namespace sysinf
