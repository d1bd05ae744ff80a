/*
 * Fills one small widget on each paint event, picking one of three ways to paint from the current
 * style and keeping no state.
 */
#include "dataview/ScrollBarsJoint.h"

#include "gui/style/StylePalette.h"
#include "gui/style/StyleSetup.h"

#include <QPainter>

namespace Pelor::DataView {

ScrollBarsJoint::ScrollBarsJoint(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ScrollBarsJoint"));
}

void ScrollBarsJoint::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int w = width();
    const int h = height();
    if (!Style::isModernStyle()) {
        painter.setPen(palette().color(QPalette::Midlight));
        painter.setBrush(palette().brush(QPalette::Window));
        // The outline of a rectangle w - 2 wide ends on pixel w - 2, so a 16 pixel square is
        // framed from 0 to 14.
        painter.drawRect(0, 0, w - 2, h - 2);
        painter.drawLine(0, 0, w - 2, h - 2);
        return;
    }
    const QColor central = Style::extendedColor(Style::ImageWindowCentralWidgetColor);
    if (!Style::isModernDesign())
        painter.fillRect(QRect(QPoint(0, 0), QPoint(w - 1, h - 1)), central);
    else
        painter.fillRect(QRect(QPoint(1, 0), QPoint(w - 1, h)), central);
}

} // namespace Pelor::DataView
