/*
 * Blurs the picture under the brush without ever blurring its own output within a stroke.
 * BeginStroke sets up a clean mask, a working copy and the kernels; the point and segment handlers
 * only stamp the mask. FlushStroke then passes the touched area to Composite, which recomputes
 * changed pixels from snapshot_ into blurred_ and copies the area to working_. previous_ remembers
 * the coverage already composited, and that comparison is what limits the work to pixels that
 * changed.
 */
#include "filter/brushes/BlurTool.h"

#include "datastorage/blur/GaussianWeights.h"
#include "datastorage/planes/PlaneCopy.h"
#include "datastorage/planes/PlaneTransfer.h"

#include "gui/widgets/PelorParamDouble.h"

#include <QCoreApplication>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace Pelor {

using namespace DataStorage;

namespace {

template <class T>
constexpr int elementTypeOf()
{
    if constexpr (std::is_same_v<T, uint8_t>)
        return ElementType::UInt8;
    else if constexpr (std::is_same_v<T, uint16_t>)
        return ElementType::UInt16;
    else
        return ElementType::Float;
}

// Integer samples are rounded and clamped, so for 8 bits 127.6 becomes 128 and 260 becomes 255;
// floats pass through with no limit.
template <class T>
T storeSample(double v)
{
    if constexpr (std::is_same_v<T, float>) {
        return float(v);
    } else {
        constexpr double top = std::is_same_v<T, uint8_t> ? 255.0 : 65535.0;
        return T(std::clamp(std::round(v), 0.0, top));
    }
}

} // namespace

BlurTool::BlurTool(QObject* parent) : BrushTool(parent)
{
    minimumSize = 1;
    maximumSize = 200;
}

BlurTool::~BlurTool()
{
    // Must happen here: the mask, planes and kernels that the work thread uses are destroyed as
    // soon as this body ends.
    StopThread();
}

QWidget* BlurTool::CreateContextUI()
{
    if (!contextPanel_) {
        if (!Window())
            return nullptr;
        QVBoxLayout* layout = NewPanel("m_toolContextUI");
        radiusParam_ = new PelorParamDouble(contextPanel_);
        radiusParam_->setObjectName(QStringLiteral("radius"));
        radiusParam_->setRange(1, 0.1, 10.0);
        // Set before the connection below, so filling the field does not call setRadius.
        radiusParam_->setDoubleValue(radius_);
        connect(radiusParam_, qOverload<double>(&PelorParamDouble::valueChanged), this, &BlurTool::setRadius);
        layout->addWidget(radiusParam_);
        FinishPanel(layout);
        Retranslate();
    }
    // Runs on later calls too, when the panel is reused, so that RestorePanelState returns to the
    // values of the latest call.
    SavePanelState();
    return contextPanel_;
}

void BlurTool::Retranslate()
{
    if (!contextPanel_)
        return;
    RetranslateCommonRows("Diameter, pixels", "Common", "All_HINT_Diameter", "Common", "Common");
    radiusParam_->setText(QCoreApplication::translate("Brushes", "Radius, pixels", "Blur"));
    radiusParam_->setStatusTip(QCoreApplication::translate("Brushes", "Blur_HINT_Radius"));
}

void BlurTool::SavePanelState()
{
    BrushTool::SavePanelState();
    savedRadius_ = radius_;
}

void BlurTool::RestorePanelState()
{
    BrushTool::RestorePanelState();
    radius_ = savedRadius_;
}

void BlurTool::setDefaults()
{
    radius_ = 1.0;
    BrushTool::setDefaults();
    if (radiusParam_)
        radiusParam_->setDoubleValue(radius_);
}

void BlurTool::Detach()
{
    BrushTool::Detach();
    mask_.release();
    previous_ = DataChannel();
    blurred_ = PixelPlane();
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<float>().swap(sourceAlpha_);
    std::vector<float>().swap(resultAlpha_);
}

void BlurTool::BeginStroke()
{
    BrushTool::BeginStroke();
    const DataChannel* alpha = snapshot_.channel(ChannelId::Alpha);
    uint8_t uniform[8];
    // Alpha takes part only when it varies. With the same alpha everywhere the weights would
    // cancel out, so the colours can be blurred plainly.
    useAlpha_ = alpha && !alpha->isUniform(uniform);
    blurred_ = snapshot_;
    mask_.reset(snapshot_.size());
    // Starts level with the fresh mask, so the first composite finds just the pixels stamped
    // since.
    previous_ = mask_.mask();
    // Level 0 gets no kernel, as such pixels are skipped. With a radius of 2, level 128 has a
    // sigma of about 1.004 and level 255 the full 2.
    for (int level = 1; level <= 255; ++level)
        gaussianWeights(kernels_[size_t(level)], 15, float(level * radius_ / 255.0));
}

void BlurTool::EndStroke()
{
    if (!strokeActive())
        return;
    BrushTool::EndStroke();
    blurred_ = PixelPlane();
}

void BlurTool::CancelStroke()
{
    if (!strokeActive())
        return;
    BrushTool::CancelStroke();
    blurred_ = PixelPlane();
}

void BlurTool::StrokePoint(const StrokeMessage& m)
{
    // Only the press stamps a single dab; other kinds of message leave the mask alone here.
    if (m.kind == StrokeMessage::Press)
        mask_.stampPoint(strokeBrush(), float(m.x), float(m.y));
}

void BlurTool::StrokeSegment(const StrokeMessage& from, const StrokeMessage& to)
{
    mask_.stampSegment(strokeBrush(), float(from.x), float(from.y), float(to.x), float(to.y));
}

void BlurTool::FlushStroke(bool)
{
    // The rectangle is widened to whole tiles, but the changed-pixel flags keep the added pixels
    // from being blurred needlessly.
    const IRect r = mask_.takePendingRect();
    if (!r.isEmpty())
        Composite(tileAligned(r, blurred_.size()));
}

// Blurs one channel over R, reading the snapshot over the larger src. The result buffer is first
// filled from blurred_, so pixels that are skipped go back unchanged. With alphaRule, sourceAlpha_
// and resultAlpha_ must already be filled, which means the alpha channel has to be done before the
// colours.
template <class T>
void BlurTool::BlurChannel(int id, const IRect& R, const IRect& src, const std::vector<uint16_t>& cover,
                           const std::vector<uint8_t>& flags, bool alphaRule)
{
    const PixelFormat format({id}, elementTypeOf<T>());
    std::vector<T> source(size_t(src.area()));
    std::vector<T> result(size_t(R.area()));
    getData(snapshot_, src, source.data(), 0, format);
    getData(blurred_, R, result.data(), 0, format);
    const bool isAlpha = id == ChannelId::Alpha;
    constexpr double scale = std::is_same_v<T, uint8_t> ? 255.0 : std::is_same_v<T, uint16_t> ? 65535.0 : 1.0;
    const int sw = src.width();
    for (int y = R.top; y < R.bottom; ++y)
        for (int x = R.left; x < R.right; ++x) {
            const size_t i = size_t(y - R.top) * size_t(R.width()) + size_t(x - R.left);
            const uint32_t v = cover[i];
            // Coverage is divided by 257 to give the kernel level: 65535 gives 255, 32768 gives
            // 127, and anything below 257 would give level 0, which has no kernel.
            if (!flags[i] || v < 257)
                continue;
            const std::vector<float>& k = kernels_[v / 257];
            const int h = int(k.size()) / 2;
            const double aNew = alphaRule ? double(resultAlpha_[i]) : 1.0;
            // A fully transparent result has no colour to recover, and dividing by its alpha would
            // fail; the pixel keeps its value.
            if (alphaRule && aNew == 0.0)
                continue;
            double sum = 0, total = 0;
            // Taps beyond the source rectangle are dropped. Dividing by the weight actually used,
            // total, keeps the picture's borders from darkening.
            const int y0 = std::max(y - h, src.top), y1 = std::min(y + h + 1, src.bottom);
            const int x0 = std::max(x - h, src.left), x1 = std::min(x + h + 1, src.right);
            for (int qy = y0; qy < y1; ++qy) {
                const float ky = k[size_t(qy - y + h)];
                const size_t row = size_t(qy - src.top) * size_t(sw);
                for (int qx = x0; qx < x1; ++qx) {
                    const double w = double(ky) * double(k[size_t(qx - x + h)]);
                    const size_t q = row + size_t(qx - src.left);
                    total += w;
                    sum += alphaRule ? w * double(sourceAlpha_[q]) / scale * double(source[q]) : w * double(source[q]);
                }
            }
            double value = total > 0 ? sum / total : sum;
            // Undoes the alpha weighting. For two equally weighted 8-bit pixels, colour 200 with
            // alpha 255 and colour 0 with alpha 0, the weighted mean is 100 and the new alpha 128,
            // so the result is 100 x 255 / 128, stored as 199 and not dragged down to 100.
            if (alphaRule)
                value = value * scale / aNew;
            // The new alpha may have been rounded down when stored, which can push the quotient
            // above 1; integer types are clamped in storeSample instead.
            if (alphaRule && std::is_same_v<T, float>)
                value = std::clamp(value, 0.0, 1.0);
            result[i] = storeSample<T>(value);
        }
    setData(blurred_, R, result.data(), 0, format);
    // Leaves the new alpha for the colour passes, skipped pixels included.
    if (isAlpha)
        for (size_t i = 0; i < result.size(); ++i)
            resultAlpha_[i] = float(result[i]);
}

void BlurTool::Composite(const IRect& R)
{
    if (R.isEmpty())
        return;
    ChannelSet channels = snapshot_.presentChannels(kPlaneChannels);
    // Also keeps the final copy from touching the alpha of working_.
    if (!useAlpha_)
        channels.remove(ChannelId::Alpha);
    // The margin of source pixels around R is about three times the radius: radius 1 gives n = 6
    // and g = 3, radius 10 gives g = 30. It is cut at the picture's edge.
    const int n = int(std::lround(radius_ * 6.0));
    const int g = std::min((std::max(n, 2) + 1) / 2, 64);
    const IRect src = IRect(R.left - g, R.top - g, R.right + g, R.bottom + g).intersected(snapshot_.rect());

    // Pixels whose coverage changed since the last composite.
    const PixelFormat maskFormat({ChannelId::Mask}, ElementType::UInt16);
    std::vector<uint16_t> cover(size_t(R.area())), before(size_t(R.area()));
    getData(PixelPlane(mask_.mask(), ChannelId::Mask), R, cover.data(), 0, maskFormat);
    getData(PixelPlane(previous_, ChannelId::Mask), R, before.data(), 0, maskFormat);
    std::vector<uint8_t> flags(cover.size());
    for (size_t i = 0; i < cover.size(); ++i)
        flags[i] = cover[i] != before[i];

    auto blur = [&](int id, bool alphaRule) {
        switch (snapshot_.channelType(id)) {
        case ElementType::UInt8:
            BlurChannel<uint8_t>(id, R, src, cover, flags, alphaRule);
            break;
        case ElementType::UInt16:
            BlurChannel<uint16_t>(id, R, src, cover, flags, alphaRule);
            break;
        case ElementType::Float:
            BlurChannel<float>(id, R, src, cover, flags, alphaRule);
            break;
        default:
            break;
        }
    };
    if (useAlpha_) {
        // The alpha first, plainly; the colours then weighted by the
        // snapshot's alpha and divided by the new one.
        sourceAlpha_.resize(size_t(src.area()));
        resultAlpha_.resize(size_t(R.area()));
        getData(snapshot_, src, sourceAlpha_.data(), 0, PixelFormat({ChannelId::Alpha}, ElementType::Float));
        const int alphaType = snapshot_.channelType(ChannelId::Alpha);
        const float alphaScale = alphaType == ElementType::UInt8 ? 255.0f : alphaType == ElementType::UInt16 ? 65535.0f : 1.0f;
        // Brings the alpha to the scale of its stored type, the same scale in which BlurChannel
        // leaves resultAlpha_.
        for (float& a : sourceAlpha_)
            a *= alphaScale;
        blur(ChannelId::Alpha, false);
    }
    for (int id = 1; id <= PixelFormat::kMaxId; ++id)
        if (id != ChannelId::Alpha && channels.contains(id))
            blur(id, useAlpha_);
    copyRect(working_, blurred_, channels, R, R.topLeft());
    // Comes last, since the comparison above needs the old coverage. From here on these pixels
    // count as done until their coverage changes again.
    copyRect(previous_, mask_.mask(), R, R.topLeft());
}

} // namespace Pelor
