/*
 * Puts gallery cells into a chosen state and paints real widgets in them. There are two routes to
 * a state: forceState edits a filled option record, while prepareWidget works on a live widget
 * through attributes, events and setters. WidgetRow takes the second route, measuring one
 * throwaway widget for its size and then making a new one for each painted cell. Lengths are given
 * in design units and scaled through GalleryContext::px.
 */
#include "tools/stylegallery/GalleryRows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QHoverEvent>
#include <QLayout>
#include <QPainter>
#include <QStyleOption>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace Pelor::StyleGallery {

QString stateName(CellState state)
{
    switch (state) {
    case CellState::Normal:
        return QStringLiteral("normal");
    case CellState::Hover:
        return QStringLiteral("hover");
    case CellState::Pressed:
        return QStringLiteral("pressed");
    case CellState::Checked:
        return QStringLiteral("checked");
    case CellState::Disabled:
        return QStringLiteral("disabled");
    case CellState::Focus:
        return QStringLiteral("focus");
    }
    // Reached only by a value outside the enumerators; the result is then a null string.
    return QString();
}

int GalleryContext::px(double design) const
{
    // Rounds to the nearest pixel, halves away from zero: 22 at scale 1.25 is 27.5 and becomes 28.
    return int(std::lround(design * scale));
}

void forceState(QStyleOption& option, CellState state)
{
    switch (state) {
    case CellState::Normal:
        break;
    case CellState::Hover:
        option.state |= QStyle::State_MouseOver;
        break;
    case CellState::Pressed:
        // A pressed control is also under the mouse, and it cannot be sunken and raised at once.
        option.state |= QStyle::State_Sunken | QStyle::State_MouseOver;
        option.state &= ~QStyle::State_Raised;
        break;
    case CellState::Checked:
        option.state |= QStyle::State_On;
        option.state &= ~QStyle::State_Off;
        break;
    case CellState::Disabled:
        option.state &= ~(QStyle::State_Enabled | QStyle::State_MouseOver | QStyle::State_HasFocus);
        // Clearing the flag does not change colours; the group must be switched as well for
        // palette lookups by role to give the disabled ones.
        option.palette.setCurrentColorGroup(QPalette::Disabled);
        break;
    case CellState::Focus:
        option.state |= QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
        break;
    }
}

void prepareWidget(QWidget* widget, CellState state)
{
    switch (state) {
    case CellState::Normal:
        break;
    case CellState::Hover: {
        // The attribute covers styles that ask underMouse(); the events below cover widgets that
        // track hovering in their handlers.
        widget->setAttribute(Qt::WA_Hover);
        widget->setAttribute(Qt::WA_UnderMouse);
        const QPointF centre = QRectF(widget->rect()).center();
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(widget, &enter);
        QHoverEvent hoverEnter(QEvent::HoverEnter, centre, QPointF(-1, -1));
        QCoreApplication::sendEvent(widget, &hoverEnter);
        QHoverEvent hoverMove(QEvent::HoverMove, centre, centre);
        QCoreApplication::sendEvent(widget, &hoverMove);
        break;
    }
    case CellState::Pressed:
        widget->setAttribute(Qt::WA_UnderMouse);
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            button->setDown(true);
        break;
    case CellState::Checked:
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            // Must come first, because setChecked does nothing on a button that is not checkable.
            button->setCheckable(true);
            button->setChecked(true);
        } else if (auto* box = qobject_cast<QGroupBox*>(widget); box && box->isCheckable()) {
            box->setChecked(true);
        }
        break;
    case CellState::Disabled:
        widget->setEnabled(false);
        break;
    case CellState::Focus:
        widget->setFocusPolicy(Qt::StrongFocus);
        // The attribute is set on the window, since that is where QStyleOption::initFrom looks for
        // it.
        widget->window()->setAttribute(Qt::WA_KeyboardFocusChange);
        widget->setFocus(Qt::TabFocusReason);
        break;
    }
}

namespace {

// A design length of 0 takes the hint (within bounds); the widget's own
// minimum wins over either, as it would in a layout.
int designDimension(double design, int hint, int minimum, const GalleryContext& context)
{
    // At scale 1 a hint of 500 is cut to 300, and a hint of 0 is raised to 4.
    const int length = design == 0 ? std::clamp(hint, 4, context.px(300)) : context.px(design);
    return std::max(length, minimum);
}

} // namespace

WidgetRow::WidgetRow(QString name, QSizeF design, Make make, Draw draw)
    : m_name(std::move(name)), m_design(design), m_make(std::move(make)), m_draw(std::move(draw))
{
}

QSize WidgetRow::contentSize(const GalleryContext& context)
{
    // Measured once and then kept, so the scale of the first context decides the row's size.
    if (!m_size.isValid()) {
        QWidget* widget = m_make(context);
        // Polishing can change the font and metrics, so it has to precede the size hint.
        widget->ensurePolished();
        QSize hint = widget->sizeHint();
        if (!hint.isValid())
            hint = QSize(context.px(80), context.px(24));
        const QSize minimum = widget->minimumSize();
        m_size = QSize(designDimension(m_design.width(), hint.width(), minimum.width(), context),
                       designDimension(m_design.height(), hint.height(), minimum.height(), context));
        delete widget;
    }
    return m_size;
}

void WidgetRow::paint(QPainter& painter, const QRect& rect, CellState state, const GalleryContext& context)
{
    QWidget* widget = m_make(context);
    widget->setGeometry(QRect(QPoint(0, 0), rect.size()));
    if (!widget->isWindow()) // popups and dialogs are rendered, never shown
        widget->show();
    // Delivers pending layout requests now, so that they cannot move the widget after its geometry
    // is set again below.
    QCoreApplication::sendPostedEvents();
    // A parent's layout (the tool bar's main window) may have moved or
    // resized the widget meanwhile.
    widget->setGeometry(QRect(QPoint(0, 0), rect.size()));
    if (widget->isWindow() && widget->layout()) {
        // A window that is never shown gets no resize event before it is
        // rendered: its layout places the children at the cell's size now.
        widget->layout()->invalidate();
        widget->layout()->activate();
    }
    // Comes after the final geometry, because hover events are aimed at the widget's centre.
    prepareWidget(widget, state);
    painter.save();
    painter.translate(rect.topLeft());
    // Without a draw function, DrawChildren alone is passed, so the widget's window background is
    // not filled in.
    if (m_draw)
        m_draw(widget, painter, state, context);
    else
        widget->render(&painter, QPoint(), QRegion(QRect(QPoint(0, 0), rect.size())), QWidget::DrawChildren);
    painter.restore();
    delete widget;
}

} // namespace Pelor::StyleGallery
