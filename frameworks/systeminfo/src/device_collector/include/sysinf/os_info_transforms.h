#pragma once

// Operating-system names: the Windows name tables over a version record, and the Linux
// record from os-release and the kernel.

#include <cstdint>
#include <optional>
#include <string>

#include "sysinf/system_info.h"

namespace sysinf {

// What the Windows version, product and system-metrics calls report.
struct WindowsVersion {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t build = 0;
    std::uint32_t platformId = 0;  // 2: NT
    bool workstation = false;      // product type VER_NT_WORKSTATION
    std::uint32_t suiteMask = 0;
    std::string servicePack;
    std::uint32_t productType = 0;          // the product-info edition code
    bool serverR2 = false;                  // SM_SERVERR2
    std::uint32_t processorArchitecture = 0xFFFF;  // native: 0 x86, 5 ARM, 6 IA64, 9 x64
};

// "Windows 10 Pro", "Windows 7 Ultimate Edition Service Pack 1", ...
std::string windowsOsDisplayName(const WindowsVersion& version);
// The OS record of a Windows version; all texts empty for no version, a non-NT platform
// or a major version of 4 or less.
OsInfo osInfoFromWindowsVersion(const std::optional<WindowsVersion>& version);

struct KernelInfo {
    std::string release;  // "6.1.0-18-amd64"
    std::string machine;  // "x86_64"
};

// Architecture and bitness texts of a kernel machine name ("x86_64" -> "x64", "64-bit");
// both empty for an unknown machine.
std::pair<std::string, std::string> linuxArchitecture(const std::string& machine);
// name: PRETTY_NAME (else NAME and VERSION, else "Linux"); long: name and bitness; short
// "linux"; arch from the machine; build: the kernel release.
OsInfo osInfoFromRelease(const std::optional<std::string>& osRelease, const KernelInfo& kernel);

}  // namespace sysinf
