#pragma once

// A slider with two handles setting a lower and an upper bound at least a
// gap apart. The handles move in a real (double) range and report in an
// integer user range; a dragged handle snaps to whole user units. The space
// between the handles can be dragged too, keeping its span.

#include <QColor>
#include <QWidget>

#include <vector>

class PelorDualSlider : public QWidget {
    Q_OBJECT
public:
    enum Grip { None = 0, LeftHandle = 1, RightHandle = 2, Range = 3 };

    explicit PelorDualSlider(QWidget* parent = nullptr);

    void setUserRange(int a, int b);
    void setRealRange(double a, double b);
    void setRealGap(double g);
    void setUserValues(int a, int b);
    void setColors(const std::vector<QColor>& colors);

    int userMinimum() const { return userMin_; }
    int userMaximum() const { return userMax_; }
    double realMinimum() const { return realMin_; }
    double realMaximum() const { return realMax_; }
    double realGap() const { return gap_; }
    double leftRealValue() const { return left_; }
    double rightRealValue() const { return right_; }
    int leftUserValue() const { return toUserValue(left_); }
    int rightUserValue() const { return toUserValue(right_); }
    int pressedGrip() const { return pressed_; }
    int hoveredGrip() const { return hovered_; }
    int handleWidth() const { return handleWidth_; }
    int pixelGap() const { return pixelGap_; }
    const std::vector<QColor>& colors() const { return colors_; }

    int toUserValue(double x) const;
    double toRealValue(int u) const;
    // Centres of the two handles along the track.
    int leftCentre() const;
    int rightCentre() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    void setLeftUserValue(int u);
    void setRightUserValue(int u);
    void setLeftRealValue(double x);
    void setRightRealValue(double x);

signals:
    void leftUserValueChanged(int);
    void rightUserValueChanged(int);
    void leftRealValueChanged(double);
    void rightRealValueChanged(double);
    void userRangeChanged(int, int);
    void realRangeChanged(double, double);
    void editingFinished();

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void readMetrics();
    int halfHandle() const { return handleWidth_ / 2; }
    int trackLength() const;
    double realAtPixel(int offset) const;
    int gripAt(int x) const;
    void emitMoved(double oldLeft, double oldRight);

    int userMin_ = 0;
    int userMax_ = 100;
    double realMin_ = 0.0;
    double realMax_ = 100.0;
    double left_ = 0.0;
    double right_ = 100.0;
    double gap_ = 3.0;
    double pressSum_ = -1.0;
    int pixelGap_ = 0;
    bool rangeBar_ = true;
    int pressed_ = None;
    int hovered_ = None;
    int lastX_ = 0;
    bool dragging_ = false;
    int handleWidth_ = 0;
    int handleHeight_ = 0;
    std::vector<QColor> colors_;
};
