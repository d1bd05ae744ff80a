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
    setAutoExclusive(true);
    setFlat(true);
}

bool PelorStyledPushBTab::event(QEvent* e)
{
    if (e->type() == QEvent::StyleChange)
        setPalette(QApplication::palette());
    return QPushButton::event(e);
}

StyleOptionPushBTab PelorStyledPushBTab::styleOption() const
{
    StyleOptionPushBTab option;
    option.initFrom(this);
    option.flag = m_flag;
    option.checked = isChecked();
    option.enabled = isEnabled();
    option.text = text();
    return option;
}

void PelorStyledPushBTab::paintEvent(QPaintEvent*)
{
    const StyleOptionPushBTab option = styleOption();
    QPainter painter(this);
    QApplication::style()->drawControl(QStyle::ControlElement(QStyle::CE_CustomBase + kControlElement), &option,
                                       &painter, this);
}
