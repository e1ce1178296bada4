/* Nearest hits of rays with the static triangles: a stackless walk of the kd-tree along
 * the ropes of its leaves, triangles tested through their three planes. */

DEVICE_FN float rtPlaneAt(GLOBAL const float* plane, float x, float y, float z)
{
    return plane[0] * x + plane[1] * y + plane[2] * z + plane[3];
}

/* Whether the ray meets triangle `id` at tmin < t < *tbest; then the hit is stored and
 * *tbest lowered. */
DEVICE_FN int rtHitTriangle(GLOBAL const float* tris, int id, const RtRay* r, float* tbest, RtHit* hit)
{
    GLOBAL const float* tri = tris + 12 * id;
    const float denom = tri[0] * r->dx + tri[1] * r->dy + tri[2] * r->dz;
    if (denom == 0.0f) return 0;
    const float t = -rtPlaneAt(tri, r->ox, r->oy, r->oz) / denom;
    if (!(t > r->tmin && t < *tbest)) return 0;
    const float x = r->ox + t * r->dx, y = r->oy + t * r->dy, z = r->oz + t * r->dz;
    const float u = rtPlaneAt(tri + 4, x, y, z);
    const float v = rtPlaneAt(tri + 8, x, y, z);
    if (!(u >= 0.0f && v >= 0.0f && u + v <= 1.0f)) return 0;
    *tbest = t;
    hit->t = t;
    hit->u = u;
    hit->v = v;
    hit->triangle = id;
    return 1;
}

/* The component of (x, y, z) on the axis (0, 1, 2), chosen by its bits: a chain of
 * comparisons with the axis would become a switch, which stops the vectoriser. */
DEVICE_FN float rtOnAxis(int axis, float x, float y, float z) { return (axis & 2) ? z : (axis & 1) ? y : x; }

DEVICE_FN float rtOrigin(const RtRay* r, int axis) { return rtOnAxis(axis, r->ox, r->oy, r->oz); }

DEVICE_FN float rtDirection(const RtRay* r, int axis) { return rtOnAxis(axis, r->dx, r->dy, r->dz); }

/* The ray's span [*tnear, *tfar] inside the box; 0 when it misses it. */
DEVICE_FN int rtClip(GLOBAL const RtBox* box, const RtRay* r, float* tnear, float* tfar)
{
    for (int a = 0; a < 3; ++a) {
        const float o = rtOrigin(r, a), d = rtDirection(r, a);
        if (d == 0.0f) {
            if (o < box->min[a] || o > box->max[a]) return 0;
            continue;
        }
        float t0 = (box->min[a] - o) / d, t1 = (box->max[a] - o) / d;
        if (t0 > t1) {
            const float s = t0;
            t0 = t1;
            t1 = s;
        }
        *tnear = FMAX(*tnear, t0);
        *tfar = FMIN(*tfar, t1);
    }
    return *tnear <= *tfar;
}

/* The walk: descend from the node to the leaf holding the entry point, test its
 * triangles, leave through the nearest face of its box along that face's rope; done at a
 * hit inside the leaf, at the scene border or without a rope. With maskTexels set, hits
 * the mesh's mask makes transparent (red below maskThreshold) are passed through. */
DEVICE_FN RtHit rtWalkKdTree(const RtRay* r, GLOBAL const float* tris, GLOBAL const RtBox* sceneBox,
                             GLOBAL const RtKdNode* nodes, GLOBAL const int* registry, GLOBAL const int* leafTriIds,
                             GLOBAL const float* leafBoxes, GLOBAL const int* ropes, float maskThreshold,
                             GLOBAL const float* texCoords, GLOBAL const int* triangleMeshIds,
                             GLOBAL const RtMeshTextures* meshTextures, GLOBAL const unsigned int* maskTexels)
{
    RtHit hit = rtNoHit();
    float tnear = r->tmin, tfar = r->tmax;
    if (!rtClip(sceneBox, r, &tnear, &tfar)) return hit;
    float tbest = r->tmax;
    int node = 0;
    for (int step = 0; step < RT_MAX_STEPS && node >= 0; ++step) {
        const float px = r->ox + tnear * r->dx, py = r->oy + tnear * r->dy, pz = r->oz + tnear * r->dz;
        while ((nodes[node].word & 3u) != 3u) {
            const RtKdNode n = nodes[node];
            const int axis = (int)(n.word & 3u);
            const float p = rtOnAxis(axis, px, py, pz);
            const int left = p < n.split || (p == n.split && rtDirection(r, axis) <= 0.0f);
            node = (int)(n.word >> 2) + (left ? 0 : 1);
        }
        const int leaf = (int)(nodes[node].word >> 2);
        for (int k = leafTriIds[leaf]; registry[k] != -1; ++k) {
            RtHit candidate;
            float tcandidate = tbest;
            if (!rtHitTriangle(tris, registry[k], r, &tcandidate, &candidate)) continue;
            if (maskTexels &&
                rtMasked(candidate.triangle, candidate.u, candidate.v, maskThreshold, texCoords, triangleMeshIds,
                         meshTextures, maskTexels))
                continue;
            tbest = tcandidate;
            hit = candidate;
        }
        GLOBAL const float* box = leafBoxes + 6 * leaf;
        float texit = tfar;
        int face = -1;
        for (int a = 0; a < 3; ++a) {
            const float d = rtDirection(r, a);
            if (d == 0.0f) continue;
            const float t = ((d > 0.0f ? box[3 + a] : box[a]) - rtOrigin(r, a)) / d;
            if (t < texit) {
                texit = t;
                face = 2 * a + (d > 0.0f ? 1 : 0);
            }
        }
        if (hit.triangle >= 0 && hit.t <= texit) break;
        if (face < 0 || texit >= tfar) break;
        node = ropes[6 * leaf + face];
        tnear = FMAX(tnear, texit);
    }
    return hit;
}

DEVICE_FN int rtActiveRay(GLOBAL const int* rayValues, GLOBAL const RtRay* rays, int index, RtRay* r)
{
    if (rayValues[index] < 0) return 0;
    *r = rays[index];
    return 1;
}

KERNEL void intersectScene_KDTree(GLOBAL const int* rayValues, GLOBAL const RtRay* rays, GLOBAL const float* tris,
                                  GLOBAL const RtBox* sceneBox, GLOBAL const RtKdNode* nodes,
                                  GLOBAL const int* registry, GLOBAL const int* leafTriIds,
                                  GLOBAL const float* leafBoxes, GLOBAL const int* ropes, GLOBAL RtHit* hits)
{
    const int index = RT_RAY_INDEX();
    RtRay r;
    if (!rtActiveRay(rayValues, rays, index, &r)) return;
    hits[index] = rtWalkKdTree(&r, tris, sceneBox, nodes, registry, leafTriIds, leafBoxes, ropes, 0.0f, 0, 0, 0, 0);
}

/* As intersectScene_KDTree, passing through where the hit mesh's mask is below
 * maskThreshold. */
KERNEL void intersectScene_KDTreeEX(float maskThreshold, GLOBAL const int* rayValues, GLOBAL const RtRay* rays,
                                    GLOBAL const float* tris, GLOBAL const float* texCoords,
                                    GLOBAL const int* triangleMeshIds, GLOBAL const RtMeshTextures* meshTextures,
                                    GLOBAL const unsigned int* maskTexels, GLOBAL const RtBox* sceneBox,
                                    GLOBAL const RtKdNode* nodes, GLOBAL const int* registry,
                                    GLOBAL const int* leafTriIds, GLOBAL const float* leafBoxes,
                                    GLOBAL const int* ropes, GLOBAL RtHit* hits)
{
    const int index = RT_RAY_INDEX();
    RtRay r;
    if (!rtActiveRay(rayValues, rays, index, &r)) return;
    hits[index] = rtWalkKdTree(&r, tris, sceneBox, nodes, registry, leafTriIds, leafBoxes, ropes, maskThreshold,
                               texCoords, triangleMeshIds, meshTextures, maskTexels);
}

/* A one-level hierarchy: every one of the first triangleCount triangles is tested. */
KERNEL void intersectScene_BVH(GLOBAL const int* rayValues, GLOBAL const RtRay* rays, GLOBAL const float* tris,
                               int triangleCount, GLOBAL RtHit* hits)
{
    const int index = RT_RAY_INDEX();
    RtRay r;
    if (!rtActiveRay(rayValues, rays, index, &r)) return;
    RtHit hit = rtNoHit();
    float tbest = r.tmax;
    for (int id = 0; id < triangleCount; ++id) rtHitTriangle(tris, id, &r, &tbest, &hit);
    hits[index] = hit;
}
