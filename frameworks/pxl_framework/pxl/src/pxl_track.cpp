/*
 * Loads, saves, builds and evaluates animation tracks kept as binary trees, with split times in
 * the inner nodes and one key in each leaf. A track comes either from a file, read node by node in
 * the order it was written, or from a list of keys. A list has to pass through FinalizeTrackKeys
 * before BuildTrackTree, because the leaves hold copies. Evaluation walks down to the leaf for a
 * time and interpolates inside that key's span.
 */
#include "pxl/pxl_track.h"

#include <cstdint>
#include <cstring>

#include "pxl/pxl_io.h"
#include "pxl/pxl_os.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "track files are read and written in host order");

namespace PXL {

namespace {

const char* const kNotNullWarning = "WARNING! Animation node not null. Possible memory leak or uninitialized pointer!";

void Log(const char* text)
{
    if (g_os) g_os->Log("%s", text);
}

// The key record in file order: start value, kind, inverse duration, end value, in and
// out control, start time, duration.
struct KeyField {
    // Place in the file record, byte count and place in _key_data. Copying field by field keeps
    // the file format independent of the struct's member order and padding.
    size_t offset;
    size_t size;
    size_t member;
};
// The fields follow each other without gaps and end at 52 + 4 = 56, so kTrackKeyBytes must cover
// 56 bytes. Both directions use this table, which keeps them in step.
const KeyField kKeyLayout[] = {
    {0, 16, offsetof(_key_data, start_value)},  {16, 4, offsetof(_key_data, kind)},
    {20, 4, offsetof(_key_data, inv_duration)}, {24, 16, offsetof(_key_data, end_value)},
    {40, 4, offsetof(_key_data, in_control)},   {44, 4, offsetof(_key_data, out_control)},
    {48, 4, offsetof(_key_data, start_time)},   {52, 4, offsetof(_key_data, duration)},
};

void DecodeKey(const unsigned char (&bytes)[kTrackKeyBytes], _key_data& key)
{
    for (const KeyField& f : kKeyLayout) std::memcpy(reinterpret_cast<char*>(&key) + f.member, bytes + f.offset, f.size);
}

void EncodeKey(const _key_data& key, unsigned char (&bytes)[kTrackKeyBytes])
{
    for (const KeyField& f : kKeyLayout)
        std::memcpy(bytes + f.offset, reinterpret_cast<const char*>(&key) + f.member, f.size);
}

// Reads exactly size bytes when that many remain in the file.
bool ReadExact(File& file, void* destination, size_t size)
{
    // Checks what remains before reading, so a truncated file is reported without a partial read.
    const int length = file.GetLength();
    const int position = file.Tell();
    if (length < 0 || position < 0 || static_cast<size_t>(length - position) < size) return false;
    return file.Read(destination, 1, size) == size;
}

enum class ReadResult { Ok, Short, TooDeep, Cancelled };

// Reads a node, then its left and right subtrees. The depth limit bounds the recursion, as the
// file's contents alone decide how deep it goes.
ReadResult ReadNode(TrackTree& node, File& file, int depth)
{
    if (CancelStatus() != 0) return ReadResult::Cancelled;
    if (depth > kMaxTrackDepth) return ReadResult::TooDeep;
    if (node) Log(kNotNullWarning);
    node = std::make_unique<_key_node>();
    unsigned char header[kTrackNodeBytes];
    if (!ReadExact(file, header, sizeof header)) return ReadResult::Short;
    std::memcpy(&node->split_time, header, 4);
    // Byte 4 marks a leaf, whose key record follows directly. Otherwise the two subtrees follow.
    if (header[4] != 0) {
        unsigned char bytes[kTrackKeyBytes];
        if (!ReadExact(file, bytes, sizeof bytes)) return ReadResult::Short;
        node->key = std::make_unique<_key_data>();
        DecodeKey(bytes, *node->key);
        return ReadResult::Ok;
    }
    ReadResult result = ReadNode(node->left, file, depth + 1);
    // The right subtree starts where the left one ended, so it can be read only after the left was
    // read in full.
    if (result == ReadResult::Ok) result = ReadNode(node->right, file, depth + 1);
    return result;
}

}  // namespace

bool ReadTrackNode(TrackTree& node, File& file)
{
    const ReadResult result = ReadNode(node, file, 1);
    if (result == ReadResult::Ok) return true;
    // Drops the partly read tree, so a failure leaves the caller with an empty root. A cancelled
    // read does the same but logs nothing.
    node.reset();
    if (result == ReadResult::Short) Log("Read error!");
    if (result == ReadResult::TooDeep) Log("Read error! Track tree deeper than the limit");
    return false;
}

bool LoadTrack(TrackTree& root, const std::string& name)
{
    const std::string path = name.find("animations/") == std::string::npos ? "animations/" + name : name;
    AssetFile file(path, true);
    // When the file cannot be opened the root stays as it was, unlike after a failed read, which
    // empties it.
    if (!file.Opened()) return false;
    const bool read = ReadTrackNode(root, file);
    file.Close();
    return read;
}

void WriteTrackNode(const _key_node& node, File& file)
{
    unsigned char header[kTrackNodeBytes];
    std::memcpy(header, &node.split_time, 4);
    // A node without a left child counts as a leaf, the same test that FindTrackKey uses.
    header[4] = node.left ? 0 : 1;
    file.Write(header, 1, sizeof header);
    if (!node.left) {
        // Zeroed so that a leaf without a key still writes a full record, which the reader expects
        // after the leaf mark.
        unsigned char bytes[kTrackKeyBytes] = {};
        if (node.key) EncodeKey(*node.key, bytes);
        file.Write(bytes, 1, sizeof bytes);
        return;
    }
    WriteTrackNode(*node.left, file);
    if (node.right) WriteTrackNode(*node.right, file);
}

// Derives each key's span from its successor, so keys must be sorted with strictly rising start
// times. Keys at 0 and 0.5 give the first a duration of 0.5, an inverse of 2 and the second's
// start value as its end.
void FinalizeTrackKeys(std::vector<_key_data>& keys)
{
    for (size_t i = 0; i < keys.size(); ++i) {
        _key_data& k = keys[i];
        if (i + 1 < keys.size()) {
            const _key_data& next = keys[i + 1];
            k.duration = next.start_time - k.start_time;
            k.inv_duration = 1 / k.duration;
            k.end_value = next.start_value;
            // Relies on going forward: the next key's control is still its own here and is
            // replaced only in the following step.
            k.in_control = next.in_control;
        } else {
            k.duration = 0;
            k.inv_duration = 0;
            // The last key has no successor to move towards. As a step it holds its value, and
            // GetTrackValue reports the track's end there with -1.
            k.kind = KEY_STEP;
        }
    }
}

// Needs at least one key in the range. Five keys split at the start time of the third, with two on
// the left and three on the right; halving keeps the depth low, 11 levels for 1000 keys.
void BuildTrackTree(TrackTree& root, const std::vector<_key_data>& keys, int first, int count)
{
    if (root) Log(kNotNullWarning);
    root = std::make_unique<_key_node>();
    if (count <= 1) {
        root->key = std::make_unique<_key_data>(keys[static_cast<size_t>(first)]);
        return;
    }
    const int half = count / 2;
    root->split_time = keys[static_cast<size_t>(first + half)].start_time;
    BuildTrackTree(root->left, keys, first, half);
    BuildTrackTree(root->right, keys, first + half, count - half);
}

// A time equal to the split goes right, since the split is the start time of the first key there.
// Times before the first key end in the leftmost leaf.
_key_node* FindTrackKey(_key_node* root, float time)
{
    _key_node* node = root;
    while (node && node->left) node = time >= node->split_time ? node->right.get() : node->left.get();
    return node;
}

// Returns the fraction within the key, or -1 when there is no key or a step key is reached.
// Components that the key's kind does not cover keep what the caller had in out.
float GetTrackValue(Vector4D& out, _key_node* root, float time, float& offset, bool restart)
{
    float local = time - offset;
    const _key_node* leaf = FindTrackKey(root, local);
    if (!leaf || !leaf->key) return -1;
    _key_data& k = *leaf->key;
    // Before the key's start its start value holds. No upper clamp is made, as later times fall to
    // the next leaf.
    if (local < k.start_time) local = k.start_time;
    const float t = (local - k.start_time) * k.inv_duration;
    const float u = 1 - t;
    switch (k.kind) {
    case KEY_CONSTANT: out = k.start_value; break;
    case KEY_STEP:
        // Moves the track's zero to now. If the step is reached at time 2.1, a call at 2.2
        // evaluates local time 0.1; this call still gives the step's value.
        if (restart) offset = time;
        out = k.start_value;
        return -1;
    case KEY_SCALAR_LINEAR: out.x = k.start_value.x * u + k.end_value.x * t; break;
    case KEY_VECTOR_LINEAR:
        out.x = k.start_value.x * u + k.end_value.x * t;
        out.y = k.start_value.y * u + k.end_value.y * t;
        out.z = k.start_value.z * u + k.end_value.z * t;
        break;
    case KEY_QUATERNION: Vector4D::Slerp(k.start_value, k.end_value, t, out); break;
    // Only x follows the curve, as the controls are single floats; y and z run linearly. At t =
    // 0.5 the four weights are 0.125, 0.375, 0.375 and 0.125.
    case KEY_CUBIC_BEZIER:
        out.x = k.start_value.x * u * u * u + k.out_control * 3 * t * u * u + k.in_control * 3 * t * t * u +
                k.end_value.x * t * t * t;
        out.y = k.start_value.y * u + k.end_value.y * t;
        out.z = k.start_value.z * u + k.end_value.z * t;
        break;
    default: break;
    }
    return t;
}

float GetTrackValue(Vector4D& out, _key_node* root, float time)
{
    float offset = 0;
    return GetTrackValue(out, root, time, offset, false);
}

template <>
void Vector4D::Slerp(Vector4D& start, const Vector4D& end, float t, Vector4D& out)
{
    const float c = start.w * end.w + start.x * end.x + start.y * end.y + start.z * end.z;
    // A quaternion and its negative are the same rotation, so flipping the start takes the shorter
    // arc. The flip is made in the caller's value: for a track it stays in the key.
    if (c < 0) start = -start;
    Quaternion q;
    Quaternion::Slerp(Quaternion(start), Quaternion(end), t, q);
    out.set(q.x, q.y, q.z, q.w);
}

}  // namespace PXL
