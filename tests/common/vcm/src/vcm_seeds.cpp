/*
 * Fills a seed array from one generator whose sequence carries on between calls.
 */
#include <vector>

#include "qb/cmwc_random.h"
#include "vcm/vcm_seeds.h"

namespace vcm {

void fillSeeds(std::vector<std::uint32_t>& seeds)
{
    static qb::CmwcRandom generator;
    for (std::uint32_t& s : seeds) s = generator.next();
}

}  // namespace vcm
