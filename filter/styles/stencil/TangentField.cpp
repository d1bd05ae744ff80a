// Structure-tensor flow field.

#include "filter/styles/stencil/TangentField.h"

#include "datastorage/core/ProgressData.h"
#include "filter/styles/common/GaussianGradient.h"
#include "filter/styles/stencil/Smoothing.h"
#include "filter/styles/stencil/StencilJobs.h"

#include <cmath>
#include <cstddef>
#include <vector>

using Pelor::DataStorage::ProgressData;
using Pelor::DataStorage::ProgressStage;

namespace Stencil {

// Writes, for each pixel, a vector along the local edge, taken from the smoothed structure tensor.
// The vectors are not normalised. A cancel noticed before the last pass leaves tx and ty
// unwritten.
void GetTangentField(int width, int height, float sigma, const float* lightness, float* tx, float* ty,
                     ProgressData* progress)
{
    if (width <= 0 || height <= 0 || !lightness || !tx || !ty)
        return;
    ProgressStage stage(progress);
    // Gradient, products, three smoothings and the final pass make the six steps.
    if (progress)
        progress->setTotal(6);
    auto stepDone = [progress] {
        if (cancelled(progress))
            return true;
        if (progress)
            progress->step();
        return false;
    };
    const size_t n = size_t(width) * size_t(height);
    // Photo-sized planes, cleared by the pool rather than by this thread.
    using Pelor::Styles::filledPlane;
    auto gx = filledPlane<float>(n, 0.0f), gy = filledPlane<float>(n, 0.0f);
    GaussianGradient(width, height, lightness, gx.data(), gy.data(), nullptr, 0.85f);
    if (stepDone())
        return;
    auto E = filledPlane<float>(n, 0.0f), F = filledPlane<float>(n, 0.0f), G = filledPlane<float>(n, 0.0f);
    forPixels(n, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            E[i] = gx[i] * gx[i];
            F[i] = gx[i] * gy[i];
            G[i] = gy[i] * gy[i];
        }
    });
    if (stepDone())
        return;
    // The products are smoothed, not the gradients: opposite gradients on the two sides of a line
    // would cancel, whereas their products agree.
    for (Pelor::Styles::PlaneVector<float>* plane : {&E, &F, &G}) {
        Smoothing(sigma, width, height, plane->data(), plane->data());
        if (stepDone())
            return;
    }
    forPixels(n, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            const float d = E[i] - G[i];
            // The smaller eigenvalue of the matrix (E F; F G); (lambda - G, F) is its eigenvector,
            // at right angles to the main gradient. For E = F = G = 1, lambda is 0 and the vector
            // (-1, 1).
            const float lambda = (E[i] + G[i] - std::sqrt(4.0f * F[i] * F[i] + d * d)) / 2.0f;
            tx[i] = lambda - G[i];
            ty[i] = F[i];
        }
    });
    stepDone();
}

} // namespace Stencil
