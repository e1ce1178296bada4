/*
 * Casts rays on the host in two ways that can be checked against each other. castBruteForce tries
 * the triangles in index order, while castRopes walks the kd-tree from leaf to leaf; both accept
 * hits through hitTriangle, so they share one rule for range and edges. closeCall repeats the
 * plane arithmetic to find rays whose result rounding could change.
 */
#include "kdtree_reference/ray_cast.h"

#include <algorithm>
#include <cmath>


namespace kdtree_reference {

namespace {

float planeAt(const float* plane, float x, float y, float z) { return plane[0] * x + plane[1] * y + plane[2] * z + plane[3]; }

// The barycentric weights at the ray's point t of a triangle's plane; false when the ray
// runs parallel to it.
bool planePoint(const float* tri, const RayRecord& ray, float& t, float& u, float& v)
{
    const float* o = ray.origin;
    const float* d = ray.direction;
    const float denom = tri[0] * d[0] + tri[1] * d[1] + tri[2] * d[2];
    if (denom == 0.0f) return false;
    // t counts in lengths of the direction, which need not be normalised: for the plane z = 2,
    // origin 0 and direction (0, 0, 4), t is 2 / 4 = 0.5.
    t = -planeAt(tri, o[0], o[1], o[2]) / denom;
    const float x = o[0] + t * d[0], y = o[1] + t * d[1], z = o[2] + t * d[2];
    u = planeAt(tri + 4, x, y, z);
    v = planeAt(tri + 8, x, y, z);
    return true;
}

// The ray's span inside a box given as min x, y, z then max x, y, z.
bool clip(const float* lo, const float* hi, const RayRecord& ray, float& tnear, float& tfar)
{
    for (int a = 0; a < 3; ++a) {
        const float o = ray.origin[a], d = ray.direction[a];
        // A ray parallel to this pair of faces would divide by zero; it either lies between them,
        // which sets no limit, or misses the box.
        if (d == 0.0f) {
            if (o < lo[a] || o > hi[a]) return false;
            continue;
        }
        float t0 = (lo[a] - o) / d, t1 = (hi[a] - o) / d;
        if (t0 > t1) std::swap(t0, t1);
        // The span only shrinks from what the caller passed in, so tnear and tfar must be set to
        // the ray's own range first.
        tnear = std::max(tnear, t0);
        tfar = std::min(tfar, t1);
    }
    return tnear <= tfar;
}

}  // namespace

bool hitTriangle(const std::vector<float>& tris, std::size_t triangle, const RayRecord& ray, float tbest, float& t,
                 float& u, float& v)
{
    float tt, uu, vv;
    if (!planePoint(&tris[12 * triangle], ray, tt, uu, vv)) return false;
    // The negated form also rejects a NaN. Because tt must be strictly below tbest, the first of
    // two equally near triangles is kept.
    if (!(tt > ray.origin[3] && tt < tbest)) return false;
    if (!(uu >= 0.0f && vv >= 0.0f && uu + vv <= 1.0f)) return false;
    t = tt;
    u = uu;
    v = vv;
    return true;
}

HitRecord castBruteForce(const std::vector<float>& tris, std::size_t triangles, const RayRecord& ray)
{
    HitRecord hit;
    hit.t = qb::cm::kNoHitT;
    float tbest = ray.direction[3];
    for (std::size_t i = 0; i < triangles; ++i) {
        float t, u, v;
        if (hitTriangle(tris, i, ray, tbest, t, u, v)) {
            tbest = t;
            hit = {t, u, v, std::int32_t(i)};
        }
    }
    return hit;
}

bool closeCall(const std::vector<float>& tris, std::size_t triangles, const RayRecord& ray, float eps)
{
    const HitRecord best = castBruteForce(tris, triangles, ray);
    const float reach = best.triangle >= 0 ? best.t : ray.direction[3];
    for (std::size_t i = 0; i < triangles; ++i) {
        float t, u, v;
        if (!planePoint(&tris[12 * i], ray, t, u, v) || !std::isfinite(t)) continue;
        if (t < ray.origin[3] - eps || t > reach + eps * (1.0f + std::fabs(reach))) continue;
        // The smallest of the three weights tells how far inside the point lies: u 0.3 and v
        // 0.69995 leave 0.00005, a close call at eps 1e-4.
        const float margin = std::min({u, v, 1.0f - u - v});
        const bool inside = margin >= 0.0f;
        if (std::fabs(margin) < eps) return true;  // on an edge
        if (inside && std::int32_t(i) != best.triangle && best.triangle >= 0 &&
            std::fabs(t - best.t) < eps * (1.0f + std::fabs(t)))
            return true;  // an equally near hit
        if (inside && (std::fabs(t - ray.origin[3]) < eps || std::fabs(t - ray.direction[3]) < eps)) return true;
    }
    return false;
}

HitRecord castRopes(const qb::SceneGeometry& kd, const RayRecord& ray)
{
    HitRecord hit;
    hit.t = qb::cm::kNoHitT;
    const qb::KDAABB& scene = kd.kdAABB[0];
    float tnear = ray.origin[3], tfar = ray.direction[3];
    if (!clip(scene.min, scene.max, ray, tnear, tfar)) return hit;
    float tbest = ray.direction[3];
    std::int32_t node = 0;
    // checked ropes lead to each leaf at most once
    const std::size_t maxSteps = kd.kdNodeTriId.size();
    for (std::size_t step = 0; step < maxSteps && node >= 0; ++step) {
        // descend to the leaf that holds the entry point
        float p[3];
        for (int a = 0; a < 3; ++a) p[a] = ray.origin[a] + tnear * ray.direction[a];
        while (!kd.kdNodePool[std::size_t(node)].isLeaf()) {
            const qb::KDNode& n = kd.kdNodePool[std::size_t(node)];
            const int axis = int(n.axis());
            // A point exactly on the split plane goes to the side the ray is heading for,
            // otherwise the walk could step back into the leaf it just left.
            const bool left = p[axis] < n.split || (p[axis] == n.split && ray.direction[axis] <= 0.0f);
            node = std::int32_t(n.index()) + (left ? 0 : 1);
        }
        const std::size_t leaf = kd.kdNodePool[std::size_t(node)].index();
        // The leaf's triangle ids run up to a -1, so an empty leaf must point at a -1 too.
        for (std::size_t k = std::size_t(kd.kdNodeTriId[leaf]); kd.kdTriRegistry[k] != -1; ++k) {
            float t, u, v;
            const std::size_t id = std::size_t(kd.kdTriRegistry[k]);
            if (hitTriangle(kd.tris, id, ray, tbest, t, u, v)) {
                tbest = t;
                hit = {t, u, v, std::int32_t(id)};
            }
        }
        // leave through the nearest face of the leaf's box
        const float* box = &kd.kdNodeAABBpp[6 * leaf];
        // Starting at tfar leaves face at -1 when the ray ends inside this leaf.
        float texit = tfar;
        int face = -1;
        for (int a = 0; a < 3; ++a) {
            const float d = ray.direction[a];
            if (d == 0.0f) continue;
            const float t = ((d > 0.0f ? box[3 + a] : box[a]) - ray.origin[a]) / d;
            if (t < texit) {
                texit = t;
                face = 2 * a + (d > 0.0f ? 1 : 0);
            }
        }
        // A triangle can reach beyond this leaf, so a hit past the exit is not final yet: a nearer
        // one may wait in the next leaf. tbest keeps it as the limit meanwhile.
        if (hit.triangle >= 0 && hit.t <= texit) break;
        if (face < 0 || texit >= tfar) break;
        // The rope may name an interior node, from which the next step descends, or be -1 at the
        // scene's border, which ends the loop.
        node = kd.kdNodeRope[6 * leaf + std::size_t(face)];
        tnear = std::max(tnear, texit);
    }
    return hit;
}

}  // namespace kdtree_reference
