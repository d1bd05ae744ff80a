/*
 * Fills the output patch by patch, with the output buffer serving as both result and search input,
 * since each patch is matched against pixels that earlier ones wrote. The sample's pyramid and the
 * CoarseSearch tables are built once before the loop, while the patch pyramid is rebuilt for each
 * patch that is searched. A position found at the coarsest level passes through refinePosition
 * down to level 0, where it indexes the sample directly. Patches must therefore run in row order,
 * and each must be searched before it is pasted.
 */
#include "filter/postart/canvas/TextureSynthesis.h"

#include "app/FFT2D.h"
#include "datastorage/core/ProgressData.h"

#include <algorithm>
#include <cmath>
#include <limits>

using Pelor::IPoint;
using Pelor::DataStorage::ProgressData;
using Pelor::DataStorage::ProgressStage;

namespace CanvasSynthesis {

void buildPyramid(Pyramid& out, const float* image, int width, int height, int levels)
{
    out.width = width;
    out.height = height;
    // Twice the image is enough for all levels, because the heights h + h/2 + h/4 and so on stay
    // below 2h.
    out.data.assign(2 * size_t(width) * size_t(height), 0.0f);
    out.top.assign(size_t(levels) + 1, 0);
    std::vector<float> f(image, image + size_t(width) * size_t(height));
    auto F = [&](int r, int c) -> float& { return f[size_t(r) * size_t(width) + size_t(c)]; };
    int row = 0;
    for (int k = 0; k <= levels; ++k) {
        const int H = 1 << k;
        const int lw = width >> k, lh = height >> k;
        out.top[size_t(k)] = row;
        for (int y = 0; y < lh; ++y)
            for (int x = 0; x < lw; ++x)
                out.data[(size_t(row) + size_t(y)) * size_t(width) + size_t(x)] = F(y * H, x * H);
        row += lh;
        if (H >= height || k == levels)
            continue;
        // Averaging in place works because only cells at multiples of 2H are written, while the
        // neighbours at offset H are just read. Cells the bounds leave unaveraged fall outside the
        // next level, whose size rounds down: width 5 gives level 1 two columns, from cells 0 and
        // 2, and cell 4 is dropped.
        for (int r = 0; r < height - H; r += 2 * H)
            for (int c = 0; c < width - H; c += 2 * H)
                F(r, c) = (F(r, c) + F(r, c + H) + F(r + H, c) + F(r + H, c + H)) * 0.25f;
    }
}

// Rounding the overlap down keeps coarse mask cells free of pixels beyond the overlap. With ovx =
// 7, level 1 gets 3 columns, covering pixels 0 to 5; a fourth would average pixel 6 with pixel 7,
// which the left patch has not written.
Mask maskAt(int pw, int ph, int ovx, int ovy, bool left, bool top, int level)
{
    return Mask{pw >> level, ph >> level, ovx >> level, ovy >> level, left, top};
}

IPoint refinePosition(const Pyramid& sample, const Pyramid& patch, const Mask& mask, int level, IPoint above)
{
    const int maxX = (sample.width >> level) - mask.pw;
    const int maxY = (sample.height >> level) - mask.ph;
    IPoint best(std::clamp(2 * above.x, 0, maxX), std::clamp(2 * above.y, 0, maxY));
    float bestCost = std::numeric_limits<float>::infinity();
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            // Doubling can overshoot because sizes round down at each level. For a sample 8 wide
            // and a patch 5 wide, level 1 allows x up to 4 - 2 = 2, which doubles to 4, but level
            // 0 allows only 3. Clamped candidates may repeat; the strict comparison then keeps the
            // first.
            const int cx = std::clamp(2 * above.x + dx, 0, maxX);
            const int cy = std::clamp(2 * above.y + dy, 0, maxY);
            float cost = 0.0f;
            for (int y = 0; y < mask.ph; ++y)
                for (int x = 0; x < mask.pw; ++x)
                    if (mask.contains(y, x)) {
                        const float d = sample.at(level, cy + y, cx + x) - patch.at(level, y, x);
                        cost += d * d;
                    }
            if (cost < bestCost) {
                bestCost = cost;
                best = IPoint(cx, cy);
            }
        }
    }
    return best;
}

namespace {

int powerOfTwoAtLeast(int n)
{
    int p = 1;
    while (p < n)
        p *= 2;
    return p;
}

} // namespace

CoarseSearch::CoarseSearch(const Pyramid& sample, int level) : level_(level)
{
    u_ = sample.width >> level;
    v_ = sample.height >> level;
    // Padding to the sample's size suffices against wrap-around: find() reads only positions where
    // P + x stays below u_, which is at most t_, and likewise for rows.
    t_ = powerOfTwoAtLeast(u_);
    o_ = powerOfTwoAtLeast(v_);
    n_ = double(t_) * double(o_);
    // The extra zero row and column let rectSum take rectangles touching the top or left edge
    // without a special case.
    sat_.assign(size_t(u_ + 1) * size_t(v_ + 1), 0.0);
    for (int y = 0; y < v_; ++y)
        for (int x = 0; x < u_; ++x) {
            const double s = sample.at(level, y, x);
            sat_[idx(y + 1, x + 1)] = s * s + sat_[idx(y, x + 1)] + sat_[idx(y + 1, x)] - sat_[idx(y, x)];
        }
    a_.assign(size_t(t_) * size_t(o_) * 2, 0.0);
    b_.assign(a_.size(), 0.0);
    aRows_.resize(size_t(t_));
    bRows_.resize(size_t(t_));
    // The transform's rows are image columns: x picks the row pointer and 2 * y the real part.
    // These pointers stay valid only while a_ and b_ keep their size.
    for (int x = 0; x < t_; ++x) {
        aRows_[size_t(x)] = a_.data() + size_t(x) * size_t(o_) * 2;
        bRows_[size_t(x)] = b_.data() + size_t(x) * size_t(o_) * 2;
    }
    const int m = std::max(t_, o_);
    ip_.assign(size_t(4 + int(std::sqrt(double(m)))), 0);
    ip_[0] = 1;
    w_.assign(size_t(m) + 2, 0.0);
    for (int x = 0; x < u_; ++x)
        for (int y = 0; y < v_; ++y)
            aRows_[size_t(x)][2 * y] = sample.at(level, y, x) / n_;
    fft2d(t_, 2 * o_, 1, aRows_.data(), ip_.data(), w_.data());
}

double CoarseSearch::rectSum(int y, int x, int h, int w) const
{
    return sat_[idx(y + h, x + w)] - sat_[idx(y, x + w)] - sat_[idx(y + h, x)] + sat_[idx(y, x)];
}

IPoint CoarseSearch::find(const Pyramid& patch, const Mask& mask)
{
    // The previous call left its correlation in b_, so it must be cleared before the new template
    // goes in.
    std::fill(b_.begin(), b_.end(), 0.0);
    for (int y = 0; y < mask.ph; ++y)
        for (int x = 0; x < mask.pw; ++x)
            if (mask.contains(y, x))
                bRows_[size_t(x)][2 * y] = patch.at(level_, y, x) / n_;
    fft2d(t_, 2 * o_, 1, bRows_.data(), ip_.data(), w_.data());
    // Multiplying by the conjugate of the template's spectrum gives correlation instead of
    // convolution. The two divisions by n_ and this one multiplication leave a net 1 / n_, which
    // balances a transform pair that does not normalize.
    for (size_t i = 0; i < b_.size(); i += 2) {
        const double ar = a_[i], ai = a_[i + 1], br = b_[i], bi = b_[i + 1];
        b_[i] = (ar * br + ai * bi) * n_;
        b_[i + 1] = (ai * br - ar * bi) * n_;
    }
    fft2d(t_, 2 * o_, -1, bRows_.data(), ip_.data(), w_.data());

    IPoint best(0, 0);
    double bestCost = std::numeric_limits<double>::infinity();
    for (int O = 0; O <= v_ - mask.ph; ++O)
        for (int P = 0; P <= u_ - mask.pw; ++P) {
            double energy = 0.0;
            if (mask.left)
                energy += rectSum(O, P, mask.ph, mask.ovx);
            if (mask.top)
                energy += rectSum(O, P, mask.ovy, mask.pw);
            // Both bands include the corner, so it is taken off once.
            if (mask.left && mask.top)
                energy -= rectSum(O, P, mask.ovy, mask.ovx);
            // The template's own squared sum is the same at every position and is left out, so
            // costs can be negative: s = 5, p = 3 gives 25 - 30 = -5, which is (5 - 3)^2 less 9.
            const double cost = energy - 2.0 * bRows_[size_t(P)][2 * O];
            if (cost < bestCost) {
                bestCost = cost;
                best = IPoint(P, O);
            }
        }
    return best;
}

} // namespace CanvasSynthesis

namespace {

using namespace CanvasSynthesis;

inline uint8_t roundToByte(float v)
{
    const float r = v + 0.5f; // v is a blend of two bytes: 0..255
    return uint8_t(std::clamp(int(r), 0, 255));
}

} // namespace

bool synthesizeTexture(ProgressData* progress, int sw, int sh, int ow, int oh, int pw, int ph, int ovx, int ovy,
                       int levels, const uint8_t* sample, uint8_t* output)
{
    if (ow < 1 || oh < 1)
        return true;
    if (!sample || !output || sw < 1 || sh < 1)
        return false;
    if (sw >= ow && sh >= oh) {
        // The sample covers the output: its centred part.
        const int x0 = (sw - ow) / 2, y0 = (sh - oh) / 2;
        for (int y = 0; y < oh; ++y)
            std::copy_n(sample + size_t(y + y0) * size_t(sw) + size_t(x0), size_t(ow), output + size_t(y) * size_t(ow));
        return true;
    }
    // The range of levels is tested first, so the shifts further on are defined.
    if (levels < 0 || levels > 24 || pw < 1 || ph < 1 || pw > sw || ph > sh || ovx < 0 || ovy < 0 || ovx >= pw ||
        ovy >= ph || (pw >> levels) < 1 || (ph >> levels) < 1)
        return false;

    ProgressStage stage(progress);
    const int stepX = pw - ovx, stepY = ph - ovy;
    // One more column than this quotient is visited: ow = 100 with step 24 gives 4, and the patch
    // at 96 covers the last 4 pixels. With ow = 96 that patch starts at the edge and is skipped,
    // but still counts as a progress step.
    const int columns = ow / stepX, rows = oh / stepY;
    if (progress)
        progress->setTotal(int(std::min<int64_t>(int64_t(columns + 1) * (rows + 1), std::numeric_limits<int>::max())));

    std::vector<float> image(sample, sample + size_t(sw) * size_t(sh));
    Pyramid samplePyramid;
    buildPyramid(samplePyramid, image.data(), sw, sh, levels);
    image.clear();
    image.shrink_to_fit();
    CoarseSearch coarse(samplePyramid, levels);

    std::vector<float> templ(size_t(pw) * size_t(ph));
    Pyramid patch;
    for (int i = 0; i <= rows; ++i) {
        for (int j = 0; j <= columns; ++j) {
            const int x0 = j * stepX, y0 = i * stepY;
            IPoint pos(0, 0);
            if (x0 >= ow || y0 >= oh) {
                // The last grid column or row may start past the output's edge.
                if (progress)
                    progress->step();
                continue;
            }
            if (i > 0 || j > 0) {
                for (int y = 0; y < ph; ++y) {
                    // A patch hanging over the edge sees the border pixels repeated.
                    const uint8_t* line = output + size_t(std::clamp(y0 + y, 0, oh - 1)) * size_t(ow);
                    for (int x = 0; x < pw; ++x)
                        templ[size_t(y) * size_t(pw) + size_t(x)] = line[std::clamp(x0 + x, 0, ow - 1)];
                }
                buildPyramid(patch, templ.data(), pw, ph, levels);
                pos = coarse.find(patch, maskAt(pw, ph, ovx, ovy, j > 0, i > 0, levels));
                for (int k = levels - 1; k >= 0; --k)
                    pos = refinePosition(samplePyramid, patch, maskAt(pw, ph, ovx, ovy, j > 0, i > 0, k), k, pos);
            }
            // Paste with the cross-fade over the overlap.
            for (int r = 0; r < ph && y0 + r < oh; ++r) {
                const float av = (r < ovy && i > 0) ? (float(r) + 0.5f) / float(ovy) : 1.0f;
                const uint8_t* src = sample + size_t(pos.y + r) * size_t(sw) + size_t(pos.x);
                uint8_t* dst = output + size_t(y0 + r) * size_t(ow) + size_t(x0);
                for (int c = 0; c < pw && x0 + c < ow; ++c) {
                    const float ah = (c < ovx && j > 0) ? (float(c) + 0.5f) / float(ovx) : 1.0f;
                    // The smaller weight wins in the corner, so old content persists near either
                    // outer edge. An overlap of 4 gives weights 0.125, 0.375, 0.625 and 0.875.
                    const float a = std::min(av, ah);
                    if (a >= 1.0f)
                        dst[c] = src[c];
                    else
                        dst[c] = roundToByte(float(src[c]) * a + float(dst[c]) * (1.0f - a));
                }
            }
            if (progress)
                progress->step();
        }
    }
    return true;
}
