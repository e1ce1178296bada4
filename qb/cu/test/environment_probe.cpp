// Builds the CUDA environment in a process of its own and prints what became of it.
#include <cstdio>

#include "qb/cu/base.h"
#include "qb/cu/environment.h"

int main()
{
    try {
        qb::cu::Environment::instance();
        std::printf("constructed\n");
    } catch (const qb::cu::CUException& e) {
        std::printf("driver error: %s", e.what());
    } catch (const qb::Exception& e) {
        std::printf("%s", e.what());
    }
    std::printf("exists=%d loaded=%d\n", qb::cu::Environment::exists() ? 1 : 0, cudawIsLoaded() ? 1 : 0);
    return 0;
}
