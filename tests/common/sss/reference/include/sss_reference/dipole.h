#pragma once

#include "sss/sss_material.h"

namespace sss_reference {

// The diffuse reflectance of the dipole model at distance squared r2 from where the light
// enters, colour channel c (0 red, 1 green, 2 blue), from the material's device record:
// real source at zr = 1 / sigma_t, virtual one at zr + 4 A D, albedo from
// sigma_a = sigma_tr^2 D.
double dipoleReflectance(const SSSMaterialRecord& m, int c, double r2);

}  // namespace sss_reference
