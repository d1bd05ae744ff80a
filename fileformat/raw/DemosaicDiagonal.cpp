// The SuperCCD demosaic along the two slanted axes of the stored grid: axis
// A joins a pixel with the pixel two columns to the right in the row below
// (for the left half of the pair) and axis B the mirrored pair. Green lies
// in every other column (even columns in the green-first variant, odd ones
// in the colour-first variant); consecutive rows swap red and blue.
//
// Three difference steps per axis run two rows ahead of the output row; the
// choice of axis compares gradient sums over the three newest gradient rows.
// Rows beyond the bottom repeat the row two places up; row 0 has its own
// start-up rules. Bands of rows after the first start six rows early with
// the ordinary rules, which gives every value their first row needs.

#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "fileformat/core/FileFormatBase.h"
#include "fileformat/raw/DemosaicRows.h"
#include "fileformat/raw/RawDemosaic.h"
#include "fileformat/raw/RawImageReaders.h"

#include <cmath>

namespace Pelor::Document::FileFormat {

namespace {

using namespace DataStorage;


class DiagonalPass {
public:
    static constexpr int kRing = 8;
    static constexpr int kLead = 6;
    static constexpr int kBand = 256;
    static constexpr int G = 1;

    DiagonalPass(const BandSource& source, PixelPlane& target, const QByteArray& pattern, ProgressData* progress)
        : source_(source), target_(target), pattern_(pattern), progress_(progress), w_(target.width()),
          h_(target.height()), greenFirst_(PatternView4x4{pattern}(0, 0) == G), in_(kRing, w_, 3, 2),
          dA_(kRing, w_, 3, 2), dB_(kRing, w_, 3, 2), gA_(3, w_, 1, 2), gB_(3, w_, 1, 2), out_(size_t(w_) * 3)
    {
    }

    void run(int first, int end)
    {
        int t0 = 0;
        if (first == 0) {
            for (int r = 0; r < 3; ++r)
                load(r);
            if (greenFirst_) {
                step1(1);
                step1(0);
                step2(0);
                step2(1);
                step3(0);
            } else {
                step1(2);
                step1(1);
                step1(0);
                step2(0);
                step2(1);
                step3(0);
                step3(1);
            }
        } else {
            t0 = first - kLead;
            for (int r = t0; r < t0 + 3; ++r)
                load(r);
        }
        for (int t = t0; t < end; ++t) {
            load(t + 3);
            if (greenFirst_) {
                step1(t + 2);
                step2(t + 2);
                step3(t + 1);
            } else {
                step1(t + 3);
                step2(t + 2);
                step3(t + 2);
            }
            gradients(t);
            if (t >= first) {
                choose(t);
                setData(target_, IRect(0, t, w_, t + 1), out_.data(), 0, kFloatRgb);
                ProgressData* p = progress_;
                StepProgress(p);
            }
            ++gradientRows_;
        }
    }

private:
    inline static const PixelFormat kFloatRgb{ChannelSet(0x1C), ElementType::Float};

    int sourceRow(int r) const
    {
        while (r >= h_)
            r -= 2;
        return r < 0 ? 0 : r;
    }
    int colour(int x, int y) const { return PatternView4x4{pattern_}(x, sourceRow(y)); }
    float S(int x, int y) { return in_.row(y)[x * 3 + colour(x, y)]; }
    float Gat(int x, int y) { return in_.row(y)[x * 3 + G]; }

    void borders(float* row, int channels)
    {
        if (greenFirst_) {
            copyPixel(row, -2, 0, channels);
            copyPixel(row, -1, 3, channels);
            copyPixel(row, w_, w_ - 2, channels);
            copyPixel(row, w_ + 1, w_ - 3, channels);
        } else {
            copyPixel(row, -2, 2, channels);
            copyPixel(row, -1, 1, channels);
            copyPixel(row, w_, w_ - 4, channels);
            copyPixel(row, w_ + 1, w_ - 1, channels);
        }
    }

    void load(int r)
    {
        float* row = in_.row(r);
        const int s = sourceRow(r);
        source_.read(s, row);
        borders(row, 3);
    }

    // Step 1: green differences of the non-green pixels along both axes.
    void step1(int y)
    {
        float* a = dA_.row(y);
        float* b = dB_.row(y);
        const bool top = y == 0;
        for (int x = 0; x < w_; ++x) {
            for (int k = 0; k < 3; ++k)
                a[x * 3 + k] = b[x * 3 + k] = 0.0f;
            if (colour(x, y) == G)
                continue;
            const float s = S(x, y);
            if (greenFirst_) {
                a[x * 3 + G] = s - (Gat(x - 1, y) + Gat(x + 1, y + 1)) / 2.0f;
                b[x * 3 + G] = s - (Gat(x + 1, y) + Gat(x - 1, y + 1)) / 2.0f;
            } else if (top) {
                const float both = s - (Gat(x - 1, 0) + Gat(x + 1, 0)) / 2.0f;
                a[x * 3 + G] = both;
                b[x * 3 + G] = both;
            } else {
                a[x * 3 + G] = s - (Gat(x - 1, y - 1) + Gat(x + 1, y)) / 2.0f;
                b[x * 3 + G] = s - (Gat(x + 1, y - 1) + Gat(x - 1, y)) / 2.0f;
            }
        }
        borders(a, 3);
        borders(b, 3);
    }

    // Step 2: differences of the green pixels towards their two neighbours.
    void step2(int y)
    {
        for (RowRing* ring : {&dA_, &dB_}) {
            auto T = [ring](int x, int r) { return ring->row(r)[x * 3 + G]; };
            float* d = ring->row(y);
            for (int x = 0; x < w_; ++x) {
                if (colour(x, y) != G)
                    continue;
                const int a = colour(x + 1, y), b = colour(x - 1, y);
                if (greenFirst_ && y == 0) {
                    d[x * 3 + a] = -T(x + 1, 0);
                    d[x * 3 + b] = -T(x - 1, 0);
                } else if (greenFirst_) {
                    d[x * 3 + a] = -(T(x + 1, y) + T(x - 1, y - 1)) / 2.0f;
                    d[x * 3 + b] = -(T(x + 1, y - 1) + T(x - 1, y)) / 2.0f;
                } else {
                    d[x * 3 + a] = -(T(x + 1, y) + T(x - 1, y + 1)) / 2.0f;
                    d[x * 3 + b] = -(T(x + 1, y + 1) + T(x - 1, y)) / 2.0f;
                }
            }
            borders(d, 3);
        }
    }

    // Step 3: the other colour's difference at the non-green pixels.
    void step3(int y)
    {
        for (int axis = 0; axis < 2; ++axis) {
            RowRing& ring = axis == 0 ? dA_ : dB_;
            float* d = ring.row(y);
            for (int x = 0; x < w_; ++x) {
                const int c = colour(x, y);
                if (c == G)
                    continue;
                const int k = 2 - c;
                auto Q = [&ring, c, k](int nx, int r) {
                    const float* n = ring.row(r) + nx * 3;
                    return n[k] - n[c];
                };
                d[x * 3 + c] = 0.0f;
                float v;
                if (greenFirst_)
                    v = axis == 0 ? (Q(x + 1, y + 1) + Q(x - 1, y)) / 2.0f : (Q(x - 1, y + 1) + Q(x + 1, y)) / 2.0f;
                else if (y == 0)
                    v = (Q(x + 1, 0) + Q(x - 1, 0)) / 2.0f;
                else
                    v = axis == 0 ? (Q(x + 1, y) + Q(x - 1, y - 1)) / 2.0f : (Q(x - 1, y) + Q(x + 1, y - 1)) / 2.0f;
                d[x * 3 + k] = v;
            }
            borders(d, 3);
        }
    }

    float* gradientRow(RowRing& ring, int age) { return ring.row(gradientRows_ - age); }

    // The newest gradient rows of both axes, for pixels -1 .. W.
    void gradients(int t)
    {
        float* ga = gradientRow(gA_, 0);
        float* gb = gradientRow(gB_, 0);
        std::fill(ga - 2, ga + w_ + 2, 0.0f);
        std::fill(gb - 2, gb + w_ + 2, 0.0f);
        for (int x = -1; x <= w_; ++x) {
            const int upper = (x & 1) ? t + 1 : t;
            const float* aLow = dA_.row(upper + 1);
            const float* aHigh = dA_.row(upper);
            const float* bLow = dB_.row(upper + 1);
            const float* bHigh = dB_.row(upper);
            float sa = 0.0f, sb = 0.0f;
            for (int k = 0; k < 3; ++k) {
                sa += std::fabs(aLow[(x + 1) * 3 + k] - aHigh[(x - 1) * 3 + k]);
                sb += std::fabs(bLow[(x - 1) * 3 + k] - bHigh[(x + 1) * 3 + k]);
            }
            ga[x] = sa;
            gb[x] = sb;
        }
    }

    float axisSum(RowRing& ring, int x)
    {
        const float* newest = gradientRow(ring, 0);
        const float* middle = gradientRow(ring, 1);
        const float* oldest = gradientRow(ring, 2);
        const float* r = (x & 1) ? newest : oldest;
        return newest[x] + oldest[x] + middle[x - 2] + middle[x - 1] + middle[x] + middle[x + 1] + middle[x + 2] +
               r[x - 1] + r[x + 1];
    }

    // Steps 4 and 5: the axis with the smaller sum (ties A) and its colours.
    void choose(int t)
    {
        const float* a = dA_.row(t);
        const float* b = dB_.row(t);
        for (int x = 0; x < w_; ++x) {
            const float* d = axisSum(gA_, x) <= axisSum(gB_, x) ? a : b;
            const float s = S(x, t);
            for (int k = 0; k < 3; ++k) {
                const float v = s - d[x * 3 + k];
                out_[size_t(x) * 3 + size_t(k)] = v > 0.0f ? v : 0.0f;
            }
        }
    }

    const BandSource& source_;
    PixelPlane& target_;
    const QByteArray& pattern_;
    ProgressData* progress_;
    int w_, h_;
    bool greenFirst_;
    RowRing in_, dA_, dB_, gA_, gB_;
    int gradientRows_ = 0;
    std::vector<float> out_;
};

} // namespace

void DeMosaicDiagonal(PixelPlane& plane, const QByteArray& pattern, ProgressData* progress)
{
    if (plane.height() < 6 || plane.width() < 8 || pattern.size() < 16)
        return;
    for (char c : pattern.left(16))
        if (uint8_t(c) > 2)
            return;
    const QByteArray held = pattern;
    // The passes write the channels from several threads: each is made
    // the plane's own first.
    for (int id : {ChannelId::Red, ChannelId::Green, ChannelId::Blue})
        plane.channelForWrite(id);
    const BandSource source(plane, PixelFormat(ChannelSet(0x1C), ElementType::Float), DiagonalPass::kBand, 14, 8);
    ProgressStage stage(progress);
    if (progress)
        progress->setTotal(plane.height());
    runBands(plane.height(), DiagonalPass::kBand, [&](int first, int end) {
        DiagonalPass pass(source, plane, held, progress);
        pass.run(first, end);
    });
}

} // namespace Pelor::Document::FileFormat
