// pxl_scenegen <folder>/scene_<tag>.xml...: writes each named scene with every file it uses
// into the settings file's folder.

#include <cstdio>
#include <exception>

#include "scenes.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder>/scene_<snake|bear|martini|nbody>.xml...\n", argv[0]);
        return 2;
    }
    try {
        for (int i = 1; i < argc; ++i) {
            if (!pxlgen::WriteSceneFor(argv[i])) {
                std::fprintf(stderr, "pxl_scenegen: no scene of that name: %s\n", argv[i]);
                return 1;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pxl_scenegen: %s\n", e.what());
        return 1;
    }
    return 0;
}
