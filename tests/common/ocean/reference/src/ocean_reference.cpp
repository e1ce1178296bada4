/*
 * Computes by slow, direct formulas what the ocean kernels should produce, so that tests can
 * compare results. Data flows from spectraAt through inverseDft2D, once per spectrum, into
 * displacementMap and from there into normalMap. The functions share no state and return new
 * fields. randomField supplies transform input, while maxDifference and maxMagnitude reduce fields
 * to numbers from which a relative error can be formed.
 */
#include "ocean_reference/ocean_reference.h"

#include <cmath>
#include <random>

namespace ocean_reference {

namespace {

const double kPi = 3.14159265358979323846;

// In place along rows (stride 1) or columns (stride n) of the n x n field. Products
// written out: std::complex's operator* checks for infinities on every call.
void inverseDft1D(Field& data, int n, int stride, int lineStep, const std::vector<Complex>& roots)
{
    // Each line is copied out first, because the results overwrite the input while later sums
    // still need it.
    std::vector<double> re(static_cast<std::size_t>(n)), im(static_cast<std::size_t>(n));
    for (int l = 0; l < n; ++l) {
        const std::size_t base = static_cast<std::size_t>(l) * static_cast<std::size_t>(lineStep);
        for (int u = 0; u < n; ++u) {
            re[static_cast<std::size_t>(u)] = data[base + static_cast<std::size_t>(u * stride)].real();
            im[static_cast<std::size_t>(u)] = data[base + static_cast<std::size_t>(u * stride)].imag();
        }
        for (int x = 0; x < n; ++x) {
            double sumRe = 0.0, sumIm = 0.0;
            int root = 0;  // (u x) mod n
            for (int u = 0; u < n; ++u) {
                const Complex& w = roots[static_cast<std::size_t>(root)];
                sumRe += re[static_cast<std::size_t>(u)] * w.real() - im[static_cast<std::size_t>(u)] * w.imag();
                sumIm += re[static_cast<std::size_t>(u)] * w.imag() + im[static_cast<std::size_t>(u)] * w.real();
                // Both root and x are below n, so one subtraction is enough to wrap. For n = 8 and
                // x = 3 the index runs 0, 3, 6, 1, 4, 7, 2, 5. No 1/n factor is applied to the
                // sums.
                root += x;
                if (root >= n) root -= n;
            }
            data[base + static_cast<std::size_t>(x * stride)] = Complex(sumRe, sumIm);
        }
    }
}

}  // namespace

Field inverseDft2D(const Field& in, int n)
{
    std::vector<Complex> roots(static_cast<std::size_t>(n));
    // Each root comes from its own polar call, not from repeated multiplication, so rounding
    // errors do not build up along the table.
    for (int k = 0; k < n; ++k) roots[static_cast<std::size_t>(k)] = std::polar(1.0, 2.0 * kPi * k / n);
    Field out = in;
    inverseDft1D(out, n, 1, n, roots);
    inverseDft1D(out, n, n, 1, roots);
    // Moving the zero frequency to n / 2 multiplies the result by e^(pi i (x + y)), which is 1 for
    // even x + y and -1 for odd. This holds for even n.
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if ((x + y) & 1) out[static_cast<std::size_t>(x + y * n)] *= -1.0;
    return out;
}

Spectra spectraAt(const std::vector<float>& h0, const std::vector<float>& omega, int n, double time)
{
    const int stride = n + 1;
    const std::size_t count = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    Spectra s{Field(count), Field(count), Field(count)};
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const std::size_t k = static_cast<std::size_t>(x + y * stride);
            // The grid point of the opposite wave vector. The extra row and column give x = 0 and
            // y = 0 a partner too: for n = 512, (0, 0) pairs with (512, 512) and (256, 256) with
            // itself.
            const std::size_t mirrored = static_cast<std::size_t>((n - x) + (n - y) * stride);
            const Complex phase = std::polar(1.0, static_cast<double>(omega[k]) * time);
            // Adding the mirrored conjugate makes opposite wave vectors conjugates of each other,
            // which is what gives a real surface after the transform.
            const Complex h = Complex(h0[2 * k], h0[2 * k + 1]) * phase +
                              std::conj(Complex(h0[2 * mirrored], h0[2 * mirrored + 1])) * std::conj(phase);
            const double kx = x - n / 2;
            const double ky = y - n / 2;
            const double length = std::sqrt(kx * kx + ky * ky);
            // Only the direction of the wave vector matters here, so index units do and the patch
            // length cancels out. At the centre the length is 0, and a zero direction avoids 0 /
            // 0.
            const double ux = length > 0.0 ? kx / length : 0.0;
            const double uy = length > 0.0 ? ky / length : 0.0;
            const std::size_t i = static_cast<std::size_t>(x + y * n);
            s.height[i] = h;
            s.dx[i] = Complex(0.0, -ux) * h;
            s.dz[i] = Complex(0.0, -uy) * h;
        }
    return s;
}

std::vector<Texel> displacementMap(const Field& height, const Field& dx, const Field& dz, double choppiness)
{
    // The map takes its size from height; dx and dz must have at least as many elements.
    std::vector<Texel> map(height.size());
    for (std::size_t i = 0; i < map.size(); ++i)
        map[i] = Texel{{choppiness * dx[i].real(), height[i].real(), choppiness * dz[i].real(), 1.0}};
    return map;
}

std::vector<Texel> normalMap(const std::vector<Texel>& d, int n, double texelSize)
{
    std::vector<Texel> map(d.size());
    // Adding n before the modulo keeps the operand non-negative: x = -1 reads column n - 1, and x
    // = n reads column 0.
    const auto at = [&](int x, int y) -> const Texel& {
        return d[static_cast<std::size_t>(((x + n) % n) + ((y + n) % n) * n)];
    };
    const double span = 2.0 * texelSize;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const Texel& l = at(x - 1, y);
            const Texel& r = at(x + 1, y);
            const Texel& dn = at(x, y - 1);
            const Texel& up = at(x, y + 1);
            // Central differences between the two neighbours. Displacements are offsets from the
            // grid, so the grid distance of two texels is added on the axis of the step.
            const double tx[3] = {span + r.v[0] - l.v[0], r.v[1] - l.v[1], r.v[2] - l.v[2]};
            const double tz[3] = {up.v[0] - dn.v[0], up.v[1] - dn.v[1], span + up.v[2] - dn.v[2]};
            // The order tz x tx makes the normal point up: flat water has tx = (span, 0, 0) and tz
            // = (0, 0, span), giving (0, 1, 0).
            double nv[3] = {tz[1] * tx[2] - tz[2] * tx[1], tz[2] * tx[0] - tz[0] * tx[2], tz[0] * tx[1] - tz[1] * tx[0]};
            const double length = std::sqrt(nv[0] * nv[0] + nv[1] * nv[1] + nv[2] * nv[2]);
            // Ratio of displaced to undisplaced area in the horizontal plane: 1 for flat water,
            // below 0 where the surface folds over itself.
            const double jacobian = (tx[0] / span) * (tz[2] / span) - (tx[2] / span) * (tz[0] / span);
            map[static_cast<std::size_t>(x + y * n)] = Texel{{nv[0] / length, nv[1] / length, nv[2] / length, jacobian}};
        }
    return map;
}

Field randomField(int n, std::uint32_t seed)
{
    std::mt19937 engine(seed);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    Field field(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    for (Complex& c : field) {
        // The real part is drawn in its own statement because the evaluation order of constructor
        // arguments is unspecified; otherwise one seed could give swapped parts.
        const double re = value(engine);
        c = Complex(re, value(engine));
    }
    return field;
}

double maxDifference(const Field& a, const Field& b)
{
    // The loop follows a's size, so b must be at least as long. Empty fields give 0.
    double worst = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

double maxMagnitude(const Field& a)
{
    double worst = 0.0;
    for (const Complex& c : a) worst = std::max(worst, std::abs(c));
    return worst;
}

}  // namespace ocean_reference
