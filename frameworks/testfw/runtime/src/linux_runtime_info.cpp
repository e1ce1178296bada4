/*
 * Answers each query by reading small text files under one root folder again, so a changed value
 * shows at the next call and only root_ is kept in between. Clock queries pass through cpuClock,
 * which uses cpuIds to turn the caller's index into a kernel processor number before it opens that
 * processor's files. Both battery queries go through readBatteries, which folds the batteries that
 * count into one set of totals. A missing source leads to the next one or to 0.
 */
#include "tfw/linux_runtime_info.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

namespace tfw {
namespace {

const char* const kCpuFolder = "/sys/devices/system/cpu";
const char* const kPowerSupplyFolder = "/sys/class/power_supply";

// "0-3,6,8-9" -> 0 1 2 3 6 8 9; empty on any malformed part.
std::vector<int> parseCpuList(const std::string& text)
{
    std::vector<int> ids;
    std::stringstream parts(text);
    std::string part;
    while (std::getline(parts, part, ',')) {
        // Empty parts are skipped, not treated as malformed: "0,,2" gives 0 2.
        if (part.empty()) continue;
        char* end = nullptr;
        const long first = std::strtol(part.c_str(), &end, 10);
        long last = first;
        // Moves end past the second number too, so the next check sees what follows the whole
        // part: "2-3" leaves nothing, "2-3x" leaves the x.
        if (*end == '-') last = std::strtol(end + 1, &end, 10);
        // One bad part, or a reversed range such as "3-1", drops the ids already collected, so
        // cpuIds turns to another source instead of using half a list.
        if (*end != '\0' || first < 0 || last < first) return {};
        for (long id = first; id <= last; ++id) ids.push_back(static_cast<int>(id));
    }
    return ids;
}

// Value after the colon of a "key : value" line of /proc/cpuinfo, if the line has that key.
bool cpuinfoField(const std::string& line, const std::string& key, std::string& value)
{
    const auto colon = line.find(':');
    if (colon == std::string::npos) return false;
    std::string name = line.substr(0, colon);
    // Keys are padded before the colon. For a blank key the search gives npos, and npos + 1 is 0,
    // so the whole name is erased.
    name.erase(name.find_last_not_of(" \t") + 1);
    if (name != key) return false;
    value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    return true;
}

}  // namespace

LinuxRuntimeInfo::LinuxRuntimeInfo(os::FilesystemRoot root) : root_(std::move(root)) {}

// The position in the result is the index callers use, the element is the kernel's number: "0,2-3"
// gives {0, 2, 3}, so index 1 means cpu2.
std::vector<int> LinuxRuntimeInfo::cpuIds() const
{
    if (auto online = root_.readLine(std::string(kCpuFolder) + "/online")) {
        auto ids = parseCpuList(*online);
        if (!ids.empty()) return ids;
    }
    std::vector<int> ids;
    if (auto cpuinfo = root_.readText("/proc/cpuinfo")) {
        std::istringstream lines(*cpuinfo);
        std::string line, value;
        while (std::getline(lines, line))
            if (cpuinfoField(line, "processor", value)) ids.push_back(std::atoi(value.c_str()));
    }
    // sysconf describes the running machine, so it is asked only for the real root; under any
    // other root the list stays empty and cpuCount is 0.
    if (ids.empty() && root_.root() == "/") {
        const long count = sysconf(_SC_NPROCESSORS_ONLN);
        for (long id = 0; id < count; ++id) ids.push_back(static_cast<int>(id));
    }
    return ids;
}

std::int32_t LinuxRuntimeInfo::cpuCount() { return static_cast<std::int32_t>(cpuIds().size()); }

double LinuxRuntimeInfo::cpuReading(std::int32_t) { return 0.0; }

double LinuxRuntimeInfo::cpuClock(std::int32_t cpu, const char* cpufreqFile)
{
    // The list is read anew, so an index that was valid at an earlier cpuCount can throw here once
    // a processor has gone offline.
    const auto ids = cpuIds();
    if (cpu < 0 || static_cast<std::size_t>(cpu) >= ids.size())
        throw std::out_of_range("processor index out of range: " + std::to_string(cpu));
    const int id = ids[static_cast<std::size_t>(cpu)];

    const auto kHz = root_.readInteger(std::string(kCpuFolder) + "/cpu" + std::to_string(id) + "/cpufreq/" + cpufreqFile);
    // Integer division drops the fraction: 1200500 kHz gives 1200.
    if (kHz && *kHz >= 0) return static_cast<double>(*kHz / 1000);

    // Without cpufreq (virtual machines) the kernel's measured clock is all there is.
    if (auto cpuinfo = root_.readText("/proc/cpuinfo")) {
        std::istringstream lines(*cpuinfo);
        std::string line, value;
        bool inProcessor = false;
        while (std::getline(lines, line)) {
            // A "processor" line starts a new block, so "cpu MHz" counts only while the latest
            // number seen equals id, the kernel's number and not the index.
            if (cpuinfoField(line, "processor", value))
                inProcessor = std::atoi(value.c_str()) == id;
            else if (inProcessor && cpuinfoField(line, "cpu MHz", value)) {
                const double mhz = std::atof(value.c_str());
                return mhz > 0.0 ? std::floor(mhz) : 0.0;
            }
        }
    }
    return 0.0;
}

// Without cpufreq this ends at the same "cpu MHz" line as cpuFrequency, so both then give the same
// clock.
double LinuxRuntimeInfo::cpuMaxFrequency(std::int32_t cpu) { return cpuClock(cpu, "cpuinfo_max_freq"); }

double LinuxRuntimeInfo::cpuFrequency(std::int32_t cpu) { return cpuClock(cpu, "scaling_cur_freq"); }

double LinuxRuntimeInfo::gpuFrequency() { return 0.0; }

namespace {

struct BatteryTotals {
    bool discharging = false;
    long long energyFull = 0, energyNow = 0;  // µWh
    long long chargeFull = 0, chargeNow = 0;  // µAh, for batteries that report no energy
    bool anyEnergy = false;
};

BatteryTotals readBatteries(const os::FilesystemRoot& root)
{
    BatteryTotals totals;
    for (const auto& name : root.list(kPowerSupplyFolder)) {
        const std::string folder = std::string(kPowerSupplyFolder) + "/" + name;
        if (root.readLine(folder + "/type").value_or("") != "Battery") continue;
        // Batteries of mice, keyboards and the like do not power the system.
        if (root.readLine(folder + "/scope").value_or("") == "Device") continue;
        // A battery without a "present" file counts as present.
        if (root.readInteger(folder + "/present").value_or(1) == 0) continue;

        // Noted before the capacities are read, so a battery that reports none still decides the
        // state.
        if (root.readLine(folder + "/status").value_or("") == "Discharging") totals.discharging = true;
        const auto energyFull = root.readInteger(folder + "/energy_full");
        const auto energyNow = root.readInteger(folder + "/energy_now");
        if (energyFull && energyNow) {
            totals.anyEnergy = true;
            totals.energyFull += *energyFull;
            totals.energyNow += *energyNow;
            // Skips the charge counters, so a battery that reports both kinds is not counted in
            // both totals.
            continue;
        }
        const auto chargeFull = root.readInteger(folder + "/charge_full");
        const auto chargeNow = root.readInteger(folder + "/charge_now");
        if (chargeFull && chargeNow) {
            totals.chargeFull += *chargeFull;
            totals.chargeNow += *chargeNow;
        }
    }
    return totals;
}

}  // namespace

RuntimeInfo::BatteryState LinuxRuntimeInfo::batteryState()
{
    return readBatteries(root_).discharging ? Discharging : Charging;
}

double LinuxRuntimeInfo::batteryLevel()
{
    const BatteryTotals totals = readBatteries(root_);
    // µWh and µAh cannot be added, so the charge totals serve only when no battery gave energy.
    // Full 40000 + 60000 and now 30000 + 10000 give 40 percent.
    const long long full = totals.anyEnergy ? totals.energyFull : totals.chargeFull;
    const long long now = totals.anyEnergy ? totals.energyNow : totals.chargeNow;
    if (full <= 0) return 0.0;
    return static_cast<double>(now) * 100.0 / static_cast<double>(full);
}

double LinuxRuntimeInfo::temperature() { return 0.0; }

}  // namespace tfw
