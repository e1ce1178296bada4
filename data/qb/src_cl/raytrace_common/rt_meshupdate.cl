/* Moving meshes into world space and into the triangle array (after the kernel dialect,
 * rt_types.cl and rt_utility.cl).
 *
 * Vertices are triangle corners as the module packs its position stream: four floats
 * (x, y, z, 1), corners 3t, 3t + 1, 3t + 2 forming triangle t. Triangle t's record is
 * number t of the triangle array, so the module's position and triangle buffers line up:
 * the static triangles first, then the moving ones in the room after the kd-tree's own.
 * Each kernel takes one work item per element of first .. first + count - 1 (items past
 * the count do nothing) and reads and writes element i at index i of every array. The
 * model-space corners are only read, so an update can be repeated. */

/* Skinned corners: the sum over the corner's four (bone, weight) pairs of weight x bone
 * matrix x corner, the weights taken as they are. boneWeights holds four floats and
 * boneIndices four bytes per corner; boneMatrices one 16-float matrix per bone. */
KERNEL void skinVertsToWorld(GLOBAL const float* modelVerts, GLOBAL const float* boneWeights,
                             GLOBAL const unsigned char* boneIndices, GLOBAL const float* boneMatrices,
                             GLOBAL float* worldVerts, int first, int count)
{
    const int k = GLOBAL_ID(0);
    if (k >= count) return;
    const int i = first + k;
    float p[3], world[3] = {0.0f, 0.0f, 0.0f};
    rtLoadPoint(modelVerts, i, p);
    for (int b = 0; b < 4; ++b)
        rtAddTransformedPoint(boneMatrices + 16 * (int)boneIndices[4 * i + b], p, boneWeights[4 * i + b], world);
    rtStorePoint(worldVerts, i, world);
}

/* Rigid corners: the mesh's matrix (16 floats) times each corner. */
KERNEL void rigidVertsToWorld(GLOBAL const float* modelVerts, GLOBAL const float* matrix, GLOBAL float* worldVerts,
                              int first, int count)
{
    const int k = GLOBAL_ID(0);
    if (k >= count) return;
    const int i = first + k;
    float p[3], world[3] = {0.0f, 0.0f, 0.0f};
    rtLoadPoint(modelVerts, i, p);
    rtAddTransformedPoint(matrix, p, 1.0f, world);
    rtStorePoint(worldVerts, i, world);
}

/* The plane through onEdge with the normal normalise(n x edge), scaled to 1 at `one`. */
DEVICE_FN void rtStoreEdgePlane(GLOBAL float* plane, const float* n, const float* edge, const float* onEdge,
                                const float* one)
{
    float m[3];
    rtCross3(n, edge, m);
    rtNormalize3(m);
    rtStorePlane(plane, m, onEdge, 1.0f / (rtDot3(m, one) - rtDot3(m, onEdge)));
}

/* Triangle records (rt_types.cl) of world corners, made as the kd-tree builder makes the
 * static ones: the plane with n = normalise((p1 - p0) x (p2 - p0)), then the edge plane U
 * (0 on p2-p0, 1 at p1) and V (0 on p0-p1, 1 at p2). tris holds 12 floats per triangle. */
KERNEL void worldVertsToTris(GLOBAL const float* worldVerts, GLOBAL float* tris, int first, int count)
{
    const int k = GLOBAL_ID(0);
    if (k >= count) return;
    const int t = first + k;
    float p0[3], p1[3], p2[3], e1[3], e2[3], n[3], edge[3];
    rtLoadPoint(worldVerts, 3 * t, p0);
    rtLoadPoint(worldVerts, 3 * t + 1, p1);
    rtLoadPoint(worldVerts, 3 * t + 2, p2);
    rtSub3(p1, p0, e1);
    rtSub3(p2, p0, e2);
    rtCross3(e1, e2, n);
    rtNormalize3(n);
    GLOBAL float* record = tris + 12 * t;
    rtStorePlane(record, n, p0, 1.0f);
    rtSub3(p0, p2, edge);
    rtStoreEdgePlane(record + 4, n, edge, p2, p1);
    rtSub3(p1, p0, edge);
    rtStoreEdgePlane(record + 8, n, edge, p0, p2);
}
