// Title lines of the model's elements: the stored titles once set, else derived.

#include "sysinf/system_info.h"

#include "sysinf/value_text.h"

namespace sysinf {

// A single flag governs both lines, so a stored title is never paired with a derived one.
std::string DeviceInfo::majorTitle() const { return hasTitles ? major : manufacturer; }
std::string DeviceInfo::minorTitle() const { return hasTitles ? minor : name; }

// Uses longName, not name, and the build as the second line.
std::string OsInfo::majorTitle() const { return hasTitles ? major : longName; }
std::string OsInfo::minorTitle() const { return hasTitles ? minor : build; }

std::string DisplayInfo::majorTitle() const { return hasTitles ? major : name; }
std::string DisplayInfo::minorTitle() const
{
    if (hasTitles) return minor;
    // 1920 and 1080 give "1920x1080"; the unknown mark -1 is printed like any other number.
    return std::to_string(widthPixels) + "x" + std::to_string(heightPixels);
}

std::string CpuInfo::majorTitle() const { return hasTitles ? major : name; }
std::string CpuInfo::minorTitle() const
{
    if (hasTitles) return minor;
    std::string text;
    // The test is for 0 or more because -1 means unknown; an unknown count must not show up as
    // "-1".
    if (cores >= 0) text = "Number of cores: " + std::to_string(cores);
    if (threads >= 0) {
        // The space is added after a first part alone, so cores -1 with threads 16 gives "Number
        // of logical processors: 16" without a leading space.
        if (!text.empty()) text += ' ';
        text += "Number of logical processors: " + std::to_string(threads);
    }
    return text;
}

std::string GpuInfo::majorTitle() const { return hasTitles ? major : name; }
std::string GpuInfo::minorTitle() const { return hasTitles ? minor : driver; }

std::string MultiGpuInfo::majorTitle() const { return hasTitles ? major : name; }
std::string MultiGpuInfo::minorTitle() const { return hasTitles ? minor : driver; }

std::string MemoryInfo::majorTitle() const
{
    // A size of 17179869184 gives "16 GiB"; the unknown size -1 gives "-1 B".
    return hasTitles ? major : formatByteSize(size);
}
std::string MemoryInfo::minorTitle() const { return hasTitles ? minor : details; }

std::string StorageInfo::majorTitle() const { return hasTitles ? major : name; }
std::string StorageInfo::minorTitle() const
{
    return hasTitles ? minor : formatByteSize(size);
}

std::string CameraInfo::majorTitle() const { return hasTitles ? major : name; }
// No second line is derived for cameras, so it stays empty until titles are stored.
std::string CameraInfo::minorTitle() const { return hasTitles ? minor : std::string(); }

}  // namespace sysinf
