// The directional Bayer demosaic. For every pixel the horizontal or the
// vertical direction is chosen by the colour-difference gradients of its
// 3 x 3 neighbourhood; green at colour sites comes from two one-sided
// estimates weighted by local gradients, the other colour at colour sites
// from the four diagonal neighbours, red and blue at green sites along the
// chosen direction.
//
// Rows stream through a window: at output row y the pass reads row y + 7,
// takes the colour differences of rows y + 6, y + 5 and y + 4 one stage
// each, the gradients of row y + 3, the direction and green of row y + 2,
// the other colour of row y + 1 and red and blue of row y. Rows beyond the
// image repeat the row two places inward, columns beyond it the column two
// places inward (same phase). A pass started 12 rows before its first output
// row has every value that row needs, so bands of rows run side by side
// with the results of one pass over the whole image.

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


class DirectionalPass {
public:
    static constexpr int kRing = 16;
    static constexpr int kLead = 12;
    static constexpr int kBand = 256;

    DirectionalPass(const BandSource& source, PixelPlane& target, const QByteArray& pattern, ProgressData* progress)
        : source_(source), target_(target), pattern_(pattern), progress_(progress), w_(target.width()),
          h_(target.height()), img_(kRing, w_, 3, 2), dh_(kRing, w_, 3, 2), dv_(kRing, w_, 3, 2), gh_(kRing, w_, 1, 2),
          gv_(kRing, w_, 1, 2), sh_(kRing, w_, 1, 2), sv_(kRing, w_, 1, 2), horizontal_(kRing * size_t(w_), 0),
          out_(size_t(w_) * 3)
    {
    }

    void run(int first, int end)
    {
        const int y0 = first - kLead;
        for (int r = y0 - 2; r <= y0 + 6; ++r)
            load(r);
        for (int y = y0; y < end; ++y) {
            load(y + 7);
            differencesAtColourSites(y + 6);
            differencesAtGreenSites(y + 5);
            otherDifferencesAtColourSites(y + 4);
            gradients(y + 3);
            direction(y + 2);
            greenAtColourSites(y + 2);
            otherColourAtColourSites(y + 1);
            colourAtGreenSites(y);
            if (y >= first) {
                float* row = img_.row(y);
                std::copy(row, row + size_t(w_) * 3, out_.begin());
                setData(target_, IRect(0, y, w_, y + 1), out_.data(), 0, kFloatRgb);
                ProgressData* p = progress_;
                StepProgress(p);
            }
        }
    }

private:
    static constexpr int R = 0, G = 1, B = 2;
    inline static const PixelFormat kFloatRgb{ChannelSet(0x1C), ElementType::Float};

    int sourceRow(int r) const
    {
        while (r < 0)
            r += 2;
        while (r >= h_)
            r -= 2;
        return r;
    }
    int colour(int x, int r) const { return PatternView2x8{pattern_}(x & 1, sourceRow(r)); }
    // The colours of the even and odd columns of a row.
    struct RowPair {
        int c[2];
    };
    RowPair colours(int r) const { return {{colour(0, r), colour(1, r)}}; }

    void borders(float* row, int channels)
    {
        copyPixel(row, -2, 0, channels);
        copyPixel(row, -1, 1, channels);
        copyPixel(row, w_, w_ - 2, channels);
        copyPixel(row, w_ + 1, w_ - 1, channels);
    }

    void load(int r)
    {
        float* row = img_.row(r);
        source_.read(sourceRow(r), row);
        borders(row, 3);
    }

    // Step 1a: the green difference at colour sites from the sampled greens.
    void differencesAtColourSites(int y)
    {
        const float* up = img_.row(y - 1);
        const float* mid = img_.row(y);
        const float* down = img_.row(y + 1);
        float* dh = dh_.row(y);
        float* dv = dv_.row(y);
        const RowPair row = colours(y);
        for (int p = 0; p < 2; ++p) {
            const int c = row.c[p];
            if (c == G)
                continue;
            for (int x = p; x < w_; x += 2) {
                const float v = mid[x * 3 + c];
                dh[x * 3 + G] = v - (mid[(x - 1) * 3 + G] + mid[(x + 1) * 3 + G]) / 2.0f;
                dv[x * 3 + G] = v - (up[x * 3 + G] + down[x * 3 + G]) / 2.0f;
            }
        }
        borders(dh, 3);
        borders(dv, 3);
    }

    // Step 1b: green sites take the negated mean of their neighbours' green
    // differences, per neighbour colour.
    void differencesAtGreenSites(int y)
    {
        const float* dhUp = dh_.row(y - 1);
        const float* dhMid = dh_.row(y);
        const float* dhDown = dh_.row(y + 1);
        const float* dvUp = dv_.row(y - 1);
        const float* dvDown = dv_.row(y + 1);
        float* dh = dh_.row(y);
        float* dv = dv_.row(y);
        const RowPair row = colours(y), above = colours(y - 1);
        for (int x = 0; x < w_; ++x) {
            if (row.c[x & 1] != G)
                continue;
            const int ch = row.c[(x + 1) & 1], cv = above.c[x & 1];
            const float hh = -(dhMid[(x - 1) * 3 + G] + dhMid[(x + 1) * 3 + G]) / 2.0f;
            const float hv = -(dhUp[x * 3 + G] + dhDown[x * 3 + G]) / 2.0f;
            const float vh = -(dv[(x - 1) * 3 + G] + dv[(x + 1) * 3 + G]) / 2.0f;
            const float vv = -(dvUp[x * 3 + G] + dvDown[x * 3 + G]) / 2.0f;
            dh[x * 3 + G] = 0.0f;
            dv[x * 3 + G] = 0.0f;
            dh[x * 3 + ch] = hh;
            dh[x * 3 + cv] = hv;
            dv[x * 3 + ch] = vh;
            dv[x * 3 + cv] = vv;
        }
        borders(dh, 3);
        borders(dv, 3);
    }

    // Step 1c: the other colour's difference at colour sites.
    void otherDifferencesAtColourSites(int y)
    {
        const float* dvUp = dv_.row(y - 1);
        const float* dvDown = dv_.row(y + 1);
        float* dh = dh_.row(y);
        float* dv = dv_.row(y);
        const RowPair row = colours(y);
        for (int x = 0; x < w_; ++x) {
            const int c = row.c[x & 1];
            if (c == G)
                continue;
            const int t = 2 - c;
            const float h = ((dh[(x - 1) * 3 + t] - dh[(x - 1) * 3 + c]) + (dh[(x + 1) * 3 + t] - dh[(x + 1) * 3 + c])) /
                            2.0f;
            const float v =
                ((dvUp[x * 3 + t] - dvUp[x * 3 + c]) + (dvDown[x * 3 + t] - dvDown[x * 3 + c])) / 2.0f;
            dh[x * 3 + c] = 0.0f;
            dv[x * 3 + c] = 0.0f;
            dh[x * 3 + t] = h;
            dv[x * 3 + t] = v;
        }
        borders(dh, 3);
        borders(dv, 3);
    }

    // Step 2: gradients of the differences and their three-pixel row sums.
    void gradients(int y)
    {
        const float* dh = dh_.row(y);
        const float* dvUp = dv_.row(y - 1);
        const float* dvDown = dv_.row(y + 1);
        float* gh = gh_.row(y);
        float* gv = gv_.row(y);
        for (int x = 0; x < w_; ++x) {
            float h = 0.0f, v = 0.0f;
            for (int k = 0; k < 3; ++k) {
                h += std::fabs(dh[(x + 1) * 3 + k] - dh[(x - 1) * 3 + k]);
                v += std::fabs(dvDown[x * 3 + k] - dvUp[x * 3 + k]);
            }
            gh[x] = h;
            gv[x] = v;
        }
        borders(gh, 1);
        borders(gv, 1);
        float* sh = sh_.row(y);
        float* sv = sv_.row(y);
        for (int x = 0; x < w_; ++x) {
            sh[x] = gh[x - 1] + gh[x] + gh[x + 1];
            sv[x] = gv[x - 1] + gv[x] + gv[x + 1];
        }
    }

    // Step 3: horizontal when the vertical sums are larger (ties vertical).
    void direction(int y)
    {
        const float *shUp = sh_.row(y - 1), *sh = sh_.row(y), *shDown = sh_.row(y + 1);
        const float *svUp = sv_.row(y - 1), *sv = sv_.row(y), *svDown = sv_.row(y + 1);
        uint8_t* horizontal = directions(y);
        for (int x = 0; x < w_; ++x)
            horizontal[x] = (svUp[x] + sv[x] + svDown[x]) > (shUp[x] + sh[x] + shDown[x]) ? 1 : 0;
    }

    uint8_t* directions(int y)
    {
        const int slot = ((y % kRing) + kRing) % kRing;
        return horizontal_.data() + size_t(slot) * size_t(w_);
    }

    static float weight(float a, float b)
    {
        const float k = 255.0f * 0.5f;
        return 1.0f / (1.0f + k * (a + b));
    }

    // Step 4: green at colour sites from two one-sided estimates.
    void greenAtColourSites(int y)
    {
        float* mid = img_.row(y);
        const float* up1 = img_.row(y - 1);
        const float* up2 = img_.row(y - 2);
        const float* down1 = img_.row(y + 1);
        const float* down2 = img_.row(y + 2);
        const uint8_t* horizontal = directions(y);
        const RowPair row = colours(y);
        for (int x = 0; x < w_; ++x) {
            const int c = row.c[x & 1];
            if (c == G)
                continue;
            const float X = mid[x * 3 + c];
            float gna, gnb, xfa, xfb;
            if (horizontal[x]) {
                gna = mid[(x - 1) * 3 + G];
                gnb = mid[(x + 1) * 3 + G];
                xfa = mid[(x - 2) * 3 + c];
                xfb = mid[(x + 2) * 3 + c];
            } else {
                gna = up1[x * 3 + G];
                gnb = down1[x * 3 + G];
                xfa = up2[x * 3 + c];
                xfb = down2[x * 3 + c];
            }
            const float ea = gna - (xfa + X) / 2.0f;
            const float eb = gnb - (xfb + X) / 2.0f;
            const float gradient = std::fabs(gna - gnb);
            const float wa = weight(gradient, std::fabs(xfa - X));
            const float wb = weight(gradient, std::fabs(xfb - X));
            const float g = X + (ea * wa + eb * wb) / (wa + wb);
            mid[x * 3 + G] = g > 0.0f ? g : 0.0f;
        }
        borders(mid, 3);
    }

    // Step 5: the other colour at colour sites from the diagonal neighbours.
    void otherColourAtColourSites(int y)
    {
        float* mid = img_.row(y);
        const float* up1 = img_.row(y - 1);
        const float* up2 = img_.row(y - 2);
        const float* down1 = img_.row(y + 1);
        const float* down2 = img_.row(y + 2);
        const RowPair row = colours(y);
        for (int x = 0; x < w_; ++x) {
            const int c = row.c[x & 1];
            if (c == G)
                continue;
            const int t = 2 - c;
            const float X = mid[x * 3 + c];
            const float G0 = mid[x * 3 + G];
            const float* ul = up1 + (x - 1) * 3;
            const float* ur = up1 + (x + 1) * 3;
            const float* dl = down1 + (x - 1) * 3;
            const float* dr = down1 + (x + 1) * 3;
            const float main = std::fabs(ul[t] - dr[t]);
            const float anti = std::fabs(dl[t] - ur[t]);
            const float wul = weight(main, std::fabs(up2[(x - 2) * 3 + c] - X));
            const float wdr = weight(main, std::fabs(down2[(x + 2) * 3 + c] - X));
            const float wdl = weight(anti, std::fabs(down2[(x - 2) * 3 + c] - X));
            const float wur = weight(anti, std::fabs(up2[(x + 2) * 3 + c] - X));
            const float v = G0 + (wul * (ul[t] - ul[G]) + wdr * (dr[t] - dr[G]) + wdl * (dl[t] - dl[G]) +
                                  wur * (ur[t] - ur[G])) /
                                     (wul + wdr + wdl + wur);
            mid[x * 3 + t] = v > 0.0f ? v : 0.0f;
        }
        borders(mid, 3);
    }

    // Step 6: red and blue at green sites along the chosen direction.
    void colourAtGreenSites(int y)
    {
        float* mid = img_.row(y);
        const float* up1 = img_.row(y - 1);
        const float* up2 = img_.row(y - 2);
        const float* down1 = img_.row(y + 1);
        const float* down2 = img_.row(y + 2);
        const uint8_t* horizontal = directions(y);
        const RowPair row = colours(y), above = colours(y - 1);
        for (int x = 0; x < w_; ++x) {
            if (row.c[x & 1] != G)
                continue;
            const float G0 = mid[x * 3 + G];
            const float *na, *nb;
            float gga, ggb;
            int s;
            if (horizontal[x]) {
                na = mid + (x - 1) * 3;
                nb = mid + (x + 1) * 3;
                gga = mid[(x - 2) * 3 + G];
                ggb = mid[(x + 2) * 3 + G];
                s = row.c[(x + 1) & 1];
            } else {
                na = up1 + x * 3;
                nb = down1 + x * 3;
                gga = up2[x * 3 + G];
                ggb = down2[x * 3 + G];
                s = above.c[x & 1];
            }
            const float gradient = std::fabs(na[s] - nb[s]);
            const float wa = weight(gradient, std::fabs(gga - G0));
            const float wb = weight(gradient, std::fabs(ggb - G0));
            for (int k : {R, B}) {
                const float v = G0 + (wa * (na[k] - na[G]) + wb * (nb[k] - nb[G])) / (wa + wb);
                mid[x * 3 + k] = v > 0.0f ? v : 0.0f;
            }
        }
    }

    const BandSource& source_;
    PixelPlane& target_;
    const QByteArray& pattern_;
    ProgressData* progress_;
    int w_, h_;
    RowRing img_, dh_, dv_, gh_, gv_, sh_, sv_;
    std::vector<uint8_t> horizontal_;
    std::vector<float> out_;
};

} // namespace

void DeMosaicDirectional(PixelPlane& plane, const QByteArray& pattern, ProgressData* progress)
{
    if (plane.height() < 8 || plane.width() < 2 || pattern.size() < 16)
        return;
    // The passes write the channels from several threads: each is made
    // the plane's own first.
    for (int id : {ChannelId::Red, ChannelId::Green, ChannelId::Blue})
        plane.channelForWrite(id);
    const BandSource source(plane, PixelFormat(ChannelSet(0x1C), ElementType::Float), DirectionalPass::kBand, 14, 8);
    ProgressStage stage(progress);
    if (progress)
        progress->setTotal(plane.height());
    runBands(plane.height(), DirectionalPass::kBand, [&](int first, int end) {
        DirectionalPass pass(source, plane, pattern, progress);
        pass.run(first, end);
    });
}

} // namespace Pelor::Document::FileFormat
