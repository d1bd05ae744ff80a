/*
 * Paints the before image back into the working plane under a brush, one stroke at a time.
 * BeginStroke empties the mask and fills before_, the point and segment calls stamp coverage into
 * the mask, and FlushStroke passes the changed rectangle to Restore, which writes the blend. A
 * before_ of width 0 is the shared sign that the current stroke restores nothing. The strength is
 * held as a fraction and shown in the panel in percent.
 */
#include "filter/brushes/HistoryTool.h"

#include "datastorage/interpolation/Interpolate3.h"
#include "datastorage/interpolation/Interpolate5.h"
#include "datastorage/processing/TileDrivers.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "filter/brushes/ColorTool.h"

#include <QLoggingCategory>

#include "gui/widgets/PelorParam.h"

#include <QCoreApplication>
#include <QVBoxLayout>

#include <algorithm>

namespace Pelor {

using namespace DataStorage;

namespace {

Q_LOGGING_CATEGORY(brushLog, "filter.brushes")

} // namespace

HistoryTool::HistoryTool(QObject* parent) : BrushTool(parent)
{
    minimumSize = 1;
    maximumSize = 1000;
}

HistoryTool::~HistoryTool()
{
    // Stopped here, while mask_ and before_ still exist, because the stroke overrides use both.
    StopThread();
}

QWidget* HistoryTool::CreateContextUI()
{
    if (!contextPanel_) {
        if (!Window())
            return nullptr;
        QVBoxLayout* layout = NewPanel("m_toolContextUI");
        strengthParam_ = AddStrengthRow(layout, int(std::lround(strength_ * 100.0f)));
        connect(strengthParam_, qOverload<int>(&PelorParam::valueChanged), this, &HistoryTool::setStrength);
        FinishPanel(layout);
        Retranslate();
    }
    // Taken on every call, also for a panel that already stands, so that RestorePanelState goes
    // back to the strength of the latest opening.
    SavePanelState();
    return contextPanel_;
}

void HistoryTool::Retranslate()
{
    if (!contextPanel_)
        return;
    RetranslateCommonRows("Brush size, px", nullptr, "BRUSH_SIZE_PARAM_HINT", nullptr, "HistoryBrush");
    strengthParam_->setText(QCoreApplication::translate("Brushes", "Strength, %", "Common"));
    strengthParam_->setStatusTip(QCoreApplication::translate("Brushes", "HistoryBrush_HINT_Strength"));
}

void HistoryTool::SavePanelState()
{
    BrushTool::SavePanelState();
    savedStrength_ = strength_;
}

void HistoryTool::RestorePanelState()
{
    BrushTool::RestorePanelState();
    strength_ = savedStrength_;
}

void HistoryTool::setDefaults()
{
    // Set directly because the panel row may not exist. If it does, its change to 100 reaches
    // setStrength and yields the same 1.0.
    strength_ = 1.0f;
    BrushTool::setDefaults();
    if (strengthParam_)
        strengthParam_->setValue(int(std::lround(strength_ * 100.0f)));
}

void HistoryTool::Detach()
{
    BrushTool::Detach();
    mask_.release();
}

void HistoryTool::setStrength(int n)
{
    // The lower bound keeps the strength above zero: 0 gives 0.01, 35 gives 0.35 and 250 gives
    // 1.0.
    strength_ = float(std::clamp(n, 1, 100)) / 100.0f;
}

void HistoryTool::setAspect(int n)
{
    SetAspectY(float(std::clamp(n, 1, 100)) / 100.0f);
}

void HistoryTool::BeginStroke()
{
    // The base call goes first: the mask and the checks below take their size from snapshot_,
    // which this class only reads.
    BrushTool::BeginStroke();
    mask_.reset(snapshot_.size());
    // Emptied before the early returns, so that no channel of the previous stroke remains when the
    // before image is absent or of another size.
    before_ = PixelPlane();
    useAlpha_ = false;
    if (!beforeImage || beforeImage->isEmpty())
        return;
    if (beforeImage->size() != snapshot_.size()) {
        qCWarning(brushLog, "Restore brush: the before image is %dx%d, the picture %dx%d; nothing is restored",
                  beforeImage->size().w, beforeImage->size().h, snapshot_.width(), snapshot_.height());
        return;
    }
    before_ = PixelPlane(ChannelSet(), ElementType::UInt8, snapshot_.size());
    for (int id = 1; id <= ChannelId::Alpha; ++id) {
        // Alpha is taken even if the picture has none, because a translucent before image still
        // has to weigh the blend.
        if (id != ChannelId::Alpha && !snapshot_.hasChannel(id))
            continue;
        const DataChannel* c = beforeImage->channel(id);
        if (c && c->size() == snapshot_.size())
            before_.setChannel(id, *c);
    }
    // Decided once per stroke; it makes Restore choose the five-input operation with both alphas
    // over the plain three-input one.
    useAlpha_ = hasTranslucentAlpha(before_.channel(ChannelId::Alpha));
}

void HistoryTool::EndStroke()
{
    BrushTool::EndStroke();
    before_ = PixelPlane();
}

void HistoryTool::CancelStroke()
{
    BrushTool::CancelStroke();
    before_ = PixelPlane();
}

StrokeBrush HistoryTool::restoringBrush()
{
    // Without a before image the coverage is recorded but nothing changes:
    // no tiles to copy, no undo step.
    StrokeBrush brush = strokeBrush();
    if (before_.width() == 0)
        brush.changed = nullptr;
    return brush;
}

void HistoryTool::StrokePoint(const StrokeMessage& m)
{
    if (m.kind == StrokeMessage::Press)
        mask_.stampPoint(restoringBrush(), float(m.x), float(m.y));
}

void HistoryTool::StrokeSegment(const StrokeMessage& from, const StrokeMessage& to)
{
    mask_.stampSegment(restoringBrush(), float(from.x), float(from.y), float(to.x), float(to.y));
}

void HistoryTool::FlushStroke(bool)
{
    // The pending rectangle is taken even when there is nothing to restore, so it does not pile up
    // in the mask.
    const IRect r = mask_.takePendingRect();
    if (!r.isEmpty() && before_.width() > 0)
        Restore(tileAligned(r, snapshot_.size()));
}

void HistoryTool::Restore(const IRect& rect)
{
    // The blend starts from the snapshot, not from the working plane, so a rectangle can be
    // recomputed as the mask grows. With 200 in the snapshot, 100 before, full coverage and
    // strength 0.5, a linear blend gives 150 on every pass; starting from the working plane, a
    // second pass would give 125.
    const DataChannel& mask = mask_.mask();
    const Region region(rect);
    // A missing Alpha on either side is opaque.
    auto opaqueLike = [&](const DataChannel* like) {
        DataChannel c(snapshot_.size(), like ? like->elementType() : ElementType::UInt8);
        c.fillRectMax(c.rect());
        return c;
    };
    const DataChannel* beforeAlpha = before_.channel(ChannelId::Alpha);
    const DataChannel* snapAlpha = snapshot_.channel(ChannelId::Alpha);
    // Declared outside the condition because snapAlpha may point to it until the end of the
    // method.
    DataChannel opaqueSnap;
    if (useAlpha_ && !snapAlpha) {
        opaqueSnap = opaqueLike(beforeAlpha);
        snapAlpha = &opaqueSnap;
    }

    for (int id = 1; id <= 12; ++id) {
        const DataChannel* s = snapshot_.channel(id);
        const DataChannel* b = before_.channel(id);
        if (!s || !b)
            continue;
        DataChannel* w = working_.channelForWrite(id);
        ProcessingTarget dst{w, region};
        if (useAlpha_) {
            const BaseDataProcessing::ptr_t op =
                createDataProcessing_ipol5(w->elementType(), s->elementType(), b->elementType(), mask.elementType());
            // Without an operation for these element types the channel stays as it is and the
            // others go on.
            if (!op)
                continue;
            op->setOpacity(strength_);
            runDataProcessing5(op.get(), dst, {s, {}}, {snapAlpha, {}}, {b, {}}, {beforeAlpha, {}}, {&mask, {}},
                               nullptr);
        } else {
            const BaseDataProcessing::ptr_t op =
                createDataProcessing_ipol3(w->elementType(), s->elementType(), b->elementType(), mask.elementType());
            if (!op)
                continue;
            op->setOpacity(strength_);
            runDataProcessing3(op.get(), dst, {s, {}}, {b, {}}, {&mask, {}}, nullptr);
        }
    }
    if (useAlpha_ && working_.hasChannel(ChannelId::Alpha)) {
        DataChannel* w = working_.channelForWrite(ChannelId::Alpha);
        const BaseDataProcessing::ptr_t op = createDataProcessing_ipol3(w->elementType(), snapAlpha->elementType(),
                                                                         beforeAlpha->elementType(), mask.elementType());
        if (op) {
            op->setOpacity(strength_);
            ProcessingTarget dst{w, region};
            runDataProcessing3(op.get(), dst, {snapAlpha, {}}, {beforeAlpha, {}}, {&mask, {}}, nullptr);
        }
    }
}

} // namespace Pelor
