/*
 * Draws the rulers along the view and the corner between them, and turns a left drag that starts
 * on them into a drag in the view. A press installs a tool as the window's internal assistant (the
 * guide tool for a ruler, the origin tool for the corner), and the mouse events that follow are
 * passed on to the view's widget. dragging_ guards this path, so moves and releases are forwarded
 * only after an accepted press. Keys are always passed on. Colours, unit and resolution come from
 * the shared RulersAndGuides owner at each paint.
 */
#include "dataview/Ruler.h"

#include "app/PelorApplication.h"
#include "app/Units.h"
#include "dataview/RulerSegment.h"
#include "dataview/GuideTool.h"
#include "dataview/ImageWindow.h"
#include "dataview/RulersAndGuides.h"
#include "dataview/gpu/FastViewport.h"
#include "dataview/gpu/GPUWidget.h"
#include "gui/style/StyleResources.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace Pelor::DataView {

namespace RulerDetail {
namespace {

// Hands a mouse event of a ruler or the corner to the window's view, where
// the window's event filter gives it to the internal assistant: same type,
// button, buttons and modifiers, at the same global position.
void forwardMouse(ImageWindow* window, QMouseEvent* event)
{
    QWidget* view = window ? window->GPUWidget() : nullptr;
    if (!view)
        return;
    // The position goes through global coordinates because the ruler and the view have different
    // origins. sendEvent returns only after delivery, so the event can live on the stack.
    const QPointF screen = event->screenPos();
    const QPoint global(int(std::lround(screen.x())), int(std::lround(screen.y())));
    QMouseEvent forwarded(event->type(), QPointF(view->mapFromGlobal(global)), QPointF(global), event->button(),
                          event->buttons(), event->modifiers());
    QCoreApplication::sendEvent(view, &forwarded);
}

void forwardKey(ImageWindow* window, QKeyEvent* event)
{
    QWidget* view = window ? window->GPUWidget() : nullptr;
    if (!view)
        return;
    // The repeat flag is false and the count 1, so repeats of a held key reach the view as
    // ordinary presses.
    QKeyEvent forwarded(event->type(), event->key(), event->modifiers(), QString(), false, 1);
    QCoreApplication::sendEvent(view, &forwarded);
}

// The release a drag ends with when the pointer leaves the widget.
QMouseEvent leaveRelease()
{
    // The local position can stay empty because forwardMouse uses only the global one. The button
    // must be the left one, or the release handlers would ignore the event.
    const QPoint global = QCursor::pos();
    return QMouseEvent(QEvent::MouseButtonRelease, QPointF(), QPointF(global), Qt::LeftButton,
                       QGuiApplication::mouseButtons(), QGuiApplication::keyboardModifiers());
}

} // namespace
} // namespace RulerDetail

using namespace RulerDetail;

// The actions must exist before Retranslate writes their texts. Each carries its unit index as
// data, which the menu and the trigger handler read back.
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
    // Under another application class the cast gives null, and the cursors keep the scale they
    // were first loaded with.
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

// The check marks are set from the owner each time the menu opens, so a unit changed elsewhere
// shows correctly. The actions belong to the ruler and outlive the menu, which exists only until
// exec returns.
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

// The action is found through sender(), so a direct call does nothing. Choosing the current unit
// again notifies nobody.
void Ruler::OnActionUnits_triggered()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    RulerColors colors;
    owner_->GetRulerColors(colors);
    const int unit = action->data().toInt();
    if (unit == colors.unit)
        return;
    owner_->SetRulerUnit(unit);
    if (ImageWindow* window = Window())
        window->EmitInternalAssistantChanged();
}

// Null when the parent is not an ImageWindow. Presses then start no drag, and forwarded events are
// dropped.
ImageWindow* Ruler::Window() const
{
    return qobject_cast<ImageWindow*>(parentWidget());
}

void Ruler::mousePressEvent(QMouseEvent* event)
{
    ImageWindow* window = Window();
    if (event->button() != Qt::LeftButton || !window)
        return;
    GuideTool* tool = owner_->RulerGuideTool();
    GPU::FastViewport* viewport = window->MainViewport();
    // A guideline drag starts only if guides from rulers are on, the tool is ready and the
    // viewport is visible; otherwise the press has no effect.
    if (!owner_->RulerGuides() || !tool || !tool->CanStartDrag() || !viewport || !viewport->IsVisible())
        return;
    dragging_ = true;
    setCursor(orientation_ == Qt::Vertical ? horizontalCursor_ : verticalCursor_);
    // The guideline made is vertical from the vertical ruler.
    owner_->SetDraggedRuler(orientation_ == Qt::Vertical ? 1 : 0);
    if (window->IsInternalAssistantActive())
        window->SetInternalAssistant(nullptr);
    // The tool must be installed before the press is forwarded, since it is the assistant that
    // receives it.
    window->SetInternalAssistant(tool);
    forwardMouse(window, event);
}

// Qt keeps sending moves to the widget where the button went down, even when the pointer is over
// the view, so they have to be handed on here.
void Ruler::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging_)
        forwardMouse(Window(), event);
}

void Ruler::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !dragging_)
        return;
    // Cleared before forwarding, so the tool gets one release for each drag: a real release that
    // follows the one made by leaveEvent is ignored.
    dragging_ = false;
    setCursor(Qt::ArrowCursor);
    forwardMouse(Window(), event);
}

// Leaving the ruler during a drag ends it at the cursor's current position, by the same path as a
// real release.
void Ruler::leaveEvent(QEvent* event)
{
    if (dragging_) {
        QMouseEvent release = leaveRelease();
        mouseReleaseEvent(&release);
    }
    QWidget::leaveEvent(event);
}

void Ruler::keyPressEvent(QKeyEvent* event)
{
    forwardKey(Window(), event);
}

void Ruler::keyReleaseEvent(QKeyEvent* event)
{
    forwardKey(Window(), event);
}

void Ruler::paintEvent(QPaintEvent*)
{
    const GPU::FastViewport* viewport = owner_->MainViewport();
    if (!viewport)
        return;
    RulerColors colors;
    owner_->GetRulerColors(colors);
    // The ruler's drawing is cached and redone only when marked dirty or after a resize. The mouse
    // mark is painted over the copy, so moving it does not redraw the segment.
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
    // mousePos_ is in global coordinates. A value of 0 on the ruler's own axis means no mark is
    // drawn.
    const QPoint p = mapFromGlobal(mousePos_);
    if (orientation_ == Qt::Horizontal) {
        if (mousePos_.x() != 0)
            painter.drawLine(p.x(), 0, p.x(), height() - 1);
    } else if (mousePos_.y() != 0) {
        painter.drawLine(0, p.y(), width() - 1, p.y());
    }
}

CornerWidget::CornerWidget(RulersAndGuides* owner, QWidget* parent)
    : QWidget(parent), owner_(owner), setOriginTool_(owner)
{
}

CornerWidget::~CornerWidget()
{
    // The window may not keep an assistant that goes away.
    if (ImageWindow* window = Window())
        if (window->InternalAssistant() == &setOriginTool_)
            window->SetInternalAssistant(nullptr);
}

ImageWindow* CornerWidget::Window() const
{
    return qobject_cast<ImageWindow*>(parentWidget());
}

// Same sequence as on a ruler, with the tool installed first and the press forwarded after it, but
// without conditions on guides or on the viewport.
void CornerWidget::mousePressEvent(QMouseEvent* event)
{
    ImageWindow* window = Window();
    if (event->button() != Qt::LeftButton || !window)
        return;
    dragging_ = true;
    setCursor(Qt::CrossCursor);
    if (window->IsInternalAssistantActive())
        window->SetInternalAssistant(nullptr);
    window->SetInternalAssistant(&setOriginTool_);
    forwardMouse(window, event);
}

void CornerWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging_)
        forwardMouse(Window(), event);
}

void CornerWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !dragging_)
        return;
    dragging_ = false;
    setCursor(Qt::ArrowCursor);
    forwardMouse(Window(), event);
}

// As on a ruler, leaving ends the drag with a made release, after which dragging_ is false and the
// real one is ignored.
void CornerWidget::leaveEvent(QEvent* event)
{
    if (dragging_) {
        QMouseEvent release = leaveRelease();
        mouseReleaseEvent(&release);
    }
    QWidget::leaveEvent(event);
}

void CornerWidget::keyPressEvent(QKeyEvent* event)
{
    forwardKey(Window(), event);
}

void CornerWidget::keyReleaseEvent(QKeyEvent* event)
{
    forwardKey(Window(), event);
}

void CornerWidget::paintEvent(QPaintEvent*)
{
    RulerColors colors;
    owner_->GetRulerColors(colors);
    QPainter painter(this);
    painter.fillRect(rect(), colors.background);
}

// Puts the origin back at (0, 0). QWidget's own handler is not called, because it would treat the
// double click as another press and start a new origin drag.
void CornerWidget::mouseDoubleClickEvent(QMouseEvent*)
{
    owner_->SetOrigin(IPoint(0, 0));
}

} // namespace Pelor::DataView
