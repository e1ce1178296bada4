/*
 * Frees, clears, saves and loads the arrays of a SceneGeometry. forEachSceneArray pairs the scene
 * arrays with their file names, and release, clearSceneArrays, saveSceneDat and loadSceneDat go
 * through it, so writer and reader cannot disagree on a name. Paths are built by plain joining, so
 * a folder must be passed with its trailing separator.
 */
#include "qb/scene/scene_arrays.h"

namespace qb {

namespace {

template <class T>
void freeArray(std::vector<T>& array)
{
    // clear() would keep the capacity; swapping with an empty temporary gives the memory back when
    // the temporary dies.
    std::vector<T>().swap(array);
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
    // The bone arrays are not among the scene arrays with a cache file: appendSkinningData fills
    // them from the loaded actors, so they are cleared separately.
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
    // base is the folder above scene_dat/, whereas saveSceneDat takes the folder of the files
    // itself.
    forEachSceneArray(g, [&](const char* file, auto& array) { loadArrayFile(base + "scene_dat/" + file, array); });
}

void loadKdTreeDat(SceneGeometry& g, const std::string& folder)
{
    loadArrayFile(folder + "kdaabb.dat", g.kdAABB);
    loadArrayFile(folder + "kdnodeAABBpp.dat", g.kdNodeAABBpp);
    loadArrayFile(folder + "kdnodepool.dat", g.kdNodePool);
    loadArrayFile(folder + "kdnoderope.dat", g.kdNodeRope);
    loadArrayFile(folder + "kdnodetriid.dat", g.kdNodeTriId);
    loadArrayFile(folder + "kdtriregistry.dat", g.kdTriRegistry);
    loadArrayFile(folder + "tris.dat", g.tris);
}

void loadAmbientOcclusionDat(SceneGeometry& g, const std::string& folder, bool dynamic)
{
    const std::string sub = folder + (dynamic ? "dynamic/" : "static/");
    loadArrayFile(sub + "amboccPoints.dat", g.amboccPoints);
    loadArrayFile(sub + "amboccNormals.dat", g.amboccNormals);
}

}  // namespace qb
