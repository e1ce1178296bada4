// Monitor rectangles and physical sizes of the X display.

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include "sysinf/linux_device_info_collector.h"

namespace sysinf {

namespace {

// XRRGetMonitors needs RandR 1.5. The extension query comes first, and short-circuiting skips the
// version query on a server without RandR.
bool hasRandrMonitors(Display* display)
{
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    return XRRQueryExtension(display, &eventBase, &errorBase) && XRRQueryVersion(display, &major, &minor) &&
           (major > 1 || (major == 1 && minor >= 5));
}

}  // namespace

std::vector<MonitorRect> listXMonitors()
{
    Display* display = XOpenDisplay(nullptr);
    // Without a reachable X server the list is empty, which differs from the whole-screen fallback
    // below.
    if (!display) return {};
    std::vector<MonitorRect> monitors;
    if (hasRandrMonitors(display)) {
        for (int screen = 0; screen < ScreenCount(display); ++screen) {
            int count = 0;
            // True restricts the result to active monitors. The array belongs to Xrandr and is
            // freed after copying; width and height are turned into right and bottom edges.
            XRRMonitorInfo* infos = XRRGetMonitors(display, RootWindow(display, screen), True, &count);
            for (int i = 0; infos && i < count; ++i)
                monitors.push_back({infos[i].x, infos[i].y, infos[i].x + infos[i].width, infos[i].y + infos[i].height,
                                    infos[i].mwidth, infos[i].mheight});
            if (infos) XRRFreeMonitors(infos);
        }
    }
    // With RandR too old or no monitor reported, each X screen counts as one monitor starting at
    // 0,0.
    if (monitors.empty()) {
        for (int screen = 0; screen < ScreenCount(display); ++screen)
            monitors.push_back({0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen),
                                DisplayWidthMM(display, screen), DisplayHeightMM(display, screen)});
    }
    XCloseDisplay(display);
    return monitors;
}

}  // namespace sysinf
