/*
 * Turns raw system version data into an OsInfo, with one path for Windows and one for Linux. The
 * Windows path rejects unsupported versions, then builds the display name from version numbers,
 * product code and suite bits before adding vendor and bitness. The Linux path parses os-release
 * text into a map, picks the best name it finds there, and takes architecture and build from the
 * kernel data. Input that is absent gives an empty OsInfo on Windows, but a generic "Linux" name
 * on Linux.
 */
#include "sysinf/os_info_transforms.h"

#include <map>
#include <sstream>

namespace sysinf {

namespace {

constexpr std::uint32_t kPlatformNt = 2;
constexpr std::uint32_t kSuiteEnterprise = 0x2;
constexpr std::uint32_t kSuiteDatacenter = 0x80;
constexpr std::uint32_t kSuitePersonal = 0x200;
constexpr std::uint32_t kSuiteBlade = 0x400;
constexpr std::uint32_t kSuiteStorageServer = 0x2000;
constexpr std::uint32_t kSuiteComputeServer = 0x4000;
constexpr std::uint32_t kSuiteHomeServer = 0x8000;
constexpr std::uint32_t kArchX86 = 0;
constexpr std::uint32_t kArchArm = 5;
constexpr std::uint32_t kArchIa64 = 6;
constexpr std::uint32_t kArchX64 = 9;

// Texts begin with a space because the caller appends them directly to the base name. An unlisted
// product code adds nothing, so the base name stands alone.
const char* edition10(std::uint32_t product)
{
    switch (product) {
    case 4: return " Enterprise";
    case 27: return " Enterprise N";
    case 48: return " Pro";
    case 49: return " Pro N";
    case 70: return " Enterprise E";
    case 72: return " Enterprise Evaluation";
    case 84: return " Enterprise N Evaluation";
    case 98: return " Home N";
    case 99: return " Home China";
    case 100: return " Home Single Language";
    case 101: return " Home";
    case 104: return " Mobile";
    default: return "";
    }
}

// Used for major version 6 only, since the wording depends on the version: code 48 is "
// Professional" here but " Pro" in edition10.
const char* edition6(std::uint32_t product)
{
    switch (product) {
    case 1: return " Ultimate Edition";
    case 2: return " Home Basic Edition";
    case 3: return " Home Premium Edition";
    case 4: return " Enterprise Edition";
    case 6: return " Business Edition";
    case 7: return " Standard Edition";
    case 8: return " Datacenter Edition";
    case 9: return " Small Business Server";
    case 10: return " Enterprise Edition";
    case 11: return " Starter Edition";
    case 12: return " Datacenter Edition (core installation)";
    case 13: return " Standard Edition (core installation)";
    case 14: return " Enterprise Edition (core installation)";
    case 15: return " Enterprise Edition for Itanium-based Systems";
    case 17: return " Web Server Edition";
    case 18: return " Cluster Server Edition";
    case 25: return " Small Business Server Premium Edition";
    case 48: return " Professional";
    default: return "";
    }
}

// The same minor number covers a desktop and a server release, so the workstation flag decides. An
// unlisted minor stays visible in the name, as in "Windows [6.4] ".
std::string version6Name(const WindowsVersion& v)
{
    switch (v.minor) {
    case 0: return v.workstation ? "Windows Vista" : "Windows Server 2008";
    case 1: return v.workstation ? "Windows 7" : "Windows Server 2008 R2";
    case 2: return v.workstation ? "Windows 8" : "Windows Server 2012";
    case 3: return v.workstation ? "Windows 8.1" : "Windows Server 2012 R2";
    default: return "Windows [6." + std::to_string(v.minor) + "] ";
    }
}

// The first matching test wins, so the R2 flag outranks the suite bits, and those outrank the
// workstation check. An x64 server with only the enterprise bit becomes "Windows Server 2003, "
// plus "Enterprise x64 Edition".
std::string server2003Name(const WindowsVersion& v)
{
    std::string name;
    if (v.serverR2)
        name = "Windows Server 2003 R2, ";
    else if (v.suiteMask & kSuiteStorageServer)
        name = "Windows Storage Server 2003";
    else if (v.suiteMask & kSuiteHomeServer)
        name = "Windows Home Server";
    else if (v.workstation && v.processorArchitecture == kArchX64)
        name = "Windows XP Professional x64 Edition";
    else
        name = "Windows Server 2003, ";
    // The edition suffixes below apply to servers only; a workstation name is already complete.
    if (v.workstation) return name;

    // Both bits can be set together, so the branches below test datacenter first to report the
    // higher edition.
    const bool datacenter = v.suiteMask & kSuiteDatacenter;
    const bool enterprise = v.suiteMask & kSuiteEnterprise;
    if (v.processorArchitecture == kArchIa64) {
        if (datacenter) name += "Datacenter Edition for Itanium-based Systems";
        else if (enterprise) name += "Enterprise Edition for Itanium-based Systems";
    } else if (v.processorArchitecture == kArchX64) {
        if (datacenter) name += "Datacenter x64 Edition";
        else if (enterprise) name += "Enterprise x64 Edition";
        else name += "Standard x64 Edition";
    } else {
        // The compute cluster bit is tested before datacenter and enterprise, so it decides the
        // edition even when those bits are set too. Blade counts only when none of the three is
        // set.
        if (v.suiteMask & kSuiteComputeServer) name += "Compute Cluster Edition";
        else if (datacenter) name += "Datacenter Edition";
        else if (enterprise) name += "Enterprise Edition";
        else if (v.suiteMask & kSuiteBlade) name += "Web Edition";
        else name += "Standard Edition";
    }
    return name;
}

// KEY=value lines; values may be quoted, with backslash escapes inside double quotes.
std::map<std::string, std::string> parseOsRelease(const std::string& text)
{
    std::map<std::string, std::string> values;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Splitting at the first '=' keeps later ones in the value, so URL="a=b" yields a=b.
        std::size_t eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
        std::string raw = line.substr(eq + 1);
        while (!raw.empty() && (raw.back() == '\r' || raw.back() == ' ' || raw.back() == '\t')) raw.pop_back();
        std::string value;
        if (!raw.empty() && (raw[0] == '"' || raw[0] == '\'')) {
            const char quote = raw[0];
            // Copying stops at the matching quote, so anything after it is dropped. If the closing
            // quote is absent, the rest of the line becomes the value.
            for (std::size_t i = 1; i < raw.size() && raw[i] != quote; ++i) {
                // Skipping the backslash makes the next character literal, even a quote: "a\"b"
                // becomes a"b. Inside single quotes a backslash is kept as ordinary text.
                if (quote == '"' && raw[i] == '\\' && i + 1 < raw.size()) ++i;
                value += raw[i];
            }
        } else {
            value = raw;
        }
        // A key that occurs twice keeps its last value.
        values[line.substr(0, eq)] = value;
    }
    return values;
}

}  // namespace

// Edition codes are used for majors 6 and 10, while the 5.x names depend on suite bits and the
// workstation flag. Version 6.1 on a workstation with product 1 and service pack "Service Pack 1"
// gives "Windows 7 Ultimate Edition Service Pack 1".
std::string windowsOsDisplayName(const WindowsVersion& v)
{
    std::string name;
    if (v.major == 10) {
        if (v.minor == 0)
            name = v.workstation ? "Windows 10" : "Windows Server 2016";
        else
            name = "Windows [10." + std::to_string(v.minor) + "] ";
        name += edition10(v.productType);
    } else if (v.major == 6) {
        name = version6Name(v) + edition6(v.productType);
    } else if (v.major == 5 && v.minor == 2) {
        name = server2003Name(v);
    } else if (v.major == 5 && v.minor == 1) {
        name = std::string("Windows XP ") + ((v.suiteMask & kSuitePersonal) ? "Home Edition" : "Professional");
    } else if (v.major == 5 && v.minor == 0) {
        name = std::string("Windows 2000 ") + (v.workstation ? "Professional" : "");
    } else if (v.suiteMask & kSuiteDatacenter) {
        name = "Datacenter Server";
    } else if (v.suiteMask & kSuiteEnterprise) {
        name = "Advanced Server";
    } else {
        name = "Server";
    }
    if (!v.servicePack.empty()) name += " " + v.servicePack;
    return name;
}

OsInfo osInfoFromWindowsVersion(const std::optional<WindowsVersion>& version)
{
    // Absent data, a platform other than NT and majors up to 4 all give a default OsInfo, so the
    // name is built only for major 5 and above.
    if (!version || version->platformId != kPlatformNt || version->major <= 4) return OsInfo{};
    std::string arch;
    std::string bitness;
    // Architecture and bitness stay empty for 5.x versions, where the display name itself may
    // carry the x64 or Itanium wording.
    if (version->major >= 6) {
        switch (version->processorArchitecture) {
        case kArchX86: arch = "x86"; bitness = "32-bit"; break;
        case kArchArm: arch = "ARM"; bitness = "ARM"; break;
        case kArchIa64: arch = "Intel Itanium"; bitness = "IA64"; break;
        case kArchX64: arch = "x64"; bitness = "64-bit"; break;
        default: break;
        }
    }
    OsInfo os;
    os.name = windowsOsDisplayName(*version);
    os.longName = "Microsoft Corporation " + os.name + " " + bitness;
    os.shortName = "windows";
    os.arch = arch;
    os.build = std::to_string(version->build);
    return os;
}

// Returns the architecture name and the bitness, in that order; both are empty for an unrecognised
// machine.
std::pair<std::string, std::string> linuxArchitecture(const std::string& machine)
{
    if (machine == "x86_64") return {"x64", "64-bit"};
    // Matches i386, i486, i586 and i686 alike: four characters, starting with 'i' and ending in
    // "86".
    if (machine.size() == 4 && machine[0] == 'i' && machine.compare(2, 2, "86") == 0) return {"x86", "32-bit"};
    if (machine == "aarch64" || machine == "arm64") return {"ARM64", "64-bit"};
    // This prefix also fits "arm64", so the 64-bit test has to come first. What remains, such as
    // "armv7l", is 32-bit.
    if (machine.compare(0, 3, "arm") == 0) return {"ARM", "32-bit"};
    return {};
}

// The name falls back from PRETTY_NAME to NAME with VERSION, then to "Linux". Absent os-release
// text is parsed as empty text and ends at that last fallback.
OsInfo osInfoFromRelease(const std::optional<std::string>& osRelease, const KernelInfo& kernel)
{
    const auto values = parseOsRelease(osRelease.value_or(std::string()));
    // A key that is absent and a key with an empty value both read as empty, so both trigger the
    // next fallback.
    auto value = [&](const char* key) {
        auto it = values.find(key);
        return it == values.end() ? std::string() : it->second;
    };
    OsInfo os;
    os.name = value("PRETTY_NAME");
    if (os.name.empty()) {
        os.name = value("NAME");
        if (!os.name.empty() && !value("VERSION").empty()) os.name += " " + value("VERSION");
    }
    if (os.name.empty()) os.name = "Linux";
    const auto [arch, bitness] = linuxArchitecture(kernel.machine);
    // An unknown machine adds no bitness, which avoids a trailing space.
    os.longName = bitness.empty() ? os.name : os.name + " " + bitness;
    os.shortName = "linux";
    os.arch = arch;
    os.build = kernel.release;
    return os;
}

}  // namespace sysinf
