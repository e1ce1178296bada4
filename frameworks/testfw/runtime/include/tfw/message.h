#pragma once

#include <cstdint>

namespace tfw {

// An input event of a test's window. Key codes are GLFW's.
struct Message {
    enum Type : std::int32_t { KEY = 1, CURSOR_POSITION = 2, MOUSE_BUTTON = 3 };

    // KEY: a the key code. CURSOR_POSITION: a, b the cursor's x and y. MOUSE_BUTTON: a the
    // button (0 left), b the action (1 pressed).
    std::int32_t type = 0;
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::int32_t c = 0;
};

}  // namespace tfw
