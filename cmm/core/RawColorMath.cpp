/*
 * Converts between chromaticities, XYZ and temperature with tint, and builds the matrix that
 * adapts colours from one white to another. The D50 chromaticity is the fallback for XYZ values
 * that have no usable sum. WhiteAdaptationMatrix brings both whites to XYZ through
 * ChromaticityToXYZ, whose limits keep its divisions by y finite.
 */
#include "cmm/core/RawColorMath.h"

#include "cmm/core/Adaptation.h"
#include "cmm/core/Robertson.h"

#include <algorithm>
#include <cmath>

namespace Pelor::CMM::Raw {

namespace {

MatrixD bradford()
{
    MatrixD m(3, 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m(r, c) = BradfordCoefficients[r][c];
    return m;
}

} // namespace

Chromaticity D50Chromaticity()
{
    return {0.3457, 0.3585};
}

std::vector<double> ChromaticityToXYZ(const Chromaticity& xy)
{
    auto hold = [](double v) { return v < 0.000001 ? 0.000001 : (v > 0.999999 ? 0.999999 : v); };
    double x = hold(xy.x), y = hold(xy.y);
    if (x + y > 0.999999) {
        // One factor for both keeps their ratio: (0.8, 0.6) sums to 1.4 and becomes about (0.5714,
        // 0.4286).
        const double s = 0.999999 / (x + y);
        x *= s;
        y *= s;
    }
    return {x / y, 1.0, (1.0 - x - y) / y};
}

std::vector<double> D50XYZ()
{
    return ChromaticityToXYZ(D50Chromaticity());
}

Chromaticity XYZToChromaticity(const std::vector<double>& xyz)
{
    if (xyz.size() < 3)
        return D50Chromaticity();
    const double s = xyz[0] + xyz[1] + xyz[2];
    if (!(s > 0.0))
        return D50Chromaticity();
    return {xyz[0] / s, xyz[1] / s};
}

TemperatureTint ChromaticityToTempTint(const Chromaticity& xy)
{
    // Moves xy to the CIE 1960 u, v plane, in which the isotemperature lines are given.
    const double denominator = 1.5 - xy.x + 6.0 * xy.y;
    const double u = 2.0 * xy.x / denominator;
    const double v = 3.0 * xy.y / denominator;

    double lastDt = 0.0, lastDu = 0.0, lastDv = 0.0;
    double dt = 0.0, du = 0.0, dv = 0.0;
    int i = 1;
    for (;; ++i) {
        const IsoTemperatureLine& line = RobertsonLines[i];
        const double length = std::sqrt(1.0 + line.t * line.t);
        du = 1.0 / length;
        dv = line.t / length;
        // Signed distance of the point from this line; the first one that is not positive means
        // the point lies between this line and the previous one.
        dt = (v - line.v) * du - (u - line.u) * dv;
        if (dt <= 0.0 || i == kRobertsonLineCount - 1)
            break;
        lastDt = dt;
        lastDu = du;
        lastDv = dv;
    }

    double f = 0.0;
    if (i != 1) {
        const double d = -std::min(dt, 0.0);
        f = d / (lastDt + d);
    }
    const IsoTemperatureLine& previous = RobertsonLines[i - 1];
    const IsoTemperatureLine& line = RobertsonLines[i];
    TemperatureTint result;
    result.temperature = 1000000.0 / (previous.mired * f + line.mired * (1.0 - f));

    const double uu = u - (previous.u * f + line.u * (1.0 - f));
    const double vv = v - (previous.v * f + line.v * (1.0 - f));
    double ddu = du * (1.0 - f) + lastDu * f;
    double ddv = dv * (1.0 - f) + lastDv * f;
    const double length = std::sqrt(ddu * ddu + ddv * ddv);
    ddu /= length;
    ddv /= length;
    // Tint is the offset from the interpolated point along the blended line direction; 0.01 along
    // it gives -30.
    result.tint = (uu * ddu + vv * ddv) * -3000.0;
    return result;
}

MatrixD WhiteAdaptationMatrix(const Chromaticity& from, const Chromaticity& to)
{
    const MatrixD b = bradford();
    std::vector<double> c1 = b * ChromaticityToXYZ(from);
    std::vector<double> c2 = b * ChromaticityToXYZ(to);
    MatrixD scale(3, 3);
    for (int k = 0; k < 3; ++k) {
        c1[k] = std::max(c1[k], 0.0);
        c2[k] = std::max(c2[k], 0.0);
        double a = c1[k] > 0.0 ? c2[k] / c1[k] : 10.0;
        a = std::clamp(a, 0.1, 10.0);
        scale(k, k) = a;
    }
    // Applied right to left: XYZ to cone responses, scaling, and back to XYZ.
    return Invert3by3(b) * scale * b;
}

} // namespace Pelor::CMM::Raw
