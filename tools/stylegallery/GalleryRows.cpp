#include "tools/stylegallery/GalleryRows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QHoverEvent>
#include <QStyleOption>
#include <QWidget>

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
    return QString();
}

int GalleryContext::px(double design) const
{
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
        option.state |= QStyle::State_Sunken | QStyle::State_MouseOver;
        option.state &= ~QStyle::State_Raised;
        break;
    case CellState::Checked:
        option.state |= QStyle::State_On;
        option.state &= ~QStyle::State_Off;
        break;
    case CellState::Disabled:
        option.state &= ~(QStyle::State_Enabled | QStyle::State_MouseOver | QStyle::State_HasFocus);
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
        widget->window()->setAttribute(Qt::WA_KeyboardFocusChange);
        widget->setFocus(Qt::TabFocusReason);
        break;
    }
}

} // namespace Pelor::StyleGallery
