// The pattern frame: objects prepared once (flips, brightness, scaling to the
// object height), then rendered into a square canvas at each place's angle
// and pasted centred on the place. In the single mode each of the eight
// places (four edges, four corners) is rendered once and pasted many times;
// in the random mode every place renders its own object.

#include "filter/frames/PatternFrame.h"

#include "filter/frames/FrameCompositing.h"
#include "filter/frames/FrameOptions.h"
#include "filter/frames/FrameReset.h"
#include "filter/postart/library/LibraryImage.h"
#include "filter/styles/common/RandomStream.h"

#include "fileformat/zip/ZipModelTree.h"

#include "cmm/planes/PlaneConversion.h"
#include "cmm/processing/CMMProcessing.h"
#include "cmm/profile/Profile.h"
#include "datastorage/conversions/SampleConversion.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "filter/styles/common/ProgressSteps.h"
#include "filter/frames/FrameRounding.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

using namespace Pelor;
using namespace Pelor::DataStorage;

namespace {

using Frames::roundHalfAway;

using Pelor::Styles::cancelled;
void step(ProgressData* progress, int n = 1)
{
    if (progress)
        progress->stepBy(n);
}

// Flips and brightness of one object, as a 32-bit ARGB image.
QImage prepared(const QImage& object, const PatternFrameOptions& o)
{
    const QImage source = object.convertToFormat(QImage::Format_ARGB32);
    const int w = source.width(), h = source.height();
    QImage out(w, h, QImage::Format_ARGB32);
    // Brightness -100..100 maps to 0..2. Brightness 0 gives exactly 1, the value tested below to
    // copy pixels unchanged.
    const float u = float(std::clamp(o.brightness, -100, 100)) / 100.0f + 1.0f;
    for (int y = 0; y < h; ++y) {
        // A flip only changes which source row or column is read; the result goes to a separate
        // image, so no pixel is overwritten before it is read.
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(o.flipVertical ? h - 1 - y : y));
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb p = in[o.flipHorizontal ? w - 1 - x : x];
            if (u == 1.0f || qAlpha(p) == 0) {
                row[x] = p;
                continue;
            }
            // Blends the channel with a square-root curve by the strength K, leaving 0 and 255 in
            // place. At brightness 50 a channel of 64 becomes about 96; at -50 the mirrored curve
            // brings it to about 49.
            auto curve = [u](int c) {
                const float v = float(c) / 255.0f;
                const float K = u >= 1.0f ? u - 1.0f : 1.0f - u;
                const float M = u >= 1.0f ? std::sqrt(v) : 1.0f - std::sqrt(1.0f - v);
                return int(scaledFloatToByte((1.0f - K) * float(c) + K * M * 255.0f));
            };
            row[x] = qRgba(curve(qRed(p)), curve(qGreen(p)), curve(qBlue(p)), qAlpha(p));
        }
    }
    return out;
}

// The object's size at height P (never below one pixel).
QSize scaledSize(const QImage& object, int P)
{
    // Divides by the object's height, so empty images must be rejected beforehand, as
    // makePatternFrameFromObjects does. A 300 x 200 object at P = 50 becomes 75 x 50.
    const float w = float(object.width()), h = float(object.height());
    return QSize(std::max(1, roundHalfAway(w * float(P) / h)), std::max(1, roundHalfAway(h * float(P) / h)));
}

// One spot on the frame in random mode: the centre in output pixels and the counter-clockwise
// angle in degrees.
struct Place {
    IPoint centre;
    int angle;
};

} // namespace

// Gives each of `count` slots a file number in 0..files - 1. With at least as many slots as files,
// every file appears at least once; with fewer slots, no file repeats.
std::vector<int> patternSlots(int count, int files, int randomSeed)
{
    // makePatternFrame takes the empty list as a failure, for instance when the folder has no
    // rows.
    if (count < 1 || files < 1)
        return {};
    std::vector<int> chosen(size_t(count), -1);
    RandomStream random(uint32_t(randomSeed) + 7u);
    const Modulo modFiles{uint32_t(files)}, modCount{uint32_t(count)};
    // Redraws until the number is not among the first j. An unused number is still left at each
    // slot because count is below files.
    if (count < files) {
        for (int j = 0; j < count; ++j) {
            int v;
            do
                v = int(modFiles(uint32_t(random.next())));
            while (std::find(chosen.begin(), chosen.begin() + j, v) != chosen.begin() + j);
            chosen[size_t(j)] = v;
        }
    } else if (files == 2) {
        // Two files simply alternate, so the seed has no influence here.
        for (int j = 0; j < count; ++j)
            chosen[size_t(j)] = j % 2;
    } else {
        // Puts each file into a random slot, moving on to the next free one and wrapping at the
        // end. The search ends because there are at least as many slots as files.
        for (int i = 0; i < files; ++i) {
            int slot = int(modCount(uint32_t(random.next())));
            while (chosen[size_t(slot)] != -1)
                slot = (slot + 1) % count;
            chosen[size_t(slot)] = i;
        }
        // Slot 0 has no left neighbour to continue from, so it takes the number after slot 1's, or
        // a random one when slot 1 is empty too. It must be filled before the loop below reads it.
        if (chosen[0] == -1)
            chosen[0] = count > 1 && chosen[1] != -1 ? (chosen[1] + 1) % files
                                                   : int(modFiles(uint32_t(random.next())));
        // Goes left to right so that the left neighbour is already set. With three files, -1 2 -1
        // 1 0 first gets 0 in slot 0 and ends as 0 2 0 1 0.
        for (int j = 1; j < count; ++j)
            if (chosen[size_t(j)] == -1)
                chosen[size_t(j)] = (chosen[size_t(j - 1)] + 1) % files;
    }
    return chosen;
}

// Draws the source turned about the canvas centre and hands the whole canvas to `square`. Both
// images must be 32-bit ARGB, since pixels are accessed as QRgb, and `square` must have the
// canvas's size.
void renderRotated(const QImage& source, QImage& canvas, PixelPlane& square, int angle, CMM::cProcessing* conversion)
{
    // The canvas is reused between renders; without clearing, the previous object would show
    // around the new one.
    canvas.fill(0);
    const int S = canvas.width(), SH = canvas.height();
    const int cx = S / 2, cy = SH / 2, w = source.width(), h = source.height();
    auto src = [&](int x, int y) { return reinterpret_cast<const QRgb*>(source.constScanLine(y))[x]; };
    // Clipping matters with tumble: the canvas is then sized for a P x P cell, and a much wider
    // object reaches past it and is cut.
    auto put = [&](int x, int y, QRgb v) {
        if (x >= 0 && y >= 0 && x < S && y < SH)
            reinterpret_cast<QRgb*>(canvas.scanLine(y))[x] = v;
    };
    switch (angle) {
    case 0:
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w; ++col)
                put(cx - w / 2 + col, cy - h / 2 + row, src(col, row));
        break;
    case 90:
        // The quarter turns are exact pixel copies onto an area h wide and w high. Here the top
        // row takes the source's right column read downwards, a counter-clockwise turn.
        for (int row = 0; row < w; ++row)
            for (int col = 0; col < h; ++col)
                put(cx - h / 2 + col, cy - w / 2 + row, src(w - 1 - row, col));
        break;
    case 180:
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w; ++col)
                put(cx - w / 2 + col, cy - h / 2 + row, src(w - 1 - col, h - 1 - row));
        break;
    case 270:
        // The top row takes the source's left column read upwards, which is the opposite quarter
        // turn.
        for (int row = 0; row < w; ++row)
            for (int col = 0; col < h; ++col)
                put(cx - h / 2 + col, cy - w / 2 + row, src(row, h - 1 - col));
        break;
    default: {
        // Each canvas point looks up the source point that the counter-
        // clockwise turn brings there: the inverse turn of its offset from
        // the centre (screen y grows downwards).
        const int r = int(std::sqrt(float(w * w + h * h)) * 0.5f + 0.5f);
        const float radians = float(angle) * 0.017453292519943295f;
        const float c = std::cos(radians), s = std::sin(radians);
        const float hw = float(w) / 2.0f, hh = float(h) / 2.0f;
        // r is half the source's diagonal, so this square encloses the object at any angle; the
        // limits also keep the direct canvas access within bounds.
        for (int y = std::max(0, cy - r); y <= std::min(SH - 1, cy + r); ++y)
            for (int x = std::max(0, cx - r); x <= std::min(S - 1, cx + r); ++x) {
                const float dx = float(x - cx), dy = float(y - cy);
                // At 45 degrees with a 50 x 50 source, the point 10 pixels right of the centre
                // reads (32.07, 32.07), below and right of the source's centre.
                const float sx = dx * c - dy * s + hw, sy = dx * s + dy * c + hh;
                // Tested before the conversion to int, which cuts towards zero and would turn -0.5
                // into pixel 0.
                if (sx < 0.0f || sy < 0.0f)
                    continue;
                const int x0 = int(sx), y0 = int(sy);
                // Interpolation reads a 2 x 2 block and src does no range check, so the block's
                // right and lower pixels must exist as well.
                if (x0 + 1 >= w || y0 + 1 >= h)
                    continue;
                const float fx = sx - float(x0), fy = sy - float(y0);
                const QRgb n[4] = {src(x0, y0), src(x0 + 1, y0), src(x0, y0 + 1), src(x0 + 1, y0 + 1)};
                const float b[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
                float A = 0.0f, R = 0.0f, G = 0.0f, B = 0.0f;
                for (int k = 0; k < 4; ++k) {
                    // Colours are weighted by alpha so that transparent neighbours do not tint the
                    // edge. Half opaque red and half transparent black gives A = 127.5 and R / A =
                    // 255: pure red at half opacity.
                    const float wk = float(qAlpha(n[k])) * b[k];
                    A += wk;
                    R += float(qRed(n[k])) * wk;
                    G += float(qGreen(n[k])) * wk;
                    B += float(qBlue(n[k])) * wk;
                }
                // Also keeps the divisions away from zero; skipped points stay transparent from
                // the fill.
                if (A >= 0.5f)
                    put(x, y, qRgba(scaledFloatToByte(R / A), scaledFloatToByte(G / A), scaledFloatToByte(B / A), scaledFloatToByte(A)));
            }
        break;
    }
    }
    const IRect rect(0, 0, S, SH);
    // Format_ARGB32 lies in memory as B, G, R, A on little-endian machines, which is why the raw
    // copy is declared as BGRA8.
    if (conversion)
        setDataConverted(square, rect, canvas.constBits(), int(canvas.bytesPerLine()), conversion);
    else
        setData(square, rect, canvas.constBits(), unsigned(canvas.bytesPerLine()), PixelFormat::BGRA8());
}

// At most a quarter of the shorter side: 400 pixels at width 50 give 50. Small pictures can round
// to 0, which both makers treat as a finished frame without objects.
int patternObjectHeight(const PatternFrameOptions& options, ISize size)
{
    const int shorter = std::max(0, std::min(size.w, size.h));
    return roundHalfAway(float(shorter) * 0.25f * float(std::clamp(options.width, 1, 100)) / 100.0f);
}

// Subtracts the same S / 2 that renderRotated uses as its centre, so the object's centre lands on
// `centre`. The width serves both axes, so the plane must be square.
bool pasteCentered(const PixelPlane& square, PixelPlane& out, const IPoint& centre)
{
    const int S = square.width();
    return compositeFramePlane(square, out, square.rect(), IPoint(centre.x - S / 2, centre.y - S / 2));
}

// `out` is reset before the objects are checked, so a false result does not leave the old content.
// A cancel or a failed paste also returns false, with the places pasted so far still in `out`.
bool makePatternFrameFromObjects(const PatternFrameOptions& options, const std::vector<QImage>& objects,
                                 bool randomMode, ISize size, PixelPlane& out, ProgressData* progress)
{
    const int W = size.w, H = size.h;
    if (W < 1 || H < 1)
        return false;
    resetFramePlane(out, size);
    ProgressStage stage(progress);
    if (objects.empty())
        return false;
    for (const QImage& object : objects)
        if (object.isNull() || object.width() < 1 || object.height() < 1)
            return false;

    const int P = patternObjectHeight(options, size);
    if (P == 0)
        return true;
    const int N = int(objects.size());

    // Cell and average sizes.
    int cellW = P, cellH = P, avgW = P, avgH = P;
    // Upright objects need a cell as large as the widest and the highest of them, while the
    // averages set the spacing in random mode. Widths 75, 50 and 40 give cellW 75 and avgW (165 +
    // 1) / 3 = 55.
    if (!options.tumble) {
        cellW = cellH = 0;
        int64_t sumW = 0, sumH = 0;
        for (const QImage& object : objects) {
            const QSize s = scaledSize(object, P);
            cellW = std::max(cellW, s.width());
            cellH = std::max(cellH, s.height());
            sumW += s.width();
            sumH += s.height();
        }
        avgW = std::max(1, int((sumW + N / 2) / N));
        avgH = std::max(1, int((sumH + N / 2) / N));
    }
    if (progress && !progress->simpleMode()) {
        progress->nextStage(1.0);
        // An estimate: three steps per object for preparing and scaling, one per paste along the
        // four edges, and four for the corners.
        progress->setTotal(std::max(1, 3 * N + 2 * std::max(0, W - cellW) / avgW + 2 * std::max(0, H - cellH) / avgH + 4));
    }

    std::vector<QImage> ready;
    ready.reserve(objects.size());
    for (const QImage& object : objects) {
        QImage image = prepared(object, options);
        step(progress);
        if (cancelled(progress))
            return false;
        // prepared keeps the size, so this target equals the one that went into the cell size
        // above.
        const QSize target = scaledSize(image, P);
        if (target != image.size()) {
            image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            // Smooth scaling may return another pixel format, while renderRotated reads plain
            // ARGB32 pixels.
            if (image.format() != QImage::Format_ARGB32)
                image = image.convertToFormat(QImage::Format_ARGB32);
        }
        ready.push_back(std::move(image));
        step(progress, 2);
        if (cancelled(progress))
            return false;
    }

    // The square canvas, as an image and as a plane in the output's format.
    const int S = int(std::sqrt(float(cellW) * float(cellW) + float(cellH) * float(cellH)) + 0.5f + 0.5f);
    // S is the cell's diagonal with room for rounding, so the cell fits at any angle: 75 x 50 has
    // a diagonal of 90.14 and gives 91.
    QImage canvas(S, S, QImage::Format_ARGB32);
    PixelPlane square(out.pixelFormat(ChannelSet(0x7FFFFFFEu)), ISize(S, S), out.profile());
    CMM::cProfile::ptr_t noProfile, outProfile = CMM::profileOf(out.profile());
    // Created once because every render reuses it. For a null pointer renderRotated copies the
    // pixels unconverted.
    const ProcessingPtr conversion = createCMMProcessing(PixelFormat::BGRA8(), noProfile,
                                                         out.pixelFormat(ChannelSet(0x3FFFEu)), outProfile,
                                                         sXFormOptions());

    // Centres lie half a cell, rounded up, inside the picture's edges, so the outer cells touch
    // the border.
    const int halfW = (cellW + 1) / 2, halfH = (cellH + 1) / 2, right = W - halfW, bottom = H - halfH;
    // t multiplies the edge angles, so without tumble every object stays upright; c adds the
    // diagonal turn at the corners.
    const int t = options.tumble ? 1 : 0;
    const int c = options.tumble && options.tumbleCorners ? 45 : 0;
    // False means either a failed composite or a cancel; the callers stop in both cases.
    auto paste = [&](const IPoint& centre) {
        if (!pasteCentered(square, out, centre))
            return false;
        step(progress);
        return !cancelled(progress);
    };
    auto render = [&](const QImage& image, int angle) { renderRotated(image, canvas, square, angle, conversion.get()); };

    if (!randomMode) {
        const QImage& object = ready.front();
        const int w = object.width(), h = object.height();
        // With tumble the objects on the left and right edges are turned a quarter, so their width
        // runs along the edge. When the picture is narrower than the cell, nX is not positive and
        // only the corners are drawn on that axis.
        const int nX = (W - cellW) / w, nY = (H - cellH) / (options.tumble ? w : h);
        // Spreads the remainder over the gaps: W = 640 with cellW and w of 75 gives 7 gaps of
        // about 80.7 pixels rather than 75.
        const float sX = nX > 0 ? float(W - cellW) / float(nX) : 0.0f;
        const float sY = nY > 0 ? float(H - cellH) / float(nY) : 0.0f;
        // `fixed` is the coordinate shared by the whole edge: y for horizontal edges, x for
        // vertical ones. With tumble, the angles point each object's top at the picture's border.
        struct Edge {
            int angle;
            bool horizontal;
            int fixed;
        } edges[4] = {{0, true, halfH}, {180 * t, true, bottom}, {90 * t, false, halfW}, {270 * t, false, right}};
        for (const Edge& e : edges) {
            render(object, e.angle);
            const int n = e.horizontal ? nX : nY;
            // Starts at 1 and stops before n because both ends of the edge belong to the corners.
            for (int i = 1; i < n; ++i) {
                const IPoint centre = e.horizontal ? IPoint(halfW + roundHalfAway(float(i) * sX), e.fixed)
                                                   : IPoint(e.fixed, halfH + roundHalfAway(float(i) * sY));
                if (!paste(centre))
                    return false;
            }
        }
        const Place corners[4] = {{IPoint(halfW, halfH), c},
                                  {IPoint(halfW, bottom), c + 90 * t},
                                  {IPoint(right, bottom), c + 180 * t},
                                  {IPoint(right, halfH), c + 270 * t}};
        for (const Place& p : corners) {
            render(object, p.angle);
            if (!paste(p.centre))
                return false;
        }
        return true;
    }

    const int nX = (W - cellW) / avgW, nY = (H - cellH) / avgH;
    const float sX = nX > 0 ? float(W - cellW) / float(nX) : 0.0f;
    const float sY = nY > 0 ? float(H - cellH) / float(nY) : 0.0f;
    // Places are listed clockwise from the top left corner, and this order decides which object
    // goes where.
    std::vector<Place> places;
    places.push_back({IPoint(halfW, halfH), c});
    for (int i = 1; i < nX; ++i)
        places.push_back({IPoint(halfW + roundHalfAway(float(i) * sX), halfH), 0});
    places.push_back({IPoint(right, halfH), c + 270 * t});
    for (int k = 1; k < nY; ++k)
        places.push_back({IPoint(right, halfH + roundHalfAway(float(k) * sY)), 270 * t});
    places.push_back({IPoint(right, bottom), c + 180 * t});
    // The bottom edge runs from right to left, so distances are measured from W; the left edge
    // below likewise runs upwards from H.
    for (int j = 1; j < nX; ++j)
        places.push_back({IPoint(W - (roundHalfAway(float(j) * sX) + halfW), bottom), 180 * t});
    places.push_back({IPoint(halfW, bottom), c + 90 * t});
    for (int k = 1; k < nY; ++k)
        places.push_back({IPoint(halfW, H - (roundHalfAway(float(k) * sY) + halfH)), 90 * t});
    // Objects repeat in turn: with three of them, place 3 shows object 0 again. Neighbouring
    // places may differ in object and angle, so each one is rendered anew.
    for (size_t n = 0; n < places.size(); ++n) {
        render(ready[n % ready.size()], places[n].angle);
        if (!paste(places[n].centre))
            return false;
    }
    return true;
}

// Collects the objects, then leaves the drawing to makePatternFrameFromObjects. `image` must be
// valid even when the URL supplies the object.
bool makePatternFrame(const PatternFrameOptions& options, const QImage& image, ISize size, PixelPlane& out,
                      ZipModelTree* library, ProgressData* progress)
{
    const int W = size.w, H = size.h;
    if (W < 1 || H < 1)
        return false;
    resetFramePlane(out, size);
    ProgressStage stage(progress);
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return false;
    const int P = patternObjectHeight(options, size);
    // Checked before any loading, so nothing is read for objects that would have no height.
    if (P == 0)
        return true;

    const QString& url = options.textureUrl;
    // Random mode needs the library, the option and the zipframe scheme in any letter case.
    // Otherwise a non-empty URL is loaded as a single object.
    const bool randomMode =
        library && options.randomTexture && url.toLower().startsWith(QLatin1String("zipframe://"));
    std::vector<QImage> objects;
    if (url.isEmpty()) {
        objects.push_back(image);
    } else if (!randomMode) {
        QImage object;
        if (!loadImageByUrl(library, url, object, PictureLimits::forPainting(size)))
            return false;
        objects.push_back(object);
    } else {
        const QStringList parts = url.split(QStringLiteral("://"));
        const QModelIndex entry = parts.size() < 2 ? QModelIndex() : library->IndexByName(parts[1]);
        if (!entry.isValid())
            return false;
        // The candidates are the rows of the folder that holds the named entry, so the numbers
        // from patternSlots serve directly as row numbers.
        const QModelIndex folder = library->parent(entry);
        const int files = library->rowCount(folder);
        const std::vector<int> chosen = patternSlots(std::clamp(options.randomCount, 1, 20), files, options.randomSeed);
        if (chosen.empty())
            return false;
        // Keeps the slot order, which becomes the order around the frame. A file chosen twice is
        // loaded twice, and one failed load gives up the whole frame.
        for (int file : chosen) {
            const QString name = library->NameByIndex(library->index(file, 0, folder));
            QImage object;
            if (!loadImageByUrl(library, QStringLiteral("zipframe://") + name, object, PictureLimits::forPainting(size)))
                return false;
            objects.push_back(object);
        }
    }
    return makePatternFrameFromObjects(options, objects, randomMode, size, out, progress);
}
