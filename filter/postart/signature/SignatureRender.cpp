#include "filter/postart/signature/SignatureRender.h"

#include "app/MemoryFailure.h"
#include "cmm/planes/QImageConversion.h"
#include "datastorage/blend/NormalBlend.h"
#include "datastorage/blur/InterleavedBlur8.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/core/Region.h"
#include "datastorage/interpolation/Interpolate3.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "datastorage/planes/QuarterTurn.h"
#include "datastorage/processing/AlphaBlend.h"
#include "datastorage/processing/TileDrivers.h"
#include "datastorage/resample/RescaleBSpline.h"
#include "filter/postart/PostSignOptions.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace Pelor;
using namespace Pelor::DataStorage;

namespace {

constexpr int64_t kMaxPixels = int64_t(1) << 27;
constexpr int kMaxSide = 32767;

// Whether a signature plane of w x h pixels may be made; why not, when the
// caller asks, in the user's words.
bool sizeAllowed(int64_t w, int64_t h, QString* why)
{
    if (w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && w * h <= kMaxPixels)
        return true;
    if (why) {
        const QLocale english(QLocale::English);
        *why = QCoreApplication::translate("PostArt", "the signature would be %1 x %2 pixels, more than a signature "
                                                      "may have (%3 pixels a side, %4 pixels in all)")
                   .arg(english.toString(qlonglong(w)), english.toString(qlonglong(h)),
                        english.toString(kMaxSide), english.toString(qlonglong(kMaxPixels)));
    }
    return false;
}

// A picture Qt could not allocate (it gives a null image) is a want of
// memory, told as one with the bytes of 32-bit pixels it asked for.
void requireImage(const QImage& image, int64_t w, int64_t h)
{
    if (image.isNull())
        throw OutOfMemory(size_t(std::max<int64_t>(w, 0)) * size_t(std::max<int64_t>(h, 0)) * 4);
}

// A stage's cancel test and step; false when cancelled.
bool stepDone(ProgressData* progress)
{
    if (!progress)
        return true;
    if (progress->isCanceled())
        return false;
    progress->step();
    return true;
}

// Nearest integer, halves upward, limited to the int range (NaN gives 0).
int roundToInt(double v)
{
    if (!(v == v))
        return 0;
    const double r = std::floor(v + 0.5);
    return int(std::clamp(r, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

// The rendered margins and sizes, from fontSize (at least 1).
int fontSizeOf(const PostSignOptions& o) { return std::max(o.fontSize, 1); }
int placementMargin(const PostSignOptions& o) { return fontSizeOf(o) / 3; }

void toPlane(PixelPlane& plane, const QImage& image)
{
    // A new plane of the image's size: other holders of the old one keep it.
    const ISize size(image.width(), image.height());
    const PixelFormat bgra = PixelFormat::BGRA8();
    plane = PixelPlane(bgra, size);
    setData(plane, IRect(size), image.constBits(), unsigned(image.bytesPerLine()), bgra);
}

bool renderText(const PostSignOptions& o, PixelPlane& signPlane, ProgressData* progress, QString* why)
{
    const QString text = o.text.simplified();
    const int px = 2 * fontSizeOf(o);
    // The halo size keeps to its range 0..10: each three steps of it add a
    // blur, so a size from outside must not ask for millions.
    const int outlineSize = std::clamp(o.outlineSize, 0, 10);
    const float reach = o.outline ? float(px) * float(outlineSize) / 100.0f : 0.0f;
    if (progress)
        progress->setTotal(reach > 0.0f ? 5 : 3);

    const int m = fontSizeOf(o) / 3 + 3;
    const double s = std::max(o.stretch, 1) / 100.0;
    QFont font(o.fontFamily);
    font.setPixelSize(px);
    font.setWeight(o.bold ? 75 : 50);
    font.setItalic(o.italic);
    font.setUnderline(o.underline);
    const QFontMetrics metrics(font);
    const QSize box = metrics.size(Qt::TextSingleLine, text);
    const int64_t W = int64_t(std::floor(double(box.width()) * s + 0.5 + 0.5)) + 2 * int64_t(m);
    const int64_t H = int64_t(box.height()) + 2 * int64_t(m);
    if (!sizeAllowed(W, H, why))
        return false;

    QImage image(int(W), int(H), QImage::Format_ARGB32_Premultiplied);
    requireImage(image, W, H);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::TextAntialiasing | QPainter::Antialiasing);
        painter.setPen(o.textColor);
        painter.scale(s, 1.0);
        painter.setFont(font);
        painter.drawText(QPointF(m / s, metrics.ascent() + m), text);
    }
    if (!stepDone(progress))
        return false;
    image = image.convertToFormat(QImage::Format_ARGB32);
    requireImage(image, W, H);
    if (!stepDone(progress))
        return false;

    if (reach > 0.0f) {
        const int w = int(W), h = int(H);
        std::vector<uint8_t> mask(size_t(w) * size_t(h), 0);
        std::vector<float> scratch(size_t(w) * size_t(h));
        BoxBlurBuffers<float> buffers(ISize(w, h), IRect());
        const int iterations = (outlineSize - 1) / 3 + 1;
        const float sigma = reach / float(iterations);
        const uint8_t selected = 1;
        for (int i = 0; i < iterations; ++i) {
            // The halo grows from the glyphs outward with every round.
            for (int y = 0; y < h; ++y) {
                const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                uint8_t* mrow = mask.data() + size_t(y) * size_t(w);
                for (int x = 0; x < w; ++x)
                    mrow[x] = std::max(mrow[x], uint8_t(qAlpha(row[x])));
            }
            blurInterleaved8(mask.data(), w, mask.data(), w, 1, &selected, sigma, sigma, scratch.data(), buffers,
                             IRect(0, 0, w, h), ISize(w, h), nullptr, -1);
        }
        if (!stepDone(progress))
            return false;

        // The text over a layer of the halo colour whose alpha is the mask.
        const QRgb halo = o.outlineColor.rgb();
        const double O[3] = {qRed(halo) / 255.0, qGreen(halo) / 255.0, qBlue(halo) / 255.0};
        for (int y = 0; y < h; ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            const uint8_t* mrow = mask.data() + size_t(y) * size_t(w);
            for (int x = 0; x < w; ++x) {
                if (mrow[x] == 0)
                    continue;
                const double at = qAlpha(row[x]) / 255.0;
                const double ao = mrow[x] / 255.0;
                const double T[3] = {qRed(row[x]) / 255.0, qGreen(row[x]) / 255.0, qBlue(row[x]) / 255.0};
                const double A = at + ao - at * ao;
                int c[3];
                for (int k = 0; k < 3; ++k)
                    c[k] = int((at * T[k] + (1.0 - at) * ao * O[k]) / A * 255.0 + 0.5);
                row[x] = qRgba(c[0], c[1], c[2], int(A * 255.0 + 0.5));
            }
        }
        if (!stepDone(progress))
            return false;
    }

    toPlane(signPlane, image);
    return stepDone(progress);
}

bool renderPicture(const PostSignOptions& o, const QImage& picture, PixelPlane& signPlane, ProgressData* progress,
                   QString* why)
{
    QImage image = picture;
    const bool convert = image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32;
    const bool gray = o.grayscale && !image.isGrayscale();
    const bool scale = o.imageScale != 100;
    const bool turn = o.imageTurn != 0;
    if (progress)
        progress->setTotal(1 + int(convert) + int(gray) + int(scale) + int(turn));

    if (convert) {
        image = image.convertToFormat(QImage::Format_ARGB32);
        requireImage(image, picture.width(), picture.height());
        if (!stepDone(progress))
            return false;
    }
    if (scale) {
        const int64_t w = std::max<int64_t>(1, roundToInt(image.width() * std::max(o.imageScale, 1) / 100.0));
        const int64_t h = std::max<int64_t>(1, roundToInt(image.height() * std::max(o.imageScale, 1) / 100.0));
        if (!sizeAllowed(w, h, why))
            return false;
        // The 32-bit pixels (memory order Blue, Green, Red, Alpha) through the
        // cubic plane rescale, reducing by whole factors first.
        const PixelFormat bgra = PixelFormat::BGRA8();
        PixelPlane from(bgra, ISize(image.width(), image.height()));
        setData(from, from.rect(), image.constBits(), unsigned(image.bytesPerLine()), bgra);
        PixelPlane to(bgra, ISize(int(w), int(h)));
        rescaleBSpline<unsigned char, PixelPlane, PixelPlane>(&from, &to, nullptr, false);
        QImage scaled(int(w), int(h), image.format());
        requireImage(scaled, w, h);
        getData(to, to.rect(), scaled.bits(), unsigned(scaled.bytesPerLine()), bgra);
        image = scaled;
        if (!stepDone(progress))
            return false;
    }
    if (gray) {
        for (int y = 0; y < image.height(); ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int g = (11 * qRed(row[x]) + 16 * qGreen(row[x]) + 5 * qBlue(row[x])) / 32;
                row[x] = qRgba(g, g, g, qAlpha(row[x]));
            }
        }
        if (!stepDone(progress))
            return false;
    }
    if (!sizeAllowed(image.width(), image.height(), why))
        return false;
    qImageToPixelPlane(signPlane, image, false, true);
    if (turn) {
        rotateStorage90(o.imageTurn == 1, signPlane, nullptr);
        return stepDone(progress);
    }
    return true;
}

} // namespace

bool renderSignature(const PostSignOptions& options, const QImage& picture, PixelPlane& signPlane,
                     ProgressData* progress, QString* why)
{
    ProgressStage stage(progress);
    if (!options.useImage || picture.isNull())
        return renderText(options, signPlane, progress, why);
    return renderPicture(options, picture, signPlane, progress, why);
}

bool placeSignature(const PostSignOptions& options, const ISize& picture, const ISize& signSize, IRect& rect, int& turn,
                    IPoint edgeInset)
{
    // The picture the signature is placed on: the whole one, or what a frame
    // over its edges leaves.
    const auto usable = [](int inset, int side) { return inset > 0 && int64_t(inset) * 2 < side ? inset : 0; };
    const IPoint inset(usable(edgeInset.x, picture.w), usable(edgeInset.y, picture.h));
    const ISize frame(picture.w - 2 * inset.x, picture.h - 2 * inset.y);
    const int L = placementMargin(options);
    const int64_t w = int64_t(signSize.w) - 2 * L, h = int64_t(signSize.h) - 2 * L;
    const SignPlacement& p = options.placement;
    int64_t x = 0, y = 0;
    turn = 0;
    if (p.side != 0 && p.corner != 0) {
        const int64_t J = int64_t(p.side) + p.corner;
        const int64_t Fw = frame.w, Fh = frame.h;
        if (!options.useImage) {
            switch (J) {
            case 11: x = 0; y = 0; break;
            case 12: x = Fw - w; y = 0; break;
            case 13: x = (Fw - w) / 2; y = 0; break;
            case 21: x = 0; y = Fh - h; break;
            case 22: x = Fw - w; y = Fh - h; break;
            case 23: x = (Fw - w) / 2; y = Fh - h; break;
            case 31: x = 0; y = 0; turn = 2; break;
            case 32: x = 0; y = Fh - w; turn = 2; break;
            case 33: x = 0; y = (Fh - w) / 2; turn = 2; break;
            case 41: x = Fw - h; y = Fh - w; turn = 1; break;
            case 42: x = Fw - h; y = 0; turn = 1; break;
            case 43: x = Fw - h; y = (Fh - w) / 2; turn = 1; break;
            case 53: x = (Fw - w) / 2; y = (Fh - h) / 2; break;
            default: return false;
            }
        } else {
            switch (J) {
            case 11: case 31: x = 0; y = 0; break;
            case 12: x = Fw - w; y = 0; break;
            case 13: x = (Fw - w) / 2; y = 0; break;
            case 21: case 32: x = 0; y = Fh - h; break;
            case 22: case 41: x = Fw - w; y = Fh - h; break;
            case 23: x = (Fw - w) / 2; y = Fh - h; break;
            case 33: x = 0; y = (Fh - h) / 2; break;
            case 42: x = Fw - w; y = 0; break;
            case 43: x = Fw - w; y = (Fh - h) / 2; break;
            case 53: x = (Fw - w) / 2; y = (Fh - h) / 2; break;
            default: return false;
            }
        }
    } else {
        if (p.turn < 0 || p.turn > 2)
            return false;
        turn = p.turn;
        const double bw = double(turn ? h : w), bh = double(turn ? w : h);
        x = roundToInt((p.offsetX / 100.0) * (frame.w - bw) * 0.5 + (frame.w * 0.5 - bw * 0.5));
        y = roundToInt((p.offsetY / -100.0) * (frame.h - bh) * 0.5 + (frame.h * 0.5 - bh * 0.5));
    }
    const int64_t bw = turn ? h : w, bh = turn ? w : h;
    auto clampInt = [](int64_t v) {
        return int(std::clamp<int64_t>(v, std::numeric_limits<int>::min() / 2, std::numeric_limits<int>::max() / 2));
    };
    rect = IRect(clampInt(inset.x + x - L), clampInt(inset.y + y - L), clampInt(inset.x + x + L + bw),
                 clampInt(inset.y + y + L + bh));
    return true;
}

namespace {

bool alphaTypeSupported(int type)
{
    return type == ElementType::UInt8 || type == ElementType::UInt16 || type == ElementType::Float;
}

// Whether a target alpha channel holds its full value everywhere.
bool alphaIsFull(const DataChannel& alpha)
{
    switch (alpha.elementType()) {
    case ElementType::UInt8: {
        uint8_t v = 0;
        return alpha.isUniform(&v) && v == 255;
    }
    case ElementType::UInt16: {
        uint16_t v = 0;
        return alpha.isUniform(&v) && v == 65535;
    }
    default: {
        float v = 0;
        return alpha.isUniform(&v) && v == 1.0f;
    }
    }
}

} // namespace

namespace {

// One blending pass of the composition: the operation at the signature's
// opacity, on a stage of its own of the progress; false when the factory
// gave no operation or the pass was cancelled.
template <class Run>
bool blendPass(const BaseDataProcessing::ptr_t& op, float opacity, double weight, ProgressData* progress,
               const Run& run)
{
    if (!op)
        return false;
    op->setOpacity(opacity);
    if (progress)
        progress->nextStage(weight);
    run(op.get());
    return !(progress && progress->isCanceled());
}

// Blends each colour channel the target and the signature share, then (over
// a translucent target) the alpha channel; false when a pass fails.
bool blendChannels(const PostSignOptions& options, const PixelPlane& sign, const IRect& rect, double stageWeight,
                   PixelPlane& target, ProgressData* progress)
{
    const DataChannel* targetAlpha = target.channel(ChannelId::Alpha);
    const bool translucent = targetAlpha && !alphaIsFull(*targetAlpha);
    std::vector<int> ids;
    for (int id = 1; id <= 12; ++id)
        if (target.hasChannel(id) && sign.hasChannel(id))
            ids.push_back(id);
    const double passWeight = stageWeight / double(ids.size() + 1);
    const float opacity = options.opacity >= 1 && options.opacity <= 99 ? float(options.opacity) / 100.0f : 1.0f;
    const DataChannel* signAlpha = sign.channel(ChannelId::Alpha);
    const IPoint at = rect.topLeft();
    const Region region(rect);

    for (int id : ids) {
        DataChannel* channel = target.channelForWrite(id);
        const DataChannel* signChannel = sign.channel(id);
        const BaseDataProcessing::ptr_t op =
            translucent ? createDataProcessing_blend(channel->elementType(), channel->elementType(),
                                                     targetAlpha->elementType(), signChannel->elementType(),
                                                     signAlpha->elementType())
                        : createDataProcessing_ipol3(channel->elementType(), channel->elementType(),
                                                     signChannel->elementType(), signAlpha->elementType());
        const bool done = blendPass(op, opacity, passWeight, progress, [&](BaseDataProcessing* pass) {
            ProcessingTarget out{channel, region};
            if (translucent)
                runDataProcessing4(pass, out, {channel, {0, 0}}, {target.channel(ChannelId::Alpha), {0, 0}},
                                   {signChannel, at}, {signAlpha, at}, progress);
            else
                runDataProcessing3(pass, out, {channel, {0, 0}}, {signChannel, at}, {signAlpha, at}, progress);
        });
        if (!done)
            return false;
    }
    if (!translucent)
        return true;
    DataChannel* alpha = target.channelForWrite(ChannelId::Alpha);
    return blendPass(
        createDataProcessing_alpha_blend(alpha->elementType(), alpha->elementType(), signAlpha->elementType()),
        opacity, passWeight, progress, [&](BaseDataProcessing* pass) {
            ProcessingTarget out{alpha, region};
            runDataProcessing2(pass, out, {alpha, {0, 0}}, {signAlpha, at}, progress);
        });
}

} // namespace

bool composeSignature(const PostSignOptions& options, const IPoint& areaTopLeft, const IPoint& areaBottomRight,
                      const ISize& frameSize, const PixelPlane& convertedSign, PixelPlane& target,
                      ProgressData* progress, IPoint edgeInset)
{
    ProgressStage stage(progress);
    IRect rect;
    int turn = 0;
    if (!placeSignature(options, frameSize, convertedSign.size(), rect, turn, edgeInset))
        return false;
    const IRect area(areaTopLeft.x, areaTopLeft.y, areaBottomRight.x, areaBottomRight.y);
    if (rect.intersected(area).isEmpty())
        return true;
    if (target.width() != frameSize.w || target.height() != frameSize.h)
        rect = IRect(rect.left - area.left, rect.top - area.top, rect.right - area.left, rect.bottom - area.top);

    const DataChannel* targetAlpha = target.channel(ChannelId::Alpha);
    if (targetAlpha && !alphaTypeSupported(targetAlpha->elementType()))
        return false;
    if (!convertedSign.hasChannel(ChannelId::Alpha))
        return false;

    // The signature stood upright along a side first, on half the stage.
    PixelPlane sign(convertedSign);
    double stageWeight = 1.0;
    if (turn != 0) {
        stageWeight = 0.5;
        if (progress)
            progress->nextStage(0.5);
        rotateStorage90(turn == 1, sign, progress);
        if (progress && progress->isCanceled())
            return false;
    }
    if (sign.width() != rect.width() || sign.height() != rect.height())
        return false;
    return blendChannels(options, sign, rect, stageWeight, target, progress);
}
