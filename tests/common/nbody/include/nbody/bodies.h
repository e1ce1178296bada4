#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The bodies of the n-body tests: float4 records (x, y, z, w) per body, 16 bytes each, in
// headerless little-endian files. Positions carry the mass in w; velocities carry 1 in w
// for the one central heavy body whose position the renderer shows as the black hole, 0
// for every other body.
namespace nbody {

constexpr std::size_t kFloatsPerBody = 4;
constexpr std::size_t kBytesPerBody = kFloatsPerBody * sizeof(float);
// Where the body files lie below the read path.
constexpr const char* kBodyFolder = "media/20/nbody/";
// Body counts the kernels serve: the launches run in blocks of 256 and the sort merges
// runs of a power of two of at least 512.
constexpr std::int64_t kCountStep = 256;
constexpr std::int64_t kSmallestCount = 512;

struct Galaxy {
    std::vector<float> positions;   // count x 4
    std::vector<float> velocities;  // count x 4
};

// A thin disk galaxy of count bodies around a central heavy body (body 0) on near-circular
// orbits, with gravitational constant 1 and a total mass of 1 whatever the count; the same
// seed gives the same bodies on every machine.
Galaxy makeDiskGalaxy(std::size_t count, std::uint32_t seed);

// The answer of the checks below: empty when fine, else what is wrong.
using Refusal = std::string;

// A count the kernels serve (a power of two, at least kSmallestCount, a multiple of
// kCountStep).
Refusal checkBodyCount(std::int64_t count);
// A plain file name: no folder part, not empty, not "." or "..".
Refusal checkBodyFileName(const std::string& name);
// A file of bytes bytes holds count bodies.
Refusal checkBodyFileSize(const std::string& name, std::uint64_t bytes, std::int64_t count);
// The first count bodies of a file's values (4 floats each) are finite numbers: a position
// or velocity that is not a number or infinite has no cell in the tree.
Refusal checkBodyValues(const std::string& name, const std::vector<float>& values, std::int64_t count);

}  // namespace nbody
