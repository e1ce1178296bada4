#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pxl/pxl_math.h"
#include "pxl/pxl_object.h"

// Sampled tracks: tuples of equal size at integer millisecond times, built in memory.

namespace PXL {

struct KeyframeSequence : public Object {
    KeyframeSequence() : Object("", OBJECT_KEYFRAME_SEQUENCE) {}
    ~KeyframeSequence() override;

    // Sizes the arrays for count keys of components floats each.
    void Allocate(std::uint32_t count, int components);
    // Key index at time (ms) with components floats from values; an index outside the
    // arrays is ignored.
    void SetKey(std::uint32_t index, int time, const float* values);

    // -1 before the first key (or without keys), 1 from the last key on, 0 between.
    int RangeCheck(int t) const;
    // The segment i with times[i] < t <= times[i + 1] (0 at the first key), searched from
    // the cursor forward and from 0 when t went back.
    int FindSegment(int t);
    // The two tuples around t and the fraction between them.
    void GetKeys(int t, const float*& first, const float*& second, float& fraction);

    int m_cursor = 0;
    int m_components = 0;
    std::uint32_t m_count = 0;
    std::vector<int> m_times;
    std::vector<float> m_values;
};

enum AnimationTrackKind : int {
    TRACK_ORIENTATION = 268,  // 4 values a key
    TRACK_SCALE = 270,        // 3 values
    TRACK_VECTOR = 275,       // 3 values
    TRACK_VISIBILITY = 276,   // 1 value
};

class AnimationTrack : public Object {
public:
    AnimationTrack() : Object("", OBJECT_ANIMATION_TRACK) {}
    ~AnimationTrack() override;

    int LocalTime(int t) const { return t - m_time_offset; }
    // RangeCheck of the sequence at the local time; -1 without a sequence.
    int CheckRange(int t) const;
    // Each answers its neutral value (identity, (1, 1, 1), zero, true) when the track is
    // of another kind or has no keys.
    Quaternion GetOrientation(int t) const;
    Vector3D GetScale(int t) const;
    Vector3D GetVector(int t) const;
    bool IsVisible(int t) const;

    int m_kind = 0;
    float m_factors[2] = {1, 1};  // not read
    int m_time_offset = 0;        // ms subtracted from every query time
    int m_reserved[3] = {0, 0, 0};
    std::unique_ptr<KeyframeSequence> m_sequence;

private:
    // The sequence when the track is of kind and has keys, else null.
    KeyframeSequence* SequenceOf(int kind) const;
};

}  // namespace PXL
