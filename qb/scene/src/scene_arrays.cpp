#include "qb/scene/scene_arrays.h"

namespace qb {

namespace {

template <class T>
void freeArray(std::vector<T>& array)
{
    std::vector<T>().swap(array);
}

template <class T>
void loadArray(std::vector<T>& array, const std::string& path)
{
    std::uint64_t size = 0;
    InputStream stream = loadFile(path, size);
    readArray(std::move(stream), array, size);
}

}  // namespace

// The eight scene arrays with their cache file names, in file order.
template <class Geometry, class Visit>
void forEachSceneArray(Geometry& g, Visit visit)
{
    visit("vertexIndices.dat", g.vertexIndices);
    visit("vertexPoints.dat", g.vertexPoints);
    visit("vertexNormals.dat", g.vertexNormals);
    visit("textureCoordinates.dat", g.textureCoordinates);
    visit("tangentCoordinates.dat", g.tangentCoordinates);
    visit("textureDiffuse.dat", g.textureDiffuse);
    visit("textureNormal.dat", g.textureNormal);
    visit("textureMask.dat", g.textureMask);
}

void SceneGeometry::release()
{
    forEachSceneArray(*this, [](const char*, auto& array) { freeArray(array); });
    freeArray(kdAABB);
    freeArray(kdTriRegistry);
    freeArray(kdNodePool);
    freeArray(kdNodeTriId);
    freeArray(kdNodeAABBpp);
    freeArray(kdNodeRope);
    freeArray(tris);
}

void SceneGeometry::clearSkinning()
{
    boneWeights.clear();
    boneIndices.clear();
}

void SceneGeometry::clearSceneArrays()
{
    forEachSceneArray(*this, [](const char*, auto& array) { array.clear(); });
}

void saveSceneDat(const SceneGeometry& g, const std::string& folder)
{
    forEachSceneArray(g, [&](const char* file, const auto& array) { writeArray(array, folder + file); });
}

void loadSceneDat(SceneGeometry& g, const std::string& base)
{
    forEachSceneArray(g, [&](const char* file, auto& array) { loadArray(array, base + "scene_dat/" + file); });
}

void loadKdTreeDat(SceneGeometry& g, const std::string& folder)
{
    loadArray(g.kdAABB, folder + "kdaabb.dat");
    loadArray(g.kdNodeAABBpp, folder + "kdnodeAABBpp.dat");
    loadArray(g.kdNodePool, folder + "kdnodepool.dat");
    loadArray(g.kdNodeRope, folder + "kdnoderope.dat");
    loadArray(g.kdNodeTriId, folder + "kdnodetriid.dat");
    loadArray(g.kdTriRegistry, folder + "kdtriregistry.dat");
    loadArray(g.tris, folder + "tris.dat");
}

void loadAmbientOcclusionDat(SceneGeometry& g, const std::string& folder, bool dynamic)
{
    const std::string sub = folder + (dynamic ? "dynamic/" : "static/");
    loadArray(g.amboccPoints, sub + "amboccPoints.dat");
    loadArray(g.amboccNormals, sub + "amboccNormals.dat");
}

}  // namespace qb
