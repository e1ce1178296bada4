/* The 32-byte box of the reductions: the smallest corner, then the largest, w included (a
 * point's w is reduced like x, y and z). The empty box, which changes no union, has the
 * largest float as its minimum and the lowest as its maximum. */
#ifndef RTM_BOX_H
#define RTM_BOX_H

#define RTM_FLOAT_MAX 3.4028235e38f
#define RTM_REDUCE_MAX_BLOCK 512

typedef struct {
    float min[4];
    float max[4];
} RtmBox;

DEVICE_FN RtmBox rtmEmptyBox(void)
{
    RtmBox b;
    for (int a = 0; a < 4; ++a) {
        b.min[a] = RTM_FLOAT_MAX;
        b.max[a] = -RTM_FLOAT_MAX;
    }
    return b;
}

DEVICE_FN RtmBox rtmUnion(RtmBox a, RtmBox b)
{
    for (int c = 0; c < 4; ++c) {
        a.min[c] = FMIN(a.min[c], b.min[c]);
        a.max[c] = FMAX(a.max[c], b.max[c]);
    }
    return a;
}

#endif
