#include "pxl/pxl_animation_track.h"

namespace PXL {

KeyframeSequence::~KeyframeSequence()
{
    m_count = 0;
    m_components = 0;
}

void KeyframeSequence::Allocate(std::uint32_t count, int components)
{
    m_count = count;
    m_components = components < 0 ? 0 : components;
    m_times.assign(count, 0);
    m_values.assign(static_cast<size_t>(count) * static_cast<size_t>(m_components), 0.0f);
    m_cursor = 0;
}

void KeyframeSequence::SetKey(std::uint32_t index, int time, const float* values)
{
    if (index >= m_count) return;
    m_times[index] = time;
    for (int c = 0; c < m_components; ++c) m_values[static_cast<size_t>(index) * m_components + c] = values[c];
}

int KeyframeSequence::RangeCheck(int t) const
{
    if (m_count == 0 || t < m_times[0]) return -1;
    if (t >= m_times[m_count - 1]) return 1;
    return 0;
}

int KeyframeSequence::FindSegment(int t)
{
    const int last = static_cast<int>(m_count) - 2;
    int i = m_cursor;
    if (i < 0 || i >= static_cast<int>(m_count) || t <= m_times[static_cast<size_t>(i)]) i = 0;
    while (i < last && m_times[static_cast<size_t>(i) + 1] < t) ++i;
    m_cursor = i;
    return i;
}

void KeyframeSequence::GetKeys(int t, const float*& first, const float*& second, float& fraction)
{
    const int range = RangeCheck(t);
    if (range != 0) {
        const size_t key = range < 0 ? 0 : m_count - 1;
        first = second = m_values.data() + key * m_components;
        fraction = range < 0 ? 0.0f : 1.0f;
        return;
    }
    const int i = FindSegment(t);
    first = m_values.data() + static_cast<size_t>(i) * m_components;
    second = first + m_components;
    const int t0 = m_times[static_cast<size_t>(i)];
    fraction = static_cast<float>(t - t0) / static_cast<float>(m_times[static_cast<size_t>(i) + 1] - t0);
}

AnimationTrack::~AnimationTrack() = default;

int AnimationTrack::CheckRange(int t) const { return m_sequence ? m_sequence->RangeCheck(LocalTime(t)) : -1; }

KeyframeSequence* AnimationTrack::SequenceOf(int kind) const
{
    if (m_kind != kind || !m_sequence || m_sequence->m_count == 0) return nullptr;
    const int needed = kind == TRACK_ORIENTATION ? 4 : kind == TRACK_VISIBILITY ? 1 : 3;
    return m_sequence->m_components >= needed ? m_sequence.get() : nullptr;
}

Quaternion AnimationTrack::GetOrientation(int t) const
{
    KeyframeSequence* s = SequenceOf(TRACK_ORIENTATION);
    if (!s) return Quaternion();
    const float *a, *b;
    float f;
    s->GetKeys(LocalTime(t), a, b, f);
    Quaternion q;
    Quaternion::Slerp(Quaternion(a[3], a[0], a[1], a[2]), Quaternion(b[3], b[0], b[1], b[2]), f, q);
    return q;
}

namespace {

Vector3D Interpolate3(KeyframeSequence& s, int t)
{
    const float *a, *b;
    float f;
    s.GetKeys(t, a, b, f);
    return Vector3D::interpolate(Vector3D(a[0], a[1], a[2]), Vector3D(b[0], b[1], b[2]), f);
}

}  // namespace

Vector3D AnimationTrack::GetScale(int t) const
{
    KeyframeSequence* s = SequenceOf(TRACK_SCALE);
    return s ? Interpolate3(*s, LocalTime(t)) : Vector3D(1, 1, 1);
}

Vector3D AnimationTrack::GetVector(int t) const
{
    KeyframeSequence* s = SequenceOf(TRACK_VECTOR);
    return s ? Interpolate3(*s, LocalTime(t)) : Vector3D();
}

bool AnimationTrack::IsVisible(int t) const
{
    KeyframeSequence* s = SequenceOf(TRACK_VISIBILITY);
    if (!s) return true;
    const float *a, *b;
    float f;
    s->GetKeys(LocalTime(t), a, b, f);
    return a[0] > 0.5f;
}

}  // namespace PXL
