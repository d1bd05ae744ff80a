#pragma once
// The white-point arithmetic of camera raw development, in double
// precision: CIE xy chromaticities and XYZ values anchored at the D50 white,
// the correlated colour temperature and tint of a chromaticity (Robertson's
// method over the isotemperature lines of Robertson.h), and the linearised
// Bradford adaptation between two whites as a 3 x 3 matrix.

#include "app/MatrixDynamic.h"

#include <vector>

namespace Pelor::CMM::Raw {

struct Chromaticity {
    double x = 0.0;
    double y = 0.0;
};

struct TemperatureTint {
    double temperature = 0.0; // kelvin
    double tint = 0.0;
};

// (0.3457, 0.3585).
Chromaticity D50Chromaticity();
// XYZ with Y = 1. Each coordinate is first held within [1e-6, 0.999999] and
// both are scaled down so that x + y stays at most 0.999999.
std::vector<double> ChromaticityToXYZ(const Chromaticity& xy);
// ChromaticityToXYZ of the D50 chromaticity (about 0.964296, 1, 0.825105).
std::vector<double> D50XYZ();
// (X / s, Y / s) with s = X + Y + Z; the D50 chromaticity when s is not
// positive (or the vector has fewer than three entries).
Chromaticity XYZToChromaticity(const std::vector<double>& xyz);
// Robertson's method: a chromaticity beyond the 600 reciprocal-megakelvin
// line gives that line's temperature, one beyond the 10 line 100,000 K.
TemperatureTint ChromaticityToTempTint(const Chromaticity& xy);
// The 3 x 3 matrix that maps XYZ seen under white `from` to XYZ under white
// `to`: Bradford^-1 x diag(a) x Bradford, each cone ratio a held within
// [0.1, 10] (10 when the source cone response is not positive).
MatrixD WhiteAdaptationMatrix(const Chromaticity& from, const Chromaticity& to);

} // namespace Pelor::CMM::Raw
