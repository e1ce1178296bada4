// Catmull-Clark subdivision of one mesh level per launch sequence: copy kernels bring the
// level-0 tables into a work set, the rule kernels make the next level's face, edge and
// vertex points of all four vertex attributes, the table kernels its tables. Attributes:
// positions, normals and tangents 4 floats, texture coordinates 2; pairs of ints 2 ints.
// Vertex attributes of a mesh start at its vertex offset "off" in the shared arrays.
// Creases: an edge of sharpness other than 0 takes the midpoint rule; a vertex with exactly
// two sharp edges (sharpness above 0) the crease rule along them, one with more stays put.
// Sharp edges keep their sharpness in their two halves at every level.

#define SUBDIV_NEARLY 1e-4f
// The displacement map is square, of this side; values move along the normal by this scale.
#define SUBDIV_DISPLACEMENT_SIDE 64
#define SUBDIV_DISPLACEMENT_SCALE 0.02f

DEVICE_FN int nearlyAt(GLOBAL const float* p, int a, int b)
{
    float dx = p[4 * a] - p[4 * b], dy = p[4 * a + 1] - p[4 * b + 1];
    float dz = p[4 * a + 2] - p[4 * b + 2], dw = p[4 * a + 3] - p[4 * b + 3];
    return sqrt(dx * dx + dy * dy + dz * dz + dw * dw) < SUBDIV_NEARLY;
}

// out[o] = sum over the n entries of idx (shifted) of in, scaled.
DEVICE_FN void clear4(float* s) { s[0] = s[1] = s[2] = s[3] = 0.0f; }
DEVICE_FN void add4(float* s, GLOBAL const float* a, int i, int comps)
{
    for (int k = 0; k < comps; ++k) s[k] += a[comps * i + k];
}
DEVICE_FN void store4(GLOBAL float* a, int i, const float* s, int comps, float scale)
{
    for (int k = 0; k < comps; ++k) a[comps * i + k] = s[k] * scale;
}

KERNEL void copyFaceNum(GLOBAL const int* faceOffset, GLOBAL const int* faceValence, GLOBAL const int* faceVertex,
                        GLOBAL const int* faceEdge, GLOBAL int* outOffset, GLOBAL int* outValence, GLOBAL int* outVertex,
                        GLOBAL int* outEdge, int faces)
{
    int f = GLOBAL_ID(0);
    if (f >= faces) return;
    int o = faceOffset[f], n = faceValence[f];
    outOffset[f] = o;
    outValence[f] = n;
    for (int k = 0; k < n; ++k) {
        outVertex[o + k] = faceVertex[o + k];
        outEdge[o + k] = faceEdge[o + k];
    }
}

KERNEL void copyEdgeNum(GLOBAL const int* edgeVertices, GLOBAL const int* edgeFaces, GLOBAL const float* sharpness,
                        GLOBAL int* outVertices, GLOBAL int* outFaces, GLOBAL float* outSharpness, int edges)
{
    int x = GLOBAL_ID(0);
    if (x >= edges) return;
    outSharpness[x] = sharpness[x];
    outVertices[2 * x] = edgeVertices[2 * x];
    outVertices[2 * x + 1] = edgeVertices[2 * x + 1];
    outFaces[2 * x] = edgeFaces[2 * x];
    outFaces[2 * x + 1] = edgeFaces[2 * x + 1];
}

KERNEL void copyVertexIndexNum(GLOBAL const int* adjacency, GLOBAL int* outAdjacency, int count)
{
    int i = GLOBAL_ID(0);
    if (i < count) outAdjacency[i] = adjacency[i];
}

KERNEL void copyVertexNum(GLOBAL const int* vertexOffset, GLOBAL const int* vertexValence,
                          GLOBAL const int* sharpEdges, GLOBAL const int* sharpCount, GLOBAL int* outOffset,
                          GLOBAL int* outValence, GLOBAL int* outSharp, GLOBAL int* outSharpCount,
                          GLOBAL const float* position, GLOBAL const float* texCoord,
                          GLOBAL const float* normal, GLOBAL const float* tangent, GLOBAL float* outPosition,
                          GLOBAL float* outTexCoord, GLOBAL float* outNormal, GLOBAL float* outTangent, int off,
                          int vertices)
{
    int v = GLOBAL_ID(0);
    if (v >= vertices) return;
    outOffset[v] = vertexOffset[v];
    outValence[v] = vertexValence[v];
    outSharp[2 * v] = sharpEdges[2 * v];
    outSharp[2 * v + 1] = sharpEdges[2 * v + 1];
    outSharpCount[v] = sharpCount[v];
    for (int k = 0; k < 4; ++k) {
        outPosition[4 * (off + v) + k] = position[4 * v + k];
        outNormal[4 * (off + v) + k] = normal[4 * v + k];
        outTangent[4 * (off + v) + k] = tangent[4 * v + k];
    }
    outTexCoord[2 * (off + v)] = texCoord[2 * v];
    outTexCoord[2 * (off + v) + 1] = texCoord[2 * v + 1];
}

// Four column-major bone matrices weighted; points with w = 1, directions with w = 0.
DEVICE_FN void skin(GLOBAL const float* bones, GLOBAL const int* index, GLOBAL const float* weight,
                    GLOBAL const float* in, GLOBAL float* out, int v, int at, float h)
{
    float x = in[4 * v], y = in[4 * v + 1], z = in[4 * v + 2];
    float s[4];
    clear4(s);
    for (int k = 0; k < 4; ++k) {
        GLOBAL const float* m = bones + 16 * index[4 * v + k];
        float w = weight[4 * v + k];
        s[0] += w * (m[0] * x + m[4] * y + m[8] * z + m[12] * h);
        s[1] += w * (m[1] * x + m[5] * y + m[9] * z + m[13] * h);
        s[2] += w * (m[2] * x + m[6] * y + m[10] * z + m[14] * h);
    }
    out[4 * at] = s[0];
    out[4 * at + 1] = s[1];
    out[4 * at + 2] = s[2];
    out[4 * at + 3] = in[4 * v + 3];
}

KERNEL void transform(int off, GLOBAL const int* boneIndex, GLOBAL const float* boneWeight, GLOBAL const float* bones,
                      GLOBAL const float* position, GLOBAL const float* normal, GLOBAL const float* tangent,
                      GLOBAL float* outPosition, GLOBAL float* outNormal, GLOBAL float* outTangent, int vertices)
{
    int v = GLOBAL_ID(0);
    if (v >= vertices) return;
    skin(bones, boneIndex, boneWeight, position, outPosition, v, off + v, 1.0f);
    skin(bones, boneIndex, boneWeight, normal, outNormal, v, off + v, 0.0f);
    skin(bones, boneIndex, boneWeight, tangent, outTangent, v, off + v, 0.0f);
}

DEVICE_FN void facePoint(GLOBAL const int* faceOffset, GLOBAL const int* faceVertex, int o, int n, int off, int f,
                         GLOBAL const float* cur, GLOBAL float* next, int comps)
{
    float s[4];
    clear4(s);
    for (int k = 0; k < n; ++k) add4(s, cur, off + faceVertex[o + k], comps);
    store4(next, off + f, s, comps, 1.0f / (float)n);
}

KERNEL void ccFaceRule(int off, int faces, GLOBAL const int* faceOffset, GLOBAL const int* faceValence,
                       GLOBAL const int* faceVertex, GLOBAL const float* curP, GLOBAL float* nextP,
                       GLOBAL const float* curT, GLOBAL float* nextT, GLOBAL const float* curN, GLOBAL float* nextN,
                       GLOBAL const float* curG, GLOBAL float* nextG)
{
    int f = GLOBAL_ID(0);
    if (f >= faces) return;
    int o = faceOffset[f], n = faceValence[f];
    facePoint(faceOffset, faceVertex, o, n, off, f, curP, nextP, 4);
    facePoint(faceOffset, faceVertex, o, n, off, f, curT, nextT, 2);
    facePoint(faceOffset, faceVertex, o, n, off, f, curN, nextN, 4);
    facePoint(faceOffset, faceVertex, o, n, off, f, curG, nextG, 4);
}

// The smooth rule with the two face points, the midpoint of a crease.
DEVICE_FN void edgePoint(int a, int b, int f0, int f1, int smooth, int off, int at, GLOBAL const float* cur,
                         GLOBAL float* next, int comps)
{
    float s[4];
    clear4(s);
    add4(s, cur, off + a, comps);
    add4(s, cur, off + b, comps);
    if (smooth) {
        add4(s, next, off + f0, comps);
        add4(s, next, off + f1, comps);
    }
    store4(next, off + at, s, comps, smooth ? 0.25f : 0.5f);
}

KERNEL void ccEdgeRule(int off, int edges, int faces, GLOBAL const int* edgeVertices, GLOBAL const int* edgeFaces,
                       GLOBAL const float* sharpness, GLOBAL const float* curP, GLOBAL float* nextP, GLOBAL const float* curT, GLOBAL float* nextT,
                       GLOBAL const float* curN, GLOBAL float* nextN, GLOBAL const float* curG, GLOBAL float* nextG)
{
    int x = GLOBAL_ID(0);
    if (x >= edges) return;
    int a = edgeVertices[2 * x], b = edgeVertices[2 * x + 1], f0 = edgeFaces[2 * x], f1 = edgeFaces[2 * x + 1];
    int smooth = sharpness[x] == 0.0f;
    edgePoint(a, b, f0, f1, smooth, off, faces + x, curP, nextP, 4);
    edgePoint(a, b, f0, f1, smooth, off, faces + x, curT, nextT, 2);
    edgePoint(a, b, f0, f1, smooth, off, faces + x, curN, nextN, 4);
    edgePoint(a, b, f0, f1, smooth, off, faces + x, curG, nextG, 4);
}

// By the vertex's sharp count: under 2 the smooth rule, 2 the crease rule along its two sharp
// edges, more a corner that keeps its place.
DEVICE_FN void vertexPoint(GLOBAL const int* adjacency, GLOBAL const int* sharp, int sharpCount,
                           GLOBAL const int* edgeVertices, int v, int o, int n, int off, int at, GLOBAL const float* cur,
                           GLOBAL float* next, int comps)
{
    float s[4];
    clear4(s);
    if (sharpCount > 2) {
        add4(s, cur, off + v, comps);
    } else if (sharpCount < 2) {
        float faces[4], neighbours[4];
        clear4(faces);
        clear4(neighbours);
        for (int k = 0; k < n; ++k) {
            add4(neighbours, cur, off + adjacency[o + k], comps);
            add4(faces, next, off + adjacency[o + n + k], comps);
        }
        float nn = (float)(n * n), keep = (float)(n - 2) / (float)n;
        for (int k = 0; k < comps; ++k) s[k] = faces[k] / nn + neighbours[k] / nn + keep * cur[comps * (off + v) + k];
    } else {
        int e0 = sharp[2 * v], e1 = sharp[2 * v + 1];
        int e0x = edgeVertices[2 * e0], e0y = edgeVertices[2 * e0 + 1];
        int e1x = edgeVertices[2 * e1], e1y = edgeVertices[2 * e1 + 1];
        if (e1x == e0x) { add4(s, cur, off + e0y, comps); add4(s, cur, off + e1y, comps); }
        if (e1y == e0y) { add4(s, cur, off + e0x, comps); add4(s, cur, off + e1x, comps); }
        if (e1x == e0y) { add4(s, cur, off + e0x, comps); add4(s, cur, off + e1y, comps); }
        if (e1y == e0x) { add4(s, cur, off + e0y, comps); add4(s, cur, off + e1x, comps); }
        for (int k = 0; k < comps; ++k) s[k] = (s[k] + 6.0f * cur[comps * (off + v) + k]) / 8.0f;
    }
    store4(next, off + at, s, comps, 1.0f);
}

KERNEL void ccVertexRule(int off, int vertices, int edgesAndFaces, GLOBAL const int* vertexOffset,
                         GLOBAL const int* vertexValence, GLOBAL const int* sharpEdges, GLOBAL const int* sharpCount,
                         GLOBAL const int* adjacency,
                         GLOBAL const int* edgeVertices, GLOBAL const float* curP, GLOBAL float* nextP,
                         GLOBAL const float* curT, GLOBAL float* nextT, GLOBAL const float* curN, GLOBAL float* nextN,
                         GLOBAL const float* curG, GLOBAL float* nextG)
{
    int v = GLOBAL_ID(0);
    if (v >= vertices) return;
    int o = vertexOffset[v], n = vertexValence[v], at = edgesAndFaces + v, s = sharpCount[v];
    vertexPoint(adjacency, sharpEdges, s, edgeVertices, v, o, n, off, at, curP, nextP, 4);
    vertexPoint(adjacency, sharpEdges, s, edgeVertices, v, o, n, off, at, curT, nextT, 2);
    vertexPoint(adjacency, sharpEdges, s, edgeVertices, v, o, n, off, at, curN, nextN, 4);
    vertexPoint(adjacency, sharpEdges, s, edgeVertices, v, o, n, off, at, curG, nextG, 4);
}

KERNEL void faceTableUpdate(int faces, int edges, GLOBAL const int* faceOffset, GLOBAL const int* faceValence,
                            GLOBAL const int* faceVertex, GLOBAL const int* faceEdge, GLOBAL int* nextOffset,
                            GLOBAL int* nextValence, GLOBAL int* nextVertex, GLOBAL int* nextEdge,
                            GLOBAL int* nextVertexOffset, GLOBAL int* nextVertexValence, GLOBAL int* nextSharp,
                            GLOBAL int* nextSharpCount, GLOBAL int* nextAdjacency)
{
    int f = GLOBAL_ID(0);
    if (f >= faces) return;
    int o = faceOffset[f], n = faceValence[f];
    for (int j = 0; j < n; ++j) {
        int q = o + j, prev = j == 0 ? n - 1 : j - 1;
        nextOffset[q] = 4 * q;
        nextValence[q] = 4;
        nextVertex[4 * q] = f;
        nextVertex[4 * q + 1] = faces + faceEdge[o + j];
        nextVertex[4 * q + 2] = faces + edges + faceVertex[o + j];
        nextVertex[4 * q + 3] = faces + faceEdge[o + prev];
        for (int k = 0; k < 4; ++k) nextEdge[4 * q + k] = -1;
    }
    nextVertexOffset[f] = 2 * o;
    nextVertexValence[f] = n;
    nextSharp[2 * f] = -1;
    nextSharp[2 * f + 1] = -1;
    nextSharpCount[f] = 0;
    for (int h = 0; h < n; ++h) {
        nextAdjacency[2 * o + h] = faces + faceEdge[o + h];
        nextAdjacency[2 * o + n + h] = o + h;
    }
}

DEVICE_FN void setFaceEdge(GLOBAL const int* nextVertex, GLOBAL int* nextEdge, int quad, int a, int b, int edge)
{
    if (quad < 0) return;
    for (int k = 0; k < 4; ++k) {
        int u = nextVertex[4 * quad + k], w = nextVertex[4 * quad + (k + 1) % 4];
        if ((u == a && w == b) || (u == b && w == a)) nextEdge[4 * quad + k] = edge;
    }
}

KERNEL void edgeTableUpdate(int faces, int edges, GLOBAL const int* faceOffset, GLOBAL const int* faceValence,
                            GLOBAL const int* nextVertex, GLOBAL int* nextEdge, GLOBAL const int* edgeVertices,
                            GLOBAL const int* edgeFaces, GLOBAL const float* sharpness, GLOBAL int* nextEdgeVertices,
                            GLOBAL int* nextEdgeFaces, GLOBAL float* nextSharpness, GLOBAL int* nextVertexOffset,
                            GLOBAL int* nextVertexValence, GLOBAL int* nextSharp, GLOBAL int* nextSharpCount,
                            GLOBAL int* nextAdjacency, GLOBAL const float* nextP, int off)
{
    int x = GLOBAL_ID(0);
    if (x >= edges) return;
    int p = edgeVertices[2 * x], q = edgeVertices[2 * x + 1];
    int fs[2] = {edgeFaces[2 * x], edgeFaces[2 * x + 1]};
    int Q[4] = {-1, -1, -1, -1};
    int fe = faces + edges;
    for (int side = 0; side < 2; ++side) {
        int f = fs[side];
        for (int i = 0; i < faceValence[f]; ++i) {
            int quad = faceOffset[f] + i, corner2 = off + nextVertex[4 * quad + 2];
            if (nearlyAt(nextP, off + fe + p, corner2)) Q[2 * side] = quad;
            if (nearlyAt(nextP, off + fe + q, corner2)) Q[2 * side + 1] = quad;
        }
    }
    int point = faces + x;
    float sigma = sharpness[x];
    int ends[4] = {fe + p, fe + q, fs[0], fs[1]};
    int quadsOf[4][2] = {{Q[0], Q[2]}, {Q[1], Q[3]}, {Q[0], Q[1]}, {Q[2], Q[3]}};
    for (int k = 0; k < 4; ++k) {
        int child = 4 * x + k;
        nextEdgeVertices[2 * child] = point;
        nextEdgeVertices[2 * child + 1] = ends[k];
        nextEdgeFaces[2 * child] = quadsOf[k][0];
        nextEdgeFaces[2 * child + 1] = quadsOf[k][1];
        nextSharpness[child] = k < 2 ? sigma : 0.0f;
        setFaceEdge(nextVertex, nextEdge, quadsOf[k][0], point, ends[k], child);
        setFaceEdge(nextVertex, nextEdge, quadsOf[k][1], point, ends[k], child);
    }
    int corners = faceOffset[faces - 1] + faceValence[faces - 1];
    int base = 2 * corners;
    nextVertexOffset[point] = base + 8 * x;
    nextVertexValence[point] = 4;
    // an edge point on a crease lies between the crease's two halves
    int sharp = sigma > 0.0f;
    nextSharp[2 * point] = sharp ? 4 * x : -1;
    nextSharp[2 * point + 1] = sharp ? 4 * x + 1 : -1;
    nextSharpCount[point] = sharp ? 2 : 0;
    int entries[8] = {fe + p, fe + q, fs[0], fs[1], Q[0], Q[1], Q[2], Q[3]};
    for (int k = 0; k < 8; ++k) nextAdjacency[base + 8 * x + k] = entries[k];
}

// The ring walk that orders a vertex point's neighbours or faces: see the table builder.
DEVICE_FN void frontierAdd(int a, int b, int* count, int n, int* front, GLOBAL int* out, int* at, int shift,
                           GLOBAL const float* P, int pointShift, int byPosition)
{
    if (*count == 0) {
        out[(*at)++] = shift + a;
        out[(*at)++] = shift + b;
        front[0] = a;
        front[1] = b;
        *count = 2;
        return;
    }
    if (*count >= n) return;
    int aFront = 0, m[2][2];
    for (int k = 0; k < 2; ++k) {
        int e = front[k];
        m[k][0] = byPosition ? (a >= 0 && e >= 0 && nearlyAt(P, pointShift + a, pointShift + e)) : a == e;
        m[k][1] = byPosition ? (b >= 0 && e >= 0 && nearlyAt(P, pointShift + b, pointShift + e)) : b == e;
        aFront = aFront || m[k][0];
    }
    out[(*at)++] = shift + (aFront ? b : a);
    for (int k = 0; k < 2; ++k) front[k] = m[k][0] ? b : (m[k][1] ? a : front[k]);
    ++*count;
}

KERNEL void vertexTableUpdate(int vertices, int faces, int edges, GLOBAL const int* vertexOffset,
                              GLOBAL const int* vertexValence, GLOBAL const int* sharpEdges,
                              GLOBAL const int* sharpCount, GLOBAL const int* adjacency,
                              GLOBAL int* nextVertexOffset, GLOBAL int* nextVertexValence, GLOBAL int* nextSharp,
                              GLOBAL int* nextSharpCount, GLOBAL int* nextAdjacency, GLOBAL const int* nextEdgeVertices,
                              GLOBAL const int* nextEdgeFaces, GLOBAL const int* faceOffset,
                              GLOBAL const int* faceValence, GLOBAL const int* faceVertex, GLOBAL const int* faceEdge,
                              GLOBAL const float* nextP, int off)
{
    int v = GLOBAL_ID(0);
    if (v >= vertices) return;
    int n = vertexValence[v], o = vertexOffset[v], fe = faces + edges, W = fe + v;
    int corners = faceOffset[faces - 1] + faceValence[faces - 1];
    int base = 2 * corners + 8 * edges;
    nextVertexOffset[W] = o + base;
    nextVertexValence[W] = n;
    nextSharpCount[W] = sharpCount[v];
    int s0 = sharpEdges[2 * v], s1 = sharpEdges[2 * v + 1];
    if (s0 == -1 || s1 == -1) {
        nextSharp[2 * W] = -1;
        nextSharp[2 * W + 1] = -1;
    } else {
        int es[2] = {s0, s1};
        for (int k = 0; k < 2; ++k) {
            int c = 4 * es[k];
            int near = nearlyAt(nextP, off + W, off + nextEdgeVertices[2 * c]) ||
                       nearlyAt(nextP, off + W, off + nextEdgeVertices[2 * c + 1]);
            nextSharp[2 * W + k] = near ? c : c + 1;
        }
    }
    int at = o + base, count = 0, front[2] = {-1, -1};
    for (int k = 0; k < n; ++k) {
        int f = adjacency[o + n + k], fo = faceOffset[f], fn = faceValence[f];
        for (int i = 0; i < fn; ++i) {
            if (!nearlyAt(nextP, off + fe + faceVertex[fo + i], off + W)) continue;
            frontierAdd(faceEdge[fo + i], faceEdge[fo + (i == 0 ? fn - 1 : i - 1)], &count, n, front, nextAdjacency,
                        &at, faces, nextP, off + faces, 1);
        }
    }
    int first = o + base;
    count = 0;
    front[0] = front[1] = -1;
    for (int k = 0; k < n; ++k) {
        int x = nextAdjacency[first + k] - faces, pa = -1, pb = -1;
        for (int c = 4 * x; c <= 4 * x + 1; ++c)
            if (nearlyAt(nextP, off + nextEdgeVertices[2 * c + 1], off + W)) {
                pa = nextEdgeFaces[2 * c];
                pb = nextEdgeFaces[2 * c + 1];
            }
        frontierAdd(pa, pb, &count, n, front, nextAdjacency, &at, 0, nextP, 0, 0);
    }
}

KERNEL void vertexShift(GLOBAL const float* texCoord, GLOBAL const float* normal, GLOBAL const float* displacement,
                        GLOBAL float* position, int vertices)
{
    int v = GLOBAL_ID(0);
    if (v >= vertices) return;
    float u = texCoord[2 * v] - floor(texCoord[2 * v]), w = texCoord[2 * v + 1] - floor(texCoord[2 * v + 1]);
    int x = min((int)(u * SUBDIV_DISPLACEMENT_SIDE), SUBDIV_DISPLACEMENT_SIDE - 1);
    int y = min((int)(w * SUBDIV_DISPLACEMENT_SIDE), SUBDIV_DISPLACEMENT_SIDE - 1);
    float d = displacement[y * SUBDIV_DISPLACEMENT_SIDE + x] * SUBDIV_DISPLACEMENT_SCALE;
    float nx = normal[4 * v], ny = normal[4 * v + 1], nz = normal[4 * v + 2];
    float l = sqrt(nx * nx + ny * ny + nz * nz);
    if (l > 1e-12f) {
        position[4 * v] += d * nx / l;
        position[4 * v + 1] += d * ny / l;
        position[4 * v + 2] += d * nz / l;
    }
}

KERNEL void triangleIndicesCreate(int faceBase, int off, GLOBAL const int* faceVertex, GLOBAL int* indices, int faces)
{
    int f = GLOBAL_ID(0);
    if (f >= faces) return;
    int c0 = off + faceVertex[4 * f], c1 = off + faceVertex[4 * f + 1];
    int c2 = off + faceVertex[4 * f + 2], c3 = off + faceVertex[4 * f + 3];
    int at = 6 * (faceBase + f);
    indices[at] = c0;
    indices[at + 1] = c1;
    indices[at + 2] = c2;
    indices[at + 3] = c2;
    indices[at + 4] = c3;
    indices[at + 5] = c0;
}
