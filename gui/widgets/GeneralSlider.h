#pragma once

// The slider of the parameter widgets and the base of the colour slider: it
// jumps to the clicked point instead of paging, reports finalizedValue when
// the user has finished a change (release, or any change not made with the
// mouse), and hands the style a groove brush made from a list of colours.

#include <QBrush>
#include <QColor>
#include <QSlider>

#include <vector>

namespace Pelor::GUI {

class GeneralSlider : public QSlider {
    Q_OBJECT
public:
    explicit GeneralSlider(QWidget* parent = nullptr);

    // Colour-managed: the colours (sRGB) are converted into the profile of
    // the screen that shows the slider and become opaque.
    void setColors(const QColor* colors, int count);
    // The colours as given.
    void setColors(const std::vector<QColor>& colors);
    const std::vector<QColor>& colors() const { return colors_; }
    const QBrush& grooveBrush() const { return groove_; }

    int stepCount() const { return maximum() - minimum() + 1; }
    bool isDragging() const { return pressed_; }
    bool isHovered() const { return hovered_; }
    int halfHandle() const { return halfHandle_; }

    // The value under a point of the widget (before the range clamps it).
    int valueAtPoint(const QPoint& point) const;

signals:
    void finalizedValue(int value);

public slots:
    void OnValueChanged(int value);
    void OnReleasedValue();

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    virtual void paintGroove();

    int trackLength() const;
    void setHalfHandle(int h) { halfHandle_ = h; }
    int styleHalfHandle() const;

private:
    bool pressed_ = false;
    bool hovered_ = false;
    std::vector<QColor> colors_;
    int halfHandle_ = 0;
    QBrush groove_ = QBrush(Qt::transparent);
};

} // namespace Pelor::GUI
