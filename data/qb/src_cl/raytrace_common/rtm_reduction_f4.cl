/* Points (four floats) to boxes of their own, and the reduced box to its two corners. */
KERNEL void extend_f4(GLOBAL const float* points, GLOBAL RtmBox* boxes, int count)
{
    const int i = GLOBAL_ID(0);
    if (i >= count) return;
    RtmBox b;
    for (int c = 0; c < 4; ++c) {
        b.min[c] = points[4 * i + c];
        b.max[c] = points[4 * i + c];
    }
    boxes[i] = b;
}

KERNEL void collapse_f4(GLOBAL const RtmBox* box, GLOBAL float* smallest, GLOBAL float* largest)
{
    if (GLOBAL_ID(0) != 0) return;
    for (int c = 0; c < 4; ++c) {
        smallest[c] = box->min[c];
        largest[c] = box->max[c];
    }
}
