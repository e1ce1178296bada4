/*
 * Picks the scattering meshes out of a scene and prepares the calculator's sizes and checks from
 * them. scatteringMaterials() splits each mesh name into fields, looks up the material named
 * there, and gives it a triangle range and a sample range. prepareScene() stores that list in
 * materials_, and the size methods combine its length with cameraCount_. checkPrecomputedArrays()
 * compares those sizes with the loaded arrays, so the scene must be prepared first. The camera and
 * ratio helpers work on their arguments alone.
 */
#include "sss/sss_calculator.h"

#include <algorithm>

#include "qb/exception.h"
#include "qb/scene/scene_loader.h"

namespace {

constexpr std::size_t kMaxNameFields = 5;
const char* const kScatteringField = "sss";

}  // namespace

const std::vector<qb::math::Vector4>& sssViewParameters()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<qb::math::Vector4> parameters = {
        {6.75f, 5.0f, 6.0f, 1.0f}, {6.75f, 11.55f, 4.0f, 1.0f}, {6.75f, 11.55f, 4.0f, 1.0f}};
    return parameters;
}

std::vector<std::string> meshNameFields(const std::string& name)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    // A field counts only when an underscore follows it: "sss_apple_top" gives "sss" and "apple"
    // and drops "top", while a name without an underscore gives no fields. At most five fields are
    // kept.
    for (std::size_t cut = name.find('_'); cut != std::string::npos && fields.size() < kMaxNameFields;
         cut = name.find('_', start)) {
        fields.push_back(name.substr(start, cut - start));
        start = cut + 1;
    }
    return fields;
}

std::vector<SSSMaterial> scatteringMaterials(const qb::SceneDesc& desc, std::int32_t samplePoints)
{
    std::vector<SSSMaterial> materials;
    std::int64_t packedTriangles = 0;  // the triangles of the meshes before the current one
    std::int32_t firstSample = 0;
    for (const qb::MeshDesc& mesh : desc.meshes) {
        // Integer division drops an incomplete triangle, so 10 indices count as 3 triangles.
        const std::int64_t triangles = mesh.vertexKey.indicesCount / 3;
        const std::vector<std::string> fields = meshNameFields(mesh.name);
        if (!fields.empty() && fields[0] == kScatteringField) {
            // "sss_apple" has no second underscore and gives the single field "sss", so the
            // material name is empty, matches no table row, and the lookup below throws.
            const std::string material = fields.size() > 1 ? fields[1] : std::string();
            const std::string where = "Scattering mesh \"" + mesh.name + "\"";
            if (mesh.vertexKey.indicesCount < 0 || mesh.vertexKey.indicesOffset < 0)
                throw qb::Exception(where + " has no index range", __FILE__, __LINE__);
            // Checked in 64 bits, before the range is narrowed to 32 bits below.
            if (packedTriangles + triangles > desc.vertexCountStatic)
                throw qb::Exception(where + " lies outside the " + std::to_string(desc.vertexCountStatic) +
                                        " static triangles",
                                    __FILE__, __LINE__);
            SSSMaterial m = sssMaterialTable(material, samplePoints);
            // The table returns raw coefficients; the values computed from them exist only after
            // this call.
            m.derive();
            // If a plain mesh of 6 indices comes before a scattering mesh of 9, the latter gets
            // firstTriangle 2 and triangleCount 3.
            m.firstTriangle = static_cast<std::int32_t>(packedTriangles);
            m.triangleCount = static_cast<std::int32_t>(triangles);
            m.firstSample = firstSample;
            firstSample += m.sampleCount;
            materials.push_back(m);
        }
        // Plain meshes advance the position too, because triangle ranges count through the whole
        // scene. A negative count is ignored here, as only scattering meshes are rejected for it.
        if (triangles > 0) packedTriangles += triangles;
    }
    return materials;
}

QB_SSSCalculator::~QB_SSSCalculator() = default;

void QB_SSSCalculator::warmUp()
{
    warmUp_ = true;
    runFrame();
    warmUp_ = false;
}

void QB_SSSCalculator::beginFrame() {}

void QB_SSSCalculator::setThreeCamera(bool threeCamera)
{
    threeCamera_ = threeCamera;
    // The required array sizes scale with this count, so a change after initialize() is not
    // covered by the check made there.
    cameraCount_ = threeCamera ? 3 : 1;
}

void QB_SSSCalculator::initialize()
{
    // Must come first: it proves that the scene loader is set and fills materials_, and the array
    // check uses both.
    prepareScene();
    checkPrecomputedArrays();
    buildKernels();
    createSceneBuffers();
    createWorkBuffers();
    setKernelArgs();
}

void QB_SSSCalculator::prepareScene()
{
    if (!sceneLoader_) throw qb::Exception("[QB_SSSCalculator] No scene loader set", __FILE__, __LINE__);
    materials_ = scatteringMaterials(sceneLoader_->meshInfo(), kSamplePointsPerMaterial);
    if (materials_.empty())
        throw qb::Exception("[QB_SSSCalculator] The scene has no scattering mesh (a mesh named \"sss_<material>_...\")",
                            __FILE__, __LINE__);
    totalSamplePoints_ = 0;
    for (const SSSMaterial& m : materials_) totalSamplePoints_ += m.sampleCount;
}

std::size_t QB_SSSCalculator::triangleSumWords() const
{
    // One word per camera and scattering mesh: three cameras and two such meshes need 6.
    return static_cast<std::size_t>(cameraCount_) * materials_.size();
}

std::size_t QB_SSSCalculator::triangleWordsPerArray() const
{
    const std::int32_t staticTriangles = sceneLoader_->meshInfo().vertexCountStatic;
    // Without the clamp, a negative count would turn into a huge unsigned size.
    return static_cast<std::size_t>(cameraCount_) * static_cast<std::size_t>(std::max(staticTriangles, 0));
}

std::uint64_t QB_SSSCalculator::imagePixels() const
{
    // Both sides are widened before multiplying, since 65536 x 65536 already exceeds 32 bits.
    return static_cast<std::uint64_t>(imageWidth_) * static_cast<std::uint64_t>(imageHeight_);
}

void QB_SSSCalculator::checkPrecomputedArrays() const
{
    const struct {
        const char* file;
        const std::vector<std::uint32_t>& words;
        std::size_t needed;
    } arrays[] = {{"triangleSum.dat", triangleSums_, triangleSumWords()},
                  {"triangleWeights.dat", triangleWeights_, triangleWordsPerArray()},
                  {"irradiance.dat", irradiance_, triangleWordsPerArray()}};
    // An array longer than needed passes; only a short one throws.
    for (const auto& a : arrays)
        if (a.words.size() < a.needed)
            throw qb::Exception("[QB_SSSCalculator] " + std::string(a.file) + " holds " +
                                    std::to_string(a.words.size()) + " words, the scene needs " +
                                    std::to_string(a.needed),
                                __FILE__, __LINE__);
}

void QB_SSSCalculator::packCamera(const qb::Camera& camera, SSSCameraRecord& record)
{
    storeVector(camera.position(), record.eye);
    storeVector(camera.cornerRays[qb::Camera::BOTTOM_LEFT].direction, record.bottomLeft);
    storeVector(camera.cornerRays[qb::Camera::BOTTOM_RIGHT].direction, record.bottomRight);
    storeVector(camera.cornerRays[qb::Camera::TOP_LEFT].direction, record.topLeft);
    storeVector(camera.cornerRays[qb::Camera::TOP_RIGHT].direction, record.topRight);
}

void QB_SSSCalculator::counterRatios(std::int32_t pixels, std::int32_t c1, std::int32_t c2, std::int32_t sampleCount,
                                     float& pixelRatio, float& sampleRatio)
{
    // With 100 pixels, c1 = 60, c2 = 80 and 4 samples, 40 pixels are covered, giving ratios of 40
    // / 100 = 0.4 and 80 / (40 * 4) = 0.5. The zero case returns early because the second ratio
    // divides by the covered count.
    const std::int32_t covered = pixels - c1;
    if (covered == 0) {
        pixelRatio = 0.0f;
        sampleRatio = 0.0f;
        return;
    }
    pixelRatio = static_cast<float>(covered) / static_cast<float>(pixels);
    sampleRatio = static_cast<float>(c2) / (static_cast<float>(covered) * static_cast<float>(sampleCount));
}
