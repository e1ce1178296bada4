/*
 * Builds the connectivity tables of the control meshes and refines them on the CPU by the
 * Catmull-Clark rules. Control tables are built in the order edges, vertices, face sides, since
 * the later ones look things up in the edges. A refinement step computes the new points first and
 * then derives the new tables from the old ones, comparing new positions to find matches. New
 * points are numbered face points, then edge points, then vertex points, so with F faces and E
 * edges old vertex v becomes F + E + v. The steps alternate between two tables held by the
 * builder.
 */
#include "subdiv/cc_table_builder.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "subdiv/cc_subdiv_scene.h"

using qb::math::Vector4;
using subdiv::samePoint;
using subdiv_int::int2;
using subdiv_int::int4;

namespace {

float creaseOf(const CCIndexTable& t, std::int32_t a, std::int32_t b)
{
    // The crease value sits in w. The mean is cut to a whole number: 1 and 2 give 1, while 0 and 1
    // give 0, a smooth edge.
    return std::trunc((t.position[a].w + t.position[b].w) / 2.0f);
}

bool sameEnds(const CCIndexTable& t, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d)
{
    const auto& p = t.position;
    // Ends are compared by place, not by index, and in either direction, because a vertex split at
    // a texture seam has several indices for one point.
    return (samePoint(p[a], p[d]) && samePoint(p[b], p[c])) || (samePoint(p[a], p[c]) && samePoint(p[b], p[d]));
}

// The frontier walk that orders a vertex point's neighbours (or faces) around it: the first
// pair starts the ring, every later pair adds the member that is not yet on the frontier.
template <class Match>
class Frontier {
public:
    Frontier(int valence, Match match) : n_(valence), match_(match) {}

    // Appends shift + both members of the first pair, then shift + the member of each later
    // pair that is not on the frontier, until the ring holds the valence.
    void add(std::int32_t a, std::int32_t b, std::vector<std::int32_t>& out, std::int32_t shift)
    {
        // Pairs (1,2), (2,3), (3,4), (4,1) with valence 4 give 1, 2, 3, 4: the frontier goes from
        // {1,2} to {1,3} to {1,4}, and the last pair finds the ring full.
        if (count_ == 0) {
            out.push_back(shift + a);
            out.push_back(shift + b);
            front_ = {a, b};
            count_ = 2;
            return;
        }
        if (count_ >= n_) return;
        const bool aOnFront = match_(a, front_.first) || match_(a, front_.second);
        out.push_back(shift + (aOnFront ? b : a));
        front_.first = advance(front_.first, a, b);
        front_.second = advance(front_.second, a, b);
        ++count_;
    }

private:
    std::int32_t advance(std::int32_t entry, std::int32_t a, std::int32_t b) const
    {
        if (match_(a, entry)) return b;
        if (match_(b, entry)) return a;
        return entry;
    }

    int n_;
    Match match_;
    int count_ = 0;
    std::pair<std::int32_t, std::int32_t> front_{-1, -1};
};

template <class Match>
Frontier<Match> frontier(int n, Match m)
{
    return Frontier<Match>(n, m);
}

}  // namespace

void CCSubdivTableBuilder::applyRules(const CCIndexTable& cur, const std::vector<Vector4>& P, std::vector<Vector4>& out)
{
    const std::size_t F = cur.faceOffset.size(), E = cur.edgeVertices.size(), V = cur.vertexOffset.size();
    // P and out must be different vectors, since out is emptied before P is read.
    out.clear();
    out.reserve(F + E + V);
    for (std::size_t f = 0; f < F; ++f) {
        Vector4 sum(0, 0, 0, 0);
        for (int j = 0; j < cur.faceValence[f]; ++j) sum += P[cur.faceVertex[cur.faceOffset[f] + j]];
        out.push_back(sum / float(cur.faceValence[f]));
    }
    for (std::size_t x = 0; x < E; ++x) {
        // A face point has the same index in out as its face, so out[f.x] is already there when
        // the edges are worked out. A smooth edge averages its ends and both face points; a sharp
        // one takes the midpoint, so the faces beside it don't pull on it.
        const int2 e = cur.edgeVertices[x], f = cur.edgeFaces[x];
        if (cur.edgeSharpness[x] == 0.0f)
            out.push_back((P[e.x] + P[e.y] + out[f.x] + out[f.y]) / 4.0f);
        else
            out.push_back((P[e.x] + P[e.y]) / 2.0f);
    }
    for (std::size_t v = 0; v < V; ++v) {
        const int n = cur.vertexValence[v], o = cur.vertexOffset[v], s = cur.vertexSharpCount[v];
        // Smooth rule, also used for a single sharp edge. The adjacency row holds n neighbours and
        // then n faces. With n = 4 the neighbours and face points weigh 1/16 each and the old
        // point 1/2, which adds up to 1.
        if (s < 2) {
            Vector4 faces(0, 0, 0, 0), neighbours(0, 0, 0, 0);
            for (int k = 0; k < n; ++k) {
                neighbours += P[cur.vertexAdjacency[o + k]];
                faces += out[cur.vertexAdjacency[o + n + k]];
            }
            const float nn = float(n * n);
            out.push_back(faces / nn + neighbours / nn + (float(n - 2) / float(n)) * P[v]);
        } else if (s == 2) {
            // On a crease only the far ends of the two sharp edges count, at 1/8 each beside 6/8
            // for the old point. The four tests find the shared index: for (5,7) and (7,9) the
            // third one holds and adds points 5 and 9.
            const int2 e0 = cur.edgeVertices[cur.vertexSharpEdges[v].x], e1 = cur.edgeVertices[cur.vertexSharpEdges[v].y];
            Vector4 sum(0, 0, 0, 0);
            if (e1.x == e0.x) sum += P[e0.y] + P[e1.y];
            if (e1.y == e0.y) sum += P[e0.x] + P[e1.x];
            if (e1.x == e0.y) sum += P[e0.x] + P[e1.y];
            if (e1.y == e0.x) sum += P[e0.y] + P[e1.x];
            sum += 6.0f * P[v];
            out.push_back(sum / 8.0f);
        } else {
            // Three or more sharp edges make a corner, which stays in place.
            out.push_back(P[v]);
        }
    }
}

namespace {

// Cuts each face into one quad per corner and writes the rows of the face points. c counts the
// corners passed so far and is also the number of the face's first quad.
void updateFaceTable(const CCIndexTable& cur, CCIndexTable& next)
{
    const std::int32_t F = std::int32_t(cur.faceOffset.size()), E = std::int32_t(cur.edgeVertices.size());
    std::int32_t c = 0;
    for (std::int32_t f = 0; f < F; ++f) {
        const std::int32_t n = cur.faceValence[f], o = cur.faceOffset[f];
        next.vertexSharpCount.push_back(0);
        next.vertexOffset.push_back(2 * c);
        next.vertexValence.push_back(n);
        next.vertexSharpEdges.push_back({-1, -1});
        next.vertexReserved.push_back(0);
        for (std::int32_t j = 0; j < n; ++j) {
            const std::int32_t prev = j == 0 ? n - 1 : j - 1;
            next.faceOffset.push_back(std::int32_t(next.faceVertex.size()));
            next.faceValence.push_back(4);
            // The order is fixed: face point first, the old corner's vertex point third.
            // updateEdgeTable finds quads by that third entry.
            next.faceVertex.insert(next.faceVertex.end(),
                                   {f, F + cur.faceEdge[o + j], F + E + cur.faceVertex[o + j], F + cur.faceEdge[o + prev]});
        }
        for (std::int32_t h = 0; h < n; ++h) next.vertexAdjacency.push_back(F + cur.faceEdge[o + h]);
        for (std::int32_t h = 0; h < n; ++h) next.vertexAdjacency.push_back(c + h);
        c += n;
    }
}

// Matches the side in both directions, as neighbouring quads may run along it opposite ways. A
// quad of -1 means none was found.
void setFaceEdge(CCIndexTable& next, std::int32_t quad, std::int32_t edge)
{
    if (quad < 0) return;
    const int2 e = next.edgeVertices[edge];
    const std::int32_t o = next.faceOffset[quad];
    for (int k = 0; k < 4; ++k) {
        const std::int32_t u = next.faceVertex[o + k], w = next.faceVertex[o + (k + 1) % 4];
        if ((u == e.x && w == e.y) || (u == e.y && w == e.x)) next.faceEdge[o + k] = edge;
    }
}

// Splits each edge into four child edges and writes the row of its edge point. The children of x
// are 4x and 4x + 1, the halves towards e.x and e.y, then 4x + 2 and 4x + 3, which run to the two
// face points. updateVertexTable relies on this numbering.
void updateEdgeTable(const CCIndexTable& cur, CCIndexTable& next)
{
    const std::int32_t F = std::int32_t(cur.faceOffset.size()), E = std::int32_t(cur.edgeVertices.size());
    const std::vector<Vector4>& P = next.position;
    // Where the face points' adjacency ends: for a cube the last face row starts at 40 with
    // valence 4, which gives 48.
    const std::int32_t base = next.vertexOffset.empty() ? 0 : next.vertexOffset.back() + 2 * next.vertexValence.back();
    for (std::int32_t x = 0; x < E; ++x) {
        const int2 e = cur.edgeVertices[x], fs = cur.edgeFaces[x];
        const float sharp = cur.edgeSharpness[x];
        std::int32_t Q[4] = {-1, -1, -1, -1};  // f0 at p, f0 at q, f1 at p, f1 at q
        const std::int32_t faces[2] = {fs.x, fs.y};
        for (int side = 0; side < 2; ++side) {
            const std::int32_t f = faces[side];
            for (std::int32_t i = 0; i < cur.faceValence[f]; ++i) {
                // Quads are numbered by running corner, so this holds while the face offsets
                // follow each other without gaps.
                const std::int32_t quad = cur.faceOffset[f] + i;
                const Vector4& corner2 = P[next.faceVertex[next.faceOffset[quad] + 2]];
                if (CCSubdivTableBuilder::nearlyEqual(P[F + E + e.x], corner2)) Q[2 * side] = quad;
                if (CCSubdivTableBuilder::nearlyEqual(P[F + E + e.y], corner2)) Q[2 * side + 1] = quad;
            }
        }
        const std::int32_t point = F + x;
        const int2 children[4][2] = {{{point, F + E + e.x}, {Q[0], Q[2]}},
                                     {{point, F + E + e.y}, {Q[1], Q[3]}},
                                     {{point, fs.x}, {Q[0], Q[1]}},
                                     {{point, fs.y}, {Q[2], Q[3]}}};
        for (int k = 0; k < 4; ++k) {
            const std::int32_t child = std::int32_t(next.edgeVertices.size());
            next.edgeVertices.push_back(children[k][0]);
            next.edgeFaces.push_back(children[k][1]);
            // The halves inherit the full sharpness, so a crease doesn't fade from level to level;
            // the inner edges are smooth.
            next.edgeSharpness.push_back(k < 2 ? sharp : 0.0f);
            setFaceEdge(next, children[k][1].x, child);
            setFaceEdge(next, children[k][1].y, child);
        }
        next.vertexSharpCount.push_back(sharp > 0 ? 2 : 0);
        next.vertexSharpEdges.push_back(sharp > 0 ? int2{4 * x, 4 * x + 1} : int2{-1, -1});
        // An edge point has four neighbours and four quads, so its row takes 8 entries: with base
        // 48, edge 2 starts at 64.
        next.vertexOffset.push_back(base + 8 * x);
        next.vertexValence.push_back(4);
        next.vertexReserved.push_back(0);
        next.vertexAdjacency.insert(next.vertexAdjacency.end(), {F + E + e.x, F + E + e.y, fs.x, fs.y, Q[0], Q[1], Q[2], Q[3]});
    }
}

// Vertex points keep the valence and sharp count of the old vertex. Their neighbours and quads are
// put in walking order, using the old faces and the child edges made by updateEdgeTable.
void updateVertexTable(const CCIndexTable& cur, CCIndexTable& next)
{
    using Builder = CCSubdivTableBuilder;
    const std::int32_t F = std::int32_t(cur.faceOffset.size()), E = std::int32_t(cur.edgeVertices.size()),
                       V = std::int32_t(cur.vertexOffset.size());
    const std::vector<Vector4>& P = next.position;
    const std::int32_t base = next.vertexOffset.empty() ? 0 : next.vertexOffset.back() + 8;
    for (std::int32_t v = 0; v < V; ++v) {
        const std::int32_t n = cur.vertexValence[v], o = cur.vertexOffset[v], W = F + E + v;
        next.vertexSharpCount.push_back(cur.vertexSharpCount[v]);
        next.vertexOffset.push_back(o + base);
        next.vertexValence.push_back(n);
        next.vertexReserved.push_back(0);

        const int2 sharp = cur.vertexSharpEdges[v];
        if (sharp.x == -1 || sharp.y == -1) {
            next.vertexSharpEdges.push_back({-1, -1});
        } else {
            const auto childAt = [&](std::int32_t e) {
                const int2 c = next.edgeVertices[4 * e];
                return Builder::nearlyEqual(P[W], P[c.x]) || Builder::nearlyEqual(P[W], P[c.y]) ? 4 * e : 4 * e + 1;
            };
            next.vertexSharpEdges.push_back({childAt(sharp.x), childAt(sharp.y)});
        }

        const std::size_t first = next.vertexAdjacency.size();
        // Edges are the same if their edge points coincide, which joins the two copies of a seam
        // edge. The test for negatives keeps unset entries from indexing P.
        auto edges = frontier(n, [&](std::int32_t a, std::int32_t b) {
            return a >= 0 && b >= 0 && Builder::nearlyEqual(P[F + a], P[F + b]);
        });
        for (std::int32_t k = 0; k < n; ++k) {
            const std::int32_t f = cur.vertexAdjacency[o + n + k], fo = cur.faceOffset[f], fn = cur.faceValence[f];
            for (std::int32_t i = 0; i < fn; ++i) {
                if (!Builder::nearlyEqual(P[F + E + cur.faceVertex[fo + i]], P[W])) continue;
                // Corner i lies between side i and the side before it, so those two edges form the
                // pair; corner 0 wraps to side fn - 1.
                edges.add(cur.faceEdge[fo + i], cur.faceEdge[fo + (i == 0 ? fn - 1 : i - 1)], next.vertexAdjacency, F);
            }
        }
        // the edge points just added; fewer than n when a listed face matched no corner
        const std::size_t ring = std::min(first + static_cast<std::size_t>(n), next.vertexAdjacency.size());
        auto faces = frontier(n, [](std::int32_t a, std::int32_t b) { return a == b; });
        for (std::size_t k = first; k < ring; ++k) {
            const std::int32_t x = next.vertexAdjacency[k] - F;
            int2 pair{-1, -1};
            // The y end of a half edge is a vertex point, so the half that ends here lies between
            // two quads around this vertex. Edge 5 offers children 20 and 21.
            for (std::int32_t child : {4 * x, 4 * x + 1})
                if (Builder::nearlyEqual(P[next.edgeVertices[child].y], P[W])) pair = next.edgeFaces[child];
            faces.add(pair.x, pair.y, next.vertexAdjacency, 0);
        }
    }
}

}  // namespace

void CCSubdivTableBuilder::countElements()
{
    for (int i = 0; i < scene_->meshCount(); ++i) {
        const CCIndexTable& t = scene_->meshTables(i);
        CCSubdivParams& p = scene_->params()[i];
        p.faceCount = std::int32_t(t.faceOffset.size());
        p.cornerCount = t.faceOffset.empty() ? 0 : t.faceOffset.back() + t.faceValence.back();
        p.vertexCount = std::int32_t(t.position.size());
    }
}

void CCSubdivTableBuilder::buildTables()
{
    for (int i = 0; i < scene_->meshCount(); ++i) {
        CCIndexTable& mesh = scene_->meshTables(i);
        buildEdges(mesh, i);
        buildVertexTables(mesh);
        buildFaceEdges(mesh);
        // Each mesh overwrites the one before, so subdivideCpu starts from the last mesh.
        a_ = mesh;
    }
}

void CCSubdivTableBuilder::buildEdges(CCIndexTable& mesh, int i)
{
    std::vector<int4> sides;
    for (std::size_t f = 0; f < mesh.faceOffset.size(); ++f) {
        const std::int32_t o = mesh.faceOffset[f], n = mesh.faceValence[f];
        for (std::int32_t j = 0; j < n; ++j)
            sides.push_back({mesh.faceVertex[o + j], mesh.faceVertex[o + (j + 1) % n], std::int32_t(f), std::int32_t(f)});
    }
    // Pairs each side with the first later one at the same place. A side with no partner gives no
    // edge, so the mesh has to be closed for complete tables.
    for (std::size_t s = 0; s + 1 < sides.size(); ++s) {
        for (std::size_t p = s + 1; p < sides.size(); ++p) {
            if (!sameEnds(mesh, sides[s].x, sides[s].y, sides[p].x, sides[p].y)) continue;
            mesh.edgeVertices.push_back({sides[s].x, sides[s].y});
            mesh.edgeFaces.push_back({sides[s].z, sides[p].z});
            mesh.edgeSharpness.push_back(creaseOf(mesh, sides[s].x, sides[s].y));
            break;
        }
    }
    // From here on seam twins are added: edges at the same place under other vertex indices, with
    // the same faces. buildFaceEdges looks edges up by index and needs them. For edge (3,8), side
    // (8,3) is passed over, but (12,15) at the same points is added.
    const std::size_t paired = mesh.edgeVertices.size();
    for (std::size_t j = 0; j < paired; ++j) {
        mesh.edgeVertexList.push_back(mesh.edgeVertices[j].x);
        mesh.edgeVertexList.push_back(mesh.edgeVertices[j].y);
    }
    for (std::size_t j = 0; j < paired; ++j) {
        const int2 e = mesh.edgeVertices[j];
        for (const int4& t : sides) {
            const bool sameIndices = (t.x == e.x || t.x == e.y) && (t.y == e.x || t.y == e.y);
            if (sameIndices || !sameEnds(mesh, e.x, e.y, t.x, t.y)) continue;
            mesh.edgeVertices.push_back({t.x, t.y});
            mesh.edgeFaces.push_back(mesh.edgeFaces[j]);
            mesh.edgeSharpness.push_back(creaseOf(mesh, t.x, t.y));
            break;
        }
    }
    if (scene_ && i >= 0 && i < scene_->meshCount())
        scene_->params()[i].edgeCount = std::int32_t(mesh.edgeVertices.size());
}

void CCSubdivTableBuilder::buildVertexTables(CCIndexTable& mesh)
{
    std::int32_t offset = 0;
    for (std::size_t v = 0; v < mesh.position.size(); ++v) {
        std::vector<Vector4> seen;
        std::vector<std::int32_t> faces, sharpEdges;
        std::int32_t valence = 0, sharpCount = 0;
        const auto consider = [&](std::int32_t candidate, std::size_t j) {
            const Vector4& at = mesh.position[candidate];
            bool repeated = false;
            // A neighbour at a place already seen is skipped, so a seam twin doesn't raise the
            // valence.
            for (const Vector4& s : seen) repeated = repeated || samePoint(s, at);
            seen.push_back(at);
            if (repeated) return;
            mesh.vertexAdjacency.push_back(candidate);
            faces.push_back(mesh.edgeFaces[j].x);
            faces.push_back(mesh.edgeFaces[j].y);
            ++valence;
            if (mesh.edgeSharpness[j] > 0) {
                ++sharpCount;
                sharpEdges.push_back(std::int32_t(j));
            }
        };
        for (std::size_t j = 0; j < mesh.edgeVertices.size(); ++j) {
            const int2 e = mesh.edgeVertices[j];
            // Comparing places gives each copy of a split vertex the whole ring of neighbours, so
            // the copies stay together when refined.
            if (samePoint(mesh.position[e.x], mesh.position[v])) consider(e.y, j);
            if (samePoint(mesh.position[e.y], mesh.position[v])) consider(e.x, j);
        }
        // Around an inner vertex each face borders two of the edges and so appears twice. Sorting
        // brings the copies together and every second entry is kept: 0,1,1,2,2,3,3,0 becomes
        // 0,1,2,3.
        for (std::size_t a = 0; a < faces.size(); ++a)  // exchange sort, as small as the valence
            for (std::size_t b = a + 1; b < faces.size(); ++b)
                if (faces[b] < faces[a]) std::swap(faces[a], faces[b]);
        for (std::size_t k = 0; k < faces.size(); k += 2) mesh.vertexAdjacency.push_back(faces[k]);
        mesh.vertexOffset.push_back(offset);
        mesh.vertexValence.push_back(valence);
        mesh.vertexSharpCount.push_back(sharpCount);
        // With more than two sharp edges the first two are stored, but applyRules reads them only
        // when the count is 2.
        mesh.vertexSharpEdges.push_back(sharpEdges.size() < 2 ? int2{-1, -1} : int2{sharpEdges[0], sharpEdges[1]});
        mesh.vertexReserved.push_back(0);
        offset += 2 * valence;
    }
}

void CCSubdivTableBuilder::buildFaceEdges(CCIndexTable& mesh)
{
    for (std::size_t f = 0; f < mesh.faceOffset.size(); ++f) {
        const std::int32_t o = mesh.faceOffset[f], n = mesh.faceValence[f];
        for (std::int32_t j = 0; j < n; ++j) {
            const std::int32_t u = mesh.faceVertex[o + j], w = mesh.faceVertex[o + (j + 1) % n];
            // Each side should find exactly one edge, because faceEdge is filled by appending and
            // has to stay parallel to faceVertex.
            for (std::size_t x = 0; x < mesh.edgeVertices.size(); ++x) {
                const int2 e = mesh.edgeVertices[x];
                if ((e.x == u && e.y == w) || (e.x == w && e.y == u)) mesh.faceEdge.push_back(std::int32_t(x));
            }
        }
    }
}

void CCSubdivTableBuilder::computeLevelSizes()
{
    std::int32_t vertexBase = 0, faceBase = 0;
    for (CCSubdivParams& p : scene_->params()) {
        const int L = p.level;
        const double F = p.faceCount, C = p.cornerCount, E = p.edgeCount, V = p.vertexCount;
        const auto pow4 = [](int k) { return std::pow(4.0, double(k)); };
        // Level 1 has one quad per corner, and each further level four times as many. A cube (C
        // 24, E 12, F 6, V 8) at level 2 has 96 faces, 192 edges and 24 + 48 + 6 + 12 + 8 = 98
        // vertices.
        p.levelFaceCount = std::int32_t(C * pow4(L - 1));
        p.levelEdgeCount = std::int32_t(E * pow4(L));
        if (L >= 2)
            p.levelVertexCount = std::int32_t(C * pow4(L - 2) + E * pow4(L - 1) + (C * (pow4(L - 2) - 1) / 3 + F) +
                                              E * (pow4(L - 1) - 1) / 3 + V);
        else  // kept as it is counted for level 1: C + 4E + V, more than the V + E + F it holds
            p.levelVertexCount = p.levelFaceCount + p.levelEdgeCount + p.vertexCount;
        p.vertexBase = vertexBase;
        p.faceBase = faceBase;
        vertexBase += p.levelVertexCount;
        faceBase += p.levelFaceCount;
    }
}

void CCSubdivTableBuilder::levelStep(CCIndexTable& cur, CCIndexTable& next)
{
    // The points come first, since the table updates compare them. Clearing next must leave these
    // new positions in place, while cur's positions can go once the rules have read them.
    applyRules(cur, cur.position, next.position);
    next.clearTopology();
    cur.position.clear();
    updateFaceTable(cur, next);
    // setFaceEdge writes by index, so the array needs its full size before the edges are done; -1
    // marks a side with no edge.
    next.faceEdge.assign(next.faceVertex.size(), -1);
    updateEdgeTable(cur, next);
    updateVertexTable(cur, next);
}

int CCSubdivTableBuilder::subdivideCpu(int levels)
{
    // Needs buildTables to have filled a_. The result ends in a_ after an even number of levels
    // and in b_ after an odd one; the control positions in a_ are gone after the first step.
    CCIndexTable* cur = &a_;
    CCIndexTable* next = &b_;
    for (int k = 0; k < levels; ++k) {
        levelStep(*cur, *next);
        std::swap(cur, next);
    }
    return levels;
}

// The distance is absolute, so distinct points must stay at least 1e-4 apart, even at deep levels,
// or the table lookups confuse them.
bool CCSubdivTableBuilder::nearlyEqual(const Vector4& a, const Vector4& b) { return qb::math::length(a - b) < 1e-4f; }

namespace {

template <class T, class Eq>
bool sameOver(const std::vector<T>& a, const std::vector<T>& b, Eq eq)
{
    // b may be longer, since only as many entries as a has are compared; swapping the arguments
    // can change the answer.
    if (b.size() < a.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!eq(a[i], b[i])) return false;
    return true;
}

bool sameInt(std::int32_t a, std::int32_t b) { return a == b; }
bool samePair(const int2& a, const int2& b) { return a.x == b.x && a.y == b.y; }
bool sameFloat(float a, float b) { return a == b; }

}  // namespace

bool CCSubdivTableBuilder::compareMeshes(CCIndexTable a, CCIndexTable b, const std::vector<Vector4>& positionsA,
                                         const std::vector<Vector4>& positionsB)
{
    // Positions may differ by rounding, while the compared tables must agree exactly, entry by
    // entry and in the same order.
    const std::size_t V = a.vertexOffset.size();
    if (positionsA.size() < V || positionsB.size() < V) return false;
    for (std::size_t v = 0; v < V; ++v)
        if (!nearlyEqual(positionsA[v], positionsB[v])) return false;
    return sameOver(a.faceOffset, b.faceOffset, sameInt) && sameOver(a.faceValence, b.faceValence, sameInt) &&
           sameOver(a.faceVertex, b.faceVertex, sameInt) && sameOver(a.faceEdge, b.faceEdge, sameInt) &&
           sameOver(a.edgeVertices, b.edgeVertices, samePair) && sameOver(a.edgeFaces, b.edgeFaces, samePair) &&
           sameOver(a.edgeSharpness, b.edgeSharpness, sameFloat) && sameOver(a.vertexOffset, b.vertexOffset, sameInt) &&
           sameOver(a.vertexValence, b.vertexValence, sameInt) &&
           sameOver(a.vertexSharpEdges, b.vertexSharpEdges, samePair) &&
           sameOver(a.vertexSharpCount, b.vertexSharpCount, sameInt) &&
           sameOver(a.vertexAdjacency, b.vertexAdjacency, sameInt);
}
