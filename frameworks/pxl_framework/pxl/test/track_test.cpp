/*
 * Follows animation keys through their whole life: keys are finalized, built into a balanced
 * binary tree, written to a file, read back and evaluated at given times. Leaves hold one key each
 * and branches hold a split time; GetTrackValue walks down to the leaf for a time and returns the
 * fraction within that key, or -1 on a step key. EveryKind and ExpectEveryKind are shared, so a
 * built tree and a loaded tree must pass the same table. The end of the file covers the separate
 * integer-time classes KeyframeSequence and AnimationTrack.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "pxl/pxl_animation_track.h"
#include "pxl/pxl_io.h"
#include "pxl/pxl_track.h"
#include "pxl/testing/file_layer.h"
#include "pxl/testing/tracks.h"

using PXL::_key_data;
using PXL::GetTrackValue;
using PXL::TrackTree;
using PXL::Vector4D;
using pxltest::Key;
using pxltest::MakeTrack;

namespace {

// Sine and cosine of 45 degrees: as the z and w of a quaternion they make a 90 degree turn about
// z.
const float kSin45 = std::sqrt(0.5f);
const float kPi = 3.14159265f;

// One key of each kind 0, 2, 3, 4, 5 a second apart, then the step key the finalizer
// makes of the last.
std::vector<_key_data> EveryKind()
{
    std::vector<_key_data> keys = {
        Key(0, PXL::KEY_CONSTANT, {1, 2, 3, 4}),
        Key(1, PXL::KEY_SCALAR_LINEAR, {10, 20, 30, 40}),
        Key(2, PXL::KEY_VECTOR_LINEAR, {20, 0, 0, 7}),
        Key(3, PXL::KEY_QUATERNION, {0, 0, 0, 1}),
        Key(4, PXL::KEY_CUBIC_BEZIER, {0, 0, kSin45, kSin45}),
        Key(5, PXL::KEY_CONSTANT, {3, 6, 9, 1}),
    };
    // controls at the thirds of 0..3 make the Bezier x linear
    keys[4].out_control = 1;
    // Set on the following key because FinalizeTrackKeys copies the in control back to the key
    // whose segment it shapes. With x running from 0 to 3, controls 1 and 2 lie evenly on the
    // line.
    keys[5].in_control = 2;
    return keys;
}

// The fraction is the return value of GetTrackValue; the kinds that write only some components
// leave the rest of the value at its start.
struct Expected {
    const char* name;
    float time;
    float fraction;
    Vector4D value;  // out starts at (0, 0, 0, 1)
};

void ExpectEveryKind(PXL::_key_node* root)
{
    // Some rows traced: at 1.5 kind 2 is halfway from 10 to 20, so x is 15 and y, z, w keep 0, 0,
    // 1. At 2.5 x is halfway from 20 to 0. At 3.5 the turn is half of 90 degrees, and a quaternion
    // stores half the angle, hence pi / 8.
    const Expected cases[] = {
        {"before the first key", -1, 0, {1, 2, 3, 4}},
        {"kind 0 copies all four", 0.5f, 0.5f, {1, 2, 3, 4}},
        {"kind 2 changes x only", 1.5f, 0.5f, {15, 0, 0, 1}},
        {"kind 3 leaves w", 2.5f, 0.5f, {10, 0, 0, 1}},
        {"split time starts the right subtree", 3, 0, {0, 0, 0, 1}},
        {"kind 4 slerps", 3.5f, 0.5f, {0, 0, std::sin(kPi / 8), std::cos(kPi / 8)}},
        {"kind 5 with third controls is linear in x", 4.5f, 0.5f, {1.5f, 3, (kSin45 + 9) / 2, 1}},
        {"the last key is a step", 5, -1, {3, 6, 9, 1}},
        {"past the end holds the last value", 100, -1, {3, 6, 9, 1}},
    };
    for (const Expected& c : cases) {
        // Fresh for each row: a value left from the row before would hide which components a kind
        // leaves alone.
        Vector4D out;
        EXPECT_FLOAT_EQ(GetTrackValue(out, root, c.time), c.fraction) << c.name;
        EXPECT_NEAR(out.x, c.value.x, 1e-5) << c.name;
        EXPECT_NEAR(out.y, c.value.y, 1e-5) << c.name;
        EXPECT_NEAR(out.z, c.value.z, 1e-5) << c.name;
        EXPECT_NEAR(out.w, c.value.w, 1e-5) << c.name;
    }
}

// Fixture for track files. Reading and writing use the same temporary folder, so a file written by
// a test is found again by LoadTrack.
class PxlTrackFiles : public testing::Test {
protected:
    void SetUp() override
    {
        PXL::File::SetDataPath(folder.path());
        PXL::File::SetWritePath(folder.path());
    }
    void writeBytes(const std::string& name, const std::string& bytes) { folder.write("animations/" + name, bytes); }

    pxltest::CleanPaths paths;
    pxltest::TempFolder folder;
    pxltest::RecordingOS log;
};

// A tree node in a file begins with five bytes: the split time as a float, then a flag that is 1
// for a leaf and 0 for a branch. A leaf is followed by its key, a branch by its left and then its
// right subtree.
std::string Header(float split, unsigned char leaf)
{
    std::string bytes(5, '\0');
    std::memcpy(&bytes[0], &split, 4);
    bytes[4] = static_cast<char>(leaf);
    return bytes;
}

// One complete leaf node: 5 header bytes and 56 key bytes, 61 in all. A file with just this is a
// valid track.
std::string Leaf() { return Header(0, 1) + std::string(PXL::kTrackKeyBytes, '\0'); }

}  // namespace

TEST(PxlTrack, FinalizeTakesDurationEndAndInControlFromTheNextKey)
{
    std::vector<_key_data> keys = EveryKind();
    PXL::FinalizeTrackKeys(keys);
    EXPECT_FLOAT_EQ(keys[0].duration, 1);
    EXPECT_FLOAT_EQ(keys[0].inv_duration, 1);
    // A segment ends where the next key starts, so the end value is a copy and later edits to one
    // key do not reach the other.
    EXPECT_EQ(keys[1].end_value, keys[2].start_value);
    EXPECT_FLOAT_EQ(keys[4].in_control, 2);
    // The last key has no successor, so it becomes a step. Its inverse duration is set to 0, not
    // computed from the zero duration.
    EXPECT_EQ(keys[5].kind, PXL::KEY_STEP);
    EXPECT_FLOAT_EQ(keys[5].duration, 0);
    EXPECT_FLOAT_EQ(keys[5].inv_duration, 0);
}

TEST(PxlTrack, BuiltTreeIsBalancedAndEvaluatesEveryKind)
{
    TrackTree root = MakeTrack(EveryKind());
    // Halving the range of six keys gives the splits: keys 0 to 2 lie left of time 3 and keys 3 to
    // 5 right of it, then times 1 and 4 divide these halves.
    EXPECT_FLOAT_EQ(root->split_time, 3);
    EXPECT_FLOAT_EQ(root->left->split_time, 1);
    EXPECT_FLOAT_EQ(root->right->split_time, 4);
    EXPECT_FALSE(root->key);
    ExpectEveryKind(root.get());
}

TEST_F(PxlTrackFiles, WrittenTrackReadsBackTheSameTree)
{
    TrackTree built = MakeTrack(EveryKind());
    pxltest::WriteTrack(*built, "animations/every_kind");
    // 6 leaves of 61 bytes and 5 branches of 5
    EXPECT_EQ(std::filesystem::file_size(folder.path() + "/animations/every_kind"), 6u * 61 + 5 * 5);
    log.lines.clear();  // the folder creation

    // LoadTrack accepts the name with or without the animations/ prefix, and both must lead to the
    // same file.
    TrackTree plain, prefixed;
    ASSERT_TRUE(PXL::LoadTrack(plain, "every_kind"));
    ASSERT_TRUE(PXL::LoadTrack(prefixed, "animations/every_kind"));
    ExpectEveryKind(plain.get());
    ExpectEveryKind(prefixed.get());
    for (const std::string& line : log.lines) ADD_FAILURE() << line;
}

TEST_F(PxlTrackFiles, KeyFieldsUseTheFileOrder)
{
    // The numeric fields get values that differ from one another, so two swapped fields cannot
    // pass.
    _key_data k = Key(2.5f, PXL::KEY_VECTOR_LINEAR, {1, 2, 3, 4});
    k.inv_duration = 0.25f;
    k.end_value = {5, 6, 7, 8};
    k.in_control = 9;
    k.out_control = 10;
    k.duration = 4;
    TrackTree root;
    // Built directly from the hand-filled key. Finalizing would make this single key a step and
    // overwrite its durations.
    PXL::BuildTrackTree(root, {k}, 0, 1);
    pxltest::WriteTrack(*root, "animations/one");
    PXL::AssetFile file("animations/one");
    // One leaf: 5 + 14 * 4 = 61 bytes.
    ASSERT_EQ(file.GetLength(), 61);
    float f[14];
    std::memcpy(f, file.GetBuffer() + 5, sizeof f);
    int kind;
    // The kind is an int stored between floats, in the fifth place of the key. Its bytes are read
    // on their own here, and index 4 is left out of the float comparison below.
    std::memcpy(&kind, file.GetBuffer() + 5 + 16, 4);
    EXPECT_EQ(kind, PXL::KEY_VECTOR_LINEAR);
    const float expected[14] = {1, 2, 3, 4, 0 /* kind */, 0.25f, 5, 6, 7, 8, 9, 10, 2.5f, 4};
    for (int i : {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13}) EXPECT_FLOAT_EQ(f[i], expected[i]) << i;
}

TEST_F(PxlTrackFiles, DamagedFilesLeaveNoTree)
{
    std::string deep;
    // 200 branch headers nested to the left need 201 leaves to be complete. The file is therefore
    // well formed, and its depth alone makes the loader refuse it.
    for (int i = 0; i < 200; ++i) deep += Header(0, 0);
    for (int i = 0; i <= 200; ++i) deep += Leaf();
    const std::string leaf = Leaf();
    struct Case {
        const char* name;
        std::string bytes;
        bool readError;  // "Read error!" logged
    };
    // The cuts fall at different reads: 3 bytes end inside the split time, 4 bytes end before the
    // flag, and 30 bytes end inside the key. The branch rows stop before a child that must follow.
    const Case cases[] = {
        {"empty", "", true},
        {"header cut", leaf.substr(0, 3), true},
        {"flag missing", leaf.substr(0, 4), true},
        {"key cut", leaf.substr(0, 30), true},
        {"branch without right subtree", Header(1, 0) + leaf, true},
        {"branch without children", Header(1, 0), true},
        {"deeper than the limit", deep, false},
    };
    for (const Case& c : cases) {
        log.lines.clear();
        writeBytes("damaged", c.bytes);
        TrackTree root;
        EXPECT_FALSE(PXL::LoadTrack(root, "damaged")) << c.name;
        // A failure deep in the file must also drop the nodes read before it, so no partial tree
        // reaches the caller.
        EXPECT_FALSE(root) << c.name;
        EXPECT_EQ(log.logged("Read error!"), c.readError) << c.name;
        // The depth refusal has another message than a short read, but it must not be silent.
        EXPECT_FALSE(log.lines.empty()) << c.name;
    }
}

TEST_F(PxlTrackFiles, MissingFileLogsNothing)
{
    TrackTree root;
    // Absence is an ordinary result, reported by the return value alone, unlike a damaged file.
    EXPECT_FALSE(PXL::LoadTrack(root, "absent"));
    EXPECT_FALSE(root);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(PxlTrackFiles, CancelledLoadKeepsNoTree)
{
    TrackTree built = MakeTrack(EveryKind());
    pxltest::WriteTrack(*built, "animations/every_kind");
    // The file itself is intact, so the failure below can only come from the cancelled state.
    log.SetCancelled(true);
    TrackTree root;
    EXPECT_FALSE(PXL::LoadTrack(root, "every_kind"));
    EXPECT_FALSE(root);
}

TEST(PxlTrack, NullTreeLeavesTheValue)
{
    Vector4D out(1, 2, 3, 4);
    // -1 is also the answer on a step key, so a caller cannot tell the two apart by the return
    // value; with no tree, the output keeps what it had.
    EXPECT_FLOAT_EQ(GetTrackValue(out, nullptr, 1), -1);
    EXPECT_EQ(out, Vector4D(1, 2, 3, 4));
}

TEST(PxlTrack, SingleStepKeyAnswersEveryTime)
{
    TrackTree root = pxltest::ConstantTrack({7, 0, 0, 1});
    // Times before, at and after the only key: with no branch to choose from, the leaf answers for
    // them all.
    for (float t : {-5.0f, 0.0f, 3.0f}) {
        Vector4D out;
        EXPECT_FLOAT_EQ(GetTrackValue(out, root.get(), t), -1) << t;
        EXPECT_FLOAT_EQ(out.x, 7) << t;
    }
}

TEST(PxlTrack, RestartOnTheStepKeyMovesTheOffset)
{
    // x runs from 0 to 10 during the first second, then the step key holds 10.
    TrackTree root = MakeTrack({Key(0, PXL::KEY_SCALAR_LINEAR, {0, 0, 0, 1}), Key(1, PXL::KEY_CONSTANT, {10, 0, 0, 1})});
    float offset = 0;
    Vector4D out;
    // The call that reaches the step key still returns the end value and only moves the offset to
    // the current time. The restart shows in the next call: 2.5 - 2.5 = 0 gives x = 0, and 3.0 -
    // 2.5 = 0.5 gives x = 5.
    EXPECT_FLOAT_EQ(GetTrackValue(out, root.get(), 2.5f, offset, true), -1);
    EXPECT_FLOAT_EQ(offset, 2.5f);
    EXPECT_FLOAT_EQ(out.x, 10);
    EXPECT_FLOAT_EQ(GetTrackValue(out, root.get(), 2.5f, offset, true), 0);
    EXPECT_FLOAT_EQ(out.x, 0);
    EXPECT_FLOAT_EQ(GetTrackValue(out, root.get(), 3.0f, offset, true), 0.5f);
    EXPECT_FLOAT_EQ(out.x, 5);
}

TEST(PxlTrack, QuaternionsTakeTheShortArcAndKeepTheFlippedStart)
{
    // q and -q: the same rotation, so the blend stays on it
    TrackTree root = MakeTrack({Key(0, PXL::KEY_QUATERNION, {0, 0, -kSin45, -kSin45}),
                                Key(1, PXL::KEY_CONSTANT, {0, 0, kSin45, kSin45})});
    Vector4D out;
    GetTrackValue(out, root.get(), 0.5f);
    EXPECT_NEAR(out.z, kSin45, 1e-6);
    EXPECT_NEAR(out.w, kSin45, 1e-6);
    // Evaluation changes the tree: the negated start is stored in the key, so it stays flipped for
    // later calls.
    EXPECT_NEAR(root->left->key->start_value.z, kSin45, 1e-6);

    // nearly equal keys blend linearly
    const Vector4D a(0, 0, 0.01f, std::sqrt(1 - 0.0001f)), b(0, 0, 0.02f, std::sqrt(1 - 0.0004f));
    // Slerp may negate its first argument in place, so it gets a copy and a stays usable for the
    // expected values.
    Vector4D start = a;
    Vector4D::Slerp(start, b, 0.25f, out);
    EXPECT_FLOAT_EQ(out.z, 0.75f * a.z + 0.25f * b.z);
    EXPECT_FLOAT_EQ(out.w, 0.75f * a.w + 0.25f * b.w);
}

TEST(PxlKeyframeSequence, KeysAroundATime)
{
    PXL::KeyframeSequence s;
    // Three keys of one float each, at times 0, 10 and 20.
    s.Allocate(3, 1);
    const float v[3] = {10, 20, 40};
    for (int i = 0; i < 3; ++i) s.SetKey(static_cast<unsigned>(i), i * 10, &v[i]);
    struct Case {
        const char* name;
        int t;
        float first, second, fraction;
    };
    // The rows share one sequence and run in order, because it keeps a cursor between calls.
    // Inside a segment the fraction is the time since its first key over its length: at 15 it is
    // (15 - 10) / 10 = 0.5. Before the first key both pointers give key 0 with fraction 0; on the
    // last key both give that key with fraction 1. The last row jumps from 20 back to 2.
    const Case cases[] = {
        {"before", -1, 10, 10, 0}, {"first key", 0, 10, 20, 0},     {"inside", 5, 10, 20, 0.5f},
        {"second", 15, 20, 40, 0.5f}, {"last key", 20, 40, 40, 1}, {"back again", 2, 10, 20, 0.2f},
    };
    for (const Case& c : cases) {
        const float *a, *b;
        float f;
        s.GetKeys(c.t, a, b, f);
        EXPECT_FLOAT_EQ(*a, c.first) << c.name;
        EXPECT_FLOAT_EQ(*b, c.second) << c.name;
        EXPECT_FLOAT_EQ(f, c.fraction) << c.name;
    }
    // The backward jump has to bring the cursor back to the first segment.
    EXPECT_EQ(s.m_cursor, 0);
    EXPECT_EQ(s.RangeCheck(-1), -1);
    EXPECT_EQ(s.RangeCheck(19), 0);
    // The time of the last key already counts as past the range, so the valid times are 0 to 19.
    EXPECT_EQ(s.RangeCheck(20), 1);
}

TEST(PxlAnimationTrack, AccessorsByKind)
{
    PXL::AnimationTrack track;
    track.m_kind = PXL::TRACK_SCALE;
    // Taken off the time before the lookup: 105 becomes 5, halfway between the keys at 0 and 10,
    // so the scale is (2, 3, 4). 99 becomes -1 and lies before the range.
    track.m_time_offset = 100;
    track.m_sequence = std::make_unique<PXL::KeyframeSequence>();
    track.m_sequence->Allocate(2, 3);
    const float a[3] = {1, 2, 3}, b[3] = {3, 4, 5};
    track.m_sequence->SetKey(0, 0, a);
    track.m_sequence->SetKey(1, 10, b);
    const PXL::Vector3D s = track.GetScale(105);
    EXPECT_FLOAT_EQ(s.x, 2);
    EXPECT_FLOAT_EQ(s.z, 4);
    EXPECT_EQ(track.CheckRange(99), -1);
    // other kinds answer their neutral values
    EXPECT_FLOAT_EQ(track.GetVector(105).x, 0);
    EXPECT_TRUE(track.IsVisible(105));
    EXPECT_FLOAT_EQ(track.GetOrientation(105).w, 1);
}
