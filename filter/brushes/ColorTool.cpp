/*
 * Paints a colour with adjustable strength by gathering brush coverage in mask_ and blending the
 * colour over the snapshot into working_. BeginStroke prepares the mask and fixes colour and
 * strength, the point and segment hooks stamp coverage, and FlushStroke composites the rectangle
 * touched since the last flush. Each composite starts from the snapshot, so blending the same area
 * again in one stroke does not add the colour twice. The rest runs the option panel, which is kept
 * and refilled between openings.
 */
#include "filter/brushes/ColorTool.h"

#include "datastorage/planes/PlaneCopy.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "gui/widgets/ColorButton.h"
#include "gui/widgets/ContextUiEvent.h"
#include "gui/widgets/PelorParam.h"
#include "gui/widgets/PowerParam.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace Pelor {

using namespace DataStorage;

namespace {

const PixelFormat kColourMask16({ChannelId::Mask}, ElementType::UInt16);
// The composite walks the picture in this step and hands the same tile indexes to the mask, so it
// must equal the side of the mask's tiles.
constexpr int kColourTile = 64;

} // namespace

// Only a missing alpha channel or one uniformly at its full value counts as opaque. A type not
// listed counts as translucent, which selects the blend that takes alpha into account.
bool hasTranslucentAlpha(const DataChannel* alpha)
{
    if (!alpha)
        return false;
    switch (alpha->elementType()) {
    case ElementType::UInt8: {
        uint8_t v = 0;
        return !(alpha->isUniform(&v) && v == 255);
    }
    case ElementType::UInt16: {
        uint16_t v = 0;
        return !(alpha->isUniform(&v) && v == 65535);
    }
    case ElementType::Float: {
        float v = 0;
        return !(alpha->isUniform(&v) && v == 1.0f);
    }
    default:
        return true;
    }
}

ColorTool::ColorTool(QObject* parent) : BrushTool(parent)
{
    // These limits bound both the size row and the base's setters.
    minimumSize = 1;
    maximumSize = 1000;
}

ColorTool::~ColorTool()
{
    // The base destructor also stops the thread, but by then mask_ and this class's hooks would be
    // gone while the worker might still be using them.
    StopThread();
}

QWidget* ColorTool::CreateContextUI()
{
    if (!contextPanel_) {
        if (!Window())
            return nullptr;
        // Makes AcceptContextUI hide the panel instead of deleting it, so the code below the if
        // runs on each opening and the building only when there is no panel.
        keepPanel_ = true;
        QVBoxLayout* layout = NewPanel("m_toolContextUI");
        strengthParam_ = AddStrengthRow(layout, int(std::lround(strength_ * 100.0f)));
        connect(strengthParam_, qOverload<int>(&PelorParam::valueChanged), this, &ColorTool::setStrength);
        if (showColor) {
            auto* row = new QHBoxLayout;
            row->setContentsMargins(0, 0, 0, 0);
            colorLabel_ = new QLabel(contextPanel_);
            swatch_ = new GUI::colorButton(contextPanel_);
            swatch_->setObjectName(QStringLiteral("brushColor"));
            swatch_->setMinimumSize(strengthParam_->spinBox()->sizeHint().width(), 24);
            swatch_->setAlphaEnabled(false);
            swatch_->setDialogMode(2);
            connect(swatch_, &GUI::colorButton::mouseDblClickEvent, this, &ColorTool::showColorDlg);
            connect(swatch_, &GUI::colorButton::clicked, this, &ColorTool::emitPicker);
            connect(swatch_, qOverload<int>(&GUI::colorButton::valueChanged), this, &ColorTool::setColor);
            row->addWidget(colorLabel_);
            row->addWidget(swatch_);
            layout->addLayout(row);
        }
        FinishPanel(layout);
    }
    Retranslate();
    if (panelFilter_)
        panelFilter_->setAccepted(false);
    // Refilling the rows must not call the setters; the swatch, which exists only with showColor,
    // gets its own blocker.
    const QSignalBlocker a(sizeParam_), b(hardnessParam_), c(strengthParam_);
    sizeParam_->setValue(brushSize());
    hardnessParam_->setValue(innerSize());
    strengthParam_->setValue(int(std::lround(strength_ * 100.0f)));
    if (swatch_) {
        const QSignalBlocker d(swatch_);
        swatch_->setColor(color_);
    }
    // Saved on each opening, so a cancel returns to the values the panel was opened with.
    SavePanelState();
    return contextPanel_;
}

void ColorTool::Retranslate()
{
    if (!contextPanel_)
        return;
    RetranslateCommonRows("Brush size, px", nullptr, "BRUSH_SIZE_PARAM_HINT", nullptr, "Common");
    strengthParam_->setText(QCoreApplication::translate("Brushes", "Strength, %", "Common"));
    strengthParam_->setStatusTip(QCoreApplication::translate("Brushes", "All_HINT_Strength", "Common"));
    // Label and swatch are made together, so this one check covers both.
    if (colorLabel_) {
        colorLabel_->setText(QCoreApplication::translate("Brushes", "Brush Color"));
        const QString tip = QCoreApplication::translate("Brushes", "Brush Color_HINT");
        colorLabel_->setStatusTip(tip);
        swatch_->setStatusTip(tip);
    }
}

void ColorTool::SavePanelState()
{
    BrushTool::SavePanelState();
    savedStrength_ = strength_;
    savedColor_ = color_;
}

void ColorTool::RestorePanelState()
{
    BrushTool::RestorePanelState();
    strength_ = savedStrength_;
    color_ = savedColor_;
}

// Resets strength, size and hardness; the chosen colour is kept.
void ColorTool::setDefaults()
{
    strength_ = 1.0f;
    BrushTool::setDefaults();
    if (strengthParam_)
        strengthParam_->setValue(100);
}

void ColorTool::emitPicker()
{
    // sender() is set only while a signal is being delivered, so a direct call emits nothing.
    if (auto* button = qobject_cast<QAbstractButton*>(sender()))
        emit pickerClicked(button);
}

void ColorTool::showColorDlg()
{
    if (!swatch_ || sender() != swatch_)
        return;
    swatch_->showDialog();
    // The dialog took the focus and the panel answered and hid: show it again.
    if (panelFilter_)
        panelFilter_->setAccepted(false);
    if (contextPanel_) {
        contextPanel_->show();
        contextPanel_->activateWindow();
    }
}

void ColorTool::Detach()
{
    // The base goes first because it waits for the worker, which writes to mask_.
    BrushTool::Detach();
    mask_.release();
}

void ColorTool::setStrength(int n)
{
    strength_ = float(std::clamp(n, 1, 100)) / 100.0f;
}

void ColorTool::setAspect(int n)
{
    // The lower bound of 1 keeps the aspect above zero; 50 gives 0.5.
    SetAspectY(float(std::clamp(n, 1, 100)) / 100.0f);
}

void ColorTool::setColor(int rgb)
{
    // Any alpha bits in the value are dropped; how strongly the colour covers is set by strength_
    // alone.
    color_ = QColor(qRed(QRgb(rgb)), qGreen(QRgb(rgb)), qBlue(QRgb(rgb)));
}

void ColorTool::BeginStroke()
{
    // The base takes the snapshot that the mask size and the alpha test below depend on.
    BrushTool::BeginStroke();
    mask_.reset(snapshot_.size());
    useAlpha_ = hasTranslucentAlpha(snapshot_.channel(ChannelId::Alpha));
    // Copies for the whole stroke: a change of colour or strength during it counts from the next
    // one.
    strokeStrength_ = strength_;
    strokeColor_ = color_;
}

void ColorTool::StrokePoint(const StrokeMessage& m)
{
    // The press stamp lets a click without movement leave a mark; a release adds nothing.
    if (m.kind == StrokeMessage::Press)
        mask_.stampPoint(strokeBrush(), float(m.x), float(m.y));
}

void ColorTool::StrokeSegment(const StrokeMessage& from, const StrokeMessage& to)
{
    mask_.stampSegment(strokeBrush(), float(from.x), float(from.y), float(to.x), float(to.y));
}

// Final or not, a flush does the same work: it takes the pending rectangle, and an empty one needs
// no composite.
void ColorTool::FlushStroke(bool)
{
    const IRect r = mask_.takePendingRect();
    if (!r.isEmpty())
        Composite(r);
}

namespace {

// The samples the composite works in: the picture's own, so that the pixels
// of a tile the brush did not cover go back as they were. 8-bit and 16-bit
// samples blend in integers, float ones in float; any other type in float,
// which carries it without loss.
template <class T>
struct ColourSamples {
    static constexpr uint32_t kMax = std::is_same_v<T, uint8_t> ? 255u : 65535u;
    static constexpr int kType = std::is_same_v<T, uint8_t> ? ElementType::UInt8 : ElementType::UInt16;
    // Spreads a byte over the full range: for 16 bits the factor is 257, so 128 becomes 32896 and
    // 255 becomes 65535.
    static T fromByte(int v) { return T(uint32_t(v) * (kMax / 255u)); }
    static T full(float strength) { return T(std::lround(strength * float(kMax))); }
    // The opaque blend of the coverage weight O (0 to 65535).
    static T blend(T s, T c, uint32_t O)
    {
        // Adding 32767 rounds to nearest. With s = 0, c = 255 and O = 32768 the result is 128; O =
        // 0 returns s unchanged.
        return T((uint64_t(s) * (65535u - O) + uint64_t(c) * O + 32767u) / 65535u);
    }
    static constexpr float kMaxF = float(kMax);
    static T round(float v) { return T(std::clamp(std::lround(v), 0L, long(kMax))); }
};

template <>
struct ColourSamples<float> {
    static constexpr int kType = ElementType::Float;
    static float fromByte(int v) { return float(v) / 255.0f; }
    static float full(float strength) { return strength; }
    static float blend(float s, float c, uint32_t O)
    {
        const float w = float(O) / 65535.0f;
        return s * (1.0f - w) + c * w;
    }
    static constexpr float kMaxF = 1.0f;
    // Not clamped, so float samples above 1 keep their value.
    static float round(float v) { return v; }
};

} // namespace

// The red channel decides the sample type; without one, 8 bits are assumed.
void ColorTool::Composite(const IRect& rect)
{
    const DataChannel* red = snapshot_.channel(ChannelId::Red);
    const int type = red ? red->elementType() : ElementType::UInt8;
    if (type == ElementType::UInt8)
        CompositeAs<uint8_t>(rect);
    else if (type == ElementType::UInt16)
        CompositeAs<uint16_t>(rect);
    else
        CompositeAs<float>(rect);
}

// Blends tile by tile. Uniform mask tiles are skipped or filled without reading pixels; others are
// read from the snapshot, blended pixel by pixel and written to working_.
template <class T>
void ColorTool::CompositeAs(const IRect& rect)
{
    using Samples = ColourSamples<T>;
    const uint32_t s = uint32_t(std::lround(strokeStrength_ * 100.0f));
    const T a = Samples::full(strokeStrength_);
    const T cb[3] = {Samples::fromByte(strokeColor_.red()), Samples::fromByte(strokeColor_.green()),
                     Samples::fromByte(strokeColor_.blue())};
    const bool fullAlpha = float(a) == Samples::kMaxF;
    const DataChannel& mask = mask_.mask();
    const PixelFormat format = useAlpha_ ? PixelFormat({ChannelId::Red, ChannelId::Green, ChannelId::Blue, ChannelId::Alpha},
                                                       Samples::kType)
                                         : PixelFormat({ChannelId::Red, ChannelId::Green, ChannelId::Blue}, Samples::kType);
    const int n = format.count();
    std::vector<T> pixels;
    std::vector<uint16_t> coverage;

    const IRect r = rect.intersected(snapshot_.rect());
    for (int ty = r.top / kColourTile; ty * kColourTile < r.bottom; ++ty)
        for (int tx = r.left / kColourTile; tx * kColourTile < r.right; ++tx) {
            const IRect part = IRect(tx * kColourTile, ty * kColourTile, (tx + 1) * kColourTile, (ty + 1) * kColourTile).intersected(r);
            const int tile = mask.tileNumber(tx, ty);
            if (mask.isTileUniform(tile)) {
                uint16_t v = 0;
                mask.tileValue(tile, &v);
                const uint32_t scaled = uint32_t(v) * s;
                // The rounded weight is 0 here, so the colour would change nothing: v = 1 at s =
                // 49 is skipped, at s = 50 it is not.
                if (scaled + 50 < 100)
                    continue;
                // In this range the rounded weight is 65535, the full colour. Only v = 65535 at s
                // = 100, giving 6553500, gets here.
                if (scaled >= 6553450 && scaled <= 6553549) {
                    const T full[4] = {cb[0], cb[1], cb[2], a};
                    fillRect(working_, part, full, format);
                    continue;
                }
            }
            pixels.resize(size_t(part.area()) * size_t(n));
            coverage.resize(size_t(part.area()));
            getData(snapshot_, part, pixels.data(), 0, format);
            getData(PixelPlane(mask, ChannelId::Mask), part, coverage.data(), 0, kColourMask16);
            for (size_t i = 0; i < coverage.size(); ++i) {
                const uint32_t N = coverage[i];
                if (N == 0)
                    continue;
                T* p = pixels.data() + i * size_t(n);
                if (!useAlpha_) {
                    // Mask times strength percent, rounded: N = 65535 at s = 50 gives 32768. The
                    // largest product, 6553500, fits in 32 bits.
                    const uint32_t O = (N * s + 50) / 100;
                    for (int c = 0; c < 3; ++c)
                        p[c] = Samples::blend(p[c], cb[c], O);
                } else if (N == 65535 && fullAlpha) {
                    p[0] = cb[0];
                    p[1] = cb[1];
                    p[2] = cb[2];
                    p[3] = a;
                } else {
                    // ab is the brush's share and as what still shows of the picture. With ab =
                    // 0.5 over a picture alpha of 0.5, as = 0.25 and alpha = 0.75, so the colour
                    // is two thirds brush and one third picture.
                    const float ab = float(a) * (float(N) / 65535.0f) / Samples::kMaxF;
                    const float as = (1.0f - ab) * (float(p[3]) / Samples::kMaxF);
                    const float alpha = as + ab;
                    p[3] = Samples::round(alpha * Samples::kMaxF);
                    // Leaves the colour samples alone when the result is fully transparent, and
                    // avoids dividing by a zero alpha below.
                    if (p[3] == T(0))
                        continue;
                    for (int c = 0; c < 3; ++c)
                        p[c] = Samples::round((float(cb[c]) * ab + float(p[c]) * as) / alpha);
                }
            }
            setData(working_, part, pixels.data(), 0, format);
        }
}

} // namespace Pelor
