/* One Barnes-Hut step over the bodies: Morton keys in the bounding cube, the bodies sorted
 * by key, an octree built from the sorted keys, centres of mass from the deepest level up,
 * the force on each body from a walk of the tree, and a kick-drift step.
 *
 * Layouts (32-bit ints unless told):
 *   mortonKeys   per body (key, index before the sort); keys have 3 x NB_LEVELS bits.
 *   sortedKeys   the same, between the sort's passes.
 *   digitChunks  per digit and chunk of the sort's pairs, the chunk's count of the digit,
 *                then its first place for it.
 *   chunkNodes   per level and chunk of the sorted bodies, the nodes that start in the
 *                chunk at the level, then the first of their places.
 *   levelTable   per level (first node, node count).
 *   nodes        per node float4 (centre of mass, mass), then int4 (first body, bodies,
 *                first child, level x 16 + children); once the centres are known, the
 *                root's first-body field holds the root cube's edge as float bits.
 *   nodeLinks    per node (parent, level, key prefix).
 *   counterB     nodes of all levels; counterA leaves; buildScratch deepest level.
 * The nodes lie level by level, each level's in key order. A node with more than
 * NB_LEAF_BODIES bodies has children at the next level; so at most
 * 1 + 8 x 10 x n / (NB_LEAF_BODIES + 1) < 2n nodes exist. Gravitational constant 1. */

#define NB_LEVELS 10
#define NB_LEAF_BODIES 40
#define NB_THETA 0.5f
#define NB_SOFTENING2 0.01f
#define NB_STACK 96
#define NB_NO_CHILD 0x7fffffff
#define NB_CHUNK_BODIES 32
#define NB_SCAN_THREADS 64
#define NB_SORT_CHUNK 256
#define NB_DIGIT_BITS 8
#define NB_DIGITS 256
#define NB_KEY_PASSES 4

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

/* a with b's components where they are smaller (nbLower) or larger; a component that is not
 * a number gives way, as in fmin and fmax. */
DEVICE_FN float nbLower(float a, float b) { return b < a || a != a ? b : a; }
DEVICE_FN float nbHigher(float a, float b) { return b > a || a != a ? b : a; }
DEVICE_FN float4 nbLower4(float4 a, float4 b)
{
    return MAKE_FLOAT4(nbLower(a.x, b.x), nbLower(a.y, b.y), nbLower(a.z, b.z), nbLower(a.w, b.w));
}
DEVICE_FN float4 nbHigher4(float4 a, float4 b)
{
    return MAKE_FLOAT4(nbHigher(a.x, b.x), nbHigher(a.y, b.y), nbHigher(a.z, b.z), nbHigher(a.w, b.w));
}

/* The smallest and largest of each component over each chunk of NB_SORT_CHUNK bodies
 * (chunkBounds: per chunk its lowest, then its highest). */
KERNEL void FindChunkBounds(GLOBAL const float4* positions, GLOBAL float4* chunkBounds, int n)
{
    const int chunk = GLOBAL_ID(0);
    const int first = chunk * NB_SORT_CHUNK;
    if (first >= n) return;
    const int last = min(first + NB_SORT_CHUNK, n);
    float4 lo = positions[first], hi = lo;
    for (int i = first + 1; i < last; ++i) {
        const float4 p = positions[i];
        lo = nbLower4(lo, p);
        hi = nbHigher4(hi, p);
    }
    chunkBounds[2 * chunk] = lo;
    chunkBounds[2 * chunk + 1] = hi;
}

/* One block of NB_SCAN_THREADS: the chunks' bounds folded into the smallest (boundsB) and
 * largest (boundsA) of each component over the bodies. */
KERNEL void FindBounds(GLOBAL const float4* chunkBounds, GLOBAL float4* boundsA, GLOBAL float4* boundsB, int n)
{
    LOCAL_ARRAY(float4, lowest, NB_SCAN_THREADS);
    LOCAL_ARRAY(float4, highest, NB_SCAN_THREADS);
    const int t = LOCAL_ID(0);
    const int chunks = (n + NB_SORT_CHUNK - 1) / NB_SORT_CHUNK;
    float4 lo = chunkBounds[0], hi = chunkBounds[1];
    for (int c = t; c < chunks; c += NB_SCAN_THREADS) {
        lo = nbLower4(lo, chunkBounds[2 * c]);
        hi = nbHigher4(hi, chunkBounds[2 * c + 1]);
    }
    lowest[t] = lo;
    highest[t] = hi;
    LOCAL_BARRIER();
    if (t == 0) {
        for (int j = 1; j < NB_SCAN_THREADS; ++j) {
            lo = nbLower4(lo, lowest[j]);
            hi = nbHigher4(hi, highest[j]);
        }
        boundsB[0] = lo;
        boundsA[0] = hi;
    }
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

/* By one block of NB_SCAN_THREADS: the values become their exclusive prefix sums, in place;
 * gives their total. */
DEVICE_FN int nbScanBlock(GLOBAL int* values, int count, LOCAL_PTR int* partial)
{
    const int t = LOCAL_ID(0);
    const int per = (count + NB_SCAN_THREADS - 1) / NB_SCAN_THREADS;
    const int first = min(t * per, count), last = min(first + per, count);
    int sum = 0;
    for (int j = first; j < last; ++j) sum += values[j];
    partial[t + 1] = sum;
    LOCAL_BARRIER();
    if (t == 0) {
        partial[0] = 0;
        for (int j = 1; j <= NB_SCAN_THREADS; ++j) partial[j] += partial[j - 1];
    }
    LOCAL_BARRIER();
    sum = partial[t];
    for (int j = first; j < last; ++j) {
        const int c = values[j];
        values[j] = sum;
        sum += c;
    }
    LOCAL_BARRIER();
    return partial[NB_SCAN_THREADS];
}

/* The key sort: NB_KEY_PASSES stable passes over NB_DIGIT_BITS of the (key, index) pairs
 * each, from the lowest: per chunk of NB_SORT_CHUNK pairs its count of each digit
 * (digitChunks[digit x chunks + chunk]), these summed over the chunks before it per digit
 * with each digit's total after the table (ScanDigits), the pairs moved to their digit's
 * place after all smaller digits' and the chunks' before, in order. */
DEVICE_FN int nbDigit(int key, int pass) { return (key >> (pass * NB_DIGIT_BITS)) & (NB_DIGITS - 1); }

KERNEL void CountDigits(GLOBAL const int* keys, GLOBAL int* digitChunks, int n, int pass)
{
    const int chunk = GLOBAL_ID(0);
    const int chunks = (n + NB_SORT_CHUNK - 1) / NB_SORT_CHUNK;
    if (chunk >= chunks) return;
    int count[NB_DIGITS];
    for (int d = 0; d < NB_DIGITS; ++d) count[d] = 0;
    const int end = min(chunk * NB_SORT_CHUNK + NB_SORT_CHUNK, n);
    for (int i = chunk * NB_SORT_CHUNK; i < end; ++i) ++count[nbDigit(keys[2 * i], pass)];
    for (int d = 0; d < NB_DIGITS; ++d) digitChunks[d * chunks + chunk] = count[d];
}

/* Thread d: digit d's counts over the chunks become their exclusive sums, its total after
 * the table. */
KERNEL void ScanDigits(GLOBAL int* digitChunks, int n)
{
    const int d = GLOBAL_ID(0);
    if (d >= NB_DIGITS) return;
    const int chunks = (n + NB_SORT_CHUNK - 1) / NB_SORT_CHUNK;
    GLOBAL int* row = digitChunks + d * chunks;
    int sum = 0;
    for (int c = 0; c < chunks; ++c) {
        const int count = row[c];
        row[c] = sum;
        sum += count;
    }
    digitChunks[NB_DIGITS * chunks + d] = sum;
}

KERNEL void ScatterDigits(GLOBAL const int* keys, GLOBAL int* sorted, GLOBAL const int* digitChunks, int n, int pass)
{
    const int chunk = GLOBAL_ID(0);
    const int chunks = (n + NB_SORT_CHUNK - 1) / NB_SORT_CHUNK;
    if (chunk >= chunks) return;
    int next[NB_DIGITS];
    int below = 0; /* pairs of smaller digits */
    for (int d = 0; d < NB_DIGITS; ++d) {
        next[d] = below + digitChunks[d * chunks + chunk];
        below += digitChunks[NB_DIGITS * chunks + d];
    }
    const int end = min(chunk * NB_SORT_CHUNK + NB_SORT_CHUNK, n);
    for (int i = chunk * NB_SORT_CHUNK; i < end; ++i) {
        const int key = keys[2 * i];
        const int j = next[nbDigit(key, pass)]++;
        sorted[2 * j] = key;
        sorted[2 * j + 1] = keys[2 * i + 1];
    }
}

KERNEL void CopySortedBodies(GLOBAL const int* keys, GLOBAL const float4* positions, GLOBAL const float4* velocities,
                             GLOBAL float4* sortedPositions, GLOBAL float4* sortedVelocities)
{
    const int i = GLOBAL_ID(0);
    const int from = keys[2 * i + 1];
    sortedPositions[i] = positions[from];
    sortedVelocities[i] = velocities[from];
}

/* The centre of mass and mass of count points (position, mass) from points[stride x first]
 * on, summed in order. */
DEVICE_FN float4 nbCentre(GLOBAL const float4* points, int stride, int first, int count)
{
    float x = 0.0f, y = 0.0f, z = 0.0f, m = 0.0f;
    for (int j = first; j < first + count; ++j) {
        const float4 p = points[stride * j];
        x += p.x * p.w;
        y += p.y * p.w;
        z += p.z * p.w;
        m += p.w;
    }
    const float inv = m > 0.0f ? 1.0f / m : 0.0f;
    return MAKE_FLOAT4(x * inv, y * inv, z * inv, m);
}

/* First index in [lo, hi) whose key's prefix above `shift` is not below p (keys ascending). */
DEVICE_FN int nbPrefixBound(GLOBAL const int* keys, int lo, int hi, int p, int shift)
{
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if ((keys[2 * mid] >> shift) < p)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

/* The level of the leaf holding body i: the first whose run of i's key prefix has at most
 * NB_LEAF_BODIES bodies, else the deepest. */
DEVICE_FN int nbLeafLevel(GLOBAL const int* keys, int n, int i)
{
    int lo = 0, hi = n;
    for (int level = 0; level < NB_LEVELS; ++level) {
        const int shift = nbShift(level), p = keys[2 * i] >> shift;
        lo = nbPrefixBound(keys, lo, i, p, shift);
        hi = nbPrefixBound(keys, i + 1, hi, p + 1, shift);
        if (hi - lo <= NB_LEAF_BODIES) return level;
    }
    return NB_LEVELS;
}

/* The nodes that start at the bodies of one chunk, level by level: a node is a run of
 * bodies of one key prefix inside a node of more than NB_LEAF_BODIES bodies, and its first
 * body starts it at its level and at every deeper one down to its leaf. Counted into
 * count[level]; with nodes given, node k = base[level] + count[level] written as well
 * (the bodies in key order at positions). */
DEVICE_FN void nbChunkNodes(GLOBAL const int* keys, int n, int chunk, int* count, const int* base,
                            GLOBAL float4* nodes, GLOBAL int* links, GLOBAL const float4* positions, GLOBAL int* leaves)
{
    const int b0 = chunk * NB_CHUNK_BODIES, b1 = min(b0 + NB_CHUNK_BODIES, n);
    int leaf = b0 == 0 ? 0 : nbLeafLevel(keys, n, b0 - 1); /* of the body before */
    GLOBAL int* info = (GLOBAL int*)nodes;
    for (int i = b0; i < b1; ++i) {
        int level = 0;
        if (i > 0) {
            const int a = keys[2 * (i - 1)], b = keys[2 * i];
            level = 1;
            while (level <= leaf && (a >> nbShift(level)) == (b >> nbShift(level))) ++level;
            if (level > leaf) continue; /* in the leaf of the body before */
        }
        int end = n;
        for (;; ++level) {
            const int shift = nbShift(level), prefix = keys[2 * i] >> shift;
            end = nbPrefixBound(keys, i + 1, end, prefix + 1, shift);
            const int bodies = end - i;
            if (nodes) {
                const int k = base[level] + count[level];
                /* the first child starts here too; the parent is the last node of the level
                 * above that started at or before this body */
                int children = 0;
                if (bodies > NB_LEAF_BODIES && level < NB_LEVELS) {
                    const int below = nbShift(level + 1);
                    for (int j = i; j < end; ++children)
                        j = nbPrefixBound(keys, j + 1, end, (keys[2 * j] >> below) + 1, below);
                }
                nodes[2 * k] = children > 0 ? MAKE_FLOAT4(0.0f, 0.0f, 0.0f, 0.0f) : nbCentre(positions, 1, i, bodies);
                info[8 * k + 4] = i;
                info[8 * k + 5] = bodies;
                info[8 * k + 6] = children > 0 ? base[level + 1] + count[level + 1] : NB_NO_CHILD;
                info[8 * k + 7] = level * 16 + children;
                links[3 * k] = level == 0 ? -1 : base[level - 1] + count[level - 1] - 1;
                links[3 * k + 1] = level;
                links[3 * k + 2] = prefix;
                if (bodies <= NB_LEAF_BODIES) ATOMIC_ADD_INT(leaves, 1);
            }
            ++count[level];
            if (bodies <= NB_LEAF_BODIES || level == NB_LEVELS) break;
        }
        leaf = level;
    }
}

/* Per chunk of NB_CHUNK_BODIES sorted bodies, its nodes of each level: chunkNodes[level x
 * chunks + chunk]. */
KERNEL void CountNodes(GLOBAL const int* keys, GLOBAL int* chunkNodes, int n)
{
    const int chunk = GLOBAL_ID(0);
    const int chunks = (n + NB_CHUNK_BODIES - 1) / NB_CHUNK_BODIES;
    if (chunk >= chunks) return;
    int count[NB_LEVELS + 1];
    for (int level = 0; level <= NB_LEVELS; ++level) count[level] = 0;
    nbChunkNodes(keys, n, chunk, count, 0, 0, 0, 0, 0);
    for (int level = 0; level <= NB_LEVELS; ++level) chunkNodes[level * chunks + chunk] = count[level];
}

/* One block: the chunks' counts, level by level, become each chunk's first node there; the
 * level table, the node count and the deepest level with nodes follow, the leaf count
 * starts from zero. */
KERNEL void ScanNodes(GLOBAL int* chunkNodes, GLOBAL int* levelTable, GLOBAL int* counterB, GLOBAL int* buildScratch,
                      int n, GLOBAL int* counterA)
{
    LOCAL_ARRAY(int, partial, NB_SCAN_THREADS + 1);
    const int t = LOCAL_ID(0);
    const int chunks = (n + NB_CHUNK_BODIES - 1) / NB_CHUNK_BODIES;
    const int total = nbScanBlock(chunkNodes, (NB_LEVELS + 1) * chunks, partial);
    if (t <= NB_LEVELS) {
        const int base = chunkNodes[t * chunks];
        const int end = t == NB_LEVELS ? total : chunkNodes[(t + 1) * chunks];
        levelTable[2 * t] = base;
        levelTable[2 * t + 1] = end - base;
        if (t == 0) {
            counterB[0] = total;
            counterA[0] = 0; /* WriteNodes counts the leaves */
            int deepest = 0;
            for (int level = 1; level <= NB_LEVELS; ++level)
                if (chunkNodes[level * chunks] < total) deepest = level;
            buildScratch[0] = deepest;
        }
    }
}

/* The nodes that start in each chunk, at the places ScanNodes gave the chunk: bodies,
 * children, level, parent and key prefix; the leaves' centres of mass (the others' zero
 * until ComputeCenterOfMasses). */
KERNEL void WriteNodes(GLOBAL float4* nodes, GLOBAL int* links, GLOBAL const int* keys, GLOBAL const int* chunkNodes,
                       GLOBAL const float4* positions, int n, GLOBAL int* counterA)
{
    const int chunk = GLOBAL_ID(0);
    const int chunks = (n + NB_CHUNK_BODIES - 1) / NB_CHUNK_BODIES;
    if (chunk >= chunks) return;
    int count[NB_LEVELS + 1], base[NB_LEVELS + 1];
    for (int level = 0; level <= NB_LEVELS; ++level) {
        count[level] = 0;
        base[level] = chunkNodes[level * chunks + chunk];
    }
    nbChunkNodes(keys, n, chunk, count, base, nodes, links, positions, counterA);
}

/* One block: the centres of mass of the nodes with children, from the deepest level up, from
 * their children's (the leaves' are WriteNodes'); then the root's cube edge in its
 * first-body field. */
KERNEL void ComputeCenterOfMasses(GLOBAL float4* nodes, GLOBAL const int* levelTable, GLOBAL const float4* boundsA,
                                  GLOBAL const float4* boundsB)
{
    GLOBAL int* info = (GLOBAL int*)nodes;
    for (int level = NB_LEVELS - 1; level >= 0; --level) {
        const int base = levelTable[2 * level], end = base + levelTable[2 * level + 1];
        for (int k = base + LOCAL_ID(0); k < end; k += LOCAL_SIZE(0)) {
            const int children = info[8 * k + 7] & 15;
            if (children == 0) continue;
            nodes[2 * k] = nbCentre(nodes, 2, info[8 * k + 6], children);
            if (level == 0) info[8 * k + 4] = NB_FLOAT_AS_INT(nbCube(boundsA, boundsB).w);
        }
        LOCAL_BARRIER();
    }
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
    /* the square of each level's cube edge */
    float edge2[NB_LEVELS + 1];
    for (int level = 0; level <= NB_LEVELS; ++level) {
        const float edge = rootEdge / (float)(1 << level);
        edge2[level] = edge * edge;
    }
    float ax = 0.0f, ay = 0.0f, az = 0.0f;
    int stack[NB_STACK];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const int k = stack[--top];
        const float4 c = nodes[2 * k];
        const int packed = info[8 * k + 7];
        const int children = packed & 15;
        const float dx = c.x - p.x, dy = c.y - p.y, dz = c.z - p.z;
        const float d2 = dx * dx + dy * dy + dz * dz;
        if (k != 0 && edge2[packed >> 4] < NB_THETA * NB_THETA * d2) {
            nbAttract(dx, dy, dz, c.w, &ax, &ay, &az);
        } else if (children == 0) {
            /* the leaf's bodies but this one, in order */
            const int first = info[8 * k + 4], end = first + info[8 * k + 5];
            const int self = i >= first && i < end ? i : end;
            for (int b = first; b < self; ++b) {
                const float4 q = positions[b];
                nbAttract(q.x - p.x, q.y - p.y, q.z - p.z, q.w, &ax, &ay, &az);
            }
            for (int b = self + 1; b < end; ++b) {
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
