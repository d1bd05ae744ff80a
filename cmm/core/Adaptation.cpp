/*
 * Moves colours from one white point to another by scaling in cone space, with the ratios of the
 * two whites' cone responses forming a diagonal between the cone matrix and its inverse.
 */
#include "cmm/core/Adaptation.h"

#include <cmath>

namespace Pelor::CMM {

const sMat3& BradfordMatrix()
{
    static const sMat3 m = [] {
        sMat3 b;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                b.m[r][c] = float(BradfordCoefficients[r][c]);
        return b;
    }();
    return m;
}

bool ChromaticAdaptationMatrix(sMat3& out, const sCIEXYZ& source, const sCIEXYZ& destination, const sMat3* cone)
{
    const sMat3& K = cone ? *cone : BradfordMatrix();
    sMat3 inverse;
    if (!InvertMatrix(K, inverse))
        return false;
    const sCIEXYZ s = K * source, d = K * destination;
    const float ratio[3] = {d.X / s.X, d.Y / s.Y, d.Z / s.Z};
    for (float r : ratio)
        if (!std::isfinite(r))
            return false;
    // Applied right to left: into cone space, scale each response, back to XYZ.
    out = inverse * sMat3::Diagonal(ratio[0], ratio[1], ratio[2]) * K;
    return true;
}

void AdaptXYZ(sCIEXYZ& out, const sCIEXYZ& source, const sCIEXYZ& destination, const sCIEXYZ& value)
{
    sMat3 m;
    // The product is complete before out is assigned, so out and value may be the same object.
    if (ChromaticAdaptationMatrix(m, source, destination))
        out = m * value;
}

} // namespace Pelor::CMM
