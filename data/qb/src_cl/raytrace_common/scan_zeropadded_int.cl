/* Inclusive prefix sums of 32-bit integers over blocks: each block scans its part of a level
 * (entries past the count read as 0) and writes its total to the next level; adding the
 * scanned totals of the earlier blocks back makes the sums of the whole array. */

#define RTM_SCAN_MAX_BLOCK 512

KERNEL void scanTraverse_INT(GLOBAL int* level, GLOBAL int* totals, int count)
{
    LOCAL_ARRAY(int, sums, RTM_SCAN_MAX_BLOCK);
    const int i = GLOBAL_ID(0);
    const int lid = LOCAL_ID(0);
    sums[lid] = i < count ? level[i] : 0;
    for (int offset = 1; offset < LOCAL_SIZE(0); offset <<= 1) {
        LOCAL_BARRIER();
        const int earlier = lid >= offset ? sums[lid - offset] : 0;
        LOCAL_BARRIER();
        sums[lid] += earlier;
    }
    LOCAL_BARRIER();
    if (i < count) level[i] = sums[lid];
    if (lid == LOCAL_SIZE(0) - 1) totals[GROUP_ID(0)] = sums[lid];
}

/* Adds the sum of all earlier blocks (the scanned totals) to every entry of a block. */
KERNEL void scanBlockAdd_INT(GLOBAL const int* totals, GLOBAL int* level, int count)
{
    const int i = GLOBAL_ID(0);
    if (i < count && GROUP_ID(0) > 0) level[i] += totals[GROUP_ID(0) - 1];
}
