/*
 * Runs Catmull-Clark subdivision as CUDA kernel launches on one stream. init must come first,
 * since the stream, the memory list and the kernels come from it; the resource and compute buffers
 * follow, and only then can a step run. A step takes the meshes one after another: level-0 tables
 * are copied into a work set, each level is computed from one set into the other, and triangle
 * indices are written last. Both work sets, the index buffer and the scalar kernel arguments are
 * shared by the meshes, so the order of launches on the stream keeps them apart.
 */
#include "cu_facet_calculator.h"

#include <cmath>
#include <string>

#include "lx/log.h"
#include "qb/cu/base.h"
#include "qb/cu/context.h"
#include "qb/cu/environment.h"
#include "qb/cu/memory.h"
#include "qb/cu/program.h"
#include "qb/cu/stream.h"
#include "qb/device_objects.h"
#include "qb/timer.h"

using qb::cu::Buffer;
using qb::cu::KernelArgs;

namespace {

// The side and byte count the displacement kernel reads (its map is square).
constexpr int kDisplacementSide = 64;
constexpr float kMiB = 1048576.0f;

template <class T>
std::uint64_t bytesOf(const std::vector<T>& a)
{
    return a.size() * sizeof(T);
}

// The new buffer belongs to the given list. An empty vector yields room for one element whose
// contents are never written here, so a kernel must rely on its count argument and not on the
// buffer's size.
template <class T>
Buffer* upload(qb::cu::MemoryObjectList* list, const std::vector<T>& a, qb::cu::Stream* stream)
{
    // a zero-sized array still gets a (minimal) buffer so that every slot is a pointer
    std::vector<T>& data = const_cast<std::vector<T>&>(a);
    if (data.empty()) return qb::cu::createDeviceOnlyBuffer(list, sizeof(T));
    return qb::cu::createBuffer(list, bytesOf(a), data.data(), stream);
}

// The power is computed in double, which holds powers of four exactly: k = 3 gives 64. The largest
// k whose result fits an int is 15.
int powerOf4(int k) { return static_cast<int>(std::pow(4.0, double(k))); }

}  // namespace

// One timer per Group, indexed by the enum's value: Copy 0, Others 1, Subdivision 2, Table 3. A
// new group needs a larger array here and in launch.
struct CU_CCSubdivCalculator::Timers {
    qb::Timer group[4];
};

CU_CCSubdivCalculator::CU_CCSubdivCalculator()
{
    workSetA.clear();
    workSetB.clear();
}

// Frees no device object: the buffers are raw pointers created through the environment's memory
// list. The tests therefore drop the calculator first and release the contexts afterwards.
CU_CCSubdivCalculator::~CU_CCSubdivCalculator() = default;

// The steps depend on each other: the context gives the stream and the program, the program gives
// the kernels. The work size candidates must exist before the first launch, which indexes them.
void CU_CCSubdivCalculator::init()
{
    qb::cu::Environment* environment = qb::cu::Environment::instance();
    environment->createContexts();
    context_ = environment->currentContext();
    if (!context_) QB_CU_FAIL("Cannot create context");
    // CUDA calls act on the calling thread's current context, so this precedes creating the stream
    // and loading the module.
    context_->makeCurrent();
    stream_ = context_->createStream(0);
    if (!stream_) QB_CU_FAIL("Cannot create stream");
    memoryObjects_ = environment->memoryObjects();
    program_ = context_->getProgram(kProgram, kModule);
    loadKernels();
    buildWorkSizeCandidates();
}

// The names must equal the module's entry names exactly. The first one that is not found throws,
// so the kernels after it stay null.
void CU_CCSubdivCalculator::loadKernels()
{
    const auto find = [this](const char* name) { return QB_CU_KERNEL(program_, kProgram, name); };
    transform_ = find("transform");
    copyFaceNum_ = find("copyFaceNum");
    copyEdgeNum_ = find("copyEdgeNum");
    copyVertexIndexNum_ = find("copyVertexIndexNum");
    copyVertexNum_ = find("copyVertexNum");
    ccFaceRule_ = find("ccFaceRule");
    ccEdgeRule_ = find("ccEdgeRule");
    ccVertexRule_ = find("ccVertexRule");
    faceTableUpdate_ = find("faceTableUpdate");
    edgeTableUpdate_ = find("edgeTableUpdate");
    vertexTableUpdate_ = find("vertexTableUpdate");
    vertexShift_ = find("vertexShift");
    triangleIndicesCreate_ = find("triangleIndicesCreate");
}

// Puts the displacement values on the device for vertexShift. Needs init for the stream and memory
// list, and the displacement map set beforehand.
void CU_CCSubdivCalculator::createResourceBuffers()
{
    releaseResourceBuffers();
    // At least 64 x 64 = 4096 values are required, because the kernel reads that many whatever the
    // vector holds. An 8 x 8 map has 64 and is refused.
    if (displacement.size() < std::size_t(kDisplacementSide) * kDisplacementSide)
        QB_CU_FAIL("displacement map smaller than " + std::to_string(kDisplacementSide) + " x " +
                   std::to_string(kDisplacementSide));
    displacementBuffer = qb::cu::createBuffer(memoryObjects_, bytesOf(displacement), displacement.data(), stream_);
    lx::log::logf(lx::log::kInfo, "Resource buffer size: %s Mbyte", float(displacementBuffer->size) / kMiB);
}

// Builds one work set. The tables are plain device memory; the four vertex attributes are either
// device memory or, when shared, the OpenGL buffers named in gl. The bone slots stay null.
CU_CCSubdivCalculator::Set CU_CCSubdivCalculator::createSet(const std::array<std::uint64_t, Set::kSlots>& sizes,
                                                            const std::array<std::uint32_t, 4>& gl, bool shared)
{
    Set set;
    set.clear();
    for (int s = FaceOffset; s <= VertexSharpEdges; ++s) set.slot[s] = qb::cu::createDeviceOnlyBuffer(memoryObjects_, sizes[s]);
    // VertexSharpCount comes after the bone slots in the enum, outside the range of the loop
    // above, so it needs its own line.
    set.slot[VertexSharpCount] = qb::cu::createDeviceOnlyBuffer(memoryObjects_, sizes[VertexSharpCount]);
    for (int s = Position; s <= Tangent; ++s) {
        // gl must be ordered as the enum orders Position to Tangent: position, texture coordinate,
        // normal, tangent. Normal is two slots after Position and so takes gl[2].
        const std::uint32_t name = gl[s - Position];
        set.slot[s] = shared ? qb::cu::createBuffer(memoryObjects_, sizes[s], name, stream_, true, 0)
                             : qb::cu::createDeviceOnlyBuffer(memoryObjects_, sizes[s]);
    }
    return set;
}

// Uploads each mesh's level-0 tables once, then allocates the two work sets and the index buffer.
// The mesh infos, mesh tables and graphics buffers must have been set before.
void CU_CCSubdivCalculator::createComputeBuffers()
{
    meshBuffers.assign(meshTables->size(), Set{});
    for (std::size_t i = 0; i < meshTables->size(); ++i) {
        const CCIndexTable& t = (*meshTables)[i];
        Set& m = meshBuffers[i];
        m.clear();
        m.slot[FaceOffset] = upload(memoryObjects_, t.faceOffset, stream_);
        m.slot[FaceValence] = upload(memoryObjects_, t.faceValence, stream_);
        m.slot[FaceVertex] = upload(memoryObjects_, t.faceVertex, stream_);
        m.slot[FaceEdge] = upload(memoryObjects_, t.faceEdge, stream_);
        m.slot[EdgeVertices] = upload(memoryObjects_, t.edgeVertices, stream_);
        m.slot[EdgeFaces] = upload(memoryObjects_, t.edgeFaces, stream_);
        m.slot[EdgeSharpness] = upload(memoryObjects_, t.edgeSharpness, stream_);
        m.slot[VertexOffset] = upload(memoryObjects_, t.vertexOffset, stream_);
        m.slot[VertexValence] = upload(memoryObjects_, t.vertexValence, stream_);
        m.slot[VertexAdjacency] = upload(memoryObjects_, t.vertexAdjacency, stream_);
        m.slot[VertexSharpEdges] = upload(memoryObjects_, t.vertexSharpEdges, stream_);
        m.slot[VertexSharpCount] = upload(memoryObjects_, t.vertexSharpCount, stream_);
        m.slot[Position] = upload(memoryObjects_, t.position, stream_);
        m.slot[TexCoord] = upload(memoryObjects_, t.texCoord, stream_);
        m.slot[Normal] = upload(memoryObjects_, t.normal, stream_);
        m.slot[Tangent] = upload(memoryObjects_, t.tangent, stream_);
        // Skinning needs four bone indices and one weight element per vertex: 8 vertices take 32
        // indices and 8 weights. The matrix buffer is only allocated here; uploadBoneMatrices
        // fills it. A mesh without bones keeps null slots, which subdivideMesh tests.
        if (!t.boneIndex.empty()) {
            if (t.boneIndex.size() != 4 * t.position.size() || t.boneWeight.size() != t.position.size())
                QB_CU_FAIL("mesh " + std::to_string(i) + ": bone data do not match its vertices");
            m.slot[BoneIndex] = upload(memoryObjects_, t.boneIndex, stream_);
            m.slot[BoneWeight] = upload(memoryObjects_, t.boneWeight, stream_);
            m.slot[BoneMatrices] = qb::cu::createDeviceOnlyBuffer(memoryObjects_, kBoneBytes);
        }
    }
    computeBufferSizes();
    // Widened to 64 bits before multiplying, so that byte counts of large meshes cannot overflow
    // an int.
    const std::uint64_t F = std::uint64_t(maxFaces), E = std::uint64_t(maxEdges), V = std::uint64_t(maxVertices),
                        T = std::uint64_t(totalVertices);
    // Indexed by CCTableSlot, so the order must follow the enum; the three zeros are the bone
    // slots. Tables are sized by the maxima because each mesh overwrites the previous one's, while
    // attributes are sized by the total because each mesh keeps its own range from vertexBase.
    // Adjacency gets eight 4-byte entries per vertex: a cube's 8 vertices have room for 64 and use
    // 48.
    const std::array<std::uint64_t, Set::kSlots> sizes = {F * 4, F * 4, F * 16, F * 16, E * 8, E * 8, E * 4, V * 4, V * 4,
                                                         V * 32, V * 8, T * 16, T * 8, T * 16, T * 16, 0, 0, 0, V * 4};
    // Without interop the graphics buffers may be null; the name is then 0 and createSet does not
    // use it.
    const auto glName = [](qb::BaseBuffer* b) { return b ? b->handle : 0u; };
    const std::array<std::uint32_t, 4> gl = {glName(positionBuffer), glName(texCoordBuffer), glName(normalBuffer),
                                             glName(tangentBuffer)};
    workSetA = createSet(sizes, gl, interopA);
    workSetB = createSet(sizes, gl, interopB);
    // A quad becomes two triangles of three 4-byte indices, 24 bytes. Faces of 96 and 24 in two
    // meshes take 2880 bytes.
    const std::uint64_t indexBytes = std::uint64_t(totalFaces) * 24;
    indexBuffer_ = interop ? qb::cu::createBuffer(memoryObjects_, indexBytes, glName(indexBuffer), stream_, true, 0)
                           : qb::cu::createDeviceOnlyBuffer(memoryObjects_, indexBytes);
    // An even level0 ends in A, an odd one in B. subdivideMesh picks each mesh's starting set from
    // this choice, so it must be made before the first step.
    outputSet = level0 % 2 ? &workSetB : &workSetA;
    // Work queued on the stream during set-up is finished before the sizes are logged and the
    // first step begins.
    QB_CU_CHECK(stream_->synchronize());
    lx::log::logf(lx::log::kInfo, "Compute buffer size: %s Mbyte",
                  float(workSetA.byteSize() + workSetB.byteSize() + indexBuffer_->size) / kMiB);
}

// Launches a kernel whose arguments are already bound, with the group size chosen for its group.
// The global size exceeds the thread count, so the kernel also needs the real count as an
// argument.
void CU_CCSubdivCalculator::launch(qb::cu::Kernel* kernel, int threads, Group group)
{
    static_cast<void>(kernel);
    // These are indices into candidates, not thread counts, listed in the order of the Group enum.
    // A candidate set by measureKernels replaces all four.
    const int chosen[4] = {copyWorkSize, othersWorkSize, subdivWorkSize, tableWorkSize};
    const int index = candidate_ >= 0 ? candidate_ : chosen[group];
    const std::uint64_t local = candidates.at(std::size_t(index)).x();
    // Rounds up and adds a whole group when the count already divides: with groups of 16, 6
    // threads become 16 and 48 become 64. The result is never 0, even for no threads.
    const std::uint64_t global = (std::uint64_t(threads) / local + 1) * local;
    QB_CU_CHECK(stream_->launch(kernel, qb::WorkSize(global), qb::WorkSize(local)));
}

// Takes one mesh from its level-0 tables to its final level and triangles. A mesh of level 0 skips
// the loop, and its copied data are already in the output set. Without timers nothing here waits
// for the device.
void CU_CCSubdivCalculator::subdivideMesh(int i, Timers* timers)
{
    const CCSubdivParams& p = (*meshInfos)[std::size_t(i)];
    Set& mesh = meshBuffers[std::size_t(i)];
    // start so that the mesh ends in the output set after its level's swaps
    const bool startInA = (p.level % 2 == 0) == (outputSet == &workSetA);
    Set* cur = startInA ? &workSetA : &workSetB;
    Set* next = startInA ? &workSetB : &workSetA;
    // Launches only queue work. Waiting before the start keeps earlier groups out of the
    // measurement, and waiting before the stop brings this group's own work in.
    const auto phase = [&](Group g, auto&& body) {
        if (timers) {
            QB_CU_CHECK(stream_->synchronize());
            timers->group[g].start();
        }
        body();
        if (timers) {
            QB_CU_CHECK(stream_->synchronize());
            timers->group[g].stop();
        }
    };
    off_ = p.vertexBase;
    phase(Copy, [&] {
        faces_ = p.faceCount;
        KernelArgs(copyFaceNum_)
            .arg(mesh.slot[FaceOffset]).arg(mesh.slot[FaceValence]).arg(mesh.slot[FaceVertex]).arg(mesh.slot[FaceEdge])
            .arg(cur->slot[FaceOffset]).arg(cur->slot[FaceValence]).arg(cur->slot[FaceVertex]).arg(cur->slot[FaceEdge])
            .arg(&faces_);
        launch(copyFaceNum_, faces_, Copy);
        edges_ = p.edgeCount;
        KernelArgs(copyEdgeNum_)
            .arg(mesh.slot[EdgeVertices]).arg(mesh.slot[EdgeFaces]).arg(mesh.slot[EdgeSharpness])
            .arg(cur->slot[EdgeVertices]).arg(cur->slot[EdgeFaces]).arg(cur->slot[EdgeSharpness]).arg(&edges_);
        launch(copyEdgeNum_, edges_, Copy);
        // The entry count comes from the buffer's bytes, four to an entry: a cube's 192 bytes give
        // 48.
        count_ = std::int32_t(mesh.slot[VertexAdjacency]->size / 4);
        KernelArgs(copyVertexIndexNum_).arg(mesh.slot[VertexAdjacency]).arg(cur->slot[VertexAdjacency]).arg(&count_);
        launch(copyVertexIndexNum_, count_, Copy);
        vertices_ = p.vertexCount;
        KernelArgs(copyVertexNum_)
            .arg(mesh.slot[VertexOffset]).arg(mesh.slot[VertexValence]).arg(mesh.slot[VertexSharpEdges])
            .arg(mesh.slot[VertexSharpCount]).arg(cur->slot[VertexOffset]).arg(cur->slot[VertexValence])
            .arg(cur->slot[VertexSharpEdges]).arg(cur->slot[VertexSharpCount]).arg(mesh.slot[Position]).arg(mesh.slot[TexCoord]).arg(mesh.slot[Normal]).arg(mesh.slot[Tangent])
            .arg(cur->slot[Position]).arg(cur->slot[TexCoord]).arg(cur->slot[Normal]).arg(cur->slot[Tangent])
            .arg(&off_).arg(&vertices_);
        launch(copyVertexNum_, vertices_, Copy);
    });
    // Must follow the copy, as it overwrites the positions, normals and tangents just written to
    // the work set. Its sources are the mesh's own unskinned buffers, so poses do not accumulate
    // from step to step. vertices_ still holds the level-0 count set for the copy.
    if (i == 0 && mesh.slot[BoneIndex])
        phase(Others, [&] {
            KernelArgs(transform_)
                .arg(&off_).arg(mesh.slot[BoneIndex]).arg(mesh.slot[BoneWeight]).arg(mesh.slot[BoneMatrices])
                .arg(mesh.slot[Position]).arg(mesh.slot[Normal]).arg(mesh.slot[Tangent])
                .arg(cur->slot[Position]).arg(cur->slot[Normal]).arg(cur->slot[Tangent]).arg(&vertices_);
            launch(transform_, vertices_, Others);
        });
    int F = p.faceCount, E = p.edgeCount, V = p.vertexCount;
    for (int j = 0; j < p.level; ++j) {
        faces_ = F;
        edges_ = E;
        vertices_ = V;
        edgesAndFaces_ = E + F;
        // Binds four pairs, each the current buffer and then the next one, in slot order; all
        // three rule kernels take their attributes this way.
        const auto attributes = [&](KernelArgs& a) {
            for (int s = Position; s <= Tangent; ++s) a.arg(cur->slot[s]).arg(next->slot[s]);
        };
        // In Catmull-Clark an edge point uses the neighbouring face points, and a moved vertex
        // uses the points around it, so faces go first, edges second and vertices last.
        phase(Subdivision, [&] {
            KernelArgs face(ccFaceRule_);
            face.arg(&off_).arg(&faces_).arg(cur->slot[FaceOffset]).arg(cur->slot[FaceValence]).arg(cur->slot[FaceVertex]);
            attributes(face);
            launch(ccFaceRule_, F, Subdivision);
            KernelArgs edge(ccEdgeRule_);
            edge.arg(&off_).arg(&edges_).arg(&faces_).arg(cur->slot[EdgeVertices]).arg(cur->slot[EdgeFaces])
                .arg(cur->slot[EdgeSharpness]);
            attributes(edge);
            launch(ccEdgeRule_, E, Subdivision);
            KernelArgs vertex(ccVertexRule_);
            vertex.arg(&off_).arg(&vertices_).arg(&edgesAndFaces_).arg(cur->slot[VertexOffset])
                .arg(cur->slot[VertexValence]).arg(cur->slot[VertexSharpEdges]).arg(cur->slot[VertexSharpCount])
                .arg(cur->slot[VertexAdjacency]).arg(cur->slot[EdgeVertices]);
            attributes(vertex);
            launch(ccVertexRule_, V, Subdivision);
        });
        // The order matters: the edge update is given the next set's face tables, and the vertex
        // update the next set's edge tables, which the launches before them fill.
        phase(Table, [&] {
            KernelArgs(faceTableUpdate_)
                .arg(&faces_).arg(&edges_)
                .arg(cur->slot[FaceOffset]).arg(cur->slot[FaceValence]).arg(cur->slot[FaceVertex]).arg(cur->slot[FaceEdge])
                .arg(next->slot[FaceOffset]).arg(next->slot[FaceValence]).arg(next->slot[FaceVertex]).arg(next->slot[FaceEdge])
                .arg(next->slot[VertexOffset]).arg(next->slot[VertexValence]).arg(next->slot[VertexSharpEdges])
                .arg(next->slot[VertexSharpCount]).arg(next->slot[VertexAdjacency]);
            launch(faceTableUpdate_, F, Table);
            KernelArgs(edgeTableUpdate_)
                .arg(&faces_).arg(&edges_).arg(cur->slot[FaceOffset]).arg(cur->slot[FaceValence])
                .arg(next->slot[FaceVertex]).arg(next->slot[FaceEdge]).arg(cur->slot[EdgeVertices]).arg(cur->slot[EdgeFaces])
                .arg(cur->slot[EdgeSharpness]).arg(next->slot[EdgeVertices]).arg(next->slot[EdgeFaces])
                .arg(next->slot[EdgeSharpness]).arg(next->slot[VertexOffset]).arg(next->slot[VertexValence])
                .arg(next->slot[VertexSharpEdges]).arg(next->slot[VertexSharpCount]).arg(next->slot[VertexAdjacency])
                .arg(next->slot[Position]).arg(&off_);
            launch(edgeTableUpdate_, E, Table);
            KernelArgs(vertexTableUpdate_)
                .arg(&vertices_).arg(&faces_).arg(&edges_)
                .arg(cur->slot[VertexOffset]).arg(cur->slot[VertexValence]).arg(cur->slot[VertexSharpEdges])
                .arg(cur->slot[VertexSharpCount]).arg(cur->slot[VertexAdjacency])
                .arg(next->slot[VertexOffset]).arg(next->slot[VertexValence]).arg(next->slot[VertexSharpEdges])
                .arg(next->slot[VertexSharpCount]).arg(next->slot[VertexAdjacency]).arg(next->slot[EdgeVertices]).arg(next->slot[EdgeFaces])
                .arg(cur->slot[FaceOffset]).arg(cur->slot[FaceValence]).arg(cur->slot[FaceVertex]).arg(cur->slot[FaceEdge])
                .arg(next->slot[Position]).arg(&off_);
            launch(vertexTableUpdate_, V, Table);
        });
        // Only the local pointers change places; workSetA, workSetB and outputSet stay as they
        // are.
        std::swap(cur, next);
        // Each face and edge adds one vertex. This must come before F and E are replaced: a cube
        // goes from 8 + 12 + 6 = 26 to 26 + 48 + 24 = 98.
        V = V + E + F;
        // The first level makes one quad per face corner, and later levels split each quad in
        // four: a cube's 24 corners give 24, then 96.
        F = p.cornerCount * powerOf4(j);
        // Four times the edges at each level holds when every edge has two faces, as on a closed
        // mesh: a cube's 12 become 48, then 192.
        E = p.edgeCount * powerOf4(j + 1);
    }
    phase(Others, [&] {
        // Only mesh 0 is displaced. The kernel gets no vertex offset, so it works from the start
        // of the buffers, where mesh 0 must lie.
        if (i == 0) {
            vertices_ = V;
            KernelArgs(vertexShift_)
                .arg(cur->slot[TexCoord]).arg(cur->slot[Normal]).arg(displacementBuffer).arg(cur->slot[Position])
                .arg(&vertices_);
            launch(vertexShift_, V, Others);
        }
        // faceBase places this mesh's triangles after those of earlier meshes, and off_ shifts its
        // vertex numbers into the shared buffers. After a cube at level 2 the next mesh has bases
        // 96 and 98.
        faceBase_ = p.faceBase;
        faces_ = F;
        KernelArgs(triangleIndicesCreate_)
            .arg(&faceBase_).arg(&off_).arg(cur->slot[FaceVertex]).arg(indexBuffer_).arg(&faces_);
        launch(triangleIndicesCreate_, F, Others);
    });
}

// Returns once the launches are queued; call synchronize to wait for them. With interop, the
// resources must be mapped around this call.
void CU_CCSubdivCalculator::subdivide()
{
    for (std::size_t i = 0; i < meshBuffers.size(); ++i) subdivideMesh(int(i), nullptr);
}

// Times mesh 0 alone with one candidate used for all groups. The times are added to the arguments,
// so the caller sets them to zero first and can sum several runs.
void CU_CCSubdivCalculator::measureKernels(int candidate, std::uint32_t& copyUs, std::uint32_t& othersUs,
                                           std::uint32_t& subdivUs, std::uint32_t& tableUs)
{
    Timers timers;
    for (qb::Timer& t : timers.group) t.reset();
    candidate_ = candidate;
    synchronize();
    subdivideMesh(0, &timers);
    candidate_ = -1;
    copyUs += std::uint32_t(timers.group[Copy].elapsedUs());
    othersUs += std::uint32_t(timers.group[Others].elapsedUs());
    subdivUs += std::uint32_t(timers.group[Subdivision].elapsedUs());
    tableUs += std::uint32_t(timers.group[Table].elapsedUs());
}

// Must come before the step that is to use the pose. host supplies the matrices for the whole
// buffer of kBoneBytes; a mesh index out of range throws.
void CU_CCSubdivCalculator::uploadBoneMatrices(const float* host, int mesh)
{
    Buffer* bones = meshBuffers.at(std::size_t(mesh)).slot[BoneMatrices];
    if (!bones) return;  // a mesh without skinning data
    QB_CU_CHECK(stream_->writeBuffer(bones, host, false));
}

// No lengths are passed, so the arrays must be as large as the buffers, including room a mesh
// reserves but does not fill. The first failing copy throws and leaves the later arrays unread.
void CU_CCSubdivCalculator::readResults(qb::math::Vector4* positions, qb::math::Vector4* normals,
                                        qb::math::Vector4* tangents, PXL::Vector2D* texCoords, std::int32_t* indices)
{
    QB_CU_CHECK(stream_->readBuffer(outputSet->slot[Position], positions, false));
    QB_CU_CHECK(stream_->readBuffer(outputSet->slot[Normal], normals, false));
    QB_CU_CHECK(stream_->readBuffer(outputSet->slot[Tangent], tangents, false));
    QB_CU_CHECK(stream_->readBuffer(outputSet->slot[TexCoord], texCoords, false));
    QB_CU_CHECK(stream_->readBuffer(indexBuffer_, indices, false));
}

void CU_CCSubdivCalculator::synchronize() { QB_CU_CHECK(stream_->synchronize()); }

// CUDA may use registered OpenGL buffers only while they are mapped, and OpenGL must not use them
// meanwhile. Call this before subdivide; without interop it does nothing.
void CU_CCSubdivCalculator::mapResources()
{
    if (!interop) return;
    for (int s = Position; s <= Tangent; ++s) QB_CU_CHECK(stream_->mapBuffer(outputSet->slot[s]));
    QB_CU_CHECK(stream_->mapBuffer(indexBuffer_));
    QB_CU_CHECK(stream_->synchronize());
}

// Hands the buffers back to OpenGL, so it belongs after the step and before drawing. It must cover
// the same buffers as mapResources.
void CU_CCSubdivCalculator::unmapResources()
{
    if (!interop) return;
    for (int s = Position; s <= Tangent; ++s) QB_CU_CHECK(stream_->unmap(outputSet->slot[s]));
    QB_CU_CHECK(stream_->unmap(indexBuffer_));
    QB_CU_CHECK(stream_->synchronize());
}
