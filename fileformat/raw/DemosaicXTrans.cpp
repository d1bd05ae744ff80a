// The X-Trans demosaic: colour differences interpolated once along rows (H)
// and once along columns (V), and for every pixel the direction whose result
// is smoother in its own direction over a 3 x 3 neighbourhood.
//
// Seven stages stream over the rows: at output row y the pass reads row
// y + 7 and stage s works on row y + 7 - s, so each stage sees the rows the
// earlier stages have finished. Rows and columns beyond the image repeat
// the row or column six places inward, the pattern period, so that every
// pixel keeps its colour (the colour rows of stage 5 keep border entries of
// 0). Red and blue of green pixels are held at 0 from below from row 6
// on. A pass started 12 rows before its first output row has every value
// that row needs, so bands of rows run side by side.

#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "fileformat/core/FileFormatBase.h"
#include "fileformat/raw/DemosaicRows.h"
#include "fileformat/raw/RawDemosaic.h"

#include <cmath>

namespace Pelor::Document::FileFormat {

namespace {

using namespace DataStorage;


class XTransPass {
public:
    static constexpr int kRing = 16;
    static constexpr int kLead = 12;
    static constexpr int kBand = 256;
    static constexpr int G = 1;

    XTransPass(const BandSource& source, PixelPlane& target, const QByteArray& pattern, ProgressData* progress)
        : source_(source), target_(target), pattern_(pattern), progress_(progress), w_(target.width()),
          h_(target.height()), in_(kRing, w_, 3, 2), dH_(kRing, w_, 3, 2), dV_(kRing, w_, 3, 2),
          rgbH_(kRing, w_, 3, 2), rgbV_(kRing, w_, 3, 2), gH_(kRing, w_, 1, 2), gV_(kRing, w_, 1, 2),
          out_(size_t(w_) * 3)
    {
        // The colour of every column (borders included) for each of the six
        // row phases.
        for (int phase = 0; phase < 6; ++phase) {
            colourRows_[size_t(phase)].resize(size_t(w_) + 4);
            for (int x = -2; x < w_ + 2; ++x)
                colourRows_[size_t(phase)][size_t(x + 2)] = uint8_t(pattern_[phase * 6 + ((x % 6) + 6) % 6]);
        }
    }

    void run(int first, int end)
    {
        const int y0 = first - kLead;
        for (int r = y0; r <= y0 + 6; ++r)
            load(r);
        for (int y = y0; y < end; ++y) {
            load(y + 7);
            stage1(y + 6);
            stage2(y + 5);
            stage3(y + 4);
            stage4(y + 3);
            stage5(y + 2);
            stage6(y + 1);
            if (y >= first) {
                stage7(y);
                setData(target_, IRect(0, y, w_, y + 1), out_.data(), 0, kFloatRgb);
                ProgressData* p = progress_;
                StepProgress(p);
            }
        }
    }

private:
    inline static const PixelFormat kFloatRgb{ChannelSet(0x1C), ElementType::Float};

    int sourceRow(int r) const
    {
        while (r < 0)
            r += 6;
        while (r >= h_)
            r -= 6;
        return r;
    }
    int colour(int x, int y) const { return colourRows_[size_t(sourceRow(y) % 6)][size_t(x + 2)]; }
    bool green(int x, int y) const { return colour(x, y) == G; }
    // The pixel's own sample.
    float S(int x, int y) { return in_.row(y)[x * 3 + colour(x, y)]; }

    void borders(float* row, int channels)
    {
        copyPixel(row, -2, 4, channels);
        copyPixel(row, -1, 5, channels);
        copyPixel(row, w_, w_ - 6, channels);
        copyPixel(row, w_ + 1, w_ - 5, channels);
    }

    void load(int r)
    {
        float* row = in_.row(r);
        const int s = sourceRow(r);
        source_.read(s, row);
        borders(row, 3);
    }

    // Non-green differences with green on both sides.
    void stage1(int y)
    {
        float* dh = dH_.row(y);
        float* dv = dV_.row(y);
        std::fill(dh - 6, dh + size_t(w_ + 2) * 3, 0.0f);
        std::fill(dv - 6, dv + size_t(w_ + 2) * 3, 0.0f);
        for (int x = 0; x < w_; ++x) {
            if (green(x, y))
                continue;
            const float s = S(x, y);
            if (green(x - 1, y) && green(x + 1, y))
                dh[x * 3 + G] = s - (S(x - 1, y) + S(x + 1, y)) / 2.0f;
            if (green(x, y - 1) && green(x, y + 1))
                dv[x * 3 + G] = s - (S(x, y - 1) + S(x, y + 1)) / 2.0f;
        }
        borders(dh, 3);
        borders(dv, 3);
    }

    // Non-green differences with green on one side only: the nearer green
    // counts twice.
    void stage2(int y)
    {
        float* dh = dH_.row(y);
        float* dv = dV_.row(y);
        for (int x = 0; x < w_; ++x) {
            if (green(x, y))
                continue;
            const float s = S(x, y);
            const bool left = green(x - 1, y), right = green(x + 1, y);
            if (left && !right)
                dh[x * 3 + G] = s + (2.0f * S(x - 1, y) + S(x + 2, y)) / -3.0f;
            else if (right && !left)
                dh[x * 3 + G] = s + (2.0f * S(x + 1, y) + S(x - 2, y)) / -3.0f;
            const bool up = green(x, y - 1), down = green(x, y + 1);
            if (up && !down)
                dv[x * 3 + G] = s + (2.0f * S(x, y - 1) + S(x, y + 2)) / -3.0f;
            else if (down && !up)
                dv[x * 3 + G] = s + (2.0f * S(x, y + 1) + S(x, y - 2)) / -3.0f;
        }
        borders(dh, 3);
        borders(dv, 3);
    }

    // Green pixels between two pixels of one colour.
    void stage3(int y)
    {
        float* dh = dH_.row(y);
        float* dv = dV_.row(y);
        const float* dhUp = dH_.row(y - 1);
        const float* dhDown = dH_.row(y + 1);
        for (int x = 0; x < w_; ++x) {
            if (!green(x, y))
                continue;
            const int e = colour(x - 1, y);
            if (e != colour(x + 1, y))
                continue;
            const int f = colour(x, y - 1);
            const float s = S(x, y);
            dh[x * 3 + e] = s - (in_.row(y)[(x - 1) * 3 + e] + in_.row(y)[(x + 1) * 3 + e]) / 2.0f;
            dv[x * 3 + e] = -(dv[(x - 1) * 3 + G] + dv[(x + 1) * 3 + G]) / 2.0f;
            dh[x * 3 + f] = -(dhUp[x * 3 + G] + dhDown[x * 3 + G]) / 2.0f;
            dv[x * 3 + f] = s - (in_.row(y - 1)[x * 3 + f] + in_.row(y + 1)[x * 3 + f]) / 2.0f;
        }
        borders(dh, 3);
        borders(dv, 3);
    }

    static float blend4(float t1, float t2, float t3, float t4)
    {
        return (((t4 * 0.5f + t3) * 0.5f + t2) * 0.5f + t1) / -1.875f;
    }

    // Green pixels of a two-by-two green block.
    void stage4(int y)
    {
        for (int x = 0; x < w_; ++x) {
            if (!green(x, y) || colour(x - 1, y) == colour(x + 1, y))
                continue;
            int a, b;
            if (green(x - 1, y) || green(x, y - 1)) {
                if (green(x + 1, y) || green(x, y - 1)) {
                    a = (green(x - 1, y) || green(x, y + 1)) ? 1 : -1;
                    b = 1;
                } else {
                    a = 1;
                    b = -1;
                }
            } else {
                a = -1;
                b = -1;
            }
            const int p = colour(x + a, y), q = colour(x, y + b);
            for (RowRing* ring : {&dH_, &dV_}) {
                auto T = [ring](int nx, int ny) { return ring->row(ny)[nx * 3 + G]; };
                float* d = ring->row(y);
                d[x * 3 + p] = blend4(T(x + a, y), T(x - a, y + b), T(x - 2 * a, y - b), T(x, y - 2 * b));
                d[x * 3 + q] = blend4(T(x, y + b), T(x + a, y - b), T(x - a, y - 2 * b), T(x - 2 * a, y));
            }
        }
        borders(dH_.row(y), 3);
        borders(dV_.row(y), 3);
    }

    // Per-direction colour rows.
    void stage5(int y)
    {
        const bool clamp = y >= 6;
        for (int dir = 0; dir < 2; ++dir) {
            RowRing& ring = dir == 0 ? dH_ : dV_;
            float* d = ring.row(y);
            float* rgb = (dir == 0 ? rgbH_ : rgbV_).row(y);
            for (int x = 0; x < w_; ++x) {
                const float s = S(x, y);
                const int c = colour(x, y);
                if (c == G) {
                    float r = s - d[x * 3 + 0], b = s - d[x * 3 + 2];
                    if (clamp) {
                        r = r > 0.0f ? r : 0.0f;
                        b = b > 0.0f ? b : 0.0f;
                    }
                    rgb[x * 3 + 0] = r;
                    rgb[x * 3 + 1] = s;
                    rgb[x * 3 + 2] = b;
                    continue;
                }
                const int k = 2 - c;
                auto Q = [&ring, c, k](int nx, int ny) {
                    const float* n = ring.row(ny) + nx * 3;
                    return n[k] - n[c];
                };
                float value;
                if (dir == 0) {
                    if (colour(x - 1, y) == colour(x + 1, y))
                        value = (Q(x + 1, y) + Q(x - 1, y)) / 2.0f;
                    else if (green(x - 1, y))
                        value = ((Q(x + 1, y - 1) + Q(x + 1, y + 1)) / 2.0f + Q(x - 1, y)) / 2.0f;
                    else
                        value = (Q(x + 1, y) + (Q(x - 1, y - 1) + Q(x - 1, y + 1)) / 2.0f) / 2.0f;
                } else {
                    if (colour(x, y - 1) == colour(x, y + 1))
                        value = (Q(x, y + 1) + Q(x, y - 1)) / 2.0f;
                    else if (green(x, y - 1))
                        value = ((Q(x - 1, y + 1) + Q(x + 1, y + 1)) / 2.0f + Q(x, y - 1)) / 2.0f;
                    else
                        value = (Q(x, y + 1) + (Q(x - 1, y - 1) + Q(x + 1, y - 1)) / 2.0f) / 2.0f;
                }
                d[x * 3 + k] = value;
                rgb[x * 3 + c] = s;
                rgb[x * 3 + k] = s - value;
                rgb[x * 3 + G] = s - d[x * 3 + G];
            }
        }
    }

    // Gradients of each direction's colours along its own direction.
    void stage6(int y)
    {
        const float* h = rgbH_.row(y);
        const float* vUp = rgbV_.row(y - 1);
        const float* vDown = rgbV_.row(y + 1);
        float* gh = gH_.row(y);
        float* gv = gV_.row(y);
        for (int x = 0; x < w_; ++x) {
            float a = 0.0f, b = 0.0f;
            for (int k = 0; k < 3; ++k) {
                a += std::fabs(h[(x + 1) * 3 + k] - h[(x - 1) * 3 + k]);
                b += std::fabs(vDown[x * 3 + k] - vUp[x * 3 + k]);
            }
            gh[x] = a;
            gv[x] = b;
        }
        borders(gh, 1);
        borders(gv, 1);
    }

    // The smoother direction over 3 x 3 pixels (ties keep H).
    void stage7(int y)
    {
        const float* ghRows[3] = {gH_.row(y - 1), gH_.row(y), gH_.row(y + 1)};
        const float* gvRows[3] = {gV_.row(y - 1), gV_.row(y), gV_.row(y + 1)};
        const float* h = rgbH_.row(y);
        const float* v = rgbV_.row(y);
        for (int x = 0; x < w_; ++x) {
            float sumH = 0.0f, sumV = 0.0f;
            for (int r = 0; r < 3; ++r)
                for (int dx = -1; dx <= 1; ++dx) {
                    sumH += ghRows[r][x + dx];
                    sumV += gvRows[r][x + dx];
                }
            const float* chosen = sumH > sumV ? v : h;
            for (int k = 0; k < 3; ++k)
                out_[size_t(x) * 3 + size_t(k)] = chosen[x * 3 + k];
        }
    }

    const BandSource& source_;
    PixelPlane& target_;
    const QByteArray& pattern_;
    ProgressData* progress_;
    int w_, h_;
    RowRing in_, dH_, dV_, rgbH_, rgbV_, gH_, gV_;
    std::vector<float> out_;
    std::vector<uint8_t> colourRows_[6];
};

} // namespace

void DeMosaicXTrans(PixelPlane& plane, const QByteArray& pattern, ProgressData* progress)
{
    if (plane.height() < 8 || plane.width() < 6 || pattern.size() < 36)
        return;
    const QByteArray held = pattern;
    for (char c : held)
        if (uint8_t(c) > 2)
            return;
    // The passes write the channels from several threads: each is made
    // the plane's own first.
    for (int id : {ChannelId::Red, ChannelId::Green, ChannelId::Blue})
        plane.channelForWrite(id);
    const BandSource source(plane, PixelFormat(ChannelSet(0x1C), ElementType::Float), XTransPass::kBand, 14, 8);
    ProgressStage stage(progress);
    if (progress)
        progress->setTotal(plane.height());
    runBands(plane.height(), XTransPass::kBand, [&](int first, int end) {
        XTransPass pass(source, plane, held, progress);
        pass.run(first, end);
    });
}

} // namespace Pelor::Document::FileFormat
