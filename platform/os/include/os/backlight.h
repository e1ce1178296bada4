#pragma once

#include <optional>
#include <string>

#include "os/filesystem_root.h"

namespace os {

// Raw level of a display backlight: 0 to maxBrightness.
struct BacklightLevel {
    long long brightness = 0;
    long long maxBrightness = 0;
};

// The first display backlight of /sys/class/backlight (device names in ascending order).
class Backlight {
public:
    explicit Backlight(FilesystemRoot root = FilesystemRoot());

    // Empty when the machine has no backlight device.
    std::string firstDevice() const;
    // Nothing when there is no device or its files cannot be read.
    std::optional<BacklightLevel> read() const;
    // False when there is no device or its brightness file cannot be written.
    bool write(long long brightness) const;

private:
    FilesystemRoot root_;
};

}  // namespace os
