#pragma once

#include <string>
#include <vector>

#include "pxl/pxl_io.h"
#include "pxl/pxl_track.h"

namespace pxltest {

inline PXL::_key_data Key(float time, int kind, PXL::Vector4D value)
{
    PXL::_key_data k;
    k.start_time = time;
    k.kind = kind;
    k.start_value = value;
    return k;
}

// A finalized, balanced tree of the keys.
inline PXL::TrackTree MakeTrack(std::vector<PXL::_key_data> keys)
{
    PXL::FinalizeTrackKeys(keys);
    PXL::TrackTree root;
    PXL::BuildTrackTree(root, keys, 0, static_cast<int>(keys.size()));
    return root;
}

// One step key: the value at every time.
inline PXL::TrackTree ConstantTrack(PXL::Vector4D value) { return MakeTrack({Key(0, PXL::KEY_CONSTANT, value)}); }

// Writes the tree to write path + name with WriteTrackNode.
inline void WriteTrack(const PXL::_key_node& root, const std::string& name)
{
    PXL::File out(PXL::File::GetWritePath() + name, PXL::File::OPEN_WRITE, PXL::File::PATH_READ_PATHS, false);
    PXL::WriteTrackNode(root, out);
    out.Close();
}

}  // namespace pxltest
