#pragma once

// Scrubbing a spin box with the mouse: while Control is held over the spin
// box's text the cursor becomes the slider cursor, and a left-button drag
// reports the horizontal pixel steps (stepBy) instead of selecting text.

#include <QObject>
#include <QPoint>

#include <functional>

class QAbstractSpinBox;

class SpinBoxBuster : public QObject {
    Q_OBJECT
public:
    explicit SpinBoxBuster(QObject* parent = nullptr);

    // Filters the spin box and its line edit and connects stepBy to the
    // handler. The spin box also gets "GlobalSliderModeDisable", so the
    // style's own slider-drag mode leaves it to this filter.
    void attach(QAbstractSpinBox* spinBox, std::function<void(int)> handler);

    bool isArmed() const { return armed_; }
    bool isDragging() const { return dragging_; }

signals:
    void stepBy(int v);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showCursor(QObject* target, bool drag);

    bool armed_ = false;
    bool pressed_ = false;
    bool dragging_ = false;
    QPoint last_;
};
