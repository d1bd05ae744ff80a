#pragma once

// The slider of the parameter widgets: reports the end of an adjustment
// (calculateNowSignal) when a left-button press is released, also when the
// release was lost to another window, and half a second after the last
// wheel step.

#include "gui/widgets/SkinnedSlider.h"

#include <QTimer>

class PelorSlider : public Pelor::GUI::SkinnedSlider {
    Q_OBJECT
public:
    explicit PelorSlider(QWidget* parent = nullptr);

signals:
    void calculateNowSignal();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QTimer wheelTimer_;
    int pressed_ = 0;
};
