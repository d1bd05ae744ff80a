// The preset thumbnails of the painting window: the reduced image, the
// queue of presets without a picture, the batches painted on the thumbnail
// job's threads, and the popup beside the open preset list.

#include "filter/window/PluginUI.h"

#include "datastorage/pyramids/DataPyramid.h"
#include "filter/window/DataUtils.h"
#include "filter/window/PostArtPage.h"
#include "gui/style/StyleScaling.h"
#include "gui/widgets/PelorComboBox.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include <cmath>

using namespace Pelor;
using Pelor::Thumbnails::CalcItem;
using Pelor::Thumbnails::CalcItemFn;

namespace {

// Only the preset is filled in; the picture arrives with the job's result, where presetRendered
// reads it.
CalcItem itemOf(const PresetValues& preset)
{
    CalcItem item;
    item.preset = preset;
    return item;
}

// What the popup shows while the thumbnail is being painted.
QPixmap clockPixmap()
{
    QPixmap clock(QStringLiteral(":/images/clock.png"));
    if (!clock.isNull())
        return clock;
    // Without the resource a clock is drawn: a face 40 pixels across, centred at (24, 24) in a 48
    // pixel square, with two hands from the centre.
    clock = QPixmap(48, 48);
    clock.fill(Qt::transparent);
    QPainter p(&clock);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 90, 90), 3));
    p.setBrush(QColor(245, 245, 245));
    p.drawEllipse(QRectF(4, 4, 40, 40));
    p.drawLine(QPointF(24, 24), QPointF(24, 11));
    p.drawLine(QPointF(24, 24), QPointF(33, 28));
    return clock;
}

} // namespace

// Stops the job before touching the source, then rebuilds the reduced image only if the document
// title differs or an image is loaded without a source. The title is recorded only when a source
// was made, so a failed attempt is tried again at the next call.
void PluginUI::refreshThumbnailSource()
{
    stopPresetRendering();
    if (documentTitle_ != thumbDocument_ || (thumbSource_.isNull() && imageLoaded())) {
        thumbSource_ = QImage();
        thumbSize_ = QSize(-1, -1);
        thumbDocument_.clear();
        if (imageLoaded()) {
            thumbSource_ = Thumbnails::makeSource(DataStorage::PixelPlane(data_->sourcePyramid), thumbSize_);
            if (!thumbSource_.isNull())
                thumbDocument_ = documentTitle_;
        }
    }
    // An invalid variant in this role means "no picture yet". Clearing each row makes
    // queueMissingThumbnails take up the whole list again, even when the source was kept.
    for (int i = 0; i < ui_.comboPresets->count(); ++i)
        ui_.comboPresets->setItemData(i, QVariant(), Qt::UserRole + 1);
    queueMissingThumbnails();
}

// Stopping first empties the queue, so presets left over from the old one are not entered twice.
// With serials 0, 3, 5 and 7 and a picture already on the second row, 5 and 7 are queued.
void PluginUI::queueMissingThumbnails()
{
    stopPresetRendering();
    const QList<PresetValues>& list = presets_[size_t(mode_)];
    for (int i = 0; i < list.size() && i < ui_.comboPresets->count(); ++i) {
        if (list[i].serial <= 0 || ui_.comboPresets->itemData(i, Qt::UserRole + 1).isValid())
            continue;
        thumbQueue_.append(itemOf(list[i]));
        qWarning("Preset Render - Queued at %d (id: %d)\n", i, int(list[i].serial));
    }
    startThumbnailBatch();
}

// Unlike queueMissingThumbnails this leaves a running batch alone: the preset waits in the queue
// until that batch ends. Its old picture is dropped at once, so the popup shows the clock
// meanwhile.
void PluginUI::queuePresetThumbnail(int position)
{
    const QList<PresetValues>& list = presets_[size_t(mode_)];
    if (position < 0 || position >= list.size())
        return;
    ui_.comboPresets->setItemData(position, QVariant(), Qt::UserRole + 1);
    thumbQueue_.append(itemOf(list[position]));
    startThumbnailBatch();
}

void PluginUI::startThumbnailBatch()
{
    // The batch list must not change under a running job, because presetRendered checks its result
    // numbers against that list. The queue is kept, and the finished and canceled handlers call
    // here again.
    if (thumbJob_.isRunning())
        return;
    thumbBatch_ = thumbQueue_;
    thumbQueue_.clear();
    if (thumbBatch_.isEmpty())
        return;
    qWarning("Preview Render started\n");
    PostArtEngine& engine = ui_.postArtPanel->previewEngine();
    // The batch's progress is the job's own.
    const CalcItemFn fn(mode_, thumbSource_, imageLoaded() ? data_->sourcePyramid.size() : ISize(), nullptr, true,
                        engine.library);
    thumbJob_.start(thumbBatch_, fn);
}

void PluginUI::stopPresetRendering()
{
    // What stops the batch (a style switch, a new image) goes on at once:
    // the stopped batch runs out behind, and nothing of it is delivered.
    thumbQueue_.clear();
    thumbJob_.stop();
}

// Here k counts within the batch, not within the preset list. The row is found by serial, since
// the list may have changed after queueing: if result 1 has serial 7 and the list now holds 3, 5,
// 7, the picture goes to row 2. A preset no longer listed has its result dropped.
void PluginUI::presetRendered(int k)
{
    const QList<PresetValues>& list = presets_[size_t(mode_)];
    if (list.isEmpty() || ui_.comboPresets->count() == 0 || k < 0 || k >= thumbBatch_.size())
        return;
    // Only results of the batch under way (or just finished) are there.
    if (!thumbJob_.isResultReadyAt(k))
        return;
    const CalcItem item = thumbJob_.resultAt(k);
    int position = -1;
    for (int i = 0; i < list.size() && position < 0; ++i)
        if (list[i].serial == item.preset.serial)
            position = i;
    qWarning("Rendered at %d (id: %d), idx: %d\n", k, int(item.preset.serial), position);
    if (position < 0 || position >= ui_.comboPresets->count())
        return;
    // A null image is stored as an invalid variant, so the row still counts as missing and is
    // queued again by the next queueMissingThumbnails.
    ui_.comboPresets->setItemData(position, item.image.isNull() ? QVariant() : QVariant(item.image),
                                  Qt::UserRole + 1);
    // The popup may be showing the clock for this row, so it is filled again now that the result
    // is in.
    if (position == highlighted_)
        my_comboPresets_highlighted(position);
}

void PluginUI::presetRenderFinished()
{
    qWarning("Preview Render finished\n");
    // Presets queued while the batch was running are started here; with an empty queue the call
    // does nothing.
    startThumbnailBatch();
}

void PluginUI::presetRenderCanceled()
{
    qWarning("Preview Render canceled\n");
    // stopPresetRendering empties the queue before it stops the job, so anything waiting now was
    // queued after that stop.
    startThumbnailBatch();
}

void PluginUI::my_comboPresets_highlighted(int index)
{
    PelorComboBox* combo = ui_.comboPresets;
    if (!imageLoaded() || !combo->isEnabled() || !combo->view() || !combo->view()->isVisible() || index < 0 ||
        index >= combo->count())
        return;
    const QVariant data = combo->itemData(index, Qt::UserRole + 1);
    QPixmap pixmap;
    if (data.canConvert<QPixmap>() && data.userType() == QMetaType::QPixmap)
        pixmap = data.value<QPixmap>();
    else if (data.userType() == QMetaType::QImage)
        pixmap = QPixmap::fromImage(data.value<QImage>());
    if (pixmap.isNull())
        pixmap = clockPixmap();
    const double s = Style::uiScale();
    // At a scale of 1.5 a 100 by 80 thumbnail gives a target of 150 by 120, a margin of 8 (7.5
    // rounded up) and a gap of 15, hence a popup of 166 by 136.
    const QSize target(int(std::lround(thumbSize_.width() * s)), int(std::lround(thumbSize_.height() * s)));
    // Pictures are only ever reduced; a 48 pixel clock in a wider target keeps its size and is
    // centred by the label.
    if (!pixmap.isNull() && target.width() > 0 && target.width() < pixmap.width())
        pixmap = pixmap.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const int margin = int(std::lround(5 * s));
    const int gap = int(std::lround(10 * s));
    // Built at first use and then kept, with the window as its owner. It takes neither activation
    // nor focus, so the open preset list keeps the keyboard.
    if (!thumbPopup_) {
        thumbPopup_ = new QWidget(this, Qt::ToolTip | Qt::FramelessWindowHint);
        thumbPopup_->setObjectName(QStringLiteral("presetThumbnail"));
        thumbPopup_->setAttribute(Qt::WA_ShowWithoutActivating);
        thumbPopup_->setFocusPolicy(Qt::NoFocus);
        auto* grid = new QGridLayout(thumbPopup_);
        grid->setSpacing(0);
        thumbLabel_ = new QLabel(thumbPopup_);
        thumbLabel_->setAlignment(Qt::AlignCenter);
        grid->addWidget(thumbLabel_, 0, 0);
    }
    static_cast<QGridLayout*>(thumbPopup_->layout())->setContentsMargins(margin, margin, margin, margin);
    thumbLabel_->setPixmap(pixmap);
    // thumbSize_ is (-1, -1) after a reset, so negative sides are raised to zero before the
    // margins are added.
    const QSize size(std::max(target.width(), 0) + 2 * margin, std::max(target.height(), 0) + 2 * margin);
    // While size and visibility stay the same, moving through the list only swaps the picture. The
    // left edge depends on the width, so a new size also needs a new position: with the block at x
    // 500, a gap of 15 and a width of 166 it is 319.
    if (thumbPopup_->isHidden() || thumbPopup_->size() != size) {
        const QPoint corner = ui_.presetBlock->mapToGlobal(QPoint(0, 0));
        thumbPopup_->move(corner.x() - gap - size.width(), corner.y());
        if (thumbPopup_->isHidden())
            thumbPopup_->show();
        if (thumbPopup_->size() != size)
            thumbPopup_->resize(size);
    }
    // Set only once the popup is up, so presetRendered refreshes a row that has really been shown.
    highlighted_ = index;
}

void PluginUI::my_comboPresets_popupHided()
{
    // No row is numbered -1, so results arriving after the list closes are stored without calling
    // up the popup.
    highlighted_ = -1;
    if (thumbPopup_ && thumbPopup_->isVisible())
        thumbPopup_->hide();
}
