// Rows of the computer, processors, video controllers, memory total and disks.

#include "sysinf/linux_device_rows.h"

#include <sys/utsname.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "lx/strings.h"

namespace sysinf {

namespace {

// Text made of blanks alone gives an empty string. Past that check a non-blank character exists,
// so find_last_not_of cannot return npos.
std::string trim(const std::string& text)
{
    const char* blanks = " \t\r\n";
    std::size_t begin = text.find_first_not_of(blanks);
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

// A missing file and a blank one both come back as an empty string, so callers test for emptiness
// rather than for existence.
std::string readTrimmed(const os::FilesystemRoot& fs, const std::string& path)
{
    return trim(fs.readLine(path).value_or(std::string()));
}

// A sysfs hexadecimal id such as "0x10de".
std::optional<unsigned long> readHex(const os::FilesystemRoot& fs, const std::string& path)
{
    std::string text = readTrimmed(fs, path);
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    unsigned long value = std::strtoul(text.c_str(), &end, 16);
    // The whole text must be a number: "0x10de" gives 4318, while text with trailing characters is
    // refused instead of being half read.
    if (end == text.c_str() || *end != '\0') return std::nullopt;
    return value;
}

// Other architectures give an empty string, and the computer row then has no SystemType.
std::string systemTypeOf(const std::string& machine)
{
    const std::string arch = linuxArchitecture(machine).first;
    if (arch == "x64") return "x64-based PC";
    if (arch == "x86") return "X86-based PC";
    if (arch == "ARM64") return "ARM64-based PC";
    return {};
}

using CpuEntry = std::map<std::string, std::string>;

std::vector<CpuEntry> parseCpuinfo(const std::string& text)
{
    std::vector<CpuEntry> entries;
    std::istringstream lines(text);
    std::string line;
    CpuEntry entry;
    while (std::getline(lines, line)) {
        std::size_t colon = line.find(':');
        if (trim(line).empty()) {
            // A blank line closes the entry of one processor. The clear after the move puts the
            // map back in a known empty state for the next one.
            if (!entry.empty()) entries.push_back(std::move(entry));
            entry.clear();
        } else if (colon != std::string::npos) {
            // Splits at the first colon, so later colons stay in the value. The key loses its
            // padding tabs: "cpu MHz\t\t: 2400.000" is stored under "cpu MHz".
            entry[trim(line.substr(0, colon))] = trim(line.substr(colon + 1));
        }
    }
    // The text may end without a blank line, and the last processor would otherwise be lost.
    if (!entry.empty()) entries.push_back(std::move(entry));
    return entries;
}

// Absent and empty fields look the same to callers, which use emptiness to choose their fallbacks.
std::string field(const CpuEntry& entry, const char* name)
{
    auto it = entry.find(name);
    return it == entry.end() ? std::string() : it->second;
}

// "Intel64 Family 6 Model 207 Stepping 2"
std::string processorCaption(const CpuEntry& entry)
{
    const std::string family = field(entry, "cpu family");
    if (family.empty()) return {};
    std::string vendor = field(entry, "vendor_id");
    // Only these two vendor strings are translated; another vendor_id goes into the caption
    // unchanged.
    if (vendor == "GenuineIntel") vendor = "Intel64";
    else if (vendor == "AuthenticAMD") vendor = "AMD64";
    std::string caption = vendor.empty() ? "Family " + family : vendor + " Family " + family;
    if (!field(entry, "model").empty()) caption += " Model " + field(entry, "model");
    if (!field(entry, "stepping").empty()) caption += " Stepping " + field(entry, "stepping");
    return caption;
}

// The highest frequency of a processor in MHz: cpufreq's limit, else the current clock.
std::optional<std::uint32_t> maxClockMHz(const os::FilesystemRoot& fs, const CpuEntry& entry)
{
    const std::string processor = field(entry, "processor");
    if (!processor.empty()) {
        // cpufreq reports kHz, so 4800000 becomes 4800. A missing or zero limit falls through to
        // the clock in cpuinfo.
        if (auto khz = fs.readInteger("/sys/devices/system/cpu/cpu" + processor + "/cpufreq/cpuinfo_max_freq");
            khz && *khz > 0)
            return static_cast<std::uint32_t>(*khz / 1000);
    }
    const std::string mhz = field(entry, "cpu MHz");
    if (mhz.empty()) return std::nullopt;
    // Rounds instead of cutting, so 2399.998 becomes 2400 and not 2399.
    return static_cast<std::uint32_t>(std::lround(lx::atof(mhz)));
}

// "<vendor name> <device name>" from a pci.ids file.
std::string pciIdsName(const os::FilesystemRoot& fs, unsigned long vendor, unsigned long device)
{
    char vendorKey[8];
    char deviceKey[8];
    // The keys are padded to four lowercase digits because they are compared as text with the ids
    // in the file.
    std::snprintf(vendorKey, sizeof vendorKey, "%04lx", vendor);
    std::snprintf(deviceKey, sizeof deviceKey, "%04lx", device);
    for (const char* file : {"/usr/share/hwdata/pci.ids", "/usr/share/misc/pci.ids"}) {
        std::ifstream in(fs.path(file));
        std::string line;
        std::string vendorName;
        // A file that cannot be opened skips this loop, and the next path is tried.
        while (in && std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            if (line[0] != '\t') {
                // A second unindented line after the match means the device was not listed under
                // this vendor. The break leaves this file alone, so the other one still gets its
                // turn.
                if (!vendorName.empty()) break;  // past the vendor's devices
                if (line.compare(0, 4, vendorKey) == 0 && line.size() > 6) vendorName = trim(line.substr(4));
            } else if (!vendorName.empty() && line.size() > 7 && line[1] != '\t' &&
                       line.compare(1, 4, deviceKey) == 0) {
                return vendorName + " " + trim(line.substr(5));
            }
        }
    }
    return {};
}

// Reads the link without following it: a driver link ending in "drivers/i915" gives "i915". A
// missing link gives an empty string, not an exception.
std::string symlinkName(const os::FilesystemRoot& fs, const std::string& path)
{
    std::error_code ec;
    auto target = std::filesystem::read_symlink(fs.path(path), ec);
    return ec ? std::string() : target.filename().string();
}

}  // namespace

KernelInfo readKernelInfo(const os::FilesystemRoot& fs)
{
    KernelInfo kernel;
    kernel.release = readTrimmed(fs, "/proc/sys/kernel/osrelease");
    kernel.machine = readTrimmed(fs, "/proc/sys/kernel/arch");
    // uname describes the running kernel, so it may fill gaps only when the root is the real one.
    // Under another root the fields stay empty rather than mix in data of this machine.
    if (fs.root() == "/" && (kernel.release.empty() || kernel.machine.empty())) {
        utsname names{};
        if (uname(&names) == 0) {
            if (kernel.release.empty()) kernel.release = names.release;
            if (kernel.machine.empty()) kernel.machine = names.machine;
        }
    }
    return kernel;
}

std::vector<WmiRow> readComputerSystemRows(const os::FilesystemRoot& fs, const KernelInfo& kernel)
{
    // Without the DMI directory there is no row at all; with it there is one row, whose unreadable
    // fields are left out.
    if (!fs.exists("/sys/class/dmi/id")) return {};
    WmiRow row;
    if (auto vendor = fs.readLine("/sys/class/dmi/id/sys_vendor")) row["Manufacturer"] = trim(*vendor);
    if (auto product = fs.readLine("/sys/class/dmi/id/product_name")) row["Model"] = trim(*product);
    if (std::string type = systemTypeOf(kernel.machine); !type.empty()) row["SystemType"] = type;
    return {row};
}

// Builds one row per physical package, not per logical processor. Two packages with 8 cores and 16
// threads apiece give 32 entries in cpuinfo but two rows, "CPU0" and "CPU1", whose names and
// clocks come from the first processor of the package.
std::vector<WmiRow> readProcessorRows(const os::FilesystemRoot& fs)
{
    const auto entries = parseCpuinfo(fs.readText("/proc/cpuinfo").value_or(std::string()));
    // Packages in order of their first processor.
    std::vector<std::string> packageOrder;
    // The pointers refer into entries, which must therefore stay alive and unchanged until the
    // rows are built.
    std::map<std::string, std::vector<const CpuEntry*>> packages;
    for (const CpuEntry& entry : entries) {
        // Skips blocks that describe no processor, such as a trailing block about the board.
        if (field(entry, "processor").empty()) continue;
        std::string package = field(entry, "physical id");
        // The map sorts its keys as text, which would put package "10" before "2"; the separate
        // vector keeps the order of the file.
        if (packages.find(package) == packages.end()) packageOrder.push_back(package);
        packages[package].push_back(&entry);
    }
    std::vector<WmiRow> rows;
    for (const std::string& package : packageOrder) {
        const auto& members = packages[package];
        const CpuEntry& first = *members.front();
        std::set<std::string> coreIds;
        for (const CpuEntry* member : members) coreIds.insert(field(*member, "core id"));
        const std::string cpuCores = field(first, "cpu cores");
        const std::string siblings = field(first, "siblings");

        WmiRow row;
        row["Name"] = field(first, "model name");
        if (auto mhz = maxClockMHz(fs, first)) row["MaxClockSpeed"] = *mhz;
        // The kernel's own per-package figure is preferred; the number of distinct core ids is
        // used where that field is absent.
        row["NumberOfCores"] = static_cast<std::uint32_t>(
            !cpuCores.empty() ? std::atoi(cpuCores.c_str()) : static_cast<int>(coreIds.size()));
        row["NumberOfLogicalProcessors"] = static_cast<std::uint32_t>(
            !siblings.empty() ? std::atoi(siblings.c_str()) : static_cast<int>(members.size()));
        // Numbered by row position, because rows does not hold this row yet; the physical id is
        // not used.
        row["DeviceID"] = "CPU" + std::to_string(rows.size());
        if (!field(first, "vendor_id").empty()) row["Manufacturer"] = field(first, "vendor_id");
        if (std::string caption = processorCaption(first); !caption.empty()) row["Caption"] = caption;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<WmiRow> readVideoControllerRows(const os::FilesystemRoot& fs, const std::string& kernelRelease)
{
    std::vector<WmiRow> rows;
    for (const std::string& address : fs.list("/sys/bus/pci/devices")) {
        const std::string dir = "/sys/bus/pci/devices/" + address;
        auto pciClass = readHex(fs, dir + "/class");
        auto vendor = readHex(fs, dir + "/vendor");
        auto device = readHex(fs, dir + "/device");
        // The class is a 24-bit number whose top byte is the base class, and 0x03 means display
        // controller: both 0x030000 and 0x030200 shift down to 0x03. A device without readable ids
        // is skipped.
        if (!pciClass || (*pciClass >> 16) != 0x03 || !vendor || !device) continue;

        char pnpId[64];
        // The subsystem part holds the device before the vendor: device 0x0001 and vendor 0x10de
        // give SUBSYS_000110DE. Unreadable subsystem ids or revision become zeros, so the string
        // keeps its shape.
        std::snprintf(pnpId, sizeof pnpId, "PCI\\VEN_%04lX&DEV_%04lX&SUBSYS_%04lX%04lX&REV_%02lX", *vendor, *device,
                      readHex(fs, dir + "/subsystem_device").value_or(0),
                      readHex(fs, dir + "/subsystem_vendor").value_or(0), readHex(fs, dir + "/revision").value_or(0));
        std::string description = pciIdsName(fs, *vendor, *device);
        if (description.empty()) {
            char fallback[32];
            std::snprintf(fallback, sizeof fallback, "PCI device %04lx:%04lx", *vendor, *device);
            description = fallback;
        }

        WmiRow row;
        row["Description"] = description;
        row["PNPDeviceID"] = std::string(pnpId);
        if (std::string driver = symlinkName(fs, dir + "/driver"); !driver.empty()) {
            row["InstalledDisplayDrivers"] = driver;
            std::string version = readTrimmed(fs, "/sys/module/" + driver + "/version");
            // Modules built with the kernel often publish no version, so the kernel release stands
            // for it. With no driver bound, both driver fields are absent.
            row["DriverVersion"] = version.empty() ? kernelRelease : version;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<std::int64_t> readMemTotal(const os::FilesystemRoot& fs)
{
    std::istringstream lines(fs.readText("/proc/meminfo").value_or(std::string()));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.compare(0, 9, "MemTotal:") != 0) continue;
        std::istringstream fields(line.substr(9));
        std::int64_t kib = 0;
        std::string unit;
        // The value counts units of 1024 bytes although the label says kB: 16384000 becomes
        // 16777216000 bytes. A malformed MemTotal line ends the search without a result.
        if (fields >> kib >> unit && unit == "kB" && kib > 0) return kib * 1024;
        return std::nullopt;
    }
    return std::nullopt;
}

std::vector<WmiRow> readDiskDriveRows(const os::FilesystemRoot& fs)
{
    std::vector<WmiRow> rows;
    for (const std::string& name : fs.list("/sys/block")) {
        const std::string dir = "/sys/block/" + name;
        // Virtual block devices (loop, zram, device mapper) have no device behind them.
        if (!fs.exists(dir + "/device") || name.compare(0, 2, "sr") == 0) continue;
        const std::string vendor = readTrimmed(fs, dir + "/device/vendor");
        const std::string model = readTrimmed(fs, dir + "/device/model");
        std::string caption = name;
        if (!model.empty()) {
            // SATA disks show "ATA" here and some virtual disks a hexadecimal id, neither of which
            // names a maker, so the model stands alone. Without a model the caption stays the
            // kernel name.
            const bool genericVendor = vendor.empty() || vendor == "ATA" || vendor.compare(0, 2, "0x") == 0;
            caption = genericVendor ? model : vendor + " " + model;
        }
        WmiRow row;
        row["Caption"] = caption;
        row["DeviceID"] = "/dev/" + name;
        // sysfs counts 512-byte sectors whatever block size the disk uses: 1953525168 sectors are
        // 1000204886016 bytes. The size is stored as text.
        if (auto sectors = fs.readInteger(dir + "/size")) row["Size"] = std::to_string(*sectors * 512);
        // A missing or unreadable flag counts as not removable.
        const bool removable = fs.readInteger(dir + "/removable").value_or(0) == 1;
        row["MediaType"] = std::string(removable ? "Removable Media" : "Fixed hard disk media");
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace sysinf
