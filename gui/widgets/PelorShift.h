#pragma once

// The shift pad: a square handle on a cross that sets a two-dimensional
// offset, both coordinates in -1..1 with y pointing up. shiftChanged reports
// every new position, valueChanged the position at release.

#include <QFrame>
#include <QPointF>

namespace Pelor::GUI {

class PelorShift : public QFrame {
    Q_OBJECT
public:
    explicit PelorShift(QWidget* parent = nullptr);

    QPointF value() const { return value_; }
    void setValue(QPointF p);
    // The value a pointer position stands for, clamped to -1..1.
    QPointF valueAt(const QPoint& pos) const;
    // The handle's centre for the current value.
    QPoint handleCentre() const;

    QSize sizeHint() const override;

signals:
    void valueChanged(QPointF pt);
    void shiftChanged(QPointF pt);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Geometry {
        int cx, cy, left, right, up, down;
    };
    Geometry geometry() const;
    int frameExtent() const;

    QPointF value_;
};

} // namespace Pelor::GUI
