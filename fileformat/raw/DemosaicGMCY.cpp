// The four-colour demosaic of complementary-colour (GMCY) sensors. Within a
// row the two filter codes of the row complete each other by colour
// differences; across rows every pixel takes the other two codes as the
// mean of the rows above and below, forms a luminance and two chrominance
// values, and returns to the four codes from the chrominance smoothed over
// three rows and (from row 1 on) three columns.
//
// Edges: row 0 takes the other codes from row 1 alone and its chrominance
// unsmoothed; the row above it repeats it. The last row takes the values of
// row H - 3 and the row below it those of row H - 2. Columns beyond the
// image repeat the column two places inward.

#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "fileformat/core/FileFormatBase.h"
#include "fileformat/raw/DemosaicRows.h"
#include "fileformat/raw/RawDemosaic.h"
#include "fileformat/raw/RawImageReaders.h"

#include <array>

namespace Pelor::Document::FileFormat {

namespace {

using namespace DataStorage;

const int kGmcyIds[] = {ChannelId::Green, ChannelId::Cyan, ChannelId::Magenta, ChannelId::Yellow, -1};

class GmcyPass {
public:
    static constexpr int kBand = 256;
    static constexpr int kSlots = 8;

    GmcyPass(const BandSource& source, PixelPlane& target, const QByteArray& pattern, ProgressData* progress)
        : source_(source), target_(target), pattern_(pattern), progress_(progress), w_(target.width()),
          h_(target.height()), format_(kGmcyIds, ElementType::Float), rows_(kSlots, w_, 4, 1),
          lab_(kSlots, w_, 3, 1), d_(size_t(w_) + 2), out_(size_t(w_) * 4)
    {
        rowTags_.fill(INT32_MIN);
        labTags_.fill(INT32_MIN);
    }

    void run(int first, int end)
    {
        for (int y = first; y < end; ++y) {
            const float* above = lab(y - 1);
            const float* here = lab(y);
            const float* below = lab(y + 1);
            for (int x = 0; x < w_; ++x) {
                const float L = here[x * 3];
                const float a = (above[x * 3 + 1] + here[x * 3 + 1] + below[x * 3 + 1]) / 12.0f;
                const float b = (above[x * 3 + 2] + here[x * 3 + 2] + below[x * 3 + 2]) / 12.0f;
                const float value[4] = {L - a - b, L + a - b, L + a + b, L - a + b};
                for (int k = 0; k < 4; ++k)
                    out_[size_t(x) * 4 + size_t(k)] = value[k] > 0.0f ? value[k] : 0.0f;
            }
            setData(target_, IRect(0, y, w_, y + 1), out_.data(), 0, format_);
            ProgressData* p = progress_;
            StepProgress(p);
        }
    }

private:
    int code(int x, int y) const { return PatternView2x8{pattern_}(x, y) & 3; }

    static void borders(float* row, int width, int channels)
    {
        copyPixel(row, -1, 1, channels);
        copyPixel(row, width, width - 2, channels);
    }

    // Source row y with its two codes completed across the row.
    const float* completed(int y)
    {
        const int slot = ((y % kSlots) + kSlots) % kSlots;
        float* v = rows_.row(y);
        if (rowTags_[size_t(slot)] == y)
            return v;
        rowTags_[size_t(slot)] = y;
        source_.read(y, v);
        borders(v, w_, 4);
        float* d = d_.data() + 1;
        for (int x = 0; x < w_; ++x) {
            const int own = code(x, y), other = code(x + 1, y);
            d[x] = (v[(x - 1) * 4 + other] + v[(x + 1) * 4 + other]) / 2.0f - v[x * 4 + own];
        }
        d[-1] = d[1];
        d[w_] = d[w_ - 2];
        for (int x = 0; x < w_; ++x) {
            const int own = code(x, y), other = code(x + 1, y);
            v[x * 4 + other] = v[x * 4 + own] - (d[x - 1] + d[x + 1]) / 2.0f;
        }
        borders(v, w_, 4);
        return v;
    }

    // Luminance and chrominance of row y (see the file comment for the
    // edge rows).
    const float* lab(int y)
    {
        if (y < 0)
            return lab(0);
        if (y == h_ - 1)
            return lab(h_ - 3);
        if (y == h_)
            return lab(h_ - 2);
        const int slot = ((y % kSlots) + kSlots) % kSlots;
        float* out = lab_.row(y);
        if (labTags_[size_t(slot)] == y)
            return out;

        const float* here = completed(y);
        const float* up = y > 0 ? completed(y - 1) : nullptr;
        const float* down = completed(y + 1);
        const int a = code(0, y), b = code(1, y);
        for (int x = 0; x < w_; ++x) {
            float s[4];
            for (int k = 0; k < 4; ++k) {
                if (k == a || k == b)
                    s[k] = here[x * 4 + k];
                else
                    s[k] = up ? (up[x * 4 + k] + down[x * 4 + k]) / 2.0f : down[x * 4 + k];
            }
            out[x * 3] = (s[0] + s[1] + s[2] + s[3]) * 0.25f;
            out[x * 3 + 1] = (s[2] + s[1]) - (s[3] + s[0]);
            out[x * 3 + 2] = (s[2] + s[3]) - (s[1] + s[0]);
        }
        borders(out, w_, 3);
        if (y > 0) {
            std::vector<float> raw(out - 3, out + size_t(w_ + 1) * 3);
            const float* r = raw.data() + 3;
            for (int x = 0; x < w_; ++x)
                for (int k = 1; k < 3; ++k)
                    out[x * 3 + k] = (r[(x - 1) * 3 + k] + r[x * 3 + k] + r[(x + 1) * 3 + k]) / 3.0f;
            borders(out, w_, 3);
        }
        // The slot may have been taken by a row this one needed.
        labTags_[size_t(slot)] = y;
        return out;
    }

    const BandSource& source_;
    PixelPlane& target_;
    const QByteArray& pattern_;
    ProgressData* progress_;
    int w_, h_;
    PixelFormat format_;
    RowRing rows_, lab_;
    std::array<int, 8> rowTags_{}, labTags_{};
    std::vector<float> d_;
    std::vector<float> out_;
};

} // namespace

void DeMosaicGMCY(PixelPlane& plane, const QByteArray& pattern, ProgressData* progress)
{
    if (plane.height() < 3 || plane.width() < 2 || pattern.size() < 16)
        return;
    // The passes write the channels from several threads: each is made
    // the plane's own first.
    for (int id : {ChannelId::Green, ChannelId::Cyan, ChannelId::Magenta, ChannelId::Yellow})
        plane.channelForWrite(id);
    const BandSource source(plane, PixelFormat(kGmcyIds, ElementType::Float), GmcyPass::kBand, 14, 8);
    ProgressStage stage(progress);
    if (progress)
        progress->setTotal(plane.height());
    runBands(plane.height(), GmcyPass::kBand, [&](int first, int end) {
        GmcyPass pass(source, plane, pattern, progress);
        pass.run(first, end);
    });
}

} // namespace Pelor::Document::FileFormat
