/* One Barnes-Hut step over the bodies: Morton keys in the bounding cube, the bodies sorted
 * by key, an octree built level by level from the sorted keys, centres of mass from the
 * deepest level up, the force on each body from a walk of the tree, and a kick-drift step.
 *
 * Layouts (32-bit ints unless told):
 *   mortonKeys   per body (key, index before the sort); keys have 3 x NB_LEVELS bits.
 *   levelPairs   per body (takes part in this level's nodes 0/1, bodies of its node at the
 *                level before, written by CalcRanges for the next level).
 *   levelFlags   per body 1 where a node of the level starts; prefix-summed in place.
 *   levelRanges  per node of the level (first body, end body).
 *   levelTable   per level (first node, node count).
 *   nodes        per node float4 (centre of mass, mass), then int4 (first body, bodies,
 *                first child, level x 16 + children); once the centres are known, the
 *                root's first-body field holds the root cube's edge as float bits.
 *   nodeLinks    per node (parent, level, key prefix).
 *   counterB     nodes of all levels so far; counterA leaves; buildScratch deepest level.
 * A node with more than NB_LEAF_BODIES bodies has children at the next level; so at most
 * 1 + 8 x 10 x n / (NB_LEAF_BODIES + 1) < 2n nodes exist. Gravitational constant 1. */

#define NB_LEVELS 10
#define NB_LEAF_BODIES 40
#define NB_THETA 0.5f
#define NB_SOFTENING2 0.01f
#define NB_STACK 96
#define NB_NO_CHILD 0x7fffffff

#if defined(__OPENCL_VERSION__)
#define NB_FLOAT_AS_INT(x) as_int(x)
#define NB_INT_AS_FLOAT(x) as_float(x)
#else
#define NB_FLOAT_AS_INT(x) __float_as_int(x)
#define NB_INT_AS_FLOAT(x) __int_as_float(x)
#endif

DEVICE_FN int nbShift(int level) { return 3 * (NB_LEVELS - level); }

/* The lower corner and edge of the cube around both corners of the bounding box. */
DEVICE_FN float4 nbCube(GLOBAL const float4* a, GLOBAL const float4* b)
{
    const float4 p = a[0], q = b[0];
    const float lx = FMIN(p.x, q.x), ly = FMIN(p.y, q.y), lz = FMIN(p.z, q.z);
    const float edge = FMAX(FMAX(FMAX(p.x, q.x) - lx, FMAX(p.y, q.y) - ly), FMAX(p.z, q.z) - lz);
    return MAKE_FLOAT4(lx, ly, lz, edge * 1.0001f + 1e-6f);
}

DEVICE_FN int nbSpread(int v)
{
    int r = 0;
    for (int bit = 0; bit < NB_LEVELS; ++bit) r |= ((v >> bit) & 1) << (3 * bit);
    return r;
}

/* Clamped before the conversion, which is undefined out of range: a body outside the cube
 * or infinite takes the nearest end cell, one that is not a number (failing both tests)
 * cell 0. */
DEVICE_FN int nbCell(float v, float low, float edge, int cells)
{
    const float f = (v - low) / edge * (float)cells;
    const float top = (float)(cells - 1);
    return (int)(f >= top ? top : (f > 0.0f ? f : 0.0f));
}

/* First index in [lo, hi) whose value is not below v (values ascending). */
DEVICE_FN int nbLowerBound(GLOBAL const int* values, int lo, int hi, int v)
{
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (values[mid] < v)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

KERNEL void setZero(GLOBAL int* counterB, GLOBAL int* counterA)
{
    counterB[0] = 0;
    counterA[0] = 0;
}

KERNEL void EncodeMortons(GLOBAL const float4* positions, GLOBAL int* keys, GLOBAL const float4* boundsA,
                          GLOBAL const float4* boundsB, int levels)
{
    const int i = GLOBAL_ID(0);
    const float4 cube = nbCube(boundsA, boundsB);
    const float4 p = positions[i];
    const int cells = 1 << levels;
    const int x = nbCell(p.x, cube.x, cube.w, cells), y = nbCell(p.y, cube.y, cube.w, cells),
              z = nbCell(p.z, cube.z, cube.w, cells);
    keys[2 * i] = (nbSpread(x) << 2) | (nbSpread(y) << 1) | nbSpread(z);
    keys[2 * i + 1] = i;
}

KERNEL void CopySortedBodies(GLOBAL const int* keys, GLOBAL const float4* positions, GLOBAL const float4* velocities,
                             GLOBAL float4* sortedPositions, GLOBAL float4* sortedVelocities)
{
    const int i = GLOBAL_ID(0);
    const int from = keys[2 * i + 1];
    sortedPositions[i] = positions[from];
    sortedVelocities[i] = velocities[from];
}

KERNEL void BuildValidList(GLOBAL const int* keys, GLOBAL int* pairs, GLOBAL int* flags, GLOBAL int* levelCount,
                           int level)
{
    const int i = GLOBAL_ID(0);
    const int shift = nbShift(level);
    /* the bodies of a leaf at the level before take no part (the same for a whole node) */
    const int takesPart = level == 0 || pairs[2 * i + 1] > NB_LEAF_BODIES;
    const int starts = takesPart && (i == 0 || (keys[2 * (i - 1)] >> shift) != (keys[2 * i] >> shift));
    pairs[2 * i] = takesPart;
    flags[i] = starts ? 1 : 0;
    if (i == 0) levelCount[0] = 0; /* the scan writes the level's node count */
}

KERNEL void CalcRanges(GLOBAL int* pairs, GLOBAL const int* flags, GLOBAL int* ranges)
{
    const int i = GLOBAL_ID(0);
    const int n = GLOBAL_SIZE(0);
    if (!pairs[2 * i]) {
        pairs[2 * i + 1] = 0;
        return;
    }
    /* the run of this flag value: the node's bodies, then bodies that take no part */
    const int f = flags[i];
    const int first = nbLowerBound(flags, 0, i + 1, f);
    int lo = i + 1, hi = nbLowerBound(flags, i + 1, n, f + 1);
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (pairs[2 * mid])
            lo = mid + 1;
        else
            hi = mid;
    }
    pairs[2 * i + 1] = lo - first;
    if (i == first) {
        ranges[2 * (f - 1)] = first;
        ranges[2 * (f - 1) + 1] = lo;
    }
}

KERNEL void BuildNodes(GLOBAL float4* nodes, GLOBAL int* links, GLOBAL const int* ranges, GLOBAL const int* keys,
                       GLOBAL const int* levelCount, GLOBAL int* counterB, GLOBAL int* buildScratch,
                       GLOBAL int* levelTable, int level, GLOBAL int* counterA)
{
    const int g = GLOBAL_ID(1) * GLOBAL_SIZE(0) + GLOBAL_ID(0);
    const int threads = GLOBAL_SIZE(0) * GLOBAL_SIZE(1);
    const int count = levelCount[0];
    const int base = level == 0 ? 0 : levelTable[2 * (level - 1)] + levelTable[2 * (level - 1) + 1];
    if (g == 0) {
        levelTable[2 * level] = base;
        levelTable[2 * level + 1] = count;
        counterB[0] = base + count;
        if (count > 0) buildScratch[0] = level;
    }
    GLOBAL int* info = (GLOBAL int*)nodes;
    for (int j = g; j < count; j += threads) {
        const int k = base + j;
        const int start = ranges[2 * j], bodies = ranges[2 * j + 1] - ranges[2 * j];
        nodes[2 * k] = MAKE_FLOAT4(0.0f, 0.0f, 0.0f, 0.0f);
        info[8 * k + 4] = start;
        info[8 * k + 5] = bodies;
        info[8 * k + 6] = NB_NO_CHILD;
        info[8 * k + 7] = level * 16;
        links[3 * k] = -1;
        links[3 * k + 1] = level;
        links[3 * k + 2] = keys[2 * start] >> nbShift(level);
        if (bodies <= NB_LEAF_BODIES) ATOMIC_ADD_INT(counterA, 1);
    }
}

KERNEL void LinkTree(GLOBAL float4* nodes, GLOBAL int* links, GLOBAL const int* counterB, GLOBAL const int* levelTable)
{
    const int k = GLOBAL_ID(0);
    if (k >= counterB[0]) return;
    const int level = links[3 * k + 1];
    if (level == 0) return;
    GLOBAL int* info = (GLOBAL int*)nodes;
    /* the parent: the last node of the level above that starts at or before this one */
    const int start = info[8 * k + 4];
    int lo = levelTable[2 * (level - 1)], hi = lo + levelTable[2 * (level - 1) + 1];
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (info[8 * mid + 4] <= start)
            lo = mid;
        else
            hi = mid;
    }
    links[3 * k] = lo;
    ATOMIC_MIN_INT(&info[8 * lo + 6], k);
    ATOMIC_ADD_INT(&info[8 * lo + 7], 1);
}

KERNEL void ComputeCenterOfMasses(GLOBAL float4* nodes, GLOBAL const int* links, GLOBAL const float4* positions,
                                  GLOBAL const float4* boundsA, GLOBAL const float4* boundsB,
                                  GLOBAL const int* counterB, int level)
{
    const int k = GLOBAL_ID(0);
    if (k >= counterB[0] || links[3 * k + 1] != level) return;
    GLOBAL int* info = (GLOBAL int*)nodes;
    const int children = info[8 * k + 7] & 15;
    float x = 0.0f, y = 0.0f, z = 0.0f, m = 0.0f;
    if (children == 0) {
        const int first = info[8 * k + 4], end = first + info[8 * k + 5];
        for (int b = first; b < end; ++b) {
            const float4 p = positions[b];
            x += p.x * p.w;
            y += p.y * p.w;
            z += p.z * p.w;
            m += p.w;
        }
    } else {
        const int first = info[8 * k + 6];
        for (int c = first; c < first + children; ++c) {
            const float4 p = nodes[2 * c];
            x += p.x * p.w;
            y += p.y * p.w;
            z += p.z * p.w;
            m += p.w;
        }
    }
    const float inv = m > 0.0f ? 1.0f / m : 0.0f;
    nodes[2 * k] = MAKE_FLOAT4(x * inv, y * inv, z * inv, m);
    if (level == 0 && children > 0) info[8 * k + 4] = NB_FLOAT_AS_INT(nbCube(boundsA, boundsB).w);
}

DEVICE_FN void nbAttract(float dx, float dy, float dz, float m, float* ax, float* ay, float* az)
{
    const float r2 = dx * dx + dy * dy + dz * dz + NB_SOFTENING2;
    const float inv = RSQRT(r2);
    const float s = m * inv * inv * inv;
    *ax += dx * s;
    *ay += dy * s;
    *az += dz * s;
}

KERNEL void CalculateForces(GLOBAL float4* forces, GLOBAL const float4* positions, GLOBAL const float4* nodes)
{
    const int i = GLOBAL_ID(0);
    GLOBAL const int* info = (GLOBAL const int*)nodes;
    const float4 p = positions[i];
    const float rootEdge = NB_INT_AS_FLOAT(info[4]);
    float ax = 0.0f, ay = 0.0f, az = 0.0f;
    int stack[NB_STACK];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const int k = stack[--top];
        const float4 c = nodes[2 * k];
        const int packed = info[8 * k + 7];
        const int children = packed & 15;
        const float edge = rootEdge / (float)(1 << (packed >> 4));
        const float dx = c.x - p.x, dy = c.y - p.y, dz = c.z - p.z;
        const float d2 = dx * dx + dy * dy + dz * dz;
        if (k != 0 && edge * edge < NB_THETA * NB_THETA * d2) {
            nbAttract(dx, dy, dz, c.w, &ax, &ay, &az);
        } else if (children == 0) {
            const int first = info[8 * k + 4], end = first + info[8 * k + 5];
            for (int b = first; b < end; ++b) {
                if (b == i) continue;
                const float4 q = positions[b];
                nbAttract(q.x - p.x, q.y - p.y, q.z - p.z, q.w, &ax, &ay, &az);
            }
        } else {
            const int firstChild = info[8 * k + 6];
            for (int ch = 0; ch < children && top < NB_STACK; ++ch) stack[top++] = firstChild + ch;
        }
    }
    forces[i] = MAKE_FLOAT4(ax, ay, az, 0.0f);
}

KERNEL void UpdateBodies(GLOBAL float4* positions, GLOBAL const float4* forces, GLOBAL float4* velocities, float dt,
                         GLOBAL float4* focus)
{
    const int i = GLOBAL_ID(0);
    const float4 a = forces[i];
    float4 v = velocities[i];
    float4 p = positions[i];
    v.x += a.x * dt;
    v.y += a.y * dt;
    v.z += a.z * dt;
    p.x += v.x * dt;
    p.y += v.y * dt;
    p.z += v.z * dt;
    velocities[i] = v;
    positions[i] = p;
    /* the marked central body is the black hole the renderer shows */
    if (v.w > 0.5f) focus[0] = MAKE_FLOAT4(p.x, p.y, p.z, 1.0f);
}
