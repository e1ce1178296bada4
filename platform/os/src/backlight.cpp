/*
 * Reads and sets the level through the device's sysfs text files; each call looks the device up
 * again, so no device name is cached between calls.
 */
#include "os/backlight.h"

#include <fstream>

namespace os {

namespace {
const char* const kBacklightFolder = "/sys/class/backlight";
}

Backlight::Backlight(FilesystemRoot root) : root_(std::move(root)) {}

std::string Backlight::firstDevice() const
{
    const auto devices = root_.list(kBacklightFolder);
    // list() sorts the names, so front() is the lowest one.
    return devices.empty() ? std::string() : devices.front();
}

std::optional<BacklightLevel> Backlight::read() const
{
    const std::string device = firstDevice();
    if (device.empty()) return std::nullopt;
    const std::string folder = std::string(kBacklightFolder) + "/" + device;
    auto brightness = root_.readInteger(folder + "/brightness");
    auto maxBrightness = root_.readInteger(folder + "/max_brightness");
    // A level means little without its maximum, so one unreadable file discards both.
    if (!brightness || !maxBrightness) return std::nullopt;
    return BacklightLevel{*brightness, *maxBrightness};
}

bool Backlight::write(long long brightness) const
{
    const std::string device = firstDevice();
    if (device.empty()) return false;
    std::ofstream out(root_.path(std::string(kBacklightFolder) + "/" + device + "/brightness"));
    if (!out) return false;
    out << brightness << '\n';
    // The number sits in the stream's buffer until here; without the flush, a write the system
    // rejects would still return true.
    out.flush();
    return static_cast<bool>(out);
}

}  // namespace os
