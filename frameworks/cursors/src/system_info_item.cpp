/*
 * Turns sections of system information and their attributes into rows. The section title steers
 * most of it: it selects the picture and decides whether this is a flag section, meaning the
 * features or one of the two cameras. Flag sections are never enabled, and they alone offer the
 * compact JSON, which holds just their integer attributes. The full JSON exists for any section
 * that has attributes.
 */
#include "cursors/system_info_item.h"

#include "cursors/row_columns.h"
#include "lx/json.h"

namespace bsvc {

namespace {

const char* const kAttributeColumns[] = {"_id", "title", "value"};
const char* const kItemColumns[] = {"_id",       "title",          "icon", "major", "minor",
                                    "isEnabled", "attributesJson", "compactAttributesJson"};

bool isCameraTitle(const std::string& title) { return title == "frontCamera" || title == "backCamera"; }

// A plain "camera" title is not a flag section, although picture() may give it a camera icon.
bool isFlagSection(const std::string& title) { return title == "features" || isCameraTitle(title); }

// The first attribute naming a device type decides; GPU when none does.
const char* openClDevicePicture(const std::vector<SystemInfoAttribute>& attributes)
{
    for (const SystemInfoAttribute& attribute : attributes) {
        // Converting to text first spares a type check: a number simply matches neither name.
        std::string text = attribute.value.toString();
        if (text == "CL_DEVICE_TYPE_GPU") return "/gpu.png";
        if (text == "CL_DEVICE_TYPE_CPU") return "/cpu.png";
    }
    return "/gpu.png";
}

const char* picture(const SystemInfoItem& item)
{
    const std::string& t = item.title;
    if (t == "device") return "/device.png";
    if (t == "display") return "/display.png";
    if (t == "chipset") return "/chipset.png";
    if (t == "cpu") return "/cpu.png";
    if (t == "gpu") return "/gpu.png";
    if (t == "OpenCL device") return openClDevicePicture(item.attributes);
    if (t == "Cuda device") return "/gpu.png";
    if (t == "dx" || t == "gl" || t == "gles" || t == "Vulkan device" || t == "DirectX 11"
        || t == "DirectX 12" || t == "metal")
        return "/3d_api.png";
    if (t == "memory") return "/ram.png";
    if (t == "storage") return "/storage.png";
    if (t == "features") return "/features.png";
    if (t == "battery") return "/battery.png";
    // A specific title is enough by itself; a general "camera" needs minor to tell its side and
    // otherwise ends at none.png.
    if (t == "frontCamera" || (t == "camera" && item.minor == "CAMERA_TYPE_FRONT")) return "/front_camera.png";
    if (t == "backCamera" || (t == "camera" && item.minor == "CAMERA_TYPE_BACK")) return "/back_camera.png";
    if (t == "os") return "/windows.png";
    // Titles are compared exactly, case included, so an unlisted spelling lands here.
    return "/none.png";
}

// "hasHdr" -> "Camera_HDR", "hasFlash" -> "Camera_Flash"; empty for names without "has".
std::string compactCameraName(const std::string& title)
{
    // This also rejects titles shorter than three characters, so substr(3) stays within range.
    if (title.compare(0, 3, "has") != 0) return std::string();
    std::string rest = title.substr(3);
    return "Camera_" + (rest == "Hdr" ? std::string("HDR") : rest);
}

}  // namespace

const char* SystemInfoAttribute::columnName(int column) { return columnNameAt(kAttributeColumns, column); }

Variant SystemInfoAttribute::cell(int column) const
{
    switch (column) {
    // The id is derived from this object's address, so a copy of the attribute need not keep it.
    case 0: return Variant(static_cast<long long>(addressId(this)));
    case 1: return title;
    case 2: return value;
    default: return Variant();
    }
}

// The icon field serves as a prefix; the picture name brings its own slash.
std::string SystemInfoItem::iconPath() const { return icon + picture(*this); }

bool SystemInfoItem::isEnabled() const { return !attributes.empty() && !isFlagSection(title); }

std::string SystemInfoItem::attributesJson() const
{
    // No attributes give an empty string, not an empty JSON object.
    if (attributes.empty()) return std::string();
    lx::JsonValue object;
    for (const SystemInfoAttribute& attribute : attributes) {
        const Variant& v = attribute.value;
        switch (v.type) {
        // A null value keeps its key in the object, unlike a blob.
        case Variant::Null: object[attribute.title] = lx::JsonValue(); break;
        case Variant::Integer:
        // Integers pass through double here, which is exact up to 2^53 in magnitude.
        case Variant::Double: object[attribute.title] = v.toDouble(); break;
        case Variant::String: object[attribute.title] = v.text; break;
        default: break;  // bytes are left out
        }
    }
    return object.toString(false);
}

std::string SystemInfoItem::compactAttributesJson() const
{
    if (attributes.empty() || !isFlagSection(title)) return std::string();
    bool camera = isCameraTitle(title);
    lx::JsonValue object;
    for (const SystemInfoAttribute& attribute : attributes) {
        // Bools are held as Integer cells, so flags pass as 0 or 1 while texts and doubles are
        // skipped.
        if (attribute.value.type != Variant::Integer) continue;
        std::string name = camera ? compactCameraName(attribute.title) : attribute.title;
        // Camera attributes without the "has" prefix are dropped. Features keep their titles, and
        // an empty one is not filtered.
        if (name.empty() && camera) continue;
        object[name] = static_cast<long long>(attribute.value.integer);
    }
    return object.toString(false);
}

const char* SystemInfoItem::columnName(int column) { return columnNameAt(kItemColumns, column); }

Variant SystemInfoItem::cell(int column) const
{
    switch (column) {
    case 0: return Variant(static_cast<long long>(index));
    case 1: return title;
    case 2: return iconPath();
    case 3: return major;
    case 4: return minor;
    case 5: return isEnabled();
    case 6: return attributesJson();
    case 7: return compactAttributesJson();
    default: return Variant();
    }
}

}  // namespace bsvc
