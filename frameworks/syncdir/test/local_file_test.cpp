/*
 * Writes 8192 bytes to a device that has no room for them, and expects a std::runtime_error whose
 * text joins the path given to the constructor, not the device's own, with the system's words for
 * ENOSPC.
 */
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstring>

#include "local_folder.h"

namespace {

TEST(LocalFile, AFailedWriteNamesTheFileAndTheSystemsReason)
{
    // The device that is always full.
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    syncdir::detail::LocalFile file(fd, std::ios::out | std::ios::binary, "/target/a.bin.part");
    const std::string chunk(8192, 'x');
    try {
        file.write(chunk.data(), chunk.size());
        ADD_FAILURE() << "the write succeeded";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), std::string("cannot write /target/a.bin.part: ") + std::strerror(ENOSPC));
    }
}

}  // namespace
