#pragma once

// CPU references of the ocean kernels, in double precision, for the tests of both back
// ends: a direct (separable, no FFT) inverse DFT, the spectrum at a time and the maps.

#include <complex>
#include <cstdint>
#include <vector>

namespace ocean_reference {

using Complex = std::complex<double>;
// n x n values, row-major (x fastest).
using Field = std::vector<Complex>;

// out(x, y) = (-1)^(x + y) sum over (u, v) of in(u, v) e^(2 pi i (u x + v y) / n): the
// surface of a spectrum whose zero frequency sits at (n / 2, n / 2). Rows, then columns,
// each a direct sum over a table of the n roots of unity.
Field inverseDft2D(const Field& in, int n);

// The three spectra (height, x and z displacement) at the time, from the host's h0
// (re, im pairs) and omega on the (n + 1) x (n + 1) grid.
struct Spectra {
    Field height, dx, dz;
};
Spectra spectraAt(const std::vector<float>& h0, const std::vector<float>& omega, int n, double time);

// The displacement map texel (x, y): (c re dx, re height, c re dz, 1), c the choppiness.
struct Texel {
    double v[4];
};
std::vector<Texel> displacementMap(const Field& height, const Field& dx, const Field& dz, double choppiness);
// The normal map of a displacement map over texels of the given size (periodic): unit
// normal and Jacobian.
std::vector<Texel> normalMap(const std::vector<Texel>& displacement, int n, double texelSize);

// n x n values with real and imaginary parts uniform in [-1, 1] (fixed seed).
Field randomField(int n, std::uint32_t seed);

// Largest |a - b| over the elements, and largest |b|.
double maxDifference(const Field& a, const Field& b);
double maxMagnitude(const Field& a);

}  // namespace ocean_reference
