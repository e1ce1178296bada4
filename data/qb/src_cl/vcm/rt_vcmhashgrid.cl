/* The uniform hash grid of the light vertices (after the kernel dialect, rt_types.cl and
 * vcm_common.h), rebuilt every iteration: the slots are cleared before the light pass, the
 * vertices' box is reduced, each vertex counted into its cell (cells as many as pixels, cell
 * size 1 / inverse cell size), the counts prefix-summed (inclusive) into cellEnds and the
 * vertex indices scattered into cellEntries, after which cellEnds holds each cell's start. */

#define VCM_GRID_INDEX() (GLOBAL_ID(1) * GLOBAL_SIZE(0) + GLOBAL_ID(0))
#define VCM_FLT_MAX 3.4028235e38f

DEVICE_FN int vcmVertexCount(GLOBAL const int* vertexCounter, int slots) { return min(vertexCounter[0], slots); }

/* A cell coordinate; a position far outside the box (an empty grid keeps its placeholder box)
 * clamps instead of overflowing the integer. */
DEVICE_FN int vcmCellCoordinate(float v) { return (int)floor(CLAMPF(v, -1.0e7f, 1.0e7f)); }

DEVICE_FN int vcmCellOf(GLOBAL const float* worldBox, float invCellSize, float x, float y, float z, int cells, int dx,
                        int dy, int dz)
{
    const int cx = vcmCellCoordinate((x - worldBox[0]) * invCellSize) + dx;
    const int cy = vcmCellCoordinate((y - worldBox[1]) * invCellSize) + dy;
    const int cz = vcmCellCoordinate((z - worldBox[2]) * invCellSize) + dz;
    return vcmCell(cx, cy, cz, cells);
}

KERNEL void resetCellEnds(GLOBAL int* cellCounts, GLOBAL int* cellEnds, GLOBAL VcmPath* lightVertices,
                          GLOBAL int* vertexCounter, GLOBAL int* cellCounter)
{
    const int i = VCM_GRID_INDEX();
    cellCounts[i] = 0;
    cellEnds[i] = 0;
    lightVertices[i].alive = 0;
    if (i == 0) {
        vertexCounter[0] = 0;
        cellCounter[0] = 0;
    }
}

/* Two boxes per group of 128: the live vertices of each half. */
KERNEL void buildWorldBox(GLOBAL const VcmPath* lightVertices, GLOBAL float* boxPartials, int pixelCount)
{
    const int lid = LOCAL_ID(0);
    if (lid >= 2) return;
    const int first = GROUP_ID(0) * 128 + lid * 64;
    const int box = GROUP_ID(0) * 2 + lid;
    if (first >= pixelCount) return;
    float lo[3] = {VCM_FLT_MAX, VCM_FLT_MAX, VCM_FLT_MAX}, hi[3] = {-VCM_FLT_MAX, -VCM_FLT_MAX, -VCM_FLT_MAX};
    for (int k = first; k < min(first + 64, pixelCount); ++k) {
        if (!lightVertices[k].alive) continue;
        for (int c = 0; c < 3; ++c) {
            lo[c] = FMIN(lo[c], lightVertices[k].position[c]);
            hi[c] = FMAX(hi[c], lightVertices[k].position[c]);
        }
    }
    for (int c = 0; c < 3; ++c) {
        boxPartials[8 * box + c] = lo[c];
        boxPartials[8 * box + 4 + c] = hi[c];
    }
    boxPartials[8 * box + 3] = 1.0f;
    boxPartials[8 * box + 7] = 1.0f;
}

KERNEL void setupCellEnds(GLOBAL int* cellCounts, GLOBAL VcmPath* lightVertices, GLOBAL const float* worldBox,
                          float invCellSize, GLOBAL const int* vertexCounter)
{
    const int i = VCM_GRID_INDEX();
    const int cells = GLOBAL_SIZE(0) * GLOBAL_SIZE(1);
    if (i >= vcmVertexCount(vertexCounter, cells)) return;
    GLOBAL VcmPath* v = lightVertices + i;
    const int cell = vcmCellOf(worldBox, invCellSize, v->position[0], v->position[1], v->position[2], cells, 0, 0, 0);
    v->spare[1] = (float)cell;
    ATOMIC_ADD_INT(cellCounts + cell, 1);
}

KERNEL void finishCellEnds(GLOBAL int* cellEnds, GLOBAL int* cellEntries, GLOBAL const VcmPath* lightVertices,
                           GLOBAL const float* worldBox, float invCellSize, GLOBAL const int* vertexCounter)
{
    const int i = VCM_GRID_INDEX();
    const int cells = GLOBAL_SIZE(0) * GLOBAL_SIZE(1);
    if (i >= vcmVertexCount(vertexCounter, cells)) return;
    const int cell = (int)lightVertices[i].spare[1];
    const int slot = ATOMIC_ADD_INT(cellEnds + cell, -1) - 1;
    cellEntries[slot] = i;
    (void)worldBox;
    (void)invCellSize;
}

/* Each cell's vertex count from its start and the next cell's, into cellEnds' own slots
   shifted by one: a check of the grid for debugging, not part of an iteration. */
KERNEL void debugCellEnds(GLOBAL const int* cellEnds, GLOBAL int* cellCounts, GLOBAL const int* vertexCounter)
{
    const int i = VCM_GRID_INDEX();
    const int cells = GLOBAL_SIZE(0) * GLOBAL_SIZE(1);
    const int end = i + 1 < cells ? cellEnds[i + 1] : vcmVertexCount(vertexCounter, cells);
    cellCounts[i] = end - cellEnds[i];
}

/* A camera path's diffuse hit merged with the light vertices within the merge radius, found
   over the 27 distinct cells around it: their weighted sum, times the normalisation, into
   the path's pixel. */
KERNEL void processHashGrid(GLOBAL const VcmPath* lightVertices, GLOBAL VcmPath* paths, GLOBAL const int* cellEnds,
                            GLOBAL const int* cellEntries, GLOBAL const float* worldBox,
                            GLOBAL const VcmMaterial* materials, GLOBAL const unsigned int* textureSet0,
                            GLOBAL const unsigned int* textureSet2, GLOBAL float* accumImage, float mergeNormalisation,
                            float connectionFactor, float radius2, float invCellSize, GLOBAL const int* vertexCounter)
{
    const int i = VCM_GRID_INDEX();
    const int cells = GLOBAL_SIZE(0) * GLOBAL_SIZE(1);
    const VcmPath p = paths[i];
    if (!p.alive || p.position[3] <= 0.0f || !vcmDiffuse((int)p.direction[3])) return;
    const int count = vcmVertexCount(vertexCounter, cells);
    const float x = p.position[0], y = p.position[1], z = p.position[2];
    const V3 n = v3load(p.normal);
    const float reverse = vcmMis(vcmDiffusePdf(n, v3scale(v3load(p.direction), -1.0f)));
    const float wCameraBase = VCM_DVCM(p) * connectionFactor;
    int visited[27];
    int seen = 0;
    V3 sum = v3(0.0f, 0.0f, 0.0f);
    for (int dz = -1; dz <= 1; ++dz)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int cell = vcmCellOf(worldBox, invCellSize, x, y, z, cells, dx, dy, dz);
                int repeated = 0;
                for (int k = 0; k < seen; ++k) repeated |= visited[k] == cell;
                if (repeated) continue; /* two neighbours hashed alike */
                visited[seen++] = cell;
                const int start = cellEnds[cell];
                const int end = cell + 1 < cells ? cellEnds[cell + 1] : count;
                for (int k = start; k < end && k < count; ++k) {
                    GLOBAL const VcmPath* v = lightVertices + cellEntries[k];
                    const float ex = v->position[0] - x, ey = v->position[1] - y, ez = v->position[2] - z;
                    if (ex * ex + ey * ey + ez * ez > radius2) continue;
                    /* the direction the light vertex was reached from, as seen at this hit */
                    const float cosCamera = -v3dot(n, v3loadg(v->direction));
                    if (cosCamera <= 0.0f) continue;
                    const float wLight = VCM_DVCM(*v) * connectionFactor + VCM_DVM(*v) * vcmMis(cosCamera / VCM_PI);
                    const float wCamera = wCameraBase + VCM_DVM(p) * reverse;
                    sum = v3add(sum, v3scale(v3loadg(v->throughput), 1.0f / (1.0f + wLight + wCamera)));
                }
            }
    const V3 value = v3scale(v3mul(v3mul(v3load(p.throughput), v3load(p.albedo)), sum), mergeNormalisation / VCM_PI);
    vcmAddPixel(accumImage, p.pixel, value);
    (void)materials;
    (void)textureSet0;
    (void)textureSet2;
}
