/*
 * Generates a reproducible disk galaxy around a heavy central body, and checks the body counts,
 * file names, sizes and values a run is given. The generator draws all disk positions first,
 * because a body's orbital speed depends on how many others lie closer to the center. The checks
 * are independent of one another and return an empty text for acceptance or a message for refusal.
 */
#include "nbody/bodies.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

namespace nbody {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kCentralMass = 0.25;
// Central and disk mass add up to 1.
constexpr double kDiskMass = 1.0 - kCentralMass;
constexpr double kScaleRadius = 7.0;
constexpr double kInnerRadius = 1.5;
constexpr double kOuterRadius = 30.0;
constexpr double kThickness = 0.35;

// Uniform in [0, 1) from the engine's bits alone: the standard distributions differ
// between library implementations, the engine does not.
class Uniform {
public:
    explicit Uniform(std::uint32_t seed) : engine_(seed) {}
    // Divides a 32-bit draw by 2^32. The result stays below 1, which keeps the logarithm of 1 -
    // uniform() finite.
    double operator()() { return static_cast<double>(engine_()) / 4294967296.0; }

private:
    std::mt19937 engine_;
};

}  // namespace

Galaxy makeDiskGalaxy(std::size_t count, std::uint32_t seed)
{
    Galaxy galaxy;
    galaxy.positions.assign(count * kFloatsPerBody, 0.0f);
    galaxy.velocities.assign(count * kFloatsPerBody, 0.0f);
    if (count == 0) return galaxy;
    Uniform uniform(seed);
    // The disk mass is shared equally: 4 bodies give 0.75 / 3 = 0.25 each. A single body is the
    // central one, and the test avoids dividing by zero.
    const double bodyMass = count > 1 ? kDiskMass / static_cast<double>(count - 1) : 0.0;
    struct Placed {
        double radius, angle, height;
    };
    std::vector<Placed> placed(count > 1 ? count - 1 : 0);
    for (Placed& p : placed) {
        // exponential disk, cut to the inner and outer radius
        double r = 0.0;
        // Inverts the exponential distribution and redraws beyond the outer radius. A draw of 0
        // gives 1.5; draws above about 0.983 are rejected.
        do {
            r = kInnerRadius - kScaleRadius * std::log(1.0 - uniform());
        } while (r > kOuterRadius);
        // The Box-Muller transform makes the height normally distributed. The floor on u1 avoids
        // log(0) and bounds the height to about 2.6. Changing the order of the draws changes the
        // galaxy of every seed.
        const double u1 = std::max(uniform(), 1e-12), u2 = uniform();
        p = {r, 2.0 * kPi * uniform(), kThickness * std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2)};
    }
    // the mass inside each radius sets the circular speed
    std::vector<std::size_t> order(placed.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return placed[a].radius < placed[b].radius; });
    std::vector<double> inside(placed.size());
    // With bodyMass 0.25 and radii 9, 2 and 5, order is 1, 2, 0 and inside becomes 0.75, 0.25 and
    // 0.5.
    for (std::size_t rank = 0; rank < order.size(); ++rank)
        inside[order[rank]] = kCentralMass + bodyMass * static_cast<double>(rank);

    // Body 0 stays at the origin at rest; its velocity's fourth component marks it.
    galaxy.positions[3] = static_cast<float>(kCentralMass);
    galaxy.velocities[3] = 1.0f;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const Placed& p = placed[i];
        const double speed = std::sqrt(inside[i] / p.radius);
        float* position = &galaxy.positions[(i + 1) * kFloatsPerBody];
        float* velocity = &galaxy.velocities[(i + 1) * kFloatsPerBody];
        position[0] = static_cast<float>(p.radius * std::cos(p.angle));
        position[1] = static_cast<float>(p.radius * std::sin(p.angle));
        position[2] = static_cast<float>(p.height);
        position[3] = static_cast<float>(bodyMass);
        // Perpendicular to the radius: at angle 0 the body sits on the x axis and moves along +y.
        velocity[0] = static_cast<float>(-speed * std::sin(p.angle));
        velocity[1] = static_cast<float>(speed * std::cos(p.angle));
    }
    return galaxy;
}

Refusal checkBodyCount(std::int64_t count)
{
    // A power of two shares no bit with its predecessor, whereas 3072 & 3071 is 2048.
    const bool powerOfTwo = count > 0 && (count & (count - 1)) == 0;
    if (!powerOfTwo || count < kSmallestCount || count % kCountStep != 0)
        return "body count " + std::to_string(count) + " is not a power of two of at least " +
               std::to_string(kSmallestCount);
    return {};
}

Refusal checkBodyFileName(const std::string& name)
{
    // Both separators are refused on every platform.
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos)
        return "body file name \"" + name + "\" is not a plain file name";
    return {};
}

Refusal checkBodyFileSize(const std::string& name, std::uint64_t bytes, std::int64_t count)
{
    const std::uint64_t needed = static_cast<std::uint64_t>(count) * kBytesPerBody;
    if (bytes < needed)
        return "body file " + name + " holds " + std::to_string(bytes) + " bytes, " + std::to_string(count) +
               " bodies need " + std::to_string(needed);
    return {};
}

Refusal checkBodyValues(const std::string& name, const std::vector<float>& values, std::int64_t count)
{
    // A negative count is treated as zero, and values past the count are ignored.
    const std::size_t counted = static_cast<std::size_t>(std::max<std::int64_t>(count, 0)) * kFloatsPerBody;
    for (std::size_t i = 0; i < std::min(values.size(), counted); ++i) {
        const float v = values[i];
        if (std::isfinite(v)) continue;
        // NaN compares false with everything, so it is tested before the sign.
        const char* what = std::isnan(v) ? "nan" : v > 0 ? "inf" : "-inf";
        return "body file " + name + ": body " + std::to_string(i / kFloatsPerBody) + " is not finite (" + what + ")";
    }
    return {};
}

}  // namespace nbody
