// subdiv_meshgen <file>...: writes each named file of the subdivision workload's media
// (control meshes and textures); the file name says which.

#include <cstdio>
#include <exception>

#include "subdiv_meshes.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <media/20/subdiv file>...\n", argv[0]);
        return 2;
    }
    try {
        for (int i = 1; i < argc; ++i)
            if (!subdivgen::WriteSubdivFile(argv[i])) {
                std::fprintf(stderr, "subdiv_meshgen: no file of that name: %s\n", argv[i]);
                return 1;
            }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "subdiv_meshgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
