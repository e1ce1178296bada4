#pragma once

// Instrumentation-style rows built from /proc, /sys and /etc below a filesystem root.
// Serial numbers, machine ids and network addresses are never read.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "os/filesystem_root.h"
#include "sysinf/device_transforms.h"
#include "sysinf/os_info_transforms.h"
#include "sysinf/wmi_row.h"

namespace sysinf {

// Kernel release and machine from /proc/sys/kernel; uname(2) for what the root lacks
// when the root is the real one.
KernelInfo readKernelInfo(const os::FilesystemRoot& fs);

// One row from /sys/class/dmi/id ("Manufacturer", "Model", "SystemType"); none without DMI.
std::vector<WmiRow> readComputerSystemRows(const os::FilesystemRoot& fs, const KernelInfo& kernel);

// One row per physical package of /proc/cpuinfo.
std::vector<WmiRow> readProcessorRows(const os::FilesystemRoot& fs);

// One row per PCI display controller (class 0x03); names from pci.ids when installed. A
// bound driver without a module version is versioned as the kernel it is part of.
std::vector<WmiRow> readVideoControllerRows(const os::FilesystemRoot& fs, const std::string& kernelRelease);

// One row per installed memory device of the SMBIOS table (/sys/firmware/dmi/tables/DMI);
// none when the table cannot be read.
std::vector<WmiRow> readPhysicalMemoryRows(const os::FilesystemRoot& fs);
// The memory device (type 17) structures of an SMBIOS structure table.
std::vector<WmiRow> memoryRowsFromSmbios(const std::string& table);
// MemTotal of /proc/meminfo in bytes.
std::optional<std::int64_t> readMemTotal(const os::FilesystemRoot& fs);

// One row per disk of /sys/block (loop, RAM and optical devices left out).
std::vector<WmiRow> readDiskDriveRows(const os::FilesystemRoot& fs);

// One row per system battery of /sys/class/power_supply (peripheral batteries left out),
// and the charge of them all.
std::vector<WmiRow> readBatteryRows(const os::FilesystemRoot& fs);
std::optional<SystemBatteryState> readSystemBatteryState(const os::FilesystemRoot& fs);

// The monitor names of the connected DRM connectors, in connector order.
std::vector<std::string> readMonitorNames(const os::FilesystemRoot& fs);
// The display name descriptor of an EDID block; "Default Display" when it has none,
// "Generic PnP Display" when the block is not a valid EDID.
std::string edidMonitorName(const std::string& edid);

// Video4Linux capture devices (their first node only) with their largest frame sizes.
std::vector<CaptureDevice> readCaptureDevices(const os::FilesystemRoot& fs);
// The first capture device name that reads as a webcam; empty when none.
std::string readWebcamName(const os::FilesystemRoot& fs);

bool hasWirelessAdapter(const os::FilesystemRoot& fs);
bool hasBluetoothAdapter(const os::FilesystemRoot& fs);
bool hasAccelerometer(const os::FilesystemRoot& fs);

}  // namespace sysinf
