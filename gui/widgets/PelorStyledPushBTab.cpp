/*
 * Prepares the button's fixed look and builds a fresh style option from its current state at each
 * paint.
 */
#include "gui/widgets/PelorStyledPushBTab.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QStyle>

PelorStyledPushBTab::PelorStyledPushBTab(QWidget* parent)
    : QPushButton(parent)
{
    setAutoFillBackground(true);
    setPalette(QApplication::palette());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(20);
    setFocusPolicy(Qt::NoFocus);
    setCheckable(true);
    // Qt applies this among buttons of the same parent, so separate groups need separate parents.
    setAutoExclusive(true);
    setFlat(true);
}

bool PelorStyledPushBTab::event(QEvent* e)
{
    // The palette set on the widget is a copy, so it is fetched again when the style changes.
    if (e->type() == QEvent::StyleChange)
        setPalette(QApplication::palette());
    return QPushButton::event(e);
}

Pelor::Style::StyleOptionStyledTabButton PelorStyledPushBTab::styleOption() const
{
    Pelor::Style::StyleOptionStyledTabButton option;
    option.initFrom(this);
    option.font = font();
    option.marker = m_flag;
    option.checked = isChecked();
    option.enabled = isEnabled();
    option.caption = text();
    return option;
}

void PelorStyledPushBTab::paintEvent(QPaintEvent*)
{
    const Pelor::Style::StyleOptionStyledTabButton option = styleOption();
    QPainter painter(this);
    // The application's style draws, even if a style was set on this widget.
    QApplication::style()->drawControl(QStyle::ControlElement(Pelor::Style::CE_PelorStyledTabButton), &option,
                                       &painter, this);
}
