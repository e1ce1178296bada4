/*
 * Computes TV-L1 optical flow between two video frames on the CPU. Planes become RGBA bytes,
 * smooth and pyramid build grey levels, and flow() solves from the coarsest level down: each warp
 * samples the current frame at the flow so far, linearises the brightness difference and
 * alternates primal and dual steps. Images, warped gradients and, at intervals, the dual field are
 * rounded to 8 bits, while flow and residual stay in float. The functions share no mutable state,
 * and everything passes through arguments and return values.
 */
#include "tvl1_reference/tvl1_reference.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tvl1::reference {
namespace {

constexpr float kGreyLevels = 255.0f;
// Below this |grad I|^2 the data term has no direction and the primal step keeps u.
constexpr float kFlatGradient = 1e-10f;

float unit(std::uint8_t byte) { return float(byte) * (1.0f / 255.0f); }

// What an 8-bit unsigned normalised object stores for a value: nearest byte, halves to even.
std::uint8_t unorm8(float v) { return std::uint8_t(std::nearbyint(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

void setPixel(std::uint8_t* px, float r, float g, float b, float a)
{
    px[0] = unorm8(r);
    px[1] = unorm8(g);
    px[2] = unorm8(b);
    px[3] = unorm8(a);
}

void setGrey(std::uint8_t* px, float v) { setPixel(px, v, v, v, 1.0f); }

// The binomial weights 1 4 6 4 1 of offsets -2..2.
float binomial(int offset)
{
    // Indexed by offset + 2, so offsets outside -2..2 read past the table.
    static constexpr float kWeights[] = {1.0f, 4.0f, 6.0f, 4.0f, 1.0f};
    return kWeights[offset + 2];
}

// The 5 x 5 binomial filter of a sample function around (x, y), normalised.
template <typename Sample>
float binomial5x5(Sample sample, int x, int y)
{
    float sum = 0.0f;
    for (int j = -2; j <= 2; ++j)
        for (int i = -2; i <= 2; ++i) sum += binomial(i) * binomial(j) * sample(x + i, y + j);
    // The weights add up to 16 in each direction, hence 16 * 16 = 256 for the square; a constant
    // image keeps its value.
    return sum * (1.0f / 256.0f);
}

// Brings a stored gradient to grey levels per pixel, the unit in which residual() also expresses
// the brightness difference. Both must use the same scale, or the threshold in primalStep shifts.
float greyLevelGradient(std::uint8_t byte) { return kGreyLevels * decodeSigned(byte, kGradientRange); }

float channel(float v) { return std::clamp(v, 0.0f, 255.0f) * (1.0f / 255.0f); }

}  // namespace

// Zero lands exactly on byte 128 and +-range on 255 and 1; larger values saturate. Half the range
// gives 128 + 63.5 = 191.5, which rounds to the even 192 and decodes to 64/127 of the range, so a
// round trip is lossy.
std::uint8_t encodeSigned(float v, float range)
{
    return std::uint8_t(std::nearbyint(128.0f + 127.0f * std::clamp(v / range, -1.0f, 1.0f)));
}

float decodeSigned(std::uint8_t byte, float range) { return (float(byte) - 128.0f) * (range / 127.0f); }

Pixels decode(const Planes& f, int width, int height)
{
    Pixels out(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Video-range BT.601 conversion: luma 16 maps to 0 and 235 to 255. Codes outside that
            // span leave 0..255 here and are cut off in channel().
            const float luma = 1.164383f * (float(f.y[y * f.strideY + x]) - 16.0f);
            // The shifts map a pixel to its chroma sample: with hdec 1, columns 6 and 7 both read
            // chroma column 3.
            const int cx = x >> f.hdec, cy = y >> f.vdec;
            const float cb = float(f.u[cy * f.strideU + cx]) - 128.0f;
            const float cr = float(f.v[cy * f.strideV + cx]) - 128.0f;
            setPixel(out.at(x, y), channel(luma + 1.596027f * cr), channel(luma - 0.391762f * cb - 0.812968f * cr),
                     channel(luma + 2.017232f * cb), 1.0f);
        }
    return out;
}

Pixels smooth(const Pixels& frame)
{
    // Evaluated anew for each of the 25 taps. The window reaches two pixels past the border, which
    // is why the lookup uses clamped() instead of at().
    auto grey = [&](int x, int y) {
        const std::uint8_t* c = frame.clamped(x, y);
        return 0.299f * unit(c[0]) + 0.587f * unit(c[1]) + 0.114f * unit(c[2]);
    };
    Pixels out(frame.width, frame.height);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) setGrey(out.at(x, y), binomial5x5(grey, x, y));
    return out;
}

Pixels downSample(const Pixels& level)
{
    // Pyramid levels come from setGrey, so the three colour channels are equal and the first one
    // is enough.
    auto intensity = [&](int x, int y) { return unit(level.clamped(x, y)[0]); };
    // Integer halving drops an odd last column or row: a width of 45 becomes 22. Output pixel x is
    // centred on input pixel 2x, and filtering around it before skipping pixels limits aliasing.
    Pixels out(level.width / 2, level.height / 2);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) setGrey(out.at(x, y), binomial5x5(intensity, 2 * x, 2 * y));
    return out;
}

std::vector<Pixels> pyramid(const Pixels& frame, int levels)
{
    // Each level is built from the one before it, so rounding to bytes accumulates down the
    // pyramid. The result holds at least one level, even when levels is 0.
    std::vector<Pixels> out{smooth(frame)};
    while (int(out.size()) < levels) out.push_back(downSample(out.back()));
    return out;
}

Pixels gradient(const Pixels& level)
{
    auto at = [&](int x, int y) { return unit(level.clamped(x, y)[0]); };
    Pixels out(level.width, level.height);
    for (int y = 0; y < level.height; ++y)
        for (int x = 0; x < level.width; ++x) {
            std::uint8_t* px = out.at(x, y);
            // The grey byte travels with its gradients so that one bilinear lookup in warp()
            // yields the intensity and both derivatives at the same position.
            px[0] = level.at(x, y)[0];
            // Central difference over two pixels, hence the factor 0.5. Steeper slopes than
            // kGradientRange saturate in the encoding.
            px[1] = encodeSigned(0.5f * (at(x + 1, y) - at(x - 1, y)), kGradientRange);
            px[2] = encodeSigned(0.5f * (at(x, y + 1) - at(x, y - 1)), kGradientRange);
            px[3] = 255;
        }
    return out;
}

Pixels warp(const Pixels& g, const Flow& u)
{
    Pixels out(g.width, g.height);
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            std::uint8_t* px = out.at(x, y);
            const float sx = float(x) + u.at(x, y)[0];
            const float sy = float(y) + u.at(x, y)[1];
            // Written as a negated conjunction so that a NaN position also counts as outside;
            // converting NaN to int further down would be undefined.
            if (!(sx >= 0.0f && sy >= 0.0f && sx <= float(g.width - 1) && sy <= float(g.height - 1))) {
                px[0] = 0;
                // A zero gradient is byte 128, not 0, which would decode to a strong negative
                // slope.
                px[1] = px[2] = encodeSigned(0.0f, kGradientRange);
                px[3] = 0;
                continue;
            }
            const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
            // On the last column fx is 0, so the neighbour at x0 + 1 has no weight, but it is
            // still fetched and therefore needs clamped().
            const float fx = sx - float(x0), fy = sy - float(y0);
            const std::array<const std::uint8_t*, 4> corner = {g.clamped(x0, y0), g.clamped(x0 + 1, y0),
                                                                g.clamped(x0, y0 + 1), g.clamped(x0 + 1, y0 + 1)};
            // The weights add up to 1: fx = 0.25 and fy = 0.5 give 0.375, 0.125, 0.375 and 0.125.
            // As the gradient encoding is affine, blending its bytes equals blending the
            // gradients, before setPixel rounds the result.
            const std::array<float, 4> weight = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
            std::array<float, 3> blend{};
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < 4; ++k) blend[c] += weight[k] * unit(corner[k][c]);
            setPixel(px, blend[0], blend[1], blend[2], 1.0f);
        }
    return out;
}

Residual residual(const Pixels& previous, const Pixels& warped, const Flow& u)
{
    Residual out(warped.width, warped.height);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            const std::uint8_t* w = warped.at(x, y);
            float* r = out.at(x, y);
            // warp() writes alpha 0 or 255 only, so any threshold between them separates pixels
            // outside the frame.
            if (w[3] < 128) {
                // The zero squared gradient makes primalStep skip the data term here, leaving the
                // smoothness term to fill in the flow.
                r[0] = r[1] = 0.0f;
                continue;
            }
            const float ix = greyLevelGradient(w[1]), iy = greyLevelGradient(w[2]);
            const float difference = kGreyLevels * (unit(w[0]) - unit(previous.at(x, y)[0]));
            // Stores the part of the linearised residual that does not depend on the flow, so
            // primalStep can add the gradient times the changing u. With difference 10, ix 2, iy 0
            // and u1 3 it holds 4, and adding 2 * 3 restores 10.
            r[0] = difference - ix * u.at(x, y)[0] - iy * u.at(x, y)[1];
            r[1] = ix * ix + iy * iy;
        }
    return out;
}

// Updates u in place, which is sound because a pixel reads only its own flow value, while the
// neighbours it needs come from p, which stays fixed during the step.
void primalStep(const Pixels& warped, const Residual& rho, const Dual& p, Flow& u, float theta, float lambdaTheta)
{
    const int w = u.width, h = u.height;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float ix = greyLevelGradient(warped.at(x, y)[1]), iy = greyLevelGradient(warped.at(x, y)[2]);
            const float rc = rho.at(x, y)[0], g2 = rho.at(x, y)[1];
            float* uv = u.at(x, y);
            // the data term: the point of the line rho(u) = 0 nearest u, at most lambda theta |grad| away
            float v1 = uv[0], v2 = uv[1];
            if (g2 > kFlatGradient) {
                const float r = rc + ix * uv[0] + iy * uv[1];
                const float limit = lambdaTheta * g2;
                // With lambdaTheta 0.045 and gradient (2, 0), g2 is 4 and limit 0.18. A residual
                // of 0.1 gives step 0.025, moving v1 by -0.05 and cancelling the residual; a
                // residual of 10 is capped at step 0.045, moving v1 by -0.09.
                const float step = r < -limit ? -lambdaTheta : r > limit ? lambdaTheta : r / g2;
                v1 -= step * ix;
                v2 -= step * iy;
            }
            // divergence of (p1, p2) and (p3, p4): backward differences, p taken as zero at the
            // last column (row) and before the first
            auto divergence = [&](int c) {
                // These differences are the negative adjoint of the forward differences in
                // dualStep, whose gradient is zero at the last column and row. Change the border
                // handling of both together, or the primal and dual steps no longer belong to the
                // same energy.
                const float px = (x < w - 1 ? p.at(x, y)[c] : 0.0f) - (x > 0 ? p.at(x - 1, y)[c] : 0.0f);
                const float py = (y < h - 1 ? p.at(x, y)[c + 1] : 0.0f) - (y > 0 ? p.at(x, y - 1)[c + 1] : 0.0f);
                return px + py;
            };
            uv[0] = v1 + theta * divergence(0);
            uv[1] = v2 + theta * divergence(2);
        }
}

// Each flow component has its own dual pair, normalised separately. Dividing by 1 + tauTheta |grad
// u| keeps a pair that starts within length 1 inside it: from zero, a scaled gradient of (3, 0)
// gives 3 / 4 = 0.75.
Dual dualStep(const Flow& u, const Dual& p, float tauTheta)
{
    const int w = u.width, h = u.height;
    Dual out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 2; ++c) {
                const float here = u.at(x, y)[c];
                const float dx = x < w - 1 ? u.at(x + 1, y)[c] - here : 0.0f;
                const float dy = y < h - 1 ? u.at(x, y + 1)[c] - here : 0.0f;
                const float norm = 1.0f + tauTheta * std::sqrt(dx * dx + dy * dy);
                out.at(x, y)[2 * c] = (p.at(x, y)[2 * c] + tauTheta * dx) / norm;
                out.at(x, y)[2 * c + 1] = (p.at(x, y)[2 * c + 1] + tauTheta * dy) / norm;
            }
    return out;
}

// Each of the four dual components takes one byte channel, so both value arrays must have the same
// length and order.
Pixels encodeDual(const Dual& p)
{
    Pixels out(p.width, p.height);
    std::transform(p.values.begin(), p.values.end(), out.values.begin(),
                   [](float v) { return encodeSigned(v, kDualRange); });
    return out;
}

Dual decodeDual(const Pixels& p)
{
    Dual out(p.width, p.height);
    std::transform(p.values.begin(), p.values.end(), out.values.begin(),
                   [](std::uint8_t b) { return decodeSigned(b, kDualRange); });
    return out;
}

void iterate(const Pixels& warped, const Residual& rho, Dual& p, Flow& u, const Settings& s, int iterations,
             int perRounding)
{
    // Despite its name, tauTheta is the quotient tau / theta, the step size of the dual update.
    const float lambdaTheta = s.lambda * s.theta, tauTheta = s.tau / s.theta;
    for (int k = 1; k <= iterations; ++k) {
        primalStep(warped, rho, p, u, s.theta, lambdaTheta);
        // The dual step must see the flow just written by primalStep; swapping the two lines
        // changes the scheme.
        p = dualStep(u, p, tauTheta);
        // Counting from 1 places the rounding after each full group: 20 iterations with
        // perRounding 4 round after 4, 8, 12, 16 and 20. perRounding must not be 0.
        if (k % perRounding == 0) p = decodeDual(encodeDual(p));
    }
}

// Takes the 3 x 3 median of each component on its own, so the resulting vector need not occur in
// the window. It writes to a separate field because later windows still need the unfiltered
// neighbours.
Flow median(const Flow& u)
{
    Flow out(u.width, u.height);
    for (int y = 0; y < u.height; ++y)
        for (int x = 0; x < u.width; ++x)
            for (int c = 0; c < 2; ++c) {
                std::array<float, 9> window;
                int n = 0;
                for (int j = -1; j <= 1; ++j)
                    for (int i = -1; i <= 1; ++i) window[n++] = u.clamped(x + i, y + j)[c];
                std::nth_element(window.begin(), window.begin() + 4, window.end());
                out.at(x, y)[c] = window[4];
            }
    return out;
}

Flow upSample(const Flow& coarse, int width, int height)
{
    // Ratios are coarse over fine, so doubling the size gives 0.5. They differ slightly from that
    // when an odd size was halved.
    const float rx = float(coarse.width) / float(width), ry = float(coarse.height) / float(height);
    Flow out(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Aligns pixel centres: at ratio 0.5, fine pixel 3 samples 3.5 * 0.5 - 0.5 = 1.25,
            // while pixel 0 would sample -0.25 and is held at 0.
            const float sx = std::clamp((float(x) + 0.5f) * rx - 0.5f, 0.0f, float(coarse.width - 1));
            const float sy = std::clamp((float(y) + 0.5f) * ry - 0.5f, 0.0f, float(coarse.height - 1));
            const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
            const float fx = sx - float(x0), fy = sy - float(y0);
            for (int c = 0; c < 2; ++c) {
                const float top = (1 - fx) * coarse.clamped(x0, y0)[c] + fx * coarse.clamped(x0 + 1, y0)[c];
                const float bottom = (1 - fx) * coarse.clamped(x0, y0 + 1)[c] + fx * coarse.clamped(x0 + 1, y0 + 1)[c];
                // Flow is measured in pixels of its own level, so it grows with the image: one
                // coarse pixel at ratio 0.5 becomes two fine ones.
                out.at(x, y)[c] = ((1 - fy) * top + fy * bottom) / (c == 0 ? rx : ry);
            }
        }
    return out;
}

// Shows direction as hue and length as saturation; zero flow is white. With scale 30, full
// saturation is reached at a length of 255 / 30 = 8.5 pixels.
Pixels colorCode(const Flow& u, float scale)
{
    // the wheel's corners, the first one at the direction of +x
    static constexpr float kCorners[6][3] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}, {1, 0, 1}};
    constexpr float kPi = 3.14159265f;
    Pixels out(u.width, u.height);
    for (int y = 0; y < u.height; ++y)
        for (int x = 0; x < u.width; ++x) {
            const float fx = u.at(x, y)[0], fy = u.at(x, y)[1];
            const float saturation = std::min(std::sqrt(fx * fx + fy * fy) * scale / 255.0f, 1.0f);
            // Turns the angle into 0..6, one unit per wheel corner. Flow along +y gives atan2 =
            // -pi/2 and hue 1.5, halfway between yellow and green.
            const float hue = (std::atan2(-fy, -fx) / kPi + 1.0f) * 3.0f;
            // An angle of exactly +pi gives hue 6; it stays in sector 5 with f = 1, which ends at
            // the first corner again.
            const int sector = std::min(int(std::floor(hue)), 5);
            const float f = hue - float(sector);
            const float* from = kCorners[sector];
            const float* to = kCorners[(sector + 1) % 6];
            float rgb[3];
            for (int c = 0; c < 3; ++c) rgb[c] = 1.0f - saturation * (1.0f - ((1 - f) * from[c] + f * to[c]));
            setPixel(out.at(x, y), rgb[0], rgb[1], rgb[2], 1.0f);
        }
    return out;
}

Flow flow(const std::vector<Pixels>& previous, const std::vector<Pixels>& current, const Settings& s)
{
    const int last = s.levels - 1;
    // Rounds down to whole groups so that a solve ends on a rounded dual field: 22 iterations in
    // groups of 4 run as 20.
    const int iterations = s.innerIterations / s.iterationsPerRounding * s.iterationsPerRounding;
    Flow u(current[last].width, current[last].height);
    // The loop has no condition because its exits lie in the middle: level 0 ends without
    // upsampling, whereas the early stop at level 1 comes after it, so the result has the size of
    // level 0 either way.
    for (int l = last;; --l) {
        const Pixels g = gradient(current[l]);
        // The dual field is made new for each level and carried across that level's warps; only
        // the flow passes between levels.
        Dual p(g.width, g.height);
        for (int k = 0; k < s.warps; ++k) {
            const Pixels warped = warp(g, u);
            const Residual rho = residual(previous[l], warped, u);
            iterate(warped, rho, p, u, s, iterations, s.iterationsPerRounding);
            if (s.medianFilter) u = median(u);
        }
        if (l == 0) break;
        u = upSample(u, current[l - 1].width, current[l - 1].height);
        if (s.stopAtLevel1 && l == 1) break;
    }
    return u;
}

}  // namespace tvl1::reference
