/* The uniform hash grid of the light vertices (after the kernel dialect, rt_types.cl and
 * vcm_common.h), rebuilt every iteration: the slots are cleared before the light pass, the
 * vertices' box is reduced, each vertex counted into its cell (cells as many as pixels, cell
 * size 1 / inverse cell size), the counts prefix-summed (inclusive) into cellEnds and the
 * vertex indices scattered into cellEntries, after which cellEnds holds each cell's start. */

#define VCM_GRID_INDEX() (GLOBAL_ID(1) * GLOBAL_SIZE(0) + GLOBAL_ID(0))
#define VCM_FLT_MAX 3.4028235e38f

DEVICE_FN int vcmVertexCount(GLOBAL const int* vertexCounter, int slots) { return min(vertexCounter[0], slots); }

DEVICE_FN int vcmCellOf(GLOBAL const float* worldBox, float invCellSize, float x, float y, float z, int cells, int dx,
                        int dy, int dz)
{
    const int cx = (int)floor((x - worldBox[0]) * invCellSize) + dx;
    const int cy = (int)floor((y - worldBox[1]) * invCellSize) + dy;
    const int cz = (int)floor((z - worldBox[2]) * invCellSize) + dz;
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

/* The light vertices within the merge radius of a camera path's diffuse hit, counted over
   the 27 cells around it into the path's spare[2]; they add nothing to the image. */
KERNEL void processHashGrid(GLOBAL const VcmPath* lightVertices, GLOBAL VcmPath* paths, GLOBAL const int* cellEnds,
                            GLOBAL const int* cellEntries, GLOBAL const float* worldBox,
                            GLOBAL const VcmMaterial* materials, GLOBAL const unsigned int* textureSet0,
                            GLOBAL const unsigned int* textureSet2, GLOBAL float* accumImage, float mergeNormalisation,
                            float connectionFactor, float radius2, float invCellSize, GLOBAL const int* vertexCounter)
{
    const int i = VCM_GRID_INDEX();
    const int cells = GLOBAL_SIZE(0) * GLOBAL_SIZE(1);
    GLOBAL VcmPath* p = paths + i;
    p->spare[2] = 0.0f;
    if (!p->alive || p->position[3] <= 0.0f || !vcmDiffuse((int)p->direction[3])) return;
    const int count = vcmVertexCount(vertexCounter, cells);
    const float x = p->position[0], y = p->position[1], z = p->position[2];
    int found = 0;
    for (int dz = -1; dz <= 1; ++dz)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int cell = vcmCellOf(worldBox, invCellSize, x, y, z, cells, dx, dy, dz);
                const int start = cellEnds[cell];
                const int end = cell + 1 < cells ? cellEnds[cell + 1] : count;
                for (int k = start; k < end && k < count; ++k) {
                    GLOBAL const VcmPath* v = lightVertices + cellEntries[k];
                    const float ex = v->position[0] - x, ey = v->position[1] - y, ez = v->position[2] - z;
                    found += ex * ex + ey * ey + ez * ez <= radius2 ? 1 : 0;
                }
            }
    p->spare[2] = (float)found;
    (void)materials;
    (void)textureSet0;
    (void)textureSet2;
    (void)accumImage;
    (void)mergeNormalisation;
    (void)connectionFactor;
}
