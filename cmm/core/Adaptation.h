#pragma once
// Chromatic adaptation between two white points through a cone-response
// space (Bradford unless another cone matrix is given).

#include "cmm/core/ColorMath.h"

namespace Pelor::CMM {

// The linearised Bradford cone-response matrix, row by row.
inline constexpr double BradfordCoefficients[3][3] = {
    {0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}};

// The Bradford cone-response matrix in single precision.
const sMat3& BradfordMatrix();

// out = K^-1 * diag(K*dst / K*src) * K. False (out untouched) when the cone
// matrix is singular or a white point gives no usable cone response (zero,
// negative-zero or non-finite), so hostile white points never produce NaN.
bool ChromaticAdaptationMatrix(sMat3& out, const sCIEXYZ& sourceWhite, const sCIEXYZ& destinationWhite,
    const sMat3* coneMatrix = nullptr);

// out = Bradford adaptation of value from sourceWhite to destinationWhite;
// nothing is written when the matrix cannot be made.
void AdaptXYZ(sCIEXYZ& out, const sCIEXYZ& sourceWhite, const sCIEXYZ& destinationWhite, const sCIEXYZ& value);

} // namespace Pelor::CMM
