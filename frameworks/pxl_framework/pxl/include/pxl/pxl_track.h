#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pxl/pxl_math.h"

// Track trees: balanced binary search trees of keyframes by time (seconds), read from and
// written to the pre-order track file layout of the "animations/" folder.

namespace PXL {

class File;

// Interpolation kind of the segment that starts at a key.
enum TrackKeyKind : int {
    KEY_CONSTANT = 0,
    KEY_STEP = 1,  // end of track; evaluation returns -1
    KEY_SCALAR_LINEAR = 2,
    KEY_VECTOR_LINEAR = 3,
    KEY_QUATERNION = 4,
    KEY_CUBIC_BEZIER = 5,
};

struct _key_data {
    int kind = KEY_CONSTANT;
    float start_time = 0;
    float duration = 0;
    float inv_duration = 0;
    Vector4D start_value;  // quaternions as (x, y, z, w)
    Vector4D end_value;
    float out_control = 0;
    float in_control = 0;
};

// A branch has both children and no key; a leaf has no children and owns one key. A
// branch's split_time is the start_time of the leftmost key of its right subtree.
struct _key_node {
    float split_time = 0;
    std::unique_ptr<_key_node> left;
    std::unique_ptr<_key_node> right;
    std::unique_ptr<_key_data> key;
};

// The owner of a whole tree; null means no track.
using TrackTree = std::unique_ptr<_key_node>;

// Size of one key in the file, and of a node's time and leaf flag.
constexpr int kTrackKeyBytes = 56;
constexpr int kTrackNodeBytes = 5;
// Deepest tree a track file may hold (balanced trees of any real key count fit).
constexpr int kMaxTrackDepth = 64;

// Reads "animations/" + name (name as is when it holds "animations/") through the read
// paths. False with root null when the file does not open, is cut short, is deeper than
// kMaxTrackDepth or the load is cancelled ("Read error!" logged but for the missing file).
bool LoadTrack(TrackTree& root, const std::string& name);
// Reads one node and its subtree into node. On false node is null: a partly read tree is
// never kept, so evaluation never meets a leaf without key or a branch without children.
bool ReadTrackNode(TrackTree& node, File& file);
// Writes the subtree in the track file layout (write results not checked).
void WriteTrackNode(const _key_node& node, File& file);

// Completes a time-ordered key list in place: durations, end values and incoming control
// values from the next key; the last key becomes a step key.
void FinalizeTrackKeys(std::vector<_key_data>& keys);
// Builds a balanced tree of keys[first .. first + count - 1]; count must be at least 1.
void BuildTrackTree(TrackTree& root, const std::vector<_key_data>& keys, int first, int count);
// The leaf of the key with the largest start time not above time (the first key before).
_key_node* FindTrackKey(_key_node* root, float time);

// Evaluates the tree at time - offset (seconds) into out by the key's kind and returns
// the segment fraction, or -1 for a step key (with restart, offset := time first). A null
// tree leaves out unchanged and returns -1. Quaternion keys may be negated in place.
float GetTrackValue(Vector4D& out, _key_node* root, float time, float& offset, bool restart);
// The same with offset 0 and no restart.
float GetTrackValue(Vector4D& out, _key_node* root, float time);

}  // namespace PXL
