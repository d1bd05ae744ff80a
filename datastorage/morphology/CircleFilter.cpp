#include "datastorage/morphology/CircleFilter.h"

#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/core/Region.h"
#include "datastorage/morphology/CircleDecomposition.h"
#include "datastorage/morphology/VectorLinePasses.h"
#include "datastorage/simd/SimdLevel.h"

#include <sys/mman.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace Pelor::DataStorage {

namespace {

// One line pass of a polygon: the reference pass, its step and half-length.
template <class T>
struct PassStep {
    LinePass<T> pass;
    int dx, dy;
    int k;
};

bool canceled(const ProgressData* progress)
{
    return progress && progress->isCanceled();
}

// Gives the padded buffer room for n samples, asking the system to back a
// new allocation with huge pages before its first touch: the sloped line
// passes walk down the buffer a row at a time, and with 4 KiB pages every
// row of a wide buffer lands on another page and misses the TLB. The
// contents are not kept.
template <class T>
void reservePaddedBuffer(std::vector<T>& padded, size_t n)
{
    if (padded.capacity() >= n)
        return;
    std::vector<T>().swap(padded);
    padded.reserve(n);
#ifdef MADV_HUGEPAGE
    const uintptr_t page = 4096;
    const uintptr_t from = (reinterpret_cast<uintptr_t>(padded.data()) + page - 1) & ~(page - 1);
    const uintptr_t to = reinterpret_cast<uintptr_t>(padded.data() + n) & ~(page - 1);
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE); // only advice: failure changes nothing
#endif
}

// Bytes a band buffer of the banded vector passes holds at most: small
// enough that the passes over a band find it in the cache, large enough that
// the rows recomputed at the band edges and the per-pass set-up stay a small
// share of the work.
constexpr int64_t kBandBytes = 1024 * 1024;

// Rows y0 .. y1-1 of the padded image (src with `pad` repeated edge samples
// on every side) into buf, rows `stride` samples apart.
template <class T>
void padRows(T* buf, int64_t stride, const T* src, int width, int height, int64_t pad, int64_t y0, int64_t y1)
{
    const int64_t pw = width + 2 * pad;
    for (int64_t y = y0; y < y1; ++y) {
        const T* in = src + std::clamp<int64_t>(y - pad, 0, height - 1) * width;
        T* row = buf + (y - y0) * stride;
        std::fill(row, row + pad, in[0]);
        std::memcpy(row + pad, in, size_t(width) * sizeof(T));
        std::fill(row + pad + width, row + pw, in[width - 1]);
    }
}

// The vector pass of OP (fmax or fmin).
template <class T, T& (*OP)(T&, T&)>
constexpr auto vectorPassOf()
{
    return OP == &fmax<T> ? &vectorLinePass<T, true> : &vectorLinePass<T, false>;
}

// The rectangle each vector pass computes when the last one must compute
// `last` of a buffer `bounds`: each earlier one what the next reads.
template <class T>
void passRects(const PassStep<T>* steps, int count, const IRect& last, const IRect& bounds, IRect* rects)
{
    IRect r = last;
    for (int i = count - 1; i >= 0; --i) {
        rects[i] = r;
        const int reachX = steps[i].k * std::abs(steps[i].dx), reachY = steps[i].k * std::abs(steps[i].dy);
        r = IRect(r.left - reachX, r.top - reachY, r.right + reachX, r.bottom + reachY).intersected(bounds);
    }
}

// The row stride of a band buffer of rows of pw samples: pw rounded up to
// 64 bytes and then moved off the multiples of 4 KiB. With rows a multiple
// of 4 KiB apart, a load from a row a few rows below one just stored matches
// the store's address bits that the processor compares first, and waits for
// the store.
template <class T>
int64_t bandStride(int64_t pw)
{
    const int64_t unit = int64_t(64 / sizeof(T));
    auto aliases = [](int64_t bytes) {
        for (int64_t j = 1; j <= 16; ++j) {
            const int64_t r = (j * bytes) % 4096;
            if (r < 128 || r > 4096 - 128)
                return true;
        }
        return false;
    };
    int64_t stride = (pw + unit - 1) / unit * unit;
    while (aliases(stride * int64_t(sizeof(T))))
        stride += unit;
    return stride;
}

// The vector passes of runPadded over horizontal bands of `needed`, each band
// padded from src into a small buffer with `reach` rows (the rows all passes
// together reach) above and below, so that the passes work in the cache
// instead of streaming the whole padded image once per pass. A band's rows
// depend only on samples within its reach, and the edges of the padded image
// cut the lines exactly as in the whole image, so the bands give runPadded's
// results. dst may be src: the next band is padded before a band's rows are
// written, and bands are at least `reach` rows high, so no band reads a row
// that an earlier band has written.
template <class T, T& (*OP)(T&, T&)>
void runBanded(WorkBuffers<T>& buffers, int width, int height, const T* src, int64_t pad, const PassStep<T>* steps,
               int count, T* dst, const IRect& needed, int64_t reach, int64_t bandRows)
{
    const int64_t pw = width + 2 * pad;
    const int64_t ph = height + 2 * pad;
    const int64_t maxRows = bandRows + 2 * reach;
    const int64_t stride = bandStride<T>(pw);
    buffers.padded.resize(size_t(2 * maxRows * stride));
    T* bands[2] = {buffers.padded.data(), buffers.padded.data() + maxRows * stride};
    // Padded rows [first, last) of the band with output rows y0 .. y1-1.
    auto extent = [&](int64_t y0, int64_t y1, int64_t& first, int64_t& last) {
        first = std::max<int64_t>(y0 + pad - reach, 0);
        last = std::min<int64_t>(y1 + pad + reach, ph);
    };
    const auto vectorPass = vectorPassOf<T, OP>();
    int64_t y0 = needed.top;
    int64_t y1 = std::min<int64_t>(y0 + bandRows, needed.bottom);
    int64_t first, last;
    extent(y0, y1, first, last);
    padRows(bands[0], stride, src, width, height, pad, first, last);
    for (int b = 0; y0 < needed.bottom; ++b) {
        T* band = bands[b & 1];
        const int bh = int(last - first);
        IRect rects[12];
        passRects(steps, count,
                  IRect(needed.left + int(pad), int(y0 + pad - first), needed.right + int(pad), int(y1 + pad - first)),
                  IRect(0, 0, int(pw), bh), rects);
        for (int i = 0; i < count - 1; ++i) {
            const PassStep<T>& s = steps[i];
            vectorPass(buffers.line, int(pw), bh, band, s.dx, s.dy, s.k, rects[i], nullptr, 0, nullptr, stride);
        }
        const int64_t nextY0 = y1, nextY1 = std::min<int64_t>(y1 + bandRows, needed.bottom);
        int64_t nextFirst = 0, nextLast = 0;
        if (nextY0 < needed.bottom) {
            extent(nextY0, nextY1, nextFirst, nextLast);
            padRows(bands[(b + 1) & 1], stride, src, width, height, pad, nextFirst, nextLast);
        }
        const PassStep<T>& s = steps[count - 1];
        if (s.dy == 0) {
            T* out = dst + y0 * width + needed.left;
            vectorPass(buffers.line, int(pw), bh, band, s.dx, s.dy, s.k, rects[count - 1], out, width, nullptr,
                       stride);
        } else {
            vectorPass(buffers.line, int(pw), bh, band, s.dx, s.dy, s.k, rects[count - 1], nullptr, 0, nullptr,
                       stride);
            for (int64_t y = y0; y < y1; ++y)
                std::memcpy(dst + y * width + needed.left, band + (y + pad - first) * stride + pad + needed.left,
                            size_t(needed.width()) * sizeof(T));
        }
        y0 = nextY0;
        y1 = nextY1;
        first = nextFirst;
        last = nextLast;
    }
}

// Output rows per band of runBanded for these passes, or 0 when bands do not
// pay: the band buffer's rows less the reach on both sides, at least 16 and
// twice the reach, and fewer than the rows wanted.
template <class T>
int64_t bandRowsFor(const PassStep<T>* steps, int count, int64_t pw, const IRect& needed, int64_t& reach)
{
    reach = 0;
    for (int i = 0; i < count; ++i)
        reach += int64_t(steps[i].k) * std::abs(steps[i].dy);
    const int64_t rows = std::max<int64_t>(kBandBytes / (pw * int64_t(sizeof(T))), 1) - 2 * reach;
    if (rows < 16 || rows < 2 * reach || rows >= needed.height())
        return 0;
    return rows;
}

// Whether the vector passes reproduce the reference passes on every sample.
template <class T>
bool vectorPassesExactOn(const T* src, int width, int height)
{
    for (int y = 0; y < height; ++y)
        if (!vectorPassesExact(src + int64_t(y) * width, size_t(width)))
            return false;
    return true;
}

// Pads src by P repeated edge samples on every side into buffers.padded, runs
// the passes over the padded image in place, one progress stage of equal
// weight each, and copies the part `needed` (inside the width x height image)
// to dst. False, with dst untouched, when the cancel flag is set before a pass
// or after the last one.
//
// Where they give the same bits (SSE2 present, samples that vectorPassesExact
// accepts) the vector passes run instead of the reference passes, each over
// the rectangle that the passes after it read; without a progress record a
// last horizontal pass writes straight to dst, and a buffer taller than a
// band runs band by band (runBanded).
template <class T, T& (*OP)(T&, T&)>
bool runPadded(WorkBuffers<T>& buffers, int width, int height, const T* src, int64_t pad, const PassStep<T>* steps,
               int count, T* dst, const IRect& needed, ProgressData* progress)
{
    const int64_t pw = width + 2 * pad;
    const int64_t ph = height + 2 * pad;
    if (pw * ph > INT32_MAX)
        throw std::length_error("circular filter: padded buffer too large");
    if (!progress && Simd::level() >= 1) {
        int64_t reach = 0;
        const int64_t bandRows = bandRowsFor(steps, count, pw, needed, reach);
        if (bandRows > 0 && vectorPassesExactOn(src, width, height)) {
            runBanded<T, OP>(buffers, width, height, src, pad, steps, count, dst, needed, reach, bandRows);
            return true;
        }
    }
    reservePaddedBuffer(buffers.padded, size_t(pw * ph));
    buffers.padded.resize(size_t(pw * ph));
    ProgressStage stage(progress);

    bool vector = Simd::level() >= 1;
    T* padded = buffers.padded.data();
    for (int64_t y = 0; y < ph; ++y) {
        padRows(padded + y * pw, pw, src, width, height, pad, y, y + 1);
        if (vector && y - pad >= 0 && y - pad < height)
            vector = vectorPassesExact(src + (y - pad) * width, size_t(width));
    }

    // The rectangle each vector pass computes: the last one `needed` (in the
    // padded image), each earlier one what the next reads.
    IRect rects[12];
    passRects(steps, count,
              IRect(needed.left + int(pad), needed.top + int(pad), needed.right + int(pad), needed.bottom + int(pad)),
              IRect(0, 0, int(pw), int(ph)), rects);

    const auto vectorPass = vectorPassOf<T, OP>();
    bool written = false;
    for (int i = 0; i < count; ++i) {
        if (progress) {
            if (progress->isCanceled())
                return false;
            progress->nextStage(1.0 / count);
        }
        const PassStep<T>& s = steps[i];
        if (!vector) {
            s.pass(buffers, int(pw), int(ph), padded, s.k, padded, progress);
        } else if (i == count - 1 && s.dy == 0 && !progress) {
            T* out = dst + int64_t(needed.top) * width + needed.left;
            vectorPass(buffers.line, int(pw), int(ph), padded, s.dx, s.dy, s.k, rects[i], out, width, nullptr, 0);
            written = true;
        } else {
            vectorPass(buffers.line, int(pw), int(ph), padded, s.dx, s.dy, s.k, rects[i], nullptr, 0, progress, 0);
        }
    }
    if (canceled(progress))
        return false;

    if (!written) {
        for (int y = needed.top; y < needed.bottom; ++y)
            std::memcpy(dst + int64_t(y) * width + needed.left, padded + (y + pad) * pw + pad + needed.left,
                        size_t(needed.width()) * sizeof(T));
    }
    return true;
}

// Cuts a region into megatiles of about Size x Size samples and runs a filter
// on each, read with a margin of `margin_` samples on every side (clipped to
// the source) and written back over the bounding rectangle of the region's
// part in the megatile. src_ shares the source's tiles copy-on-write, so the
// destination may be the source channel itself.
template <class T, int Size>
class MegatileProcessing {
public:
    MegatileProcessing(DataChannel* dst, const DataChannel& src, int margin)
        : dst_(dst)
        , src_(src)
        , margin_(margin)
    {
    }
    virtual ~MegatileProcessing() = default;

    // Whether a megatile with this source window and target must be filtered.
    virtual bool needsProcessing(const IRect& /*window*/, const IRect& /*target*/) { return true; }
    // Filters a buffer of size.w x size.h samples in place, at least over
    // `needed` (the target's part of the buffer); false ends the run.
    virtual bool process(const ISize& size, T* buffer, const IRect& needed, ProgressData* progress) = 0;

    void run(const Region& region, ProgressData* progress);

protected:
    DataChannel* dst_;
    DataChannel src_;
    int margin_;
};

template <class T, int Size>
void MegatileProcessing<T, Size>::run(const Region& region, ProgressData* progress)
{
    IRect bounds = region.boundingRect();
    if (!bounds.isEmpty())
        bounds = bounds.intersected(src_.rect()).intersected(dst_->rect());
    if (bounds.isEmpty())
        return;

    // Per axis one megatile below Size/2 samples, else extent / Size rounded
    // to the nearest count, each extent / count rounded up.
    const int64_t w = bounds.width();
    const int64_t h = bounds.height();
    const int64_t nx = w < Size / 2 ? 1 : std::max<int64_t>((w + Size / 2) / Size, 1);
    const int64_t ny = h < Size / 2 ? 1 : std::max<int64_t>((h + Size / 2) / Size, 1);
    const int tw = int((w + nx - 1) / nx);
    const int th = int((h + ny - 1) / ny);

    ProgressStage stage(progress);
    const int64_t samples = (tw + 2 * int64_t(margin_)) * (th + 2 * int64_t(margin_));
    if (samples > INT32_MAX)
        throw std::length_error("circular filter: megatile buffer too large");
    std::vector<T> buffer(static_cast<size_t>(samples));
    const double area = double(w) * double(h);

    for (int64_t y = bounds.top; y < bounds.bottom; y += th) {
        for (int64_t x = bounds.left; x < bounds.right; x += tw) {
            const IRect megatile = IRect(int(x), int(y), int(std::min<int64_t>(x + tw, bounds.right)),
                                         int(std::min<int64_t>(y + th, bounds.bottom)));
            const IRect target = Region::intersected(region, megatile).boundingRect();
            if (target.isEmpty())
                continue;
            const IRect window = IRect(target.left - margin_, target.top - margin_, target.right + margin_,
                                       target.bottom + margin_)
                                     .intersected(src_.rect());
            if (progress)
                progress->nextStage(double(target.area()) / area);
            if (!needsProcessing(window, target)) {
                copyRect(*dst_, src_, target, target.topLeft());
                continue;
            }
            const unsigned stride = unsigned(window.width()) * sizeof(T);
            getData(src_, window, buffer.data(), stride);
            if (canceled(progress))
                return;
            const IRect needed(target.left - window.left, target.top - window.top, target.right - window.left,
                               target.bottom - window.top);
            if (!process(window.size(), buffer.data(), needed, progress))
                return;
            const T* part = buffer.data() + int64_t(target.top - window.top) * window.width() +
                            (target.left - window.left);
            setData(*dst_, target, part, stride);
            if (canceled(progress))
                return;
        }
    }
}

// The disc filter over megatiles: a megatile whose source window holds one
// value is copied, the others run applyCircle.
template <class T, T& (*OP)(T&, T&), int Size>
class vHGW_Circle_apply : public MegatileProcessing<T, Size> {
public:
    vHGW_Circle_apply(DataChannel* dst, const DataChannel& src, int radius)
        : MegatileProcessing<T, Size>(dst, src, radius)
        , radius_(radius)
    {
    }

    bool needsProcessing(const IRect& window, const IRect&) override
    {
        return !this->src_.isUniform(window, nullptr);
    }

    bool process(const ISize& size, T* buffer, const IRect& needed, ProgressData* progress) override
    {
        return applyCircle<T, OP>(buffers_, size.w, size.h, buffer, radius_, progress, &needed);
    }

private:
    WorkBuffers<T> buffers_;
    int radius_;
};

template <class T, T& (*OP)(T&, T&)>
void runCircle(int radius, const DataChannel& src, DataChannel& dst, const Region& region, ProgressData* progress)
{
    vHGW_Circle_apply<T, OP, 1024> filter(&dst, src, radius);
    filter.run(region, progress);
}

void circleEntry(bool dilation, int radius, const DataChannel* src, DataChannel* dst, const Region* region,
                 ProgressData* progress)
{
    if (!src || !dst || !region)
        throw std::invalid_argument("circular filter: null channel or region");
    if (radius <= 0) {
        if (src != dst)
            copyRegion(*dst, *src, *region, IPoint(0, 0));
        return;
    }
    const int type = src->elementType();
    if (type != ElementType::UInt8 && type != ElementType::UInt16 && type != ElementType::Float)
        return;
    if (dst->elementType() != type)
        throw std::invalid_argument("circular filter: destination element type differs from the source's");
    radius = std::min(radius, kMaxCircleRadius);
    switch (type) {
    case ElementType::UInt8:
        dilation ? runCircle<uint8_t, fmax<uint8_t>>(radius, *src, *dst, *region, progress)
                 : runCircle<uint8_t, fmin<uint8_t>>(radius, *src, *dst, *region, progress);
        break;
    case ElementType::UInt16:
        dilation ? runCircle<uint16_t, fmax<uint16_t>>(radius, *src, *dst, *region, progress)
                 : runCircle<uint16_t, fmin<uint16_t>>(radius, *src, *dst, *region, progress);
        break;
    default:
        dilation ? runCircle<float, fmax<float>>(radius, *src, *dst, *region, progress)
                 : runCircle<float, fmin<float>>(radius, *src, *dst, *region, progress);
        break;
    }
}

} // namespace

namespace {

template <class T, T& (*OP)(T&, T&)>
bool polygon24(WorkBuffers<T>& buffers, int width, int height, const T* src, int h1, int h2, int h3, int h4, T* dst,
               const IRect& needed, ProgressData* progress)
{
    const PassStep<T> steps[12] = {
        {shallowDiagonalPass<T, OP>, 2, 1, h3},          {veryShallowDiagonalPass<T, OP>, 4, 1, h4},
        {diagonalPass<T, OP>, 1, 1, h2},                 {steepDiagonalPass<T, OP>, 1, 2, h3},
        {verySteepDiagonalPass<T, OP>, 1, 4, h4},        {shallowAntiDiagonalPass<T, OP>, 2, -1, h3},
        {veryShallowAntiDiagonalPass<T, OP>, 4, -1, h4}, {antiDiagonalPass<T, OP>, -1, 1, h2},
        {steepAntiDiagonalPass<T, OP>, 1, -2, h3},       {verySteepAntiDiagonalPass<T, OP>, 1, -4, h4},
        {verticalPass<T, OP>, 0, 1, h1},                 {horizontalPass<T, OP>, 1, 0, h1},
    };
    const int64_t pad = int64_t(h1) + h2 + 2 * int64_t(h3) + 4 * int64_t(h4);
    return runPadded<T, OP>(buffers, width, height, src, pad, steps, 12, dst, needed, progress);
}

} // namespace

template <class T, T& (*OP)(T&, T&)>
void applyPolygon24(WorkBuffers<T>& buffers, int width, int height, const T* src, int h1, int h2, int h3, int h4,
                    T* dst, ProgressData* progress)
{
    polygon24<T, OP>(buffers, width, height, src, h1, h2, h3, h4, dst, IRect(0, 0, width, height), progress);
}

namespace {

// Radii 1 and 2 (the squares of half-size 1 and 2) filter by the square in
// the cache where the vector passes run (no progress record, SIMD present,
// samples that vectorPassesExact accepts); the scalar switch keeps the line
// passes, the reference.
template <class T, T& (*OP)(T&, T&)>
bool squareFilterFits(WorkBuffers<T>& buffers, int width, int height, T* buffer, const CircleDecomposition& c,
                      const IRect& part, ProgressData* progress)
{
    if (progress || Simd::level() < 1 || c.kind != 8 || c.h2 != 0 || (c.h1 != 1 && c.h1 != 2))
        return false;
    if (!vectorPassesExactOn(buffer, width, height))
        return false;
    constexpr bool Max = OP == &fmax<T>;
    return vectorSquareFilter<T, Max>(buffers.padded, width, height, buffer, c.h1, part);
}

} // namespace

template <class T, T& (*OP)(T&, T&)>
bool applyCircle(WorkBuffers<T>& buffers, int width, int height, T* buffer, int radius, ProgressData* progress,
                 const IRect* needed)
{
    const CircleDecomposition c = circleDecompositionFor(radius);
    if (c.kind == 0)
        return false;
    const IRect all(0, 0, width, height);
    const IRect part = needed ? needed->intersected(all) : all;
    if (part.isEmpty())
        return true;
    if (squareFilterFits<T, OP>(buffers, width, height, buffer, c, part, progress))
        return true;
    switch (c.kind) {
    case 24:
        return polygon24<T, OP>(buffers, width, height, buffer, c.h1, c.h2, c.h3, c.h4, buffer, part, progress);
    case 8: {
        const PassStep<T> steps[] = {
            {horizontalPass<T, OP>, 1, 0, c.h1},
            {verticalPass<T, OP>, 0, 1, c.h1},
            {diagonalPass<T, OP>, 1, 1, c.h2},
            {antiDiagonalPass<T, OP>, -1, 1, c.h2},
        };
        return runPadded<T, OP>(buffers, width, height, buffer, c.padWidth(), steps, 4, buffer, part, progress);
    }
    case 12: {
        const PassStep<T> steps[] = {
            {shallowDiagonalPass<T, OP>, 2, 1, c.h3},     {steepDiagonalPass<T, OP>, 1, 2, c.h3},
            {shallowAntiDiagonalPass<T, OP>, 2, -1, c.h3}, {steepAntiDiagonalPass<T, OP>, 1, -2, c.h3},
            {verticalPass<T, OP>, 0, 1, c.h1},            {horizontalPass<T, OP>, 1, 0, c.h1},
        };
        return runPadded<T, OP>(buffers, width, height, buffer, c.padWidth(), steps, 6, buffer, part, progress);
    }
    case 16: {
        const PassStep<T> steps[] = {
            {shallowDiagonalPass<T, OP>, 2, 1, c.h3},     {diagonalPass<T, OP>, 1, 1, c.h2},
            {steepDiagonalPass<T, OP>, 1, 2, c.h3},       {shallowAntiDiagonalPass<T, OP>, 2, -1, c.h3},
            {antiDiagonalPass<T, OP>, -1, 1, c.h2},        {steepAntiDiagonalPass<T, OP>, 1, -2, c.h3},
            {verticalPass<T, OP>, 0, 1, c.h1},            {horizontalPass<T, OP>, 1, 0, c.h1},
        };
        return runPadded<T, OP>(buffers, width, height, buffer, c.padWidth(), steps, 8, buffer, part, progress);
    }
    default:
        return false;
    }
}

void dilateCircle(int radius, const DataChannel* src, DataChannel* dst, const Region* region, ProgressData* progress)
{
    circleEntry(true, radius, src, dst, region, progress);
}

void erodeCircle(int radius, const DataChannel* src, DataChannel* dst, const Region* region, ProgressData* progress)
{
    circleEntry(false, radius, src, dst, region, progress);
}

#define PELOR_CIRCLE_FILTER(T, OP)                                                                              \
    template bool applyCircle<T, OP<T>>(WorkBuffers<T>&, int, int, T*, int, ProgressData*, const IRect*);        \
    template void applyPolygon24<T, OP<T>>(WorkBuffers<T>&, int, int, const T*, int, int, int, int, T*,          \
                                           ProgressData*);

PELOR_CIRCLE_FILTER(uint8_t, fmax)
PELOR_CIRCLE_FILTER(uint8_t, fmin)
PELOR_CIRCLE_FILTER(uint16_t, fmax)
PELOR_CIRCLE_FILTER(uint16_t, fmin)
PELOR_CIRCLE_FILTER(float, fmax)
PELOR_CIRCLE_FILTER(float, fmin)

#undef PELOR_CIRCLE_FILTER

} // namespace Pelor::DataStorage
