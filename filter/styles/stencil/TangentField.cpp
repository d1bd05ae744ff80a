// Structure-tensor flow field and the Gaussian line integral along it.

#include "filter/styles/stencil/TangentField.h"

#include "datastorage/ProgressData.h"
#include "filter/styles/common/GaussianGradient.h"
#include "filter/styles/stencil/Smoothing.h"
#include "filter/styles/stencil/StencilJobs.h"

#include <cmath>
#include <cstddef>
#include <vector>

using Pelor::DataStorage::ProgressData;
using Pelor::DataStorage::ProgressStage;

namespace Stencil {

void GetTangentField(int width, int height, float sigma, const float* lightness, float* tx, float* ty,
                     ProgressData* progress)
{
    if (width <= 0 || height <= 0 || !lightness || !tx || !ty)
        return;
    ProgressStage stage(progress);
    if (progress)
        progress->setTotal(6);
    auto stepDone = [progress] {
        if (canceled(progress))
            return true;
        if (progress)
            progress->step();
        return false;
    };
    const size_t n = size_t(width) * size_t(height);
    std::vector<float> gx(n), gy(n);
    GaussianGradient(width, height, lightness, gx.data(), gy.data(), nullptr, 0.85f);
    if (stepDone())
        return;
    std::vector<float> E(n), F(n), G(n);
    forPixels(n, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            E[i] = gx[i] * gx[i];
            F[i] = gx[i] * gy[i];
            G[i] = gy[i] * gy[i];
        }
    });
    if (stepDone())
        return;
    for (std::vector<float>* plane : {&E, &F, &G}) {
        Smoothing(sigma, width, height, plane->data(), plane->data());
        if (stepDone())
            return;
    }
    forPixels(n, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            const float d = E[i] - G[i];
            const float lambda = (E[i] + G[i] - std::sqrt(4.0f * F[i] * F[i] + d * d)) / 2.0f;
            tx[i] = lambda - G[i];
            ty[i] = F[i];
        }
    });
    stepDone();
}

namespace {

struct Vec {
    float x, y;
};

class Streamline {
public:
    Streamline(int width, int height, const float* tx, const float* ty, const float* src)
        : w_(width), h_(height), tx_(tx), ty_(ty), src_(src)
    {
    }

    // Inside when the position truncated toward zero is a pixel of the
    // image; NaN positions are outside.
    bool inside(Vec p) const { return p.x > -1.0f && p.x < float(w_) && p.y > -1.0f && p.y < float(h_); }
    size_t index(Vec p) const { return size_t(int(p.y)) * size_t(w_) + size_t(int(p.x)); }
    Vec field(Vec p) const
    {
        const size_t i = index(p);
        return {tx_[i], ty_[i]};
    }

    // The unit field at q, turned to agree with t; zero outside the image.
    Vec unit(Vec q, Vec t) const
    {
        if (!inside(q))
            return {0.0f, 0.0f};
        Vec u = field(q);
        if (u.x * t.x + u.y * t.y < 0.0f)
            u = {-u.x, -u.y};
        const float len = std::sqrt(u.x * u.x + u.y * u.y);
        if (len > 0.0f)
            u = {u.x / len, u.y / len};
        return u;
    }

    // Walks up to `steps` steps from c with reference r, adding the weighted
    // source samples.
    void walk(Vec c, Vec r, const std::vector<float>& weights, float& sum, float& weightSum) const
    {
        Vec p = c;
        for (size_t i = 1; i < weights.size(); ++i) {
            if (!inside(p))
                return;
            Vec t = field(p);
            if (r.x * t.x + r.y * t.y < 0.0f)
                t = {-t.x, -t.y};
            if (t.x == 0.0f && t.y == 0.0f)
                return;
            const float len = std::sqrt(t.x * t.x + t.y * t.y);
            const Vec k1 = {0.5f * t.x / len, 0.5f * t.y / len};
            const Vec u2 = unit({p.x + 0.5f * k1.x, p.y + 0.5f * k1.y}, t);
            const Vec k2 = {0.5f * u2.x, 0.5f * u2.y};
            const Vec u3 = unit({p.x + 0.5f * k2.x, p.y + 0.5f * k2.y}, t);
            const Vec k3 = {0.5f * u3.x, 0.5f * u3.y};
            const Vec u4 = unit({p.x + 0.5f * k3.x, p.y + 0.5f * k3.y}, t);
            const Vec k4 = {0.5f * u4.x, 0.5f * u4.y};
            p.x = p.x + k1.x / 6.0f + k2.x / 3.0f + k3.x / 3.0f + k4.x / 6.0f;
            p.y = p.y + k1.y / 6.0f + k2.y / 3.0f + k3.y / 3.0f + k4.y / 6.0f;
            if (!inside(p))
                return;
            const float weight = weights[i];
            weightSum += weight;
            sum += weight * src_[index(p)];
            r = t;
        }
    }

private:
    int w_, h_;
    const float* tx_;
    const float* ty_;
    const float* src_;
};

constexpr int kMaxSteps = 65536;

} // namespace

void LineIntegralConvolutionWithGauss(int width, int height, const float* tx, const float* ty, const float* src,
                                      float* dst, float sigma, ProgressData* progress)
{
    if (width <= 0 || height <= 0 || !tx || !ty || !src || !dst)
        return;
    ProgressStage stage(progress);
    if (progress)
        progress->setTotal(height);
    const float reach = 2.0f * sigma + 0.5f;
    const int steps = reach >= 1.0f ? (reach < float(kMaxSteps) ? int(reach) : kMaxSteps) : 0;
    const float g = 2.0f * sigma * sigma;
    // weights[i] = exp(-i^2 / g) for the steps 1 .. L.
    std::vector<float> weights(size_t(steps) + 1, 1.0f);
    for (int i = 1; i <= steps; ++i)
        weights[size_t(i)] = std::exp(-(float(i) * float(i)) / g);
    const Streamline line(width, height, tx, ty, src);
    forRanges(unsigned(height), 1, [&](unsigned from, unsigned to) {
        for (unsigned y = from; y < to; ++y) {
            for (int x = 0; x < width; ++x) {
                const size_t i = size_t(y) * size_t(width) + size_t(x);
                const Vec c = {float(x) + 0.5f, float(y) + 0.5f};
                float sum = src[i];
                float weightSum = 1.0f;
                line.walk(c, {tx[i], ty[i]}, weights, sum, weightSum);
                line.walk(c, {-tx[i], -ty[i]}, weights, sum, weightSum);
                const float v = sum / weightSum;
                dst[i] = v > 0.0f ? (v < 255.0f ? v : 255.0f) : 0.0f;
            }
            if (rowDone(progress))
                return;
        }
    });
}

} // namespace Stencil
