/*
 * Gives a floating panel its text and its place beside the pointer. The text functions are static
 * and take unit and resolution as arguments, so a caller can read Unit() and Resolution(), fill
 * Label() and then call ShowAt(). The content is not kept in a member: Content() reads it back
 * from the layout, which SetContent() keeps at one item at most.
 */
#include "dataview/MouseInfoPanel.h"

#include "app/Units.h"
#include "dataview/RulersAndGuides.h"
#include "dataview/ViewUnits.h"
#include "dataview/gpu/FastViewport.h"
#include "dataview/gpu/GPUWidget.h"
#include "gui/style/StyleSetup.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLayoutItem>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

#include <algorithm>

namespace Pelor::DataView {

namespace MouseInfoPanelDetail {
namespace {

// The style's frame of a floating information panel.
constexpr int kInfoPanelFrame = 0xF0000002;

const UnitRow& rowOf(int unit)
{
    // An index outside the table falls back to the pixel row, so the text functions accept any
    // int.
    return unitRow(unit >= 0 && unit < kUnitCount ? unit : kUnitPixels);
}

} // namespace
} // namespace MouseInfoPanelDetail

using namespace MouseInfoPanelDetail;

MouseInfoPanel::MouseInfoPanel(RulersAndGuides* owner, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), owner_(owner)
{
    if (Style::isModernStyle()) {
        // Qt needs this attribute set before the native window is created, hence here in the
        // constructor.
        setAttribute(Qt::WA_TranslucentBackground);
        setAutoFillBackground(false);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(3, 3, 7, 7);
    layout_->setSpacing(2);
    // The panel never keeps the keyboard focus.
    setFocusProxy(parent);
}

int MouseInfoPanel::Unit() const
{
    if (!owner_)
        return kUnitPixels;
    RulerColors colors;
    owner_->GetRulerColors(colors);
    return colors.unit;
}

DPoint MouseInfoPanel::Resolution() const
{
    return owner_ ? owner_->Resolution() : DPoint(kFallbackResolution, kFallbackResolution);
}

QWidget* MouseInfoPanel::Content() const
{
    QLayoutItem* item = layout_->itemAt(0);
    return item ? item->widget() : nullptr;
}

void MouseInfoPanel::SetContent(QWidget* content)
{
    // takeAt() passes the layout item to the caller, which must delete it; the widget inside is
    // not deleted with it. The old widget is hidden at once because deleteLater() only acts back
    // in the event loop. If the same widget is passed again, it survives and only its item is
    // renewed.
    if (QLayoutItem* item = layout_->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            if (old != content) {
                old->hide();
                old->deleteLater();
            }
        }
        delete item;
    }
    if (!content) {
        hide();
        return;
    }
    content->setFocusProxy(parentWidget());
    layout_->addWidget(content);
}

QLabel* MouseInfoPanel::Label()
{
    if (auto* label = qobject_cast<QLabel*>(Content()))
        return label;
    auto* label = new QLabel(this);
    label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    label->setScaledContents(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetContent(label);
    return label;
}

QWidget* MouseInfoPanel::GPUView() const
{
    if (owner_) {
        if (GPU::FastViewport* viewport = owner_->MainViewport())
            if (viewport->Widget())
                return viewport->Widget();
    }
    return parentWidget();
}

QPoint MouseInfoPanel::PlaceNear(const QPoint& viewportPoint, int offset) const
{
    const QWidget* view = GPUView();
    const QPoint global = view ? view->mapToGlobal(viewportPoint) : viewportPoint;
    QScreen* screen = QGuiApplication::screenAt(global);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    const QWidget* content = Content();
    const QSize hint = content ? content->sizeHint() : sizeHint();
    // std::clamp requires low <= high, which the inner std::max guarantees even if a maximum is
    // below its minimum.
    const QSize size(std::clamp(hint.width(), minimumWidth(), std::max(minimumWidth(), maximumWidth())),
                     std::clamp(hint.height(), minimumHeight(), std::max(minimumHeight(), maximumHeight())));
    return PlaceNearIn(global, size, offset, available);
}

// Only x uses the size of a negative offset; vertically the panel then ends 5 pixels below the
// point. Example: point (1900, 500), size 100x40, offset -16, area 0..1919 by 0..1079. The start
// is (1916, 465), dx is 1918 - 2016 = -98 and dy is 0. The panel would now cover the point, and
// 465 + 80 fits above 1078, so dy grows by 40 and the result is (1818, 505).
QPoint MouseInfoPanel::PlaceNearIn(const QPoint& global, const QSize& size, int offset, const QRect& available)
{
    const int w = size.width();
    const int h = size.height();
    const int x = global.x() + std::abs(offset);
    const int y = offset >= 0 ? global.y() + offset : global.y() + 5 - h;
    if (available.isEmpty())
        return {x, y};
    int dx = (available.left() + 2) - x;
    if (dx <= 0)
        dx = std::min(0, (available.right() - 1) - (x + w));
    int dy = (available.top() + 2) - y;
    if (dy <= 0)
        dy = std::min(0, (available.bottom() - 1) - (y + h));
    // Pushed left from the right edge while above the pointer: below it
    // instead, where the panel does not cover the pointer.
    if (offset < 0 && dx < 0 && y + 2 * h <= available.bottom() - 1)
        dy += h;
    return {x + dx, y + dy};
}

void MouseInfoPanel::ShowAt(const QPoint& viewportPoint, int offset)
{
    // Moving before show() makes the panel appear in its place instead of jumping there.
    move(PlaceNear(viewportPoint, offset));
    if (!isVisible()) {
        show();
        raise();
    }
}

void MouseInfoPanel::hideIfVisible(QWidget* widget)
{
    if (widget && widget->isVisible())
        widget->hide();
}

QString MouseInfoPanel::UnitSuffix(int unit)
{
    return unitShortName(QString::fromLatin1(rowOf(unit).key));
}

QString MouseInfoPanel::CoordinateText(double pixels, int unit, double resolution, int extent, int pixelDecimals)
{
    const UnitRow& row = rowOf(unit);
    double value = pixels;
    // Rows are compared by address, so a unit that rowOf() replaced by pixels skips the conversion
    // too.
    if (&row != &unitRow(kUnitPixels))
        value = convertUnit(unitRow(kUnitPixels), row, extent, pixels, resolution);
    return formatUnitValue(row, pixelDecimals, value);
}

QString MouseInfoPanel::PositionText(const DPoint& imagePoint, int unit, const DPoint& resolution,
                                     const ISize& imageSize, int pixelDecimals)
{
    const QString suffix = UnitSuffix(unit);
    // The four-argument arg() substitutes in a single pass, so a percent sign inside a value or
    // suffix is not taken for a placeholder.
    return QStringLiteral("<html><body><table><tr><td align=right>X: </td><td align=right>%1%2</td></tr><tr>"
                          "<td align=right>Y: </td><td align=right>%3%4</td></tr></table></body></html>")
        .arg(CoordinateText(imagePoint.x, unit, resolution.x, imageSize.w, pixelDecimals), suffix,
             CoordinateText(imagePoint.y, unit, resolution.y, imageSize.h, pixelDecimals), suffix);
}

void MouseInfoPanel::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before the base class handler runs, since a widget can
        // have only one active painter at a time.
        QPainter painter(this);
        QStyleOptionFrame option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PrimitiveElement(kInfoPanelFrame), &option, &painter, this);
    }
    QWidget::paintEvent(event);
}

} // namespace Pelor::DataView
