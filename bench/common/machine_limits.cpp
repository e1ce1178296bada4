// Prints the machine limits the benchmarks report their shares of. Run by hand:
//   build/benchbin/machine_limits
#include "bench/harness.h"

int main()
{
    bench::machineLimits();
    return 0;
}
