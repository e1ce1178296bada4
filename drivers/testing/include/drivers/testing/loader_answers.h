#pragma once

#include <cstdint>
#include <string>

namespace drivers_testing {

// Path of a fake driver library built by drivers_add_fake_library into `fakesDir`.
inline std::string fakeLibraryPath(const std::string& fakesDir, const std::string& name)
{
    return fakesDir + "/lib" + name + ".so";
}

// "major.minor" as a loader's version query answers it.
inline std::string versionText(void (*query)(std::int32_t&, std::int32_t&))
{
    std::int32_t major = -1;
    std::int32_t minor = -1;
    query(major, minor);
    return std::to_string(major) + "." + std::to_string(minor);
}

}  // namespace drivers_testing
