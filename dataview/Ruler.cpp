#include "dataview/Ruler.h"

#include "app/PelorApplication.h"
#include "app/Units.h"
#include "dataview/RulerSegment.h"
#include "dataview/RulersAndGuides.h"
#include "gui/style/StyleResources.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace Pelor::DataView {

Ruler::Ruler(int orientation, RulersAndGuides* owner, QWidget* parent)
    : QWidget(parent), orientation_(orientation), owner_(owner)
{
    for (int i = 0; i < kUnitCount; ++i) {
        unitActions_[i] = new QAction(this);
        unitActions_[i]->setCheckable(true);
        unitActions_[i]->setData(i);
        connect(unitActions_[i], &QAction::triggered, this, &Ruler::OnActionUnits_triggered);
    }
    setAutoFillBackground(false);
    Retranslate();
    Rescale();
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &Ruler::showContextMenu);
    if (auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance()))
        connect(app, &PelorApplication::styleScaleChanged, this, &Ruler::Rescale);
}

void Ruler::Retranslate()
{
    for (int i = 0; i < kUnitCount; ++i)
        unitActions_[i]->setText(unitName(i));
}

void Ruler::Rescale()
{
    horizontalCursor_ = Style::styleCursor("split_hor_cursor.svg");
    verticalCursor_ = Style::styleCursor("split_ver_cursor.svg");
}

QAction* Ruler::UnitAction(int unit) const
{
    return unit >= 0 && unit < kUnitCount ? unitActions_[unit] : nullptr;
}

void Ruler::showContextMenu(const QPoint& pos)
{
    RulerColors colors;
    owner_->GetRulerColors(colors);
    QMenu menu(this);
    for (QAction* action : unitActions_) {
        action->setChecked(action->data().toInt() == colors.unit);
        menu.addAction(action);
    }
    menu.exec(mapToGlobal(pos));
}

void Ruler::OnActionUnits_triggered()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    owner_->SetRulerUnit(action->data().toInt());
}

void Ruler::paintEvent(QPaintEvent*)
{
    const GPU::FastViewport* viewport = owner_->MainViewport();
    if (!viewport)
        return;
    RulerColors colors;
    owner_->GetRulerColors(colors);
    if (dirty_ || pixmap_.size() != size()) {
        pixmap_ = QPixmap(size());
        // The part beyond the viewport's segment keeps the ruler background.
        pixmap_.fill(colors.background);
        const DPoint resolution = owner_->Resolution();
        DrawRulerSegment(pixmap_, orientation_, *viewport, 0, *owner_, colors, resolution.x, resolution.y);
        dirty_ = false;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, pixmap_);
    painter.setPen(QPen(colors.mouseMark, 1));
    const QPoint p = mapFromGlobal(mousePos_);
    if (orientation_ == Qt::Horizontal) {
        if (mousePos_.x() != 0)
            painter.drawLine(p.x(), 0, p.x(), height() - 1);
    } else if (mousePos_.y() != 0) {
        painter.drawLine(0, p.y(), width() - 1, p.y());
    }
}

CornerWidget::CornerWidget(RulersAndGuides* owner, QWidget* parent) : QWidget(parent), owner_(owner) {}

void CornerWidget::paintEvent(QPaintEvent*)
{
    RulerColors colors;
    owner_->GetRulerColors(colors);
    QPainter painter(this);
    painter.fillRect(rect(), colors.background);
}

void CornerWidget::mouseDoubleClickEvent(QMouseEvent*)
{
    owner_->SetOrigin(IPoint(0, 0));
}

} // namespace Pelor::DataView
