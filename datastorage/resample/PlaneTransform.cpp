/*
 * Resamples a plane through a transform that leads from destination pixels back to source
 * positions, with nearest or bilinear sampling. PlaneWalk::run checks the types, initialises the
 * clipped rectangle and then visits it in 64 x 64 tiles. For each tile it finds the source patch
 * needed, fills uniform tiles directly, and otherwise copies the patch to working buffers and
 * hands it to the pass of the chosen kernel. Pixels that reach no source keep their
 * initialisation, so it has to come before the first tile. transformPlane selects the element type
 * and the kernel at run time.
 */
#include "datastorage/resample/PlaneTransform.h"

#include "datastorage/channels/DataChannel.h"
#include "datastorage/conversions/SampleConversion.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/resample/ChannelTransform.h"
#include "datastorage/resample/TransformRows.h"
#include "datastorage/warp/ProjectedBounds.h"
#include "datastorage/warp/ProjectiveWarp.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

namespace Pelor::DataStorage {

// Names of this file, apart from those of the files it is compiled with.
namespace PlaneTransformDetail {
namespace {

constexpr int kTile = 64;
constexpr int kAlpha = ChannelId::Alpha;
// The tolerance of the affine tests: the single-precision 1e-6.
constexpr double kEps = double(1e-6f);
// Summed alpha weights at or below about this size are treated as transparent, which also keeps
// the divisions by them finite.
constexpr float kWeightEps = 1e-5f;

template <class T>
constexpr T opaqueOf()
{
    if constexpr (std::is_same_v<T, uint8_t>)
        return 255;
    else if constexpr (std::is_same_v<T, uint16_t>)
        return 65535;
    else
        return 1.0f;
}

template <class T>
constexpr int typeCode()
{
    if constexpr (std::is_same_v<T, uint8_t>)
        return ElementType::UInt8;
    else if constexpr (std::is_same_v<T, uint16_t>)
        return ElementType::UInt16;
    else
        return ElementType::Float;
}

// Brings a sample to the 0..1 scale used for alpha weights: 255 in 8 bits and 65535 in 16 bits
// both become 1, while floats pass unchanged and unclamped.
template <class T>
inline float unitOf(T v)
{
    if constexpr (std::is_same_v<T, float>)
        return v;
    else
        return exactFloat(v) / float(opaqueOf<T>());
}

// m13 and m23 are the factors of x and y in the divisor w; when both vanish, w is constant and
// positions can be stepped linearly.
inline bool isProjective(const DAffineTransform& m)
{
    return std::fabs(m.m13) > kEps || std::fabs(m.m23) > kEps;
}

inline void mapCentre(const DAffineTransform& m, double x, double y, double& px, double& py)
{
    m.map(x, y, px, py);
}

// The share of a footprint F centred on p that lies on 0 .. size, the upper
// overhang tested first; a vanishing footprint counts as lying on the source.
inline float coverage(double p, double f, float size)
{
    if (!(f > kEps))
        return 1.0f;
    // With p = 99.75, f = 1 and size = 100 the footprint ends at 100.25, so a quarter hangs over
    // and the share is 0.75.
    const float hi = float(p + f / 2), lo = float(p - f / 2);
    float c = 1.0f;
    if (hi > size)
        c = 1.0f - float(double(hi - size) / f);
    else if (lo < 0.0f)
        c = 1.0f - float(double(0.0f - lo) / f);
    return std::clamp(c, 0.0f, 1.0f);
}

enum class Kernel { Nearest, Bilinear };

// Holds the settings and buffers of one transform. run appends to ids_ and out_, so an object
// serves a single call, as in the two wrappers below. T has to be the element type of the
// channels, since tile data is cast to it; fits checks this.
template <class T>
class PlaneWalk {
public:
    PlaneWalk(Kernel kernel, const PixelPlane& src, PixelPlane& dst, const DAffineTransform& m, ProgressData* progress,
              const T* background)
        : kernel_(kernel), src_(src), dst_(dst), m_(m), progress_(progress), backgroundIn_(background)
    {
    }

    bool run(const IRect& dstRect);

private:
    bool fits() const;
    void fillTile(DataChannel& c, const IRect& t, int tileNumber, T value);
    // Whether a tile of a projective transform maps, corners included, into
    // the source grown by the margin, unfolded (w of one sign): only then
    // can its interior shortcuts trust the source area.
    bool imageInside(const IRect& t, double margin) const;
    bool tile(int tx, int ty);
    void nearestPass(const IRect& t, const IRect& patch, bool interior, bool alphaRead);
    void bilinearPass(const IRect& t, const IRect& patch, int gw, int gh, bool interior, bool alphaRead);
    // Positions (X - 0.5, Y - 0.5) of the tile's pixels, one row at a time:
    // visit(y, px, py) with the row's t.width() positions.
    template <class F>
    void rows(const IRect& t, F&& visit) const;

    Kernel kernel_;
    const PixelPlane& src_;
    PixelPlane& dst_;
    // Destination to source; inv_ is the opposite direction and is valid once run has computed it.
    DAffineTransform m_;
    DAffineTransform inv_;
    ProgressData* progress_;
    // Null, or one value for each colour channel the source has, in ascending id order.
    const T* backgroundIn_;
    IRect rect_;
    bool projective_ = false;
    // Colour ids present in the source. background_, colour_ and out_ run parallel to it and share
    // its index k.
    std::vector<int> ids_;
    std::vector<T> background_;
    const DataChannel* srcAlpha_ = nullptr;
    // False when the source has no alpha or is opaque throughout, which spares the tiles from
    // reading alpha.
    bool alphaMatters_ = false;
    bool dstAlpha_ = false;
    // Whole box sizes for shrinking the source before bilinear sampling; footX_ and footY_ keep
    // the unrounded number of source pixels per destination pixel.
    int fx_ = 1, fy_ = 1;
    bool reduce_ = false;
    double footX_ = 1.0, footY_ = 1.0;
    // Working state reused across tiles.
    std::vector<std::vector<T>> colour_;
    // Filled for a tile only when its alpha has to be read pixel by pixel; otherwise it may hold
    // the values of an earlier tile.
    std::vector<T> alpha_;
    std::vector<BoxSum<T>> boxSums_;
    std::vector<float> sums_, weights_;
    std::vector<std::unique_ptr<DataChannel::TileReadWrite>> out_;
    DataChannel::TileReadWrite outAlpha_;
};

// Colour is checked for the ids the source has, since no others are written. Alpha is checked on
// each plane separately because either may lack it.
template <class T>
bool PlaneWalk<T>::fits() const
{
    if (&src_ == &dst_)
        return false;
    const int type = typeCode<T>();
    for (int id = 1; id <= 12; ++id)
        if (src_.hasChannel(id) && (src_.channelType(id) != type || dst_.channelType(id) != type))
            return false;
    if (src_.hasChannel(kAlpha) && src_.channelType(kAlpha) != type)
        return false;
    if (dst_.hasChannel(kAlpha) && dst_.channelType(kAlpha) != type)
        return false;
    return true;
}

// A complete aligned tile is set through its number, a tile cut by the rectangle through its
// coordinates; tileNumber has to belong to the tile containing t.
template <class T>
void PlaneWalk<T>::fillTile(DataChannel& c, const IRect& t, int tileNumber, T value)
{
    if (t.width() == kTile && t.height() == kTile && (t.left & (kTile - 1)) == 0 && (t.top & (kTile - 1)) == 0)
        c.fillTile(tileNumber, &value);
    else
        c.fillRect(t, &value);
}

template <class T>
bool PlaneWalk<T>::imageInside(const IRect& t, double margin) const
{
    // The outer edges of the tile are tested, not the pixel centres. As w is linear, one sign at
    // all four corners means it is never zero in between, and the image is then a convex
    // quadrilateral that lies inside the source if its corners do.
    const double xs[2] = {double(t.left), double(t.right)}, ys[2] = {double(t.top), double(t.bottom)};
    int sign = 0;
    for (double x : xs)
        for (double y : ys) {
            const double w = m_.m13 * x + m_.m23 * y + m_.m33;
            const int s = w > 0 ? 1 : w < 0 ? -1 : 0;
            if (s == 0 || (sign && s != sign))
                return false;
            sign = s;
            double px, py;
            m_.map(x, y, px, py);
            // Written as a negated condition so that a NaN position is rejected too.
            if (!(px >= margin && py >= margin && px <= src_.width() - margin && py <= src_.height() - margin))
                return false;
        }
    return true;
}

template <class T>
template <class F>
void PlaneWalk<T>::rows(const IRect& t, F&& visit) const
{
    // The row buffers have fixed length, so t may not be wider than kMaxRow.
    double px[TransformRows::kMaxRow], py[TransformRows::kMaxRow];
    const int w = t.width(), h = t.height();
    if (projective_) {
        for (int y = t.top; y < t.bottom; ++y) {
            TransformRows::projectiveRow(m_, t.left, y, w, px, py);
            visit(y, px, py);
        }
        return;
    }
    // Affine: the corners mapped, the rest stepped along rows and columns.
    double x00, y00, x10, y10, x01, y01;
    mapCentre(m_, t.left + 0.5, t.top + 0.5, x00, y00);
    mapCentre(m_, t.right - 1 + 0.5, t.top + 0.5, x10, y10);
    mapCentre(m_, t.left + 0.5, t.bottom - 1 + 0.5, x01, y01);
    // Moves from pixel-centre positions to sample indices, where the centre of source pixel 0 is 0
    // instead of 0.5.
    x00 -= 0.5, y00 -= 0.5, x10 -= 0.5, y10 -= 0.5, x01 -= 0.5, y01 -= 0.5;
    // The corner centres lie w - 1 steps apart: in a 64-pixel row at scale 2 they differ by 126,
    // giving 126 / 63 = 2. A single column or row has no step and would divide by zero.
    const double cx = w < 2 ? 0.0 : (x10 - x00) / (w - 1), cy = w < 2 ? 0.0 : (y10 - y00) / (w - 1);
    const double rx = h < 2 ? 0.0 : (x01 - x00) / (h - 1), ry = h < 2 ? 0.0 : (y01 - y00) / (h - 1);
    double rowX = x00, rowY = y00;
    for (int y = t.top; y < t.bottom; ++y, rowX += rx, rowY += ry) {
        double X = rowX, Y = rowY;
        for (int k = 0; k < w; ++k, X += cx, Y += cy)
            px[k] = X, py[k] = Y;
        visit(y, px, py);
    }
}

// Returns false when the planes do not fit or the walk is cancelled. An empty rectangle, a
// singular transform or one that misses the source all count as done.
template <class T>
bool PlaneWalk<T>::run(const IRect& dstRect)
{
    if (!fits())
        return false;
    rect_ = dstRect.intersected(dst_.rect());
    if (dstRect.isEmpty() || rect_.isEmpty())
        return true;
    ProgressStage stage(progress_);
    // Progress is counted in destination pixels, capped at what an int can hold.
    if (progress_)
        progress_->setTotal(int(std::min<int64_t>(rect_.area(), INT_MAX)));
    for (int id = 1; id <= 12; ++id)
        if (src_.hasChannel(id))
            ids_.push_back(id);
    background_.assign(ids_.size(), opaqueOf<T>());
    if (backgroundIn_)
        std::copy(backgroundIn_, backgroundIn_ + ids_.size(), background_.begin());
    srcAlpha_ = src_.channel(kAlpha);
    // A uniform alpha below opaque still matters; only uniform full opacity lets it be ignored.
    if (srcAlpha_) {
        T v{};
        alphaMatters_ = !(srcAlpha_->isUniform(&v) && v == opaqueOf<T>());
    }
    dstAlpha_ = dst_.hasChannel(kAlpha);
    // Initialisation: transparent, or the background colour.
    if (dstAlpha_) {
        const T zero{};
        dst_.channelForWrite(kAlpha)->fillRect(rect_, &zero);
    } else {
        for (size_t k = 0; k < ids_.size(); ++k)
            dst_.channelForWrite(ids_[k])->fillRect(rect_, &background_[k]);
    }
    // A singular or non-finite transform maps nothing.
    if (!resamplingInverse(m_, inv_))
        return true;
    projective_ = isProjective(m_);
    // No overlap with the source leaves the whole rectangle as initialised.
    const IRect srcBox = projectedBounds(rect_, src_.rect(), m_, inv_).intersected(src_.rect());
    if (srcBox.isEmpty())
        return true;
    // Only an affine transform has one scale for the whole plane, so a projective one is sampled
    // without box reduction.
    if (kernel_ == Kernel::Bilinear && !projective_) {
        double sx = 0, sy = 0;
        projectiveScaleAtOrigin(inv_, sx, sy);
        footX_ = sx <= kEps ? 1.0 : 1.0 / sx;
        footY_ = sy <= kEps ? 1.0 : 1.0 / sy;
        // Factors beyond the source's size average the same one block.
        fx_ = int(std::clamp(std::trunc(footX_), 1.0, double(std::max(src_.width(), 1))));
        fy_ = int(std::clamp(std::trunc(footY_), 1.0, double(std::max(src_.height(), 1))));
        reduce_ = fx_ > 1 || fy_ > 1;
    }
    colour_.resize(ids_.size());
    for (int id : ids_) {
        out_.push_back(std::make_unique<DataChannel::TileReadWrite>());
        out_.back()->setChannel(dst_.channelForWrite(id));
    }
    if (dstAlpha_)
        outAlpha_.setChannel(dst_.channelForWrite(kAlpha));
    // First tile rounded down, end tile rounded up: a right edge of 130 gives (130 + 63) >> 6 = 3,
    // so columns 0 to 2 are visited.
    const int tx0 = rect_.left >> 6, ty0 = rect_.top >> 6;
    const int tx1 = (rect_.right + 63) >> 6, ty1 = (rect_.bottom + 63) >> 6;
    bool finished = true;
    for (int ty = ty0; ty < ty1 && finished; ++ty)
        for (int tx = tx0; tx < tx1 && finished; ++tx)
            finished = tile(tx, ty);
    // Reached after a cancelled walk as well, because the loops end through the flag and do not
    // return.
    for (auto& o : out_)
        o->switchTo(-1);
    outAlpha_.switchTo(-1);
    return finished;
}

// Tries the cheap outcomes first: no source, fully transparent, uniform colour. Only then are
// samples copied and filtered. The result is false only on cancellation.
template <class T>
bool PlaneWalk<T>::tile(int tx, int ty)
{
    const IRect square{tx * kTile, ty * kTile, tx * kTile + kTile, ty * kTile + kTile};
    const IRect t = square.intersected(rect_);
    if (t.isEmpty())
        return true;
    const int pixels = int(t.area());
    // Early exits report their pixels too, so the steps of a completed walk add up to the area of
    // the rectangle.
    auto advance = [&] {
        if (progress_)
            progress_->stepBy(pixels);
    };
    const IRect tileSrc = projectedBounds(t, src_.rect(), m_, inv_);
    if (!tileSrc.intersects(src_.rect())) {
        advance();
        return true;
    }
    // The margin is one sample for nearest and one whole box for bilinear, whose second neighbour
    // may lie in the next box. The sums are 64-bit so that extreme bounds do not overflow.
    const int mx = kernel_ == Kernel::Nearest ? 1 : fx_, my = kernel_ == Kernel::Nearest ? 1 : fy_;
    int64_t l = int64_t(tileSrc.left) - mx, r = int64_t(tileSrc.right) + mx;
    int64_t tp = int64_t(tileSrc.top) - my, b = int64_t(tileSrc.bottom) + my;
    // Patch edges are moved out to multiples of the box size, so neighbouring tiles average the
    // same boxes and meet without seams. With fx_ = 3, a span of 100 to 200 becomes 99 to 201.
    // Negative edges need no alignment because they are clamped to 0 below.
    if (reduce_) {
        if (fx_ > 1 && l > 0 && l % fx_)
            l -= l % fx_;
        if (fx_ > 1 && r > 0 && r % fx_)
            r += fx_ - r % fx_;
        if (fy_ > 1 && tp > 0 && tp % fy_)
            tp -= tp % fy_;
        if (fy_ > 1 && b > 0 && b % fy_)
            b += fy_ - b % fy_;
    }
    const int tileNumber = dst_.channel(ids_.empty() ? kAlpha : ids_[0])->tileNumber(tx, ty);
    // Decided before clamping: the patch with its margin must lie wholly on the source, or the
    // shortcuts would fill pixels that should keep the initialisation or fade at the border.
    bool inside = l >= 0 && tp >= 0 && r <= src_.width() && b <= src_.height();
    if (inside && projective_)
        inside = imageInside(t, 0.0);
    const IRect widened{int(std::clamp<int64_t>(l, 0, src_.width())), int(std::clamp<int64_t>(tp, 0, src_.height())),
                        int(std::clamp<int64_t>(r, 0, src_.width())), int(std::clamp<int64_t>(b, 0, src_.height()))};
    bool interior = false;
    if (inside) {
        bool opaque = true;
        if (alphaMatters_) {
            T v{};
            if (!srcAlpha_->isUniform(widened, &v)) {
                // Wholly transparent: the initialisation already is the result.
                opaque = false;
            } else if (v == T(0)) {
                advance();
                return true;
            } else {
                // A uniform partial alpha is stored here, but opaque then stays false and the tile
                // still goes through the pass that reads alpha.
                if (dstAlpha_)
                    fillTile(*dst_.channelForWrite(kAlpha), t, tileNumber, v);
                opaque = v == opaqueOf<T>();
            }
        } else if (dstAlpha_) {
            fillTile(*dst_.channelForWrite(kAlpha), t, tileNumber, opaqueOf<T>());
        }
        // From here the destination alpha of the tile is already final, so only colour remains to
        // be written.
        if (opaque) {
            std::vector<T> values(ids_.size());
            bool uniform = true;
            for (size_t k = 0; k < ids_.size() && uniform; ++k)
                uniform = src_.channel(ids_[k])->isUniform(widened, &values[k]);
            if (uniform) {
                for (size_t k = 0; k < ids_.size(); ++k)
                    fillTile(*dst_.channelForWrite(ids_[k]), t, tileNumber, values[k]);
                advance();
                return true;
            }
            // Tells the passes that every sample is opaque and that alpha must be neither read nor
            // written.
            interior = true;
        }
    }
    const IRect& patch = widened;
    const int w = patch.width(), h = patch.height();
    if (w <= 0 || h <= 0) {
        advance();
        return true;
    }
    const size_t n = size_t(w) * size_t(h);
    for (size_t k = 0; k < ids_.size(); ++k) {
        colour_[k].resize(n + TransformRows::kGatherSlack);
        // Rows are packed without gaps, w samples each; the passes index the buffers by that
        // width, or by gw after a reduction.
        getData(*src_.channel(ids_[k]), patch, colour_[k].data(), unsigned(size_t(w) * sizeof(T)), CopyThreads::Caller);
    }
    const bool alphaRead = alphaMatters_ && !interior;
    if (alphaRead) {
        alpha_.resize(n);
        getData(*srcAlpha_, patch, alpha_.data(), unsigned(size_t(w) * sizeof(T)), CopyThreads::Caller);
    }
    int gw = w, gh = h;
    if (kernel_ == Kernel::Bilinear && reduce_) {
        // Colours are reduced before alpha because they need the full-resolution alpha as weights,
        // and both reductions overwrite their input.
        for (auto& c : colour_) {
            if (alphaRead)
                reduceBoxedByAlpha<T>(fx_, fy_, w, h, c.data(), sums_, alpha_.data(), weights_);
            else
                boxReduce<T>(fx_, fy_, w, h, c.data(), boxSums_);
        }
        if (alphaRead)
            boxReduce<T>(fx_, fy_, w, h, alpha_.data(), boxSums_);
        // Rounded up so that a partial box at the source border counts: 100 samples in boxes of 3
        // give 34 cells.
        gw = (w + fx_ - 1) / fx_;
        gh = (h + fy_ - 1) / fy_;
    }
    // Opened only when the pass will write alpha; an interior tile had it filled above.
    if (dstAlpha_ && !interior)
        outAlpha_.switchTo(tileNumber);
    for (auto& o : out_)
        o->switchTo(tileNumber);
    if (kernel_ == Kernel::Nearest)
        nearestPass(t, patch, interior, alphaRead);
    else
        bilinearPass(t, patch, gw, gh, interior, alphaRead);
    if (progress_) {
        // Tested after the pass, so the tile in hand is complete when the walk stops.
        if (progress_->isCanceled())
            return false;
        progress_->stepBy(pixels);
    }
    return true;
}

// Copies the source sample nearest to each pixel. nearestIndices yields offsets into the patch,
// and a negative one means the position lies outside it.
template <class T>
void PlaneWalk<T>::nearestPass(const IRect& t, const IRect& patch, bool interior, bool alphaRead)
{
    const size_t channels = ids_.size();
    std::vector<T*> out(channels);
    for (size_t k = 0; k < channels; ++k)
        out[k] = static_cast<T*>(out_[k]->data());
    T* alphaOut = dstAlpha_ && !interior ? static_cast<T*>(outAlpha_.data()) : nullptr;
    const int w = t.width();
    int64_t index[TransformRows::kMaxRow];
    rows(t, [&](int y, const double* px, const double* py) {
        TransformRows::nearestIndices(px, py, w, patch.left, patch.top, patch.right, patch.bottom, index);
        // Offset within the 64 x 64 tile data: y = 70 with a left edge of 128 gives 6 * 64 + 0 =
        // 384.
        const size_t row = size_t(y & (kTile - 1)) * kTile + size_t(t.left & (kTile - 1));
        if (interior) {
            for (size_t k = 0; k < channels; ++k) {
                if (!out[k])
                    continue;
                T* o = out[k] + row;
                const T* c = colour_[k].data();
                for (int x = 0; x < w; ++x)
                    if (index[x] >= 0)
                        o[x] = c[index[x]];
            }
            return;
        }
        for (int x = 0; x < w; ++x) {
            if (index[x] < 0)
                continue; // the pixel keeps its initialisation
            const size_t at = size_t(index[x]), o = row + size_t(x);
            const T a = alphaRead ? alpha_[at] : opaqueOf<T>();
            if (alphaRead && a == T(0))
                continue;
            // A destination with alpha takes colour and alpha unblended; without one, only opaque
            // samples can be copied as they are.
            if (dstAlpha_ || a == opaqueOf<T>()) {
                if (alphaOut)
                    alphaOut[o] = a;
                for (size_t k = 0; k < channels; ++k)
                    if (out[k])
                        out[k][o] = colour_[k][at];
                continue;
            }
            for (size_t k = 0; k < channels; ++k) {
                if (!out[k])
                    continue;
                const T s = colour_[k][at], bg = background_[k];
                if constexpr (std::is_same_v<T, float>)
                    out[k][o] = bg * (1.0f - a) + s * a;
                else
                    out[k][o] = T((uint32_t(bg) * (uint32_t(opaqueOf<T>()) - a) + uint32_t(s) * a) / opaqueOf<T>());
            }
        }
    });
}

// Blends the four grid cells around each position. Opaque interior tiles go through the row
// kernels; the rest are handled pixel by pixel, with alpha weights and fading at the source
// border.
template <class T>
void PlaneWalk<T>::bilinearPass(const IRect& t, const IRect& patch, int gw, int gh, bool interior, bool alphaRead)
{
    const size_t channels = ids_.size();
    std::vector<T*> out(channels);
    for (size_t k = 0; k < channels; ++k)
        out[k] = static_cast<T*>(out_[k]->data());
    const double fx = fx_, fy = fy_;
    // The grid is the reduced patch, gw cells per row, stored at the front of the buffer.
    auto cell = [&](const std::vector<T>& grid, int i, int j) {
        return sampleToScaledFloat(grid[size_t(j) * size_t(gw) + i]);
    };
    if (interior && t.width() >= 2 && t.height() >= 2 && size_t(gw) * size_t(gh) <= size_t(INT32_MAX)) {
        // Opaque interior: the plain kernel, every neighbour on the grid.
        const int w = t.width();
        TransformRows::BilinearTaps taps;
        rows(t, [&](int y, const double* px, const double* py) {
            TransformRows::bilinearTaps(px, py, w, patch.left, patch.top, fx, fy, gw, gh, taps);
            const size_t row = size_t(y & (kTile - 1)) * kTile + size_t(t.left & (kTile - 1));
            for (size_t k = 0; k < channels; ++k)
                if (out[k])
                    TransformRows::bilinearSamples(colour_[k].data(), taps, w, out[k] + row);
        });
        return;
    }
    T* alphaOut = dstAlpha_ && !interior ? static_cast<T*>(outAlpha_.data()) : nullptr;
    const float sizeX = float(src_.width()), sizeY = float(src_.height());
    std::vector<float> raw(channels);
    for (int y = t.top; y < t.bottom; ++y)
        for (int x = t.left; x < t.right; ++x) {
            double X, Y;
            mapCentre(m_, x + 0.5, y + 0.5, X, Y);
            // Drops positions more than one box outside the source, and NaN as well, before they
            // are converted to int.
            if (!(X >= -fx && X <= src_.width() + fx && Y >= -fy && Y <= src_.height() + fy))
                continue;
            // Position in grid cells: with boxes of 3 and a patch starting at 99, X = 106 gives
            // 6.5 / 3 = 2.17, so cell 2 and a fraction of 0.17.
            const float u = float((X - 0.5 - patch.left) / fx), v = float((Y - 0.5 - patch.top) / fy);
            const int i = int(std::floor(u)), j = int(std::floor(v));
            const float a = u - float(i), b = v - float(j);
            if (i < -1 || i > gw || j < -1 || j > gh)
                continue;
            // This is the edge of the patch, which need not be that of the source. Missing
            // neighbours repeat the border cell, and coverage then decides whether the pixel
            // really fades.
            const bool edge = i < 0 || j < 0 || i >= gw - 1 || j >= gh - 1;
            int i0 = i, i1 = i + 1, j0 = j, j1 = j + 1;
            if (edge) {
                i0 = std::clamp(i, 0, gw - 1), i1 = std::clamp(i + 1, 0, gw - 1);
                j0 = std::clamp(j, 0, gh - 1), j1 = std::clamp(j + 1, 0, gh - 1);
            }
            float w00 = (1 - a) * (1 - b), w10 = a * (1 - b), w01 = (1 - a) * b, w11 = a * b;
            float A = 1.0f;
            // Weighting by alpha keeps the colour of transparent neighbours out. Halfway between
            // an opaque and a transparent cell A is 0.5, and raw / A is the colour of the opaque
            // cell alone.
            if (alphaRead) {
                w00 *= unitOf(alpha_[size_t(j0) * gw + i0]);
                w10 *= unitOf(alpha_[size_t(j0) * gw + i1]);
                w01 *= unitOf(alpha_[size_t(j1) * gw + i0]);
                w11 *= unitOf(alpha_[size_t(j1) * gw + i1]);
                A = w00 + w10 + w01 + w11;
            }
            for (size_t k = 0; k < channels; ++k) {
                const std::vector<T>& g = colour_[k];
                raw[k] = w00 * cell(g, i0, j0) + w10 * cell(g, i1, j0) + w01 * cell(g, i0, j1) + w11 * cell(g, i1, j1);
            }
            float cover = 1.0f;
            if (edge) {
                double footX = footX_, footY = footY_;
                // The scale of a projective transform varies, so the footprint is measured here as
                // the distance to the mapped neighbour pixels, at most 1.
                if (projective_) {
                    double qx, qy;
                    mapCentre(m_, x + 1.5, y + 0.5, qx, qy);
                    footX = std::min(1.0, std::hypot(qx - X, qy - Y));
                    mapCentre(m_, x + 0.5, y + 1.5, qx, qy);
                    footY = std::min(1.0, std::hypot(qx - X, qy - Y));
                }
                cover = coverage(X, footX, sizeX) * coverage(Y, footY, sizeY);
            }
            // Leaves the initialisation in place and keeps A from being a zero divisor below.
            if (!(cover > 0.0f) || !(A > kWeightEps))
                continue;
            const float opacity = cover * A;
            const size_t o = size_t(y & (kTile - 1)) * kTile + size_t(x & (kTile - 1));
            // With a destination alpha the fading goes into alpha and the colour stays at full
            // strength; otherwise the colour is mixed with the background. An opacity of 0.5 is
            // stored as 128 in 8 bits.
            if (alphaOut) {
                if constexpr (std::is_same_v<T, float>)
                    alphaOut[o] = opacity;
                else
                    alphaOut[o] = T(std::trunc(std::min(opacity, 1.0f) * float(opaqueOf<T>()) + 0.5f));
                for (size_t k = 0; k < channels; ++k)
                    if (out[k])
                        out[k][o] = scaledFloatToSample<T>(raw[k] / A);
            } else {
                for (size_t k = 0; k < channels; ++k)
                    if (out[k])
                        out[k][o] = scaledFloatToSample<T>(raw[k] / A * opacity +
                                                           sampleToScaledFloat(background_[k]) * (1.0f - opacity));
            }
        }
}

} // namespace
} // namespace PlaneTransformDetail

namespace PT = PlaneTransformDetail;

// Averages boxes of fx by fy samples weighted by alpha and writes the gw x gh results to the front
// of colour, overwriting the input. A box with 200 at full alpha and 0 at zero alpha gives 200,
// not 100.
template <class T>
void reduceBoxedByAlpha(int fx, int fy, int w, int h, T* colour, std::vector<float>& sums, const T* alpha,
                        std::vector<float>& weights)
{
    fx = std::max(fx, 1);
    fy = std::max(fy, 1);
    if (w <= 0 || h <= 0 || !colour || !alpha)
        return;
    const int gw = (w + fx - 1) / fx, gh = (h + fy - 1) / fy;
    sums.assign(size_t(gw) * size_t(gh), 0.0f);
    weights.assign(size_t(gw) * size_t(gh), 0.0f);
    // Box by box along each row, every box's samples in row order (the
    // float sums round as they are taken).
    for (int r = 0; r < h; ++r) {
        const size_t row = size_t(r) * size_t(w), boxes = size_t(r / fy) * size_t(gw);
        for (int k = 0, c = 0; k < gw; ++k) {
            // The last box of a row may be narrower; the sum is 64-bit because fx can be large.
            const int end = int(std::min<int64_t>(w, int64_t(c) + fx));
            float& sum = sums[boxes + size_t(k)];
            float& weight = weights[boxes + size_t(k)];
            for (; c < end; ++c) {
                const float e = PT::unitOf(alpha[row + size_t(c)]);
                sum += sampleToScaledFloat(colour[row + size_t(c)]) * e;
                weight += e;
            }
        }
    }
    // Starts only after all sums are taken, since the results replace samples that were still
    // needed. A box with almost no alpha keeps its tiny sum undivided.
    for (size_t k = 0; k < sums.size(); ++k) {
        const float value = weights[k] >= PT::kWeightEps ? sums[k] / weights[k] : sums[k];
        colour[k] = scaledFloatToSample<T>(value);
    }
}

// background supplies one value per colour channel of the source, or null for full-scale values;
// it shows only where the destination has no alpha.
template <class T>
bool nearestTransformPlane(const PixelPlane& src, PixelPlane& dst, const IRect& dstRect,
                           const DAffineTransform& dstToSrc, ProgressData* progress, const T* background)
{
    return PT::PlaneWalk<T>(PT::Kernel::Nearest, src, dst, dstToSrc, progress, background).run(dstRect);
}

template <class T>
bool bilinearTransformPlane(const PixelPlane& src, PixelPlane& dst, const IRect& dstRect,
                            const DAffineTransform& dstToSrc, ProgressData* progress, const T* background)
{
    return PT::PlaneWalk<T>(PT::Kernel::Bilinear, src, dst, dstToSrc, progress, background).run(dstRect);
}

// Runs the transform for the common element type of the source and does nothing for other types. A
// kind other than 1 or 2 means nearest. Refusal and cancellation are not reported to the caller.
void transformPlane(const PixelPlane& src, PixelPlane& dst, const IRect& dstRect, const DAffineTransform& dstToSrc,
                    int kind, ProgressData* progress)
{
    // The argument serves only to carry the element type into the lambda.
    auto dispatch = [&](auto zero) {
        using T = decltype(zero);
        if (kind == 1)
            bilinearTransformPlane<T>(src, dst, dstRect, dstToSrc, progress, nullptr);
        else if (kind == 2)
            projectiveWarp<T>(src, dst, dstRect, dstToSrc, progress, nullptr);
        else
            nearestTransformPlane<T>(src, dst, dstRect, dstToSrc, progress, nullptr);
    };
    switch (src.commonType()) {
    case ElementType::UInt8:
        dispatch(uint8_t(0));
        break;
    case ElementType::UInt16:
        dispatch(uint16_t(0));
        break;
    case ElementType::Float:
        dispatch(0.0f);
        break;
    default:
        break;
    }
}

// The template bodies are in this source file, so the forms other files link against are
// instantiated here, for the same three types that transformPlane dispatches.
#define PELOR_PLANE_TRANSFORM(T)                                                                                    \
    template void reduceBoxedByAlpha<T>(int, int, int, int, T*, std::vector<float>&, const T*, std::vector<float>&); \
    template bool nearestTransformPlane<T>(const PixelPlane&, PixelPlane&, const IRect&, const DAffineTransform&,     \
                                           ProgressData*, const T*);                                                 \
    template bool bilinearTransformPlane<T>(const PixelPlane&, PixelPlane&, const IRect&, const DAffineTransform&,    \
                                            ProgressData*, const T*);
PELOR_PLANE_TRANSFORM(uint8_t)
PELOR_PLANE_TRANSFORM(uint16_t)
PELOR_PLANE_TRANSFORM(float)
#undef PELOR_PLANE_TRANSFORM

} // namespace Pelor::DataStorage
