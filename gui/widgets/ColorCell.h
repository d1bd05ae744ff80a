#pragma once

// An 18 x 18 swatch holding one colour value: it is dragged from and dropped
// on, and reports clicks. The colour dialog keeps its custom colours in them.

#include "gui/widgets/ColorExchangeMetaType.h"

#include <QFrame>
#include <QPoint>

namespace Pelor::GUI {

class ColorCell : public QFrame {
    Q_OBJECT
public:
    explicit ColorCell(QWidget* parent = nullptr);
    ~ColorCell() override;

    // Written and read directly by the owner, which repaints after a write.
    Pelor::DataStorage::ColorExchange color;

signals:
    void colorSelected(Pelor::DataStorage::ColorExchange color);
    void activeCell();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool m_dragArmed = false;
    QPoint m_pressPos;
};

// Starts the copy drag of a colour value as every colour swatch does: the
// value in the colour MIME type, a 16 x 16 pixmap of its screen colour with a
// black outline, hot spot (7, 7).
void startColorDrag(QWidget* source, const Pelor::DataStorage::ColorExchange& color);

} // namespace Pelor::GUI
