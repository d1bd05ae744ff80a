#pragma once

// The small floating panel next to the mouse pointer that shows the position
// or angle of what a view tool drags (the ruler origin, a guideline) in the
// rulers' unit. A frameless tool window, child of the image window, created
// by the window's RulersAndGuides on first use; it holds one content widget,
// in practice a rich-text label the tools fill.

#include "app/DGeometry.h"
#include "app/Geometry.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace Pelor::DataView {

class RulersAndGuides;

class MouseInfoPanel : public QWidget {
    Q_OBJECT
public:
    // parent: the image window (the rulers object's window).
    MouseInfoPanel(RulersAndGuides* owner, QWidget* parent);

    // The rulers' unit (a row of the units table) and the document
    // resolution (x, y), pixels per inch, of the owner.
    int Unit() const;
    DPoint Resolution() const;

    QWidget* Content() const;
    // Replaces the content (the old one is deleted later); null hides the
    // panel.
    void SetContent(QWidget* content);
    // The content when it is a label; otherwise a new label becomes the
    // content.
    QLabel* Label();

    // The global position for the panel beside a point of the view (viewport
    // pixels): offset pixels right of it, and below it by offset (offset >= 0)
    // or above it (offset < 0), kept on the available area of its screen.
    QPoint PlaceNear(const QPoint& viewportPoint, int offset) const;
    // Moves the panel there and shows it when hidden.
    void ShowAt(const QPoint& viewportPoint, int offset);
    static void hideIfVisible(QWidget* widget);

    // The placement rule itself: global is the point on the screen, size the
    // panel's size, available the screen's available area (inclusive right
    // and bottom). The panel keeps 2 pixels from the left and top edges and
    // 1 from the right and bottom; one pushed left from the right edge above
    // the pointer moves below it when there is room.
    static QPoint PlaceNearIn(const QPoint& global, const QSize& size, int offset, const QRect& available);

    // The position text for an image point: "X:" and "Y:" rows in the unit,
    // each coordinate converted with its own axis's resolution and image
    // extent (percent), written with the unit's decimals (pixelDecimals for
    // pixels) and the unit's short name.
    static QString PositionText(const DPoint& imagePoint, int unit, const DPoint& resolution, const ISize& imageSize,
                                int pixelDecimals);
    // One coordinate in the unit: the converted value's text and the suffix.
    static QString CoordinateText(double pixels, int unit, double resolution, int extent, int pixelDecimals);
    static QString UnitSuffix(int unit);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* GPUView() const;

    RulersAndGuides* owner_;
    QVBoxLayout* layout_;
};

} // namespace Pelor::DataView
