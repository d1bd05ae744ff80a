#pragma once

// A colour spectrum (hue across, lightness down) from which the user picks a
// colour by clicking or dragging, with hover feedback. Shown through colour
// management; a grey copy is shown while the widget is disabled.

#include "gui/widgets/ColorWidget.h"

#include <QCursor>
#include <QImage>
#include <QRect>

namespace Pelor::GUI {

class ColorPalette : public QWidget {
    Q_OBJECT
public:
    explicit ColorPalette(QWidget* parent = nullptr);
    ~ColorPalette() override;

    const Pelor::DataStorage::ColorExchange& current() const { return m_current; }
    int cellSize() const { return m_cellSize; }
    // The spectrum as shown (enabled and disabled); built on the next paint.
    const QImage& image() const { return m_image; }
    const QImage& grayImage() const { return m_grayImage; }
    // The unprocessed colour at a widget point; false outside the pick area.
    bool colorAt(const QPoint& pos, Pelor::DataStorage::ColorExchange& color) const;

signals:
    void colorFinished(Pelor::DataStorage::ColorExchange color);
    void colorSelected(Pelor::DataStorage::ColorExchange color);
    void colorHoverEnter(Pelor::DataStorage::ColorExchange color);
    void colorHoverLeave();

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateCellSize();
    void rebuildImages();

    QCursor m_eyedropperCursor;
    QImage m_image;
    QImage m_grayImage;
    QRect m_cachedRect = QRect(QPoint(0, 0), QPoint(-1, -1));
    SwatchFrame m_frame;
    int m_cellSize = 11;
    float m_lightnessOffset = 0;
    Pelor::DataStorage::ColorExchange m_current;
};

} // namespace Pelor::GUI
