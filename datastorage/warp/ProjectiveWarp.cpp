/*
 * Resamples a source plane into a destination rectangle by mapping destination pixel centres into
 * the source and weighting 4 x 4 taps by cubic convolution. The rectangle is cleared first and
 * then handled in tiles of 64 x 64. For a tile, the part of the source it needs is projected, and
 * the tile is skipped, filled with one value, or sampled by a fast path for opaque interior blocks
 * or by a general path that handles alpha and the source's borders. Strong affine minification
 * first averages the block by whole box factors. The buffers and output pointers are members
 * refilled tile by tile, so loading, reducing, opening the output tile and sampling must keep
 * their order.
 */
#include "datastorage/core/IntegerDivision.h"
#include "datastorage/warp/ProjectiveWarp.h"

#include "datastorage/channels/DataChannel.h"
#include "datastorage/conversions/SampleConversion.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PixelFormat.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "datastorage/simd/BicubicKernels.h"
#include "datastorage/simd/SimdLevel.h"
#include "datastorage/simd/WarpKernels.h"
#include "datastorage/warp/ProjectedBounds.h"
#include "datastorage/warp/ReduceBlocks.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

namespace Pelor::DataStorage {

namespace {

// The edge of a destination tile. It has to stay a power of two for the masks that find a tile's
// origin, and equal to the 64 floats per plane and the 64 pixel limit of warpCubicRow.
constexpr int kTile = 64;
constexpr int kMaxColours = PixelFormat::kMaxEntries;

// Ties a sample type to the element code its channels must report and to the value that stands for
// full opacity.
template <class T>
struct SampleTraits;
template <>
struct SampleTraits<uint8_t> {
    static constexpr int code = ElementType::UInt8;
    static constexpr float full = 255.0f;
};
template <>
struct SampleTraits<uint16_t> {
    static constexpr int code = ElementType::UInt16;
    static constexpr float full = 65535.0f;
};
template <>
struct SampleTraits<float> {
    static constexpr int code = ElementType::Float;
    static constexpr float full = 1.0f;
};

// A colour on the sample scale as T: integers rounded half away from zero
// and saturated (NaN as 0); floats clamped to 0..1 (NaN as 0).
template <class T>
inline T toSample(float v)
{
    if constexpr (std::is_same_v<T, float>)
        return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
    else
        return scaledFloatToSample<T>(v);
}

// A sample as float, without the dependency that cvtsi2ss carries from one
// conversion to the next.
inline float sampleValue(uint8_t v) { return exactFloat(v); }
inline float sampleValue(uint16_t v) { return exactFloat(v); }
inline float sampleValue(float v) { return v; }

// The opacity g (0..1) as an alpha sample.
template <class T>
inline T toAlpha(double g)
{
    // An opacity of 0.5 in 8 bits is 127.5, which rounds away from zero to 128.
    return toSample<T>(float(g * double(SampleTraits<T>::full)));
}

// Cubic convolution weights (a = -0.75) of the four taps i-1 .. i+2 for the
// fraction t in [0, 1): the outer taps lie at distances 1 + t and 2 - t
// (1 .. 2), the inner ones at t and 1 - t (0 .. 1).
inline void cubicWeights(double t, float w[4])
{
    auto innerWeight = [](double d) { return 1.25 * d * d * d - 2.25 * d * d + 1.0; };
    auto outerWeight = [](double d) { return -0.75 * d * d * d + 3.75 * d * d - 6.0 * d + 3.0; };
    // The weights add up to 1 apart from rounding. At t = 0 they are 0, 1, 0, 0, so a centre that
    // hits a sample returns it unchanged; at t = 0.5 they are -0.09375, 0.59375, 0.59375,
    // -0.09375. The negative outer taps let results leave the sample range, which is why toSample
    // saturates.
    w[0] = float(outerWeight(1.0 + t));
    w[1] = float(innerWeight(t));
    w[2] = float(innerWeight(1.0 - t));
    w[3] = float(outerWeight(2.0 - t));
}

// The share (0..1) of a footprint of length b centred on p that lies on
// 0 .. size.
inline double coverage(double p, double b, double size)
{
    // A footprint of almost no length would make the division below meaningless, so it becomes a
    // point that is either on the source or off it. The negated test sends NaN here as well.
    if (!(b > 1e-12))
        return p >= 0.0 && p <= size ? 1.0 : 0.0;
    double over = 0.0;
    if (p + b / 2 - size > 0.0)
        over = p + b / 2 - size;
    else if (p - b / 2 < 0.0)
        over = b / 2 - p;
    // With p = 0.25, b = 1 and size = 100 the footprint hangs over the start by 0.25, which gives
    // a share of 0.75.
    return std::clamp(1.0 - over / b, 0.0, 1.0);
}

// An integer index for a reduced coordinate, bounded so that the conversion
// is defined (the callers reject or clamp indices this far out anyway).
inline int boundedFloor(double u, int limit)
{
    return int(std::clamp(std::floor(u), -4.0, double(limit) + 4.0));
}

// One pixel of up to four channels as floats, for the fast path of three and
// four channels: the compiler handles the four lanes as one vector.
struct alignas(16) Quad {
    // An array of these is one run of floats, four per pixel, with no padding. The vector kernels
    // index it that way and use aligned loads and stores, so both the size and the alignment
    // matter.
    float v[4];
};

// Holds the state of one warp for one sample type. The planes and the transform are kept by
// reference and must outlive the object. An object serves a single run, since setUp appends to the
// channel list and does not reset it.
template <class T>
class Warper {
public:
    Warper(const PixelPlane& src, PixelPlane& dst, const DAffineTransform& m, ProgressData* progress)
        : src_(src), dst_(dst), m_(m), progress_(progress)
    {
    }

    bool run(const IRect& dstRect, const T* background);

private:
    bool setUp(const T* background);
    void fill(DataChannel* ch, const IRect& t, const IRect& tile, int tileNum, T value);
    void sampleFast(const IRect& t, const IRect& s, int rw, int rh);
    template <int N>
    void sampleFastN(const IRect& t, const IRect& s, int rw, int rh);
    void loadBlock(const IRect& s);
    void loadQuads(const IRect& s, bool reduce, int rw, int rh);
    template <int N>
    void sampleFastVector(const IRect& t, const IRect& s, int rw, int rh, double rowX, double rowY, double dxx,
                          double dxy, double dyx, double dyy);
    void sampleGeneral(const IRect& t, const IRect& s, int rw, int rh, bool weighted);
    void store(int at, const float* colour, double g);

    const PixelPlane& src_;
    PixelPlane& dst_;
    const DAffineTransform& m_;
    DAffineTransform inverse_;
    ProgressData* progress_;

    int nch_ = 0;
    // The channel id of colour k. The background, destination, accessor and output arrays below
    // share this index k, as do the interleaved samples of block_.
    std::array<int, kMaxColours> ids_{};
    std::array<T, kMaxColours> background_{};
    std::array<DataChannel*, kMaxColours> dstColour_{};
    // Null when the destination has no alpha; store then blends with the background in place of
    // writing opacity.
    DataChannel* dstAlpha_ = nullptr;
    const DataChannel* srcAlpha_ = nullptr;
    // False when the source has no alpha or a uniformly full one. Source alpha is then neither
    // read nor used as a weight.
    bool alphaMatters_ = false;
    bool projective_ = false;
    bool vector_ = false;
    // Whole box factors. They stay 1 for a projective transform, whose scale changes across the
    // image.
    int fx_ = 1, fy_ = 1;
    // The source length that one destination pixel covers along each axis. sampleGeneral uses it
    // for affine transforms and measures the footprint per pixel otherwise.
    double footX_ = 1.0, footY_ = 1.0;

    // Interleaved colours of the current source block. Reduction works in place and keeps the rows
    // at the unreduced width, so a row stride is s.width() and not the reduced width.
    std::vector<T> block_;
    std::vector<Quad> quads_;
    // One plane per colour for loadQuads; loadBlock uses the first as scratch space.
    std::array<std::vector<T>, 4> planes_;
    std::vector<T> alpha_;
    std::vector<BlockSum<T>> sums_;
    std::vector<BlockSum<T>> alphaSums_;
    std::vector<double> weightedSums_;
    std::vector<double> weightTotals_;
    std::array<DataChannel::TileReadWrite, kMaxColours> out_;
    DataChannel::TileReadWrite outAlpha_;
    // Start of the open destination tile per colour, valid from switchTo(tileNum) until
    // switchTo(-1).
    std::array<T*, kMaxColours> outData_{};
    T* outAlphaData_ = nullptr;
};

template <class T>
bool Warper<T>::setUp(const T* background)
{
    constexpr int code = SampleTraits<T>::code;
    // Colours are collected in ascending id order, and the caller's background values are matched
    // to them in that order. A type other than T in either plane, or more colours than the arrays
    // hold, ends the warp before a pixel is cleared.
    for (int id = 1; id <= 30; ++id)
        if (id != ChannelId::Alpha && src_.hasChannel(id)) {
            if (nch_ == kMaxColours || src_.channelType(id) != code || dst_.channelType(id) != code)
                return false;
            ids_[size_t(nch_++)] = id;
        }
    // Alpha goes through buffers and pointers of type T just like the colours, so it has to have
    // the same type.
    if (src_.hasChannel(ChannelId::Alpha) && src_.channelType(ChannelId::Alpha) != code)
        return false;
    if (dst_.hasChannel(ChannelId::Alpha) && dst_.channelType(ChannelId::Alpha) != code)
        return false;
    for (int k = 0; k < nch_; ++k) {
        // Without a caller's background the colours default to their full value.
        background_[size_t(k)] = background ? background[k] : T(SampleTraits<T>::full);
        dstColour_[size_t(k)] = dst_.channelForWrite(ids_[size_t(k)]);
        if (!dstColour_[size_t(k)])
            return false;
        out_[size_t(k)].setChannel(dstColour_[size_t(k)]);
    }
    dstAlpha_ = dst_.channelForWrite(ChannelId::Alpha);
    if (dstAlpha_)
        outAlpha_.setChannel(dstAlpha_);
    srcAlpha_ = src_.channel(ChannelId::Alpha);
    if (srcAlpha_) {
        T a{};
        alphaMatters_ = !(srcAlpha_->isUniform(&a) && a == T(SampleTraits<T>::full));
    }
    return true;
}

template <class T>
void Warper<T>::fill(DataChannel* ch, const IRect& t, const IRect& tile, int tileNum, T value)
{
    // A tile cut by the destination rectangle must not be filled as a whole, or pixels outside the
    // rectangle would change.
    if (t == tile)
        ch->fillTile(tileNum, &value);
    else
        ch->fillRect(t, &value);
}

template <class T>
void Warper<T>::store(int at, const float* colour, double g)
{
    // With alpha, the colour is stored as it is and the opacity beside it. Without alpha, the two
    // are blended here: colour 200 at g = 0.25 over background 100 gives 200 * 0.25 + 100 * 0.75 =
    // 125.
    if (dstAlpha_) {
        outAlphaData_[at] = toAlpha<T>(g);
        for (int c = 0; c < nch_; ++c)
            outData_[size_t(c)][at] = toSample<T>(colour[c]);
    } else {
        const float gf = float(g);
        for (int c = 0; c < nch_; ++c)
            outData_[size_t(c)][at] =
                toSample<T>(colour[c] * gf + float(background_[size_t(c)]) * (1.0f - gf));
    }
}

template <class T>
void Warper<T>::sampleFast(const IRect& t, const IRect& s, int rw, int rh)
{
    // Turns the channel count into a template argument so that the inner loops have a fixed
    // length; 0 makes sampleFastN read nch_ instead.
    switch (nch_) {
    case 1:
        sampleFastN<1>(t, s, rw, rh);
        break;
    case 3:
        sampleFastN<3>(t, s, rw, rh);
        break;
    case 4:
        sampleFastN<4>(t, s, rw, rh);
        break;
    default:
        sampleFastN<0>(t, s, rw, rh);
        break;
    }
}

// The fast path for N colour channels (0: any count). Each row of taps is
// summed across its four columns first, then the rows by their weights.
template <class T>
template <int N>
void Warper<T>::sampleFastN(const IRect& t, const IRect& s, int rw, int rh)
{
    const int nch = N > 0 ? N : nch_;
    const ptrdiff_t stride = ptrdiff_t(s.width()) * nch;
    // Clears the low six bits to reach the tile's origin, for example 70 to 64.
    const int tileLeft = t.left & ~(kTile - 1), tileTop = t.top & ~(kTile - 1);
    const double fx = fx_, fy = fy_;
    double p00x, p00y, p10x, p10y, p01x, p01y;
    // Maps the centres of three corner pixels and divides their distances by the steps between
    // them, 63 for a full tile. A width or height of 1 would divide by zero, so run sends tiles of
    // up to 2 pixels a side to sampleGeneral.
    m_.map(t.left + 0.5, t.top + 0.5, p00x, p00y);
    m_.map(t.right - 0.5, t.top + 0.5, p10x, p10y);
    m_.map(t.left + 0.5, t.bottom - 0.5, p01x, p01y);
    const double dxx = (p10x - p00x) / (t.width() - 1), dxy = (p10y - p00y) / (t.width() - 1);
    const double dyx = (p01x - p00x) / (t.height() - 1), dyy = (p01y - p00y) / (t.height() - 1);
    double rowX = p00x, rowY = p00y;
    if constexpr (N == 3 || N == 4) {
        // run calls loadQuads under the same condition: vector_ set and three or four colours. If
        // the two tests differed, the kernel would read quads_ left from an earlier tile.
        if (vector_) {
            // loadQuads has built the pixels.
            sampleFastVector<N>(t, s, rw, rh, rowX, rowY, dxx, dxy, dyx, dyy);
            return;
        }
        // The reduced block as float pixels of four lanes.
        quads_.resize(size_t(rw) * size_t(rh));
        for (int row = 0; row < rh; ++row) {
            const T* in = block_.data() + row * stride;
            Quad* out = quads_.data() + ptrdiff_t(row) * rw;
            for (int col = 0; col < rw; ++col) {
                for (int c = 0; c < N; ++c)
                    out[col].v[c] = sampleValue(in[col * N + c]);
                for (int c = N; c < 4; ++c)
                    out[col].v[c] = 0.0f;
            }
        }
    }
    float acc[kMaxColours], line[kMaxColours];
    for (int y = t.top; y < t.bottom; ++y, rowX += dyx, rowY += dyy) {
        double px = rowX, py = rowY;
        for (int x = t.left; x < t.right; ++x, px += dxx, py += dxy) {
            // The linear steps hold for affine transforms. With a division by w the spacing
            // varies, so each centre is mapped on its own and the stepped value is replaced.
            if (projective_)
                m_.map(x + 0.5, y + 0.5, px, py);
            const double u = (px - 0.5 - s.left) / fx, v = (py - 0.5 - s.top) / fy;
            // The pixel's colour samples are left unwritten. The test also has to precede
            // boundedFloor, as NaN would pass its clamp and reach the int conversion.
            if (!(std::isfinite(u) && std::isfinite(v)))
                continue;
            // With fx = 2, s.left = 4 and px = 9.5, u is (9.5 - 0.5 - 4) / 2 = 2.5, so i = 2 with
            // a fraction of 0.5, and the taps are reduced columns 1 to 4.
            const int i = boundedFloor(u, rw), j = boundedFloor(v, rh);
            float wx[4], wy[4];
            cubicWeights(u - i, wx);
            cubicWeights(v - j, wy);
            // Taps stay inside the block (clamped to its edge samples near
            // it), so a tile whose projection was clipped cannot read beyond.
            int cols[4], rows[4];
            if (i >= 1 && i + 2 < rw) {
                // Offsets are in samples, not pixels, hence the factor nch. The quad branch below
                // divides by N to get pixel indices back.
                for (int k = 0; k < 4; ++k)
                    cols[k] = (i - 1 + k) * nch;
            } else {
                for (int k = 0; k < 4; ++k)
                    cols[k] = std::clamp(i - 1 + k, 0, rw - 1) * nch;
            }
            for (int l = 0; l < 4; ++l)
                rows[l] = std::clamp(j - 1 + l, 0, rh - 1);
            if constexpr (N == 3 || N == 4) {
                Quad sum{};
                for (int l = 0; l < 4; ++l) {
                    const Quad* r = quads_.data() + ptrdiff_t(rows[l]) * rw;
                    const Quad& q0 = r[cols[0] / N];
                    const Quad& q1 = r[cols[1] / N];
                    const Quad& q2 = r[cols[2] / N];
                    const Quad& q3 = r[cols[3] / N];
                    Quad line;
                    for (int c = 0; c < 4; ++c)
                        line.v[c] = wx[0] * q0.v[c] + wx[1] * q1.v[c] + wx[2] * q2.v[c] + wx[3] * q3.v[c];
                    for (int c = 0; c < 4; ++c)
                        sum.v[c] += wy[l] * line.v[c];
                }
                for (int c = 0; c < N; ++c)
                    acc[c] = sum.v[c];
            } else {
                for (int c = 0; c < nch; ++c)
                    acc[c] = 0.0f;
                for (int l = 0; l < 4; ++l) {
                    const T* r = block_.data() + rows[l] * stride;
                    const T* p0 = r + cols[0];
                    const T* p1 = r + cols[1];
                    const T* p2 = r + cols[2];
                    const T* p3 = r + cols[3];
                    for (int c = 0; c < nch; ++c)
                        line[c] = wx[0] * sampleValue(p0[c]) + wx[1] * sampleValue(p1[c]) +
                                  wx[2] * sampleValue(p2[c]) + wx[3] * sampleValue(p3[c]);
                    for (int c = 0; c < nch; ++c)
                        acc[c] += wy[l] * line[c];
                }
            }
            // Output pointers address the whole tile even when t is just a part of it. With the
            // tile's origin at (64, 64), pixel (70, 65) lands at 1 * 64 + 6 = 70.
            const int at = (y - tileTop) * kTile + (x - tileLeft);
            // Alpha is not written here: run has already filled it for tiles that take this path.
            for (int c = 0; c < nch; ++c)
                outData_[size_t(c)][at] = toSample<T>(acc[c]);
        }
    }
}

// The source block as interleaved colour samples, each channel read on this
// thread: handing the few tiles of one block to the job pool costs more than
// copying them.
template <class T>
void Warper<T>::loadBlock(const IRect& s)
{
    const size_t count = size_t(s.width()) * size_t(s.height());
    // At least one sample per pixel, so that the buffer is not empty when the destination has
    // alpha but no colours.
    block_.resize(count * size_t(std::max(nch_, 1)));
    for (int k = 0; k < nch_; ++k) {
        std::vector<T>& plane = planes_[0];
        plane.resize(count);
        getData(*src_.channel(ids_[size_t(k)]), s, plane.data(), unsigned(size_t(s.width()) * sizeof(T)),
                CopyThreads::Caller);
        T* out = block_.data() + k;
        // Spreads the plane over every nch_-th sample, starting at the offset of colour k.
        for (size_t i = 0; i < count; ++i)
            out[i * size_t(nch_)] = plane[i];
    }
}

// The source block of the vector fast path, straight as float pixels of four
// lanes: each colour channel read on this thread and reduced on its own (a
// block mean does not depend on the other channels), then gathered.
template <class T>
void Warper<T>::loadQuads(const IRect& s, bool reduce, int rw, int rh)
{
    const int w = s.width(), h = s.height();
    const T* rows[4] = {};
    for (int k = 0; k < nch_; ++k) {
        std::vector<T>& plane = planes_[size_t(k)];
        plane.resize(size_t(w) * size_t(h));
        getData(*src_.channel(ids_[size_t(k)]), s, plane.data(), unsigned(size_t(w) * sizeof(T)),
                CopyThreads::Caller);
        // Reduces the plane in place as a single channel. The first rw entries of its first rh
        // rows then hold the means, still w apart, which is the spacing used for the row pointers
        // below.
        if (reduce)
            reduceBlocks(fx_, fy_, w, h, plane.data(), sums_, 1);
    }
    quads_.resize(size_t(rw) * size_t(rh));
    for (int row = 0; row < rh; ++row) {
        for (int k = 0; k < nch_; ++k)
            rows[k] = planes_[size_t(k)].data() + ptrdiff_t(row) * w;
        Quad* out = quads_.data() + ptrdiff_t(row) * rw;
        if constexpr (std::is_same_v<T, uint8_t>) {
            // Writes rw pixels from out onwards, running through the following quads of the row.
            // The kernel takes three or four planes, which matches the channel counts that lead
            // here.
            Simd::warpGatherPixels(rows, nch_, rw, out->v);
        } else {
            for (int col = 0; col < rw; ++col) {
                for (int c = 0; c < nch_; ++c)
                    out[col].v[c] = sampleValue(rows[c][col]);
                for (int c = nch_; c < 4; ++c)
                    out[col].v[c] = 0.0f;
            }
        }
    }
}

// The fast path of three and four channels with the vector kernel, one
// destination row at a time; the same results as the loop above.
template <class T>
template <int N>
void Warper<T>::sampleFastVector(const IRect& t, const IRect& s, int rw, int rh, double rowX, double rowY,
                                 double dxx, double dxy, double dyx, double dyy)
{
    const int tileLeft = t.left & ~(kTile - 1), tileTop = t.top & ~(kTile - 1);
    const double matrix[9] = {m_.m11, m_.m12, m_.m13, m_.m21, m_.m22, m_.m23, m_.m31, m_.m32, m_.m33};
    Simd::WarpRow row;
    // Points to the local array, which lives until the last row is done.
    row.matrix = matrix;
    row.projective = projective_;
    row.x = t.left;
    row.stepX = dxx;
    row.stepY = dxy;
    row.left = s.left;
    row.top = s.top;
    row.fx = fx_;
    row.fy = fy_;
    row.quads = quads_.data()->v;
    row.width = rw;
    row.height = rh;
    // At most 64, since t lies within one tile; the kernel's buffers hold no more.
    const int count = t.width();
    alignas(16) float sums[4 * kTile] = {};
    uint8_t skipped[kTile];
    T samples[kTile];
    for (int y = t.top; y < t.bottom; ++y, rowX += dyx, rowY += dyy) {
        row.y = y;
        row.startX = rowX;
        row.startY = rowY;
        const int skips = Simd::warpCubicRow(row, count, sums, skipped);
        const int at = (y - tileTop) * kTile + (t.left - tileLeft);
        for (int c = 0; c < N; ++c) {
            T* out = outData_[size_t(c)] + at;
            if (skips == 0) {
                // Converts the row into a local buffer first, so that exactly count samples are
                // copied into the tile and its neighbouring pixels stay as they are.
                Simd::bicubicStore(sums + kTile * c, count, samples);
                std::memcpy(out, samples, size_t(count) * sizeof(T));
            } else {
                // A row with skipped pixels is stored one by one, so that those pixels are left
                // unwritten as in the scalar loop.
                for (int k = 0; k < count; ++k)
                    if (!skipped[k])
                        out[k] = toSample<T>(sums[kTile * c + k]);
            }
        }
    }
}

template <class T>
void Warper<T>::sampleGeneral(const IRect& t, const IRect& s, int rw, int rh, bool weighted)
{
    const int stride = s.width();
    const int tileLeft = t.left & ~(kTile - 1), tileTop = t.top & ~(kTile - 1);
    const double fx = fx_, fy = fy_;
    const double srcW = src_.width(), srcH = src_.height();
    const float alphaScale = 1.0f / SampleTraits<T>::full;
    float acc[kMaxColours];
    for (int y = t.top; y < t.bottom; ++y)
        for (int x = t.left; x < t.right; ++x) {
            double px, py;
            m_.map(x + 0.5, y + 0.5, px, py);
            if (!(std::isfinite(px) && std::isfinite(py)))
                continue;
            // Centres more than one box factor outside the source are dropped before any weights
            // are computed. Those nearer go on to the coverage test.
            if (px < -fx || px > srcW + fx || py < -fy || py > srcH + fy)
                continue;
            const double u = (px - 0.5 - s.left) / fx, v = (py - 0.5 - s.top) / fy;
            const int i = boundedFloor(u, rw), j = boundedFloor(v, rh);
            if (i < -1 || i > rw || j < -1 || j > rh)
                continue;
            double g = 1.0;
            // True when at least one of the taps i - 1 .. i + 2 or j - 1 .. j + 2 falls off the
            // block and is clamped: with rw = 10, i = 8 would need column 10. Away from the edge
            // the opacity starts at 1 without a coverage test.
            const bool edge = i < 1 || j < 1 || i >= rw - 2 || j >= rh - 2;
            if (edge) {
                double bx = footX_, by = footY_;
                if (projective_) {
                    double qx, qy;
                    m_.map(x + 1.5, y + 0.5, qx, qy);
                    // The distance to the next pixel's image, capped at 1. A neighbour without a
                    // finite image also gives 1, because std::min returns its first argument when
                    // the second is NaN.
                    bx = std::min(1.0, std::hypot(qx - px, qy - py));
                    m_.map(x + 0.5, y + 1.5, qx, qy);
                    by = std::min(1.0, std::hypot(qx - px, qy - py));
                }
                // The border is softened by the covered share: px = 100.25 with a footprint of 1
                // on a source 100 wide hangs over by 0.75, so g is 0.25 in that direction.
                g = coverage(px, bx, srcW) * coverage(py, by, srcH);
                if (!(g > 0.0))
                    continue;
            }
            float wx[4], wy[4];
            cubicWeights(u - i, wx);
            cubicWeights(v - j, wy);
            std::fill_n(acc, nch_, 0.0f);
            float ba = 0.0f;
            for (int l = 0; l < 4; ++l) {
                const int row = std::clamp(j - 1 + l, 0, rh - 1);
                for (int k = 0; k < 4; ++k) {
                    const int col = std::clamp(i - 1 + k, 0, rw - 1);
                    const ptrdiff_t pixel = ptrdiff_t(row) * stride + col;
                    float w = wx[k] * wy[l];
                    // Weighting by alpha keeps the colour of transparent samples out of the
                    // result. The same weight goes into ba, which the colour is divided by later.
                    if (weighted)
                        w = w * (float(alpha_[size_t(pixel)]) * alphaScale);
                    ba += w;
                    const T* p = block_.data() + pixel * nch_;
                    for (int c = 0; c < nch_; ++c)
                        acc[c] += w * float(p[c]);
                }
            }
            // The kernel weights add up to 1 except for rounding, so the division is made exact
            // here.
            if (!weighted && !edge)
                ba = 1.0f;
            // Too little weight to divide by. Negative outer taps can bring the sum to 0 or below,
            // and the negated test catches NaN too.
            if (!(ba >= 1e-5f))
                continue;
            // Gives the colour back at full strength: if half the weight lies on opaque samples of
            // 200 and half on transparent ones, acc is 100 and ba 0.5, which yields 200 at an
            // opacity of 0.5.
            for (int c = 0; c < nch_; ++c)
                acc[c] = acc[c] / ba;
            // The weighted sum can exceed 1 when transparent samples fall under the negative taps,
            // so it is capped.
            g *= std::min(1.0, double(ba));
            store((y - tileTop) * kTile + (x - tileLeft), acc, g);
        }
}

// Returns false for unsuitable channel types and for a cancelled run, which leaves the tiles
// finished so far in place. An empty or unmapped rectangle counts as success.
template <class T>
bool Warper<T>::run(const IRect& dstRect, const T* background)
{
    const IRect r = dstRect.intersected(dst_.rect());
    if (r.isEmpty())
        return true;
    if (!setUp(background))
        return false;
    if (nch_ == 0 && !dstAlpha_)
        return true;

    // Clear the rectangle: pixels that receive no sample stay transparent, or
    // background.
    if (dstAlpha_)
        dstAlpha_->fillRect(r, nullptr);
    else
        for (int k = 0; k < nch_; ++k)
            dstColour_[size_t(k)]->fillRect(r, &background_[size_t(k)]);

    // A singular or non-finite transform draws nothing.
    if (!invertTransform(m_, inverse_))
        return true;

    ProgressStage stage(progress_);
    // Progress is counted in pixels; the total is capped because the area can exceed an int.
    if (progress_)
        progress_->setTotal(int(std::min<int64_t>(r.area(), INT_MAX)));

    const IRect srcRect = src_.rect();
    if (projectedBounds(r, srcRect, m_, inverse_).intersected(srcRect).isEmpty())
        return true;

    // Whole box factors for an affine minification.
    projective_ = std::fabs(m_.m13) > 1e-6 || std::fabs(m_.m23) > 1e-6;
    // The scale of the inverse is the destination length of one source step, so its reciprocal is
    // the footprint. A step of 2.7 source pixels gives a scale of 1 / 2.7, a footprint of 2.7 and,
    // cut to a whole number, a box factor of 2.
    if (!projective_) {
        double sx = 0, sy = 0;
        projectiveScaleAtOrigin(inverse_, sx, sy);
        footX_ = sx <= 1e-6 ? 1.0 : 1.0 / sx;
        footY_ = sy <= 1e-6 ? 1.0 : 1.0 / sy;
        // Factors beyond the source's size average the same single block.
        fx_ = int(std::clamp(footX_, 1.0, double(std::max(srcRect.width(), 1))));
        fy_ = int(std::clamp(footY_, 1.0, double(std::max(srcRect.height(), 1))));
    }
    const bool reduce = fx_ > 1 || fy_ > 1;
    vector_ = Simd::level() > 0;

    // Tile indices with an exclusive end: columns 70 to 200 give floor 1 and ceiling 4, that is
    // tiles 1, 2 and 3.
    const IRect tiles{int(floorDiv(r.left, kTile)), int(floorDiv(r.top, kTile)), int(ceilDiv(r.right, kTile)),
                      int(ceilDiv(r.bottom, kTile))};
    const DataChannel* layout = nch_ > 0 ? dstColour_[0] : dstAlpha_;
    for (int ty = tiles.top; ty < tiles.bottom; ++ty)
        for (int tx = tiles.left; tx < tiles.right; ++tx) {
            const IRect tile{tx * kTile, ty * kTile, tx * kTile + kTile, ty * kTile + kTile};
            const IRect t = tile.intersected(r);
            const int pixels = int(t.area());
            const int tileNum = layout ? layout->tileNumber(tx, ty) : 0;
            // Called on every way out of a tile that goes on to the next, so skipped and filled
            // tiles count towards the total as well.
            auto done = [&] {
                if (progress_)
                    progress_->stepBy(pixels);
            };
            const IRect bounds = projectedBounds(t, srcRect, m_, inverse_).intersected(srcRect);
            if (bounds.isEmpty()) {
                done();
                if (progress_ && progress_->isCanceled())
                    return false;
                continue;
            }
            // The taps reach up to two reduced pixels to either side, so the margin is two whole
            // boxes.
            int64_t l = int64_t(bounds.left) - 2 * fx_, rr = int64_t(bounds.right) + 2 * fx_;
            int64_t tp = int64_t(bounds.top) - 2 * fy_, bt = int64_t(bounds.bottom) + 2 * fy_;
            if (reduce) {
                // Grows the block outwards to multiples of the box factor, so neighbouring tiles
                // average the same boxes and meet without a seam. With a factor of 3, 4 .. 26
                // becomes 3 .. 27. A left edge clipped to 0 is still a multiple.
                l = floorDiv(l, fx_) * fx_;
                rr = ceilDiv(rr, fx_) * fx_;
                tp = floorDiv(tp, fy_) * fy_;
                bt = ceilDiv(bt, fy_) * fy_;
            }
            // The block with its margin lies wholly on the source, so border coverage plays no
            // part. This is required for the filled tiles and the fast path.
            const bool inside = l >= 0 && tp >= 0 && rr <= srcRect.right && bt <= srcRect.bottom;
            IRect s = inside ? IRect{int(l), int(tp), int(rr), int(bt)}
                             : IRect{int(std::max<int64_t>(l, 0)), int(std::max<int64_t>(tp, 0)),
                                     int(std::min<int64_t>(rr, srcRect.right)),
                                     int(std::min<int64_t>(bt, srcRect.bottom))};
            bool fast = false;
            if (inside) {
                bool colourTest = true;
                if (alphaMatters_) {
                    T a{};
                    if (srcAlpha_->isUniform(s, &a)) {
                        // A fully transparent block draws nothing, and the tile keeps its cleared
                        // state.
                        if (a == T(0)) {
                            done();
                            if (progress_ && progress_->isCanceled())
                                return false;
                            continue;
                        }
                        if (dstAlpha_)
                            fill(dstAlpha_, t, tile, tileNum, a);
                        // Uniform partial alpha still needs the general path, which blends or
                        // stores the opacity. Full alpha over this block is as good as an opaque
                        // source.
                        colourTest = a == T(SampleTraits<T>::full);
                    } else {
                        colourTest = false;
                    }
                } else if (dstAlpha_) {
                    fill(dstAlpha_, t, tile, tileNum, T(SampleTraits<T>::full));
                }
                if (colourTest) {
                    std::array<T, kMaxColours> values{};
                    bool uniform = true;
                    // Weights that add up to 1 reproduce a constant, so a block of one colour is
                    // filled without sampling. With no colour channels the test holds at once, and
                    // the alpha filled above is the whole result.
                    for (int k = 0; k < nch_ && uniform; ++k)
                        uniform = src_.channel(ids_[size_t(k)])->isUniform(s, &values[size_t(k)]);
                    if (uniform) {
                        for (int k = 0; k < nch_; ++k)
                            fill(dstColour_[size_t(k)], t, tile, tileNum, values[size_t(k)]);
                        done();
                        if (progress_ && progress_->isCanceled())
                            return false;
                        continue;
                    }
                    fast = true;
                }
            }
            const bool general = !fast || t.width() <= 2 || t.height() <= 2;
            const bool weighted = general && alphaMatters_;

            // The source block, reduced in place by the box factors.
            const int w = s.width(), h = s.height();
            const size_t count = size_t(w) * size_t(h);
            // Rounds up so that a partial last box counts as a pixel: a width of 100 with a factor
            // of 3 gives 34.
            const int rw = int((int64_t(w) + fx_ - 1) / fx_), rh = int((int64_t(h) + fy_ - 1) / fy_);
            const bool vectorFast = !general && vector_ && (nch_ == 3 || nch_ == 4);
            if (vectorFast) {
                loadQuads(s, reduce, rw, rh);
            } else {
                loadBlock(s);
            }
            if (weighted) {
                alpha_.resize(count);
                getData(*srcAlpha_, s, alpha_.data(), unsigned(size_t(w) * sizeof(T)), CopyThreads::Caller);
            }
            if (reduce && !vectorFast) {
                // The colours go first because they need the unreduced alpha as weights; reducing
                // alpha_ overwrites it in place.
                if (weighted) {
                    reduceBlocksWeighted(fx_, fy_, w, h, block_.data(), weightedSums_, alpha_.data(), weightTotals_,
                                         nch_);
                    reduceBlocks(fx_, fy_, w, h, alpha_.data(), alphaSums_, 1);
                } else {
                    reduceBlocks(fx_, fy_, w, h, block_.data(), sums_, nch_);
                }
            }

            // The output tile is opened after the fills above and released after sampling, before
            // the next tile can be filled or opened.
            for (int k = 0; k < nch_; ++k) {
                out_[size_t(k)].switchTo(tileNum);
                outData_[size_t(k)] = static_cast<T*>(out_[size_t(k)].data());
            }
            if (dstAlpha_) {
                outAlpha_.switchTo(tileNum);
                outAlphaData_ = static_cast<T*>(outAlpha_.data());
            }
            if (general)
                sampleGeneral(t, s, rw, rh, weighted);
            else
                sampleFast(t, s, rw, rh);
            for (int k = 0; k < nch_; ++k)
                out_[size_t(k)].switchTo(-1);
            if (dstAlpha_)
                outAlpha_.switchTo(-1);

            done();
            if (progress_ && progress_->isCanceled())
                return false;
        }
    return true;
}

} // namespace

template <class T>
bool projectiveWarp(const PixelPlane& src, PixelPlane& dst, const IRect& dstRect,
                     const DAffineTransform& dstToSrc, ProgressData* progress, const T* background)
{
    if (&src == &dst) {
        // In place: read from a copy that shares the tiles, which the writes
        // then detach.
        const PixelPlane source(src);
        // The warper keeps a reference to the copy, so the copy is declared before it and outlives
        // the run.
        Warper<T> warper(source, dst, dstToSrc, progress);
        return warper.run(dstRect, background);
    }
    Warper<T> warper(src, dst, dstToSrc, progress);
    return warper.run(dstRect, background);
}

// The template is defined in this source file, so the sample types callable from elsewhere are
// those instantiated here. Another type would need its own SampleTraits as well.
template bool projectiveWarp<uint8_t>(const PixelPlane&, PixelPlane&, const IRect&, const DAffineTransform&,
                                       ProgressData*, const uint8_t*);
template bool projectiveWarp<uint16_t>(const PixelPlane&, PixelPlane&, const IRect&, const DAffineTransform&,
                                        ProgressData*, const uint16_t*);
template bool projectiveWarp<float>(const PixelPlane&, PixelPlane&, const IRect&, const DAffineTransform&,
                                     ProgressData*, const float*);

} // namespace Pelor::DataStorage
