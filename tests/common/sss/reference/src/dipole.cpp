/*
 * Evaluates the dipole diffusion formula for one colour channel in double precision, adding a real
 * and a virtual source term and scaling the sum by the albedo.
 */
#include "sss_reference/dipole.h"

#include <cmath>

namespace sss_reference {

namespace {

// One source at depth z seen from distance d.
double sourceTerm(double z, double d, double sigmaTr) { return z * (sigmaTr * d + 1.0) * std::exp(-sigmaTr * d) / (d * d * d); }

}  // namespace

double dipoleReflectance(const SSSMaterialRecord& m, int c, double r2)
{
    const double sigmaTr = m.sigma_tr[c], D = m.D[c], sigmaT = m.sigma_t[c];
    const double zr = 1.0 / sigmaT;
    const double zv = zr + 4.0 * m.A * D;
    // Absorption over extinction is the lost share: sigma_tr 2, D 0.1 and sigma_t 1 leave albedo
    // 0.6.
    const double albedo = 1.0 - sigmaTr * sigmaTr * D / sigmaT;
    const double dr = std::sqrt(r2 + zr * zr), dv = std::sqrt(r2 + zv * zv);
    return albedo / (4.0 * 3.14159265358979) * (sourceTerm(zr, dr, sigmaTr) + sourceTerm(zv, dv, sigmaTr));
}

}  // namespace sss_reference
