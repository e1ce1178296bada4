// Monitor names, capture devices and feature switches from /sys.

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "sysinf/linux_device_rows.h"

namespace sysinf {

namespace {

std::string readText(const os::FilesystemRoot& fs, const std::string& path)
{
    return fs.readLine(path).value_or(std::string());
}

// Repeats a call that a signal interrupted. Otherwise the enumeration loops, which stop at the
// first failure, would end early and miss formats or sizes.
int xioctl(int fd, unsigned long request, void* argument)
{
    int result;
    do {
        result = ioctl(fd, request, argument);
    } while (result == -1 && errno == EINTR);
    return result;
}

// The largest capture frame width and height over every pixel format, each on its own.
void readFrameSizes(const std::string& devicePath, CaptureDevice& device)
{
    int fd = ::open(devicePath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    // A node that cannot be opened leaves the dimensions as they were, and the caller still lists
    // the camera.
    if (fd < 0) return;
    v4l2_fmtdesc format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    for (format.index = 0; xioctl(fd, VIDIOC_ENUM_FMT, &format) == 0; ++format.index) {
        v4l2_frmsizeenum size{};
        size.pixel_format = format.pixelformat;
        for (size.index = 0; xioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index) {
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                // Width and height may come from different modes: 1920x1080 and 1600x1200 together
                // give 1920x1200.
                device.videoWidth = std::max(device.videoWidth, static_cast<int>(size.discrete.width));
                device.videoHeight = std::max(device.videoHeight, static_cast<int>(size.discrete.height));
            } else {
                device.videoWidth = std::max(device.videoWidth, static_cast<int>(size.stepwise.max_width));
                device.videoHeight = std::max(device.videoHeight, static_cast<int>(size.stepwise.max_height));
                // Stepwise and continuous ranges are described completely by the first answer, so
                // there is no further index to ask for.
                break;
            }
        }
    }
    ::close(fd);
}

}  // namespace

std::string edidMonitorName(const std::string& edid)
{
    static const unsigned char header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    const auto* bytes = reinterpret_cast<const unsigned char*>(edid.data());
    // Data that is too short or lacks the EDID header gets the generic name, whereas a valid block
    // without a usable name gets the default one.
    if (edid.size() < 128 || !std::equal(header, header + 8, bytes)) return kGenericDisplayName;
    // The base block has four 18-byte descriptors, at offsets 54, 72, 90 and 108.
    for (std::size_t descriptor = 54; descriptor < 126; descriptor += 18) {
        const unsigned char* d = bytes + descriptor;
        // Two leading zero bytes set a text descriptor apart from a timing, and tag 0xFC marks the
        // monitor name.
        if (d[0] != 0 || d[1] != 0 || d[3] != 0xFC) continue;
        std::string name(reinterpret_cast<const char*>(d + 5), 13);
        // A name shorter than 13 characters ends with a newline and is padded with spaces. If
        // spaces are all that is left, find_last_not_of gives npos, npos + 1 wraps to 0 and the
        // erase empties the name.
        name = name.substr(0, name.find('\n'));
        name.erase(name.find_last_not_of(' ') + 1);
        return name.empty() ? kDefaultDisplayName : name;
    }
    return kDefaultDisplayName;
}

std::vector<std::string> readMonitorNames(const os::FilesystemRoot& fs)
{
    std::vector<std::string> names;
    for (const std::string& connector : fs.list("/sys/class/drm")) {
        // Connectors are "card<N>-<type>-<index>"; "card<N>" and "renderD<N>" are devices.
        if (connector.compare(0, 4, "card") != 0 || connector.find('-') == std::string::npos) continue;
        const std::string dir = "/sys/class/drm/" + connector;
        if (readText(fs, dir + "/status") != "connected") continue;
        // An unreadable EDID still adds an entry, so the list has one name per connected
        // connector.
        names.push_back(edidMonitorName(fs.readText(dir + "/edid").value_or(std::string())));
    }
    return names;
}

namespace {

// (node, name) of each camera's first Video4Linux node; further nodes of a camera
// (metadata) have a higher index.
std::vector<std::pair<std::string, std::string>> captureNodes(const os::FilesystemRoot& fs)
{
    std::vector<std::pair<std::string, std::string>> nodes;
    for (const std::string& node : fs.list("/sys/class/video4linux")) {
        if (node.compare(0, 5, "video") != 0) continue;
        const std::string dir = "/sys/class/video4linux/" + node;
        // A node without a readable index is taken as a first node and kept.
        if (fs.readInteger(dir + "/index").value_or(0) != 0) continue;
        nodes.emplace_back(node, readText(fs, dir + "/name"));
    }
    return nodes;
}

}  // namespace

std::vector<CaptureDevice> readCaptureDevices(const os::FilesystemRoot& fs)
{
    std::vector<CaptureDevice> devices;
    for (const auto& [node, name] : captureNodes(fs)) {
        CaptureDevice device;
        device.friendlyName = name;
        readFrameSizes(fs.path("/dev/" + node), device);
        devices.push_back(device);
    }
    return devices;
}

// Searches the same nodes as readCaptureDevices, so the result equals one of its friendly names.
// The first match wins, and no match gives an empty string.
std::string readWebcamName(const os::FilesystemRoot& fs)
{
    for (const auto& node : captureNodes(fs))
        if (isWebcamDescription(node.second)) return node.second;
    return {};
}

bool hasWirelessAdapter(const os::FilesystemRoot& fs)
{
    if (!fs.list("/sys/class/ieee80211").empty()) return true;
    // Interfaces without an ieee80211 entry can still be recognised by their own wireless
    // directory.
    for (const std::string& name : fs.list("/sys/class/net"))
        if (fs.exists("/sys/class/net/" + name + "/wireless")) return true;
    return false;
}

bool hasBluetoothAdapter(const os::FilesystemRoot& fs) { return !fs.list("/sys/class/bluetooth").empty(); }

bool hasAccelerometer(const os::FilesystemRoot& fs)
{
    for (const std::string& device : fs.list("/sys/bus/iio/devices"))
        if (readText(fs, "/sys/bus/iio/devices/" + device + "/name").find("accel") != std::string::npos) return true;
    return false;
}

}  // namespace sysinf
