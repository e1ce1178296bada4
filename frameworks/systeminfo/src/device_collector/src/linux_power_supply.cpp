// Battery rows from /sys/class/power_supply.

#include "sysinf/linux_device_rows.h"

namespace sysinf {

namespace {

std::string supplyDir(const std::string& name) { return "/sys/class/power_supply/" + name; }

std::string readText(const os::FilesystemRoot& fs, const std::string& path)
{
    return fs.readLine(path).value_or(std::string());
}

// Batteries that power the system; a mouse or headset battery has the scope "Device".
std::vector<std::string> systemBatteries(const os::FilesystemRoot& fs)
{
    std::vector<std::string> names;
    for (const std::string& name : fs.list("/sys/class/power_supply")) {
        if (readText(fs, supplyDir(name) + "/type") != "Battery") continue;
        // A supply without a scope file reads as empty text and is kept, so a battery is dropped
        // only when it says it belongs to a device.
        if (readText(fs, supplyDir(name) + "/scope") == "Device") continue;
        names.push_back(name);
    }
    return names;
}

// A status outside this list gives no code, and the row then has no BatteryStatus.
std::optional<std::uint32_t> batteryStatusCode(const std::string& status)
{
    if (status == "Discharging") return 1;
    if (status == "Not charging") return 2;
    if (status == "Full") return 3;
    if (status == "Charging") return 6;
    return std::nullopt;
}

std::uint32_t chemistryCode(const std::string& technology)
{
    if (technology == "NiCd") return 4;
    if (technology == "NiMH") return 5;
    if (technology == "Li-ion") return 6;
    if (technology == "Li-poly") return 8;
    // Covers both empty text and a technology not listed above.
    return 2;
}

// A non-negative sysfs value; zero only where allowed.
std::optional<long long> readMeasure(const os::FilesystemRoot& fs, const std::string& path, bool allowZero = false)
{
    auto value = fs.readInteger(path);
    // Zero normally means the driver has no figure, so it counts as missing unless the caller
    // accepts it.
    if (!value || *value < 0 || (*value == 0 && !allowZero)) return std::nullopt;
    return value;
}

// The nominal voltage in µV.
std::optional<long long> designVoltage(const os::FilesystemRoot& fs, const std::string& dir)
{
    // The minimum design voltage is preferred; the maximum is a substitute when the first is
    // absent or zero.
    if (auto v = readMeasure(fs, dir + "/voltage_min_design")) return v;
    return readMeasure(fs, dir + "/voltage_max_design");
}

// An energy value in µWh from the energy file, else from the charge file (µAh) and the voltage.
std::optional<long long> energy(const os::FilesystemRoot& fs, const std::string& dir, const char* energyName,
                                const char* chargeName, bool allowZero = false)
{
    if (auto value = readMeasure(fs, dir + "/" + energyName, allowZero)) return value;
    auto charge = readMeasure(fs, dir + "/" + chargeName, allowZero);
    auto voltage = designVoltage(fs, dir);
    if (!charge || !voltage) return std::nullopt;
    // µAh times µV is a millionth of a µWh, hence the division: 5000000 µAh at 11400000 µV gives
    // 57000000 µWh. Working in double keeps the large product from overflowing an integer.
    return static_cast<long long>(static_cast<double>(*charge) * static_cast<double>(*voltage) / 1e6);
}

}  // namespace

std::vector<WmiRow> readBatteryRows(const os::FilesystemRoot& fs)
{
    std::vector<WmiRow> rows;
    for (const std::string& name : systemBatteries(fs)) {
        const std::string dir = supplyDir(name);
        WmiRow row;
        const std::string model = readText(fs, dir + "/model_name");
        // The supply's directory name serves when the battery gives no model.
        row["Name"] = model.empty() ? name : model;
        row["Caption"] = std::string("Internal Battery");
        row["Description"] = std::string("Internal Battery");
        if (auto status = batteryStatusCode(readText(fs, dir + "/status"))) row["BatteryStatus"] = *status;
        // The existence test separates a missing file, which leaves the field out, from an unknown
        // technology, which gets the fallback code.
        if (fs.exists(dir + "/technology")) row["Chemistry"] = chemistryCode(readText(fs, dir + "/technology"));
        // Converts µWh to mWh, so 57000000 becomes 57000.
        if (auto design = energy(fs, dir, "energy_full_design", "charge_full_design"))
            row["DesignCapacity"] = static_cast<std::uint32_t>(*design / 1000);
        // Converts µV to mV and stores it as text: 11400000 becomes "11400".
        if (auto voltage = designVoltage(fs, dir)) row["DesignVoltage"] = std::to_string(*voltage / 1000);
        if (auto percent = fs.readInteger(dir + "/capacity"); percent && *percent >= 0)
            row["EstimatedChargeRemaining"] = static_cast<std::uint32_t>(*percent);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<SystemBatteryState> readSystemBatteryState(const os::FilesystemRoot& fs)
{
    SystemBatteryState state;
    for (const std::string& name : systemBatteries(fs)) {
        const std::string dir = supplyDir(name);
        // Zero is allowed here because a drained battery really holds nothing, while a full
        // capacity of zero would be meaningless.
        auto now = energy(fs, dir, "energy_now", "charge_now", true);
        auto full = energy(fs, dir, "energy_full", "charge_full");
        // A battery counts with both figures or not at all, so the two sums cover the same
        // batteries. With 20 of 50 Wh and 10 of 25 Wh the state holds 30 of 75 Wh, in µWh.
        if (!now || !full) continue;
        state.remainingCapacity += static_cast<std::uint64_t>(*now);
        state.maxCapacity += static_cast<std::uint64_t>(*full);
    }
    // No battery contributed, so there is no state, and a returned state has a maximum above zero.
    if (state.maxCapacity == 0) return std::nullopt;
    return state;
}

}  // namespace sysinf
