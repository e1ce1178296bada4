/* Sorting (key, value) pairs of 32-bit integers by key with a bitonic network. Comparator i
 * of the n / 2 comparators of a stage (size, stride) orders the pair at 2i - (i mod stride)
 * and stride places further, ascending when dir ^ (i & size / 2 != 0) is 1. A block of 256
 * threads holds 512 elements in work-group memory for the stages whose stride is below 512. */

#define RTM_SORT_CHUNK 512
#define RTM_SORT_THREADS 256

typedef struct {
    int key;
    int value;
} RtmPair;

DEVICE_FN void rtmOrderPair(LOCAL_PTR RtmPair* a, LOCAL_PTR RtmPair* b, int ascending)
{
    if ((a->key > b->key) == (ascending != 0)) {
        const RtmPair t = *a;
        *a = *b;
        *b = t;
    }
}

DEVICE_FN int rtmAscending(int comparator, int size, int dir)
{
    return dir ^ ((comparator & (size / 2)) != 0 ? 1 : 0);
}

/* The block's chunk into work-group memory, two elements per thread. */
DEVICE_FN void rtmLoadChunk(LOCAL_PTR RtmPair* chunk, GLOBAL const RtmPair* src)
{
    const int base = GROUP_ID(0) * RTM_SORT_CHUNK;
    chunk[LOCAL_ID(0)] = src[base + LOCAL_ID(0)];
    chunk[LOCAL_ID(0) + RTM_SORT_THREADS] = src[base + LOCAL_ID(0) + RTM_SORT_THREADS];
}

DEVICE_FN void rtmStoreChunk(GLOBAL RtmPair* dst, LOCAL_PTR RtmPair* chunk)
{
    LOCAL_BARRIER();
    const int base = GROUP_ID(0) * RTM_SORT_CHUNK;
    dst[base + LOCAL_ID(0)] = chunk[LOCAL_ID(0)];
    dst[base + LOCAL_ID(0) + RTM_SORT_THREADS] = chunk[LOCAL_ID(0) + RTM_SORT_THREADS];
}

/* The strides from half the chunk down to 1 of one stage size, in work-group memory. */
DEVICE_FN void rtmMergeChunk(LOCAL_PTR RtmPair* chunk, int size, int dir)
{
    const int comparator = GLOBAL_ID(0);
    const int ascending = rtmAscending(comparator, size, dir);
    for (int stride = RTM_SORT_CHUNK / 2; stride > 0; stride >>= 1) {
        LOCAL_BARRIER();
        const int pos = 2 * LOCAL_ID(0) - (LOCAL_ID(0) & (stride - 1));
        rtmOrderPair(&chunk[pos], &chunk[pos + stride], ascending);
    }
}

/* Every stage up to the chunk size: each chunk sorted in the direction the next stage needs. */
DEVICE_FN void rtmSortChunk(LOCAL_PTR RtmPair* chunk, int dir)
{
    const int comparator = GLOBAL_ID(0);
    for (int size = 2; size <= RTM_SORT_CHUNK; size <<= 1) {
        const int ascending = rtmAscending(comparator, size, dir);
        for (int stride = size / 2; stride > 0; stride >>= 1) {
            LOCAL_BARRIER();
            const int pos = 2 * LOCAL_ID(0) - (LOCAL_ID(0) & (stride - 1));
            rtmOrderPair(&chunk[pos], &chunk[pos + stride], ascending);
        }
    }
}

/* The whole sort of one chunk of n = 512 elements. */
KERNEL void bitonicLocal(GLOBAL RtmPair* dst, GLOBAL const RtmPair* src, int n, int dir)
{
    LOCAL_ARRAY(RtmPair, chunk, RTM_SORT_CHUNK);
    if (n != RTM_SORT_CHUNK) return;
    rtmLoadChunk(chunk, src);
    rtmSortChunk(chunk, dir);
    rtmStoreChunk(dst, chunk);
}

/* The stages up to the chunk size of a longer array: chunks sorted alternately up and down. */
KERNEL void bitonicLocalEx(GLOBAL RtmPair* dst, GLOBAL const RtmPair* src)
{
    LOCAL_ARRAY(RtmPair, chunk, RTM_SORT_CHUNK);
    rtmLoadChunk(chunk, src);
    rtmSortChunk(chunk, 1);
    rtmStoreChunk(dst, chunk);
}

/* One stride of at least the chunk size of stage `size`, straight in global memory. */
KERNEL void bitonicMergeGlobal(GLOBAL RtmPair* dst, GLOBAL const RtmPair* src, int n, int size, int stride, int dir)
{
    const int comparator = GLOBAL_ID(0);
    if (comparator >= n / 2) return;
    const int pos = 2 * comparator - (comparator & (stride - 1));
    RtmPair a = src[pos];
    RtmPair b = src[pos + stride];
    if ((a.key > b.key) == (rtmAscending(comparator, size, dir) != 0)) {
        const RtmPair t = a;
        a = b;
        b = t;
    }
    dst[pos] = a;
    dst[pos + stride] = b;
}

/* The strides below the chunk size of stage `size`, in work-group memory. */
KERNEL void bitonicMergeLocal(GLOBAL RtmPair* dst, GLOBAL const RtmPair* src, int n, int size, int dir)
{
    LOCAL_ARRAY(RtmPair, chunk, RTM_SORT_CHUNK);
    if (n < RTM_SORT_CHUNK) return;
    rtmLoadChunk(chunk, src);
    rtmMergeChunk(chunk, size, dir);
    rtmStoreChunk(dst, chunk);
}
