// lsseg_mediagen <brain.rawb> <matcap.png> <ice-snow.png>: the level-set test's media.
#include <cstdio>
#include <exception>

#include "phantom.h"
#include "qb/image_files.h"
#include "qb/resources.h"

// Each file is made in memory and written before the next is begun, so an exception ends the run
// with 1 and leaves the files already written in place. The volume goes out as bare bytes, x
// fastest, with no header.
int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <brain.rawb> <matcap.png> <ice-snow.png>\n", argv[0]);
        return 2;
    }
    try {
        const std::vector<std::uint8_t> volume = lsseg_phantom::makeVolume();
        qb::saveFile(volume.data(), volume.size(), argv[1]);
        qb::savePNG(lsseg_phantom::makeMatcap(256), argv[2], false);
        qb::savePNG(lsseg_phantom::makeIceSnow(256), argv[3], false);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lsseg_mediagen: %s\n", e.what());
        return 1;
    }
    return 0;
}
