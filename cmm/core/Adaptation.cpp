#include "cmm/core/Adaptation.h"

#include <cmath>

namespace Pelor::CMM {

const sMat3& BradfordMatrix()
{
    static const sMat3 m = [] {
        sMat3 b;
        const float v[9] = {0.8951f, 0.2664f, -0.1614f, -0.7502f, 1.7135f, 0.0367f, 0.0389f, -0.0685f, 1.0296f};
        for (int i = 0; i < 9; ++i)
            b.m[i / 3][i % 3] = v[i];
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
    out = inverse * sMat3::Diagonal(ratio[0], ratio[1], ratio[2]) * K;
    return true;
}

void AdaptXYZ(sCIEXYZ& out, const sCIEXYZ& source, const sCIEXYZ& destination, const sCIEXYZ& value)
{
    sMat3 m;
    if (ChromaticAdaptationMatrix(m, source, destination))
        out = m * value;
}

} // namespace Pelor::CMM
