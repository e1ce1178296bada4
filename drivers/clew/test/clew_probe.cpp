// Runs clewInit with the given path, or with none, and prints what it answered.
#include <cstdio>
#include <string>

#include "clew/clew.h"

int main(int argc, char** argv)
{
    std::string loadedFrom = "(unset)";
    const int32_t result = clewInit(argc > 1 ? argv[1] : nullptr, &loadedFrom);
    std::printf("result=%d loaded=%d from=%s\n", result, clewIsLoaded() ? 1 : 0, loadedFrom.c_str());
    return 0;
}
