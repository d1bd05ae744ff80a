#pragma once

// A small framed bar showing the tonal scale of a curve axis: a vertical bar
// runs from white at the top to black at the bottom, a horizontal one (a
// square too) from black at the left to white at the right; inverted swaps
// the ends. The ramp runs from the first to the last pixel inside a one-pixel
// frame and is rebuilt on resize only (SetInverted shows at the next resize).
// It takes no input and emits nothing.

#include <QBrush>
#include <QFrame>

namespace Pelor::GUI {

class GradientWidget : public QFrame {
    Q_OBJECT
public:
    explicit GradientWidget(QWidget* parent = nullptr);
    ~GradientWidget() override;

    void SetInverted(bool inverted);
    bool IsInverted() const { return m_inverted; }
    void UpdateBrush();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QBrush m_brush;
    bool m_inverted = false;
};

} // namespace Pelor::GUI
