#pragma once

// The four bounds of one hue range on a circular hue axis, as fractions 0..1
// of the width: position 0 starts the rising ramp, 1 starts the full-weight
// band, 2 ends it, 3 ends the falling ramp. Any part may cross the right
// edge and continue from the left. Dragging a handle pushes its neighbours
// round the circle so that 0.01 stays between them; dragging the band moves
// all four, dragging a ramp moves its two handles. valueChanged() follows
// about 256 ms after the pointer rests during a drag, and at release when
// the pointer moved since. While inactive the slider draws nothing and
// ignores the mouse.

#include <QPixmap>
#include <QWidget>

#include <array>

namespace Pelor::GUI {

class HueSaturationSlider : public QWidget {
    Q_OBJECT
public:
    explicit HueSaturationSlider(QWidget* parent = nullptr);
    ~HueSaturationSlider() override;

    void setPositions(float p0, float p1, float p2, float p3);
    const std::array<float, 4>& positions() const { return m_positions; }
    void activate();
    void deactivate();
    bool isActive() const { return m_active; }

    // Moves handle k by d, pushing the handles ahead, in at most n steps.
    void pushMove(int k, float d, int n);

signals:
    void valueChanged();

protected:
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    float pointerOf(const QMouseEvent* event) const;
    void buildMarkers(int height);

    std::array<float, 4> m_positions{{0.2f, 0.3f, 0.5f, 0.7f}};
    float m_lastPointer = -1.0f;
    float m_lastSent = -1.0f;
    int m_grabbedHandle = -1;
    int m_grabbedPart = -1;
    QPixmap m_leftImage, m_centreImage, m_rightImage;
    bool m_active = true;
    bool m_pressed = false;
    int m_timer = 0;
    int m_idleTicks = 0;
};

} // namespace Pelor::GUI
