/* The bounding box of each block's boxes (entries past the count are empty) into one entry
 * of the next level, by halving pairs in work-group memory. */
KERNEL void reduction_AABB(GLOBAL const RtmBox* boxes, GLOBAL RtmBox* out, int count)
{
    LOCAL_ARRAY(RtmBox, part, RTM_REDUCE_MAX_BLOCK);
    const int i = GLOBAL_ID(0);
    const int lid = LOCAL_ID(0);
    part[lid] = i < count ? boxes[i] : rtmEmptyBox();
    for (int step = 1; step < LOCAL_SIZE(0); step <<= 1) {
        LOCAL_BARRIER();
        if ((lid & (2 * step - 1)) == 0 && lid + step < LOCAL_SIZE(0)) part[lid] = rtmUnion(part[lid], part[lid + step]);
    }
    LOCAL_BARRIER();
    if (lid == 0) out[GROUP_ID(0)] = part[0];
}
