/*
 * Reorders a mesh's triangles so that those sharing recently used vertices follow each other, then
 * renumbers the vertices by first use. ReorderIndices hands the index list to
 * OptimizeTriangleOrder, a greedy pass over a simulated cache that emits the best-scoring triangle
 * next, and RemapVertices then moves the vertex data to match the new numbers. The scores come
 * from two file-level tables, which BuildVertexScoreTables must fill before VertexScore reads
 * them.
 */
#include "pxl/pxl_vertex_cache.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "pxl/pxl_mesh3.h"
#include "pxl/pxl_os.h"

namespace PXL {

namespace {

constexpr int kCacheSize = 8;
constexpr int kCacheScores = 32;
constexpr int kMaxValence = 31;
constexpr int kMaxUses = 255;
// Keeps the sums inside 16 bits: a vertex earns at most 7281 for its position and 14562 for its
// last triangle, 21843 together, so a triangle reaches at most 65529.
constexpr float kScoreScale = 7281;
constexpr float kPositionDecay = 0.03448276f;  // 1/29

std::uint16_t g_cache_position_score[kCacheScores];
std::uint16_t g_valence_score[kMaxValence + 1];

}  // namespace

void BuildVertexScoreTables()
{
    for (int i = 0; i < kCacheScores; ++i) {
        // Positions 0 to 2 hold the triangle just emitted and get a flat 0.75, less than the 1.0
        // of position 3; from there the score falls towards 0.
        const float score = i < 3 ? 0.75f : std::pow(1 - static_cast<float>(i - 3) * kPositionDecay, 1.5f);
        g_cache_position_score[i] = static_cast<std::uint16_t>(score * kScoreScale);
    }
    g_valence_score[0] = 0;
    for (int i = 1; i <= kMaxValence; ++i) {
        // Fewer remaining triangles score higher, 2.0 for one and 1.0 for four, so nearly finished
        // vertices are used up first.
        const float power = std::pow(static_cast<float>(i), -0.5f);
        const float score = static_cast<float>(2.0 * static_cast<double>(power));
        g_valence_score[i] = static_cast<std::uint16_t>(score * kScoreScale);
    }
}

// A negative cachePosition means not cached; any other must be below kCacheScores. Beyond
// kMaxValence remaining triangles only the position counts.
std::uint16_t VertexScore(int activeTriangles, int cachePosition)
{
    if (activeTriangles == 0) return 0;
    std::uint16_t score = cachePosition < 0 ? 0 : g_cache_position_score[cachePosition];
    if (activeTriangles <= kMaxValence) score = static_cast<std::uint16_t>(score + g_valence_score[activeTriangles]);
    return score;
}

// Returns the reordered indices, three per triangle with their corner order kept, or null when a
// vertex is used too often. Each index must lie in 0 to vertexCount - 1, because it subscripts the
// per-vertex arrays.
std::unique_ptr<std::int32_t[]> OptimizeTriangleOrder(const std::int32_t* indices, int triangleCount, int vertexCount)
{
    BuildVertexScoreTables();
    const std::size_t V = static_cast<std::size_t>(vertexCount), T = static_cast<std::size_t>(triangleCount);
    std::vector<std::uint8_t> useCount(V, 0);
    for (std::size_t i = 0; i < 3 * T; ++i) {
        // 255 uses or more are refused (a count of 255 would not fit the score steps)
        std::uint8_t& uses = useCount[static_cast<std::size_t>(indices[i])];
        if (uses == kMaxUses - 1) return nullptr;
        ++uses;
    }
    std::vector<std::int32_t> offset(V);
    std::vector<std::uint16_t> lastScore(V, 0);
    std::vector<std::int8_t> cachePosition(V, -1);
    std::int32_t sum = 0;
    // Turns the counts into the start of each vertex's slice of active: counts 2, 1, 3 give
    // offsets 0, 2, 3. The counts restart at 0 and grow again as the slices are filled, and from
    // then on hold the triangles still to emit.
    for (std::size_t v = 0; v < V; ++v) {
        offset[v] = sum;
        sum += useCount[v];
        useCount[v] = 0;
    }
    std::vector<bool> added(T, false);
    std::vector<std::uint16_t> triangleScore(T, 0);
    std::vector<std::int32_t> active(3 * T, 0);
    for (std::size_t t = 0; t < T; ++t)
        for (int k = 0; k < 3; ++k) {
            const std::size_t v = static_cast<std::size_t>(indices[3 * t + k]);
            active[static_cast<std::size_t>(offset[v] + useCount[v])] = static_cast<std::int32_t>(t);
            ++useCount[v];
        }
    const auto activeOf = [&](std::size_t v) { return &active[static_cast<std::size_t>(offset[v])]; };
    for (std::size_t v = 0; v < V; ++v) {
        lastScore[v] = VertexScore(useCount[v], -1);
        for (int k = 0; k < useCount[v]; ++k) {
            std::uint16_t& s = triangleScore[static_cast<std::size_t>(activeOf(v)[k])];
            s = static_cast<std::uint16_t>(s + lastScore[v]);
        }
    }

    std::int64_t chosen = -1;
    for (std::size_t t = 0; t < T; ++t)
        if (chosen < 0 || triangleScore[t] > triangleScore[static_cast<std::size_t>(chosen)]) chosen = static_cast<std::int64_t>(t);

    auto out = std::make_unique<std::int32_t[]>(3 * T);
    std::size_t emitted = 0, scan = 0;
    // The three extra slots hold vertices pushed out by the current triangle until they have been
    // rescored.
    std::int32_t cache[kCacheSize + 3];
    std::fill(std::begin(cache), std::end(cache), -1);
    while (chosen >= 0) {
        const std::size_t t = static_cast<std::size_t>(chosen);
        added[t] = true;
        for (int k = 0; k < 3; ++k) out[3 * emitted + k] = indices[3 * t + k];
        ++emitted;
        for (int k = 0; k < 3; ++k) {
            const std::size_t v = static_cast<std::size_t>(indices[3 * t + k]);
            // An uncached vertex enters from the slot just past the normal end, and the shift
            // below stops at its old slot, so nothing is lost. With 5, 6, 7 cached, triangle 7, 9,
            // 5 leaves 7, 9, 5, 6.
            const int e = cachePosition[v] < 0 ? kCacheSize + k : cachePosition[v];
            if (e >= k) {  // a vertex repeated in the triangle is in place already
                for (int j = e; j > k; --j) {
                    cache[j] = cache[j - 1];
                    if (cache[j] >= 0) ++cachePosition[static_cast<std::size_t>(cache[j])];
                }
                cache[k] = static_cast<std::int32_t>(v);
                cachePosition[v] = static_cast<std::int8_t>(k);
            }
            std::int32_t* list = activeOf(v);
            const int n = useCount[v];
            for (int a = 0; a < n; ++a)
                if (list[a] == static_cast<std::int32_t>(t)) {
                    // The last live entry fills the gap, so the slice stays dense once the count
                    // drops.
                    list[a] = list[n - 1];
                    break;
                }
            --useCount[v];
        }
        for (int i = 0; i < kCacheSize + 3 && cache[i] >= 0; ++i) {
            const std::size_t v = static_cast<std::size_t>(cache[i]);
            if (i >= kCacheSize) {
                // Must precede the scoring below, so that an evicted vertex loses its position
                // score.
                cachePosition[v] = -1;
                cache[i] = -1;
            }
            const std::uint16_t score = VertexScore(useCount[v], cachePosition[v]);
            // A falling score wraps and still adds up correctly modulo 65536: from 7281 to 5460
            // the delta is 63715, which lowers the sum by 1821.
            const std::uint16_t delta = static_cast<std::uint16_t>(score - lastScore[v]);
            for (int a = 0; a < useCount[v]; ++a) {
                std::uint16_t& s = triangleScore[static_cast<std::size_t>(activeOf(v)[a])];
                s = static_cast<std::uint16_t>(s + delta);
            }
            lastScore[v] = score;
        }
        chosen = -1;
        // Starts below zero so that a triangle with score 0 can still be chosen.
        int best = -1;
        for (int i = 0; i < kCacheSize && cache[i] >= 0; ++i) {
            const std::size_t v = static_cast<std::size_t>(cache[i]);
            for (int a = 0; a < useCount[v]; ++a) {
                const std::int32_t candidate = activeOf(v)[a];
                if (triangleScore[static_cast<std::size_t>(candidate)] > best) {
                    best = triangleScore[static_cast<std::size_t>(candidate)];
                    chosen = candidate;
                }
            }
        }
        // No cached vertex has a triangle left, so the next one in input order is taken whatever
        // its score. The scan only moves forward; when it reaches the end, chosen stays -1 and the
        // loop stops.
        if (chosen < 0) {
            while (scan < T && added[scan]) ++scan;
            if (scan < T) chosen = static_cast<std::int64_t>(scan);
        }
    }
    return out;
}

void Mesh3::OptimizeVertexCache()
{
    std::vector<std::uint16_t> remapping;
    if (ReorderIndices(remapping, 0))
        RemapVertices(remapping);
    else if (g_os)
        g_os->Log("!!!error: vertex cache order not applied to %s", m_name.c_str());
}

// Fills remapping with the old vertex number at each new one. Order 5, 2, 7, 2, 5, 9 becomes 0, 1,
// 2, 1, 0, 3 with remapping 5, 2, 7, 9. When it returns false, the indices and remapping are
// unchanged.
bool Mesh3::ReorderIndices(std::vector<std::uint16_t>& remapping, int list)
{
    std::vector<std::uint16_t>& indices = m_vertex_indices[list];
    const std::size_t c = indices.size();
    if (c == 0 || c % 3 != 0 || !IndicesInRange(list)) return false;
    const int V = *std::max_element(indices.begin(), indices.end()) + 1;
    const std::vector<std::int32_t> wide(indices.begin(), indices.end());
    const std::unique_ptr<std::int32_t[]> order = OptimizeTriangleOrder(wide.data(), static_cast<int>(c / 3), V);
    if (!order) return false;
    std::vector<std::uint16_t> oldToNew(static_cast<std::size_t>(V), 0xFFFF);
    std::uint16_t next = 0;
    for (std::size_t k = 0; k < c; ++k) {
        const std::size_t e = static_cast<std::size_t>(order[k]);
        if (oldToNew[e] == 0xFFFF) {
            remapping.push_back(static_cast<std::uint16_t>(e));
            oldToNew[e] = next++;
        }
        indices[k] = oldToNew[e];
    }
    return true;
}

namespace {

// Moves group consecutive elements per vertex: with a group of 4, old vertex 5 at new place 0
// copies elements 20 to 23 to 0 to 3. The stream keeps its length, and places that receive no
// vertex hold fill.
template <class T>
void Permute(std::vector<T>& stream, const std::vector<std::uint16_t>& remapping, std::size_t group, const T& fill)
{
    if (stream.empty()) return;
    std::vector<T> permuted(stream.size(), fill);
    for (std::size_t i = 0; i < remapping.size(); ++i)
        for (std::size_t g = 0; g < group; ++g) {
            const std::size_t from = remapping[i] * group + g, to = i * group + g;
            if (from < stream.size() && to < permuted.size()) permuted[to] = stream[from];
        }
    stream.swap(permuted);
}

}  // namespace

void Mesh3::RemapVertices(const std::vector<std::uint16_t>& remapping)
{
    for (std::vector<Vector2D>& s : m_vertex_attribs2) Permute(s, remapping, 1, Vector2D());
    for (std::vector<Vector3D>& s : m_vertex_attribs3) Permute(s, remapping, 1, Vector3D());
    Permute(m_vertex_attribs4, remapping, 1, Vector4D());
    Permute(m_vertex_matrix_indices, remapping, 4, std::uint8_t(0));
}

}  // namespace PXL
