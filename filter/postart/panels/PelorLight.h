#pragma once

// The light-direction control of the canvas and frame panels: a shaded
// sphere with a cross marker. The user drags the marker; on release the
// widget reports the direction, a point at most 1 from the centre (x to the
// right, y downwards, as on screen).

#include <QFrame>
#include <QImage>
#include <QPointF>

namespace Pelor::GUI {

class PelorLight : public QFrame {
    Q_OBJECT
public:
    explicit PelorLight(QWidget* parent = nullptr);
    ~PelorLight() override;

    QPointF lightValue() const { return lightValue_; }
    const QImage& sphereImage() const { return sphereImage_; }
    // The sphere's radius and the marker's half-length for the widget's size.
    double sphereRadius() const;
    int markerHalfLength() const;

signals:
    void valueChanged(QPointF val);

public slots:
    // Sets the direction without a signal; longer than 1, it is shortened to 1.
    void setValue(QPointF val);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setValueFromPoint(QPointF p);
    void renderSphere();

    QImage sphereImage_;
    QPointF lightValue_;
};

} // namespace Pelor::GUI
