// Runs cudawInit with the given path, or with none, and prints what it answered.
#include <cstdio>
#include <string>

#include "cudaw/cudaw.h"

int main(int argc, char** argv)
{
    std::string loadedFrom = "(unset)";
    const int32_t result = cudawInit(argc > 1 ? argv[1] : nullptr, &loadedFrom);
    std::printf("result=%d loaded=%d from=%s\n", result, cudawIsLoaded() ? 1 : 0, loadedFrom.c_str());
    return 0;
}
