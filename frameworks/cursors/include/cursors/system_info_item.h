#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cursors/variant.h"

namespace bsvc {

// One named value of an information-page section.
struct SystemInfoAttribute {
    std::string title;
    Variant value;

    static int columnCount() { return 3; }
    static const char* columnName(int column);
    Variant cell(int column) const;
};

// One section of the information page ("cpu", "gpu", "OpenCL device", ...).
struct SystemInfoItem {
    std::int64_t index = 0;  // position in its list
    std::string title;       // the section key
    std::string major;
    std::string minor;
    std::string icon;        // folder of the item pictures
    std::vector<SystemInfoAttribute> attributes;

    // The icon folder followed by the picture the title chooses ("/cpu.png", ... "/none.png").
    std::string iconPath() const;
    // Has attributes and is none of the flag sections "features", "frontCamera", "backCamera".
    bool isEnabled() const;
    // Every attribute as one JSON object; empty without attributes.
    std::string attributesJson() const;
    // The integer flags of the "features" and camera sections as one JSON object; empty for
    // other sections and without attributes.
    std::string compactAttributesJson() const;

    static int columnCount() { return 8; }
    static const char* columnName(int column);
    Variant cell(int column) const;
};

}  // namespace bsvc
