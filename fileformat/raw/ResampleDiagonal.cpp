// Resampling of a demosaiced SuperCCD plane onto a square grid: the stored
// rows are combined into half rows (pairs within a row and zigzag pairs
// across two rows), each half row is resampled horizontally to 0.7071 times
// the width, and the output rows take four-point Lagrange (cubic)
// interpolations of the half rows, 1.4142 times as many as source rows.
// The result is float red, green, blue and an opaque alpha, without a
// profile; the vertical step holds values at 0 from below.

#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/ImageLimits.h"
#include "fileformat/raw/DemosaicRows.h"
#include "fileformat/raw/RawDemosaic.h"

#include <array>
#include <climits>

namespace Pelor::Document::FileFormat {

namespace {

using namespace DataStorage;


struct ResampleTaps {
    int index = 0; // the tap at index - 1 is clamped at 0
    float w[4] = {};
};

void lagrangeWeights(float f, float w[4])
{
    w[0] = f * (1.0f - f) * (2.0f - f) / -6.0f;
    w[1] = (f + 1.0f) * (1.0f - f) * (2.0f - f) * 0.5f;
    w[2] = (f + 1.0f) * (2.0f - f) * 0.5f * f;
    w[3] = f * (1.0f - f) * (f + 1.0f) / -6.0f;
}

class ResamplePass {
public:
    static constexpr int kBand = 256;
    static constexpr int kSlots = 8;

    ResamplePass(const PixelPlane& source, PixelPlane& target, const std::vector<ResampleTaps>& columns, ProgressData* progress)
        : source_(source), target_(target), columns_(columns), progress_(progress), w_(source.width()),
          h_(source.height()), w2_(target.width()), h2_(target.height()), rows_(kSlots, w_, 3, 0),
          halves_(kSlots, w2_, 3, 0), half_(size_t(w_) * 3), out_(size_t(w2_) * 3)
    {
        rowTags_.fill(INT_MIN);
        halfTags_.fill(INT_MIN);
        sv_ = float(h2_ - 1) / float(h_ - 1) * 0.5f;
    }

    void run(int first, int end)
    {
        for (int u = first; u < end; ++u) {
            const float p = float(u) / sv_;
            int j = int(p);
            j = j < 0 ? 0 : (j > 2 * (h_ - 1) ? 2 * (h_ - 1) : j);
            float w[4];
            lagrangeWeights(p - float(j), w);
            const float* taps[4] = {half(j - 1), half(j), half(j + 1), half(j + 2)};
            for (size_t i = 0; i < size_t(w2_) * 3; ++i) {
                const float v = w[0] * taps[0][i] + w[1] * taps[1][i] + w[2] * taps[2][i] + w[3] * taps[3][i];
                out_[i] = v > 0.0f ? v : 0.0f;
            }
            setData(target_, IRect(0, u, w2_, u + 1), out_.data(), 0, kFloatRgb);
            ProgressData* pr = progress_;
            StepProgress(pr);
        }
    }

private:
    inline static const PixelFormat kFloatRgb{ChannelSet(0x1C), ElementType::Float};

    const float* sourceRow(int r)
    {
        const int slot = ((r % kSlots) + kSlots) % kSlots;
        float* row = rows_.row(r);
        if (rowTags_[size_t(slot)] != r) {
            rowTags_[size_t(slot)] = r;
            getData(source_, IRect(0, r, w_, r + 1), row, 0, kFloatRgb);
        }
        return row;
    }

    // Half-row position q, resampled to the output width: 2j is the pairs
    // within source row j, 2j + 1 the zigzag pairs of rows j and j + 1;
    // position -1 pairs row 0 with itself and the positions past the last
    // row use the last row.
    const float* half(int q)
    {
        const int slot = ((q % kSlots) + kSlots) % kSlots;
        float* out = halves_.row(q);
        if (halfTags_[size_t(slot)] == q)
            return out;
        halfTags_[size_t(slot)] = q;
        const int last = h_ - 1;
        if (q >= 0 && (q & 1) == 0 && q / 2 <= last) {
            const float* r = sourceRow(q / 2);
            for (int k = 0; k + 1 < w_; ++k)
                for (int c = 0; c < 3; ++c)
                    half_[size_t(k) * 3 + size_t(c)] = (r[k * 3 + c] + r[(k + 1) * 3 + c]) / 2.0f;
        } else {
            int upper = q < 0 ? 0 : (q - 1) / 2, lower = q < 0 ? 0 : upper + 1;
            if (q >= 2 * last) {
                upper = lower = last;
                if ((q & 1) == 0) {
                    const float* r = sourceRow(last);
                    for (int k = 0; k + 1 < w_; ++k)
                        for (int c = 0; c < 3; ++c)
                            half_[size_t(k) * 3 + size_t(c)] = (r[k * 3 + c] + r[(k + 1) * 3 + c]) / 2.0f;
                    upper = -1;
                }
            }
            if (upper >= 0) {
                const float* P = sourceRow(upper);
                std::vector<float> held;
                const float* N = P;
                if (lower != upper) {
                    held.assign(P, P + size_t(w_) * 3);
                    P = held.data();
                    N = sourceRow(lower);
                }
                for (int k = 0; k + 1 < w_; ++k) {
                    const int kp = (k & ~1) + 1, kn = ((k - 1) | 1) + 1;
                    for (int c = 0; c < 3; ++c)
                        half_[size_t(k) * 3 + size_t(c)] = (P[kp * 3 + c] + N[kn * 3 + c]) / 2.0f;
                }
            }
        }
        for (int c = 0; c < 3; ++c)
            half_[size_t(w_ - 1) * 3 + size_t(c)] = half_[size_t(w_ - 2) * 3 + size_t(c)];
        for (int k = 0; k < w2_; ++k) {
            const ResampleTaps& t = columns_[size_t(k)];
            const int taps[4] = {t.index - 1 < 0 ? 0 : t.index - 1, t.index, t.index + 1, t.index + 2};
            for (int c = 0; c < 3; ++c) {
                float v = 0.0f;
                for (int i = 0; i < 4; ++i)
                    v += t.w[i] * half_[size_t(taps[i]) * 3 + size_t(c)];
                out[k * 3 + c] = v;
            }
        }
        return out;
    }

    const PixelPlane& source_;
    PixelPlane& target_;
    const std::vector<ResampleTaps>& columns_;
    ProgressData* progress_;
    int w_, h_, w2_, h2_;
    float sv_ = 1.0f;
    RowRing rows_, halves_;
    std::array<int, 8> rowTags_{}, halfTags_{};
    std::vector<float> half_;
    std::vector<float> out_;
};

} // namespace

void ResampleDiagonal(PixelPlane& plane, ProgressData* progress)
{
    const int w = plane.width(), h = plane.height();
    if (h < 6 || w < 8)
        return;
    const int w2 = int(float(w) * 0.70710677f + 0.5f);
    const int h2 = int(float(h) * 1.4142135f + 0.5f);
    if (!imageSizeAccepted(w2, h2))
        throwFormatError("Damaged file!");

    std::vector<ResampleTaps> columns(static_cast<size_t>(w2));
    const float s = float(w2 - 1) / float(w - 2);
    for (int k = 0; k + 1 < w2; ++k) {
        const float t = float(k) / s;
        columns[size_t(k)].index = int(t);
        lagrangeWeights(t - float(columns[size_t(k)].index), columns[size_t(k)].w);
    }
    columns.back().index = w - 3;
    columns.back().w[0] = columns.back().w[1] = columns.back().w[3] = 0.0f;
    columns.back().w[2] = 1.0f;

    PixelPlane out(ChannelSet(0x201C), ElementType::Float, ISize{w2, h2});
    out.channelForOverwrite(ChannelId::Alpha)->fillRectMax(out.rect());
    {
        ProgressStage stage(progress);
        if (progress)
            progress->setTotal(h2);
        runBands(h2, ResamplePass::kBand, [&](int first, int end) {
            ResamplePass pass(plane, out, columns, progress);
            pass.run(first, end);
        });
    }
    plane.swap(out);
}

} // namespace Pelor::Document::FileFormat
