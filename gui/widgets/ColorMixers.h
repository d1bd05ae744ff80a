#pragma once

// The hexagonal six-channel weight mixer of the black-and-white adjustment,
// the hue and saturation wheel, and the small resource helpers the option
// panels share (skin pixmaps, state icons, the compiled-in Roboto font).

#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <array>

namespace Pelor::GUI {

class GrayMixer : public QWidget {
    Q_OBJECT
public:
    explicit GrayMixer(QWidget* parent = nullptr);

    // Weights lie in [-2, 3].
    void setValues(const float values[6]);
    std::array<float, 6> values() const { return m_weights; }
    QSize sizeHint() const override;

    // The radius of a weight: round(((w + 2) / 5 x 49 + 15) x scale).
    static int radiusOf(float weight, double scale);

signals:
    void changed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The channel under a point and the weight there.
    void probe(const QPoint& pos, int& channel, float& weight) const;

    std::array<float, 6> m_weights{{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}};
    int m_activeChannel = -1;
    bool m_changePending = false;
    bool m_pressed = false;
};

class HueSaturationWidget : public QWidget {
    Q_OBJECT
public:
    explicit HueSaturationWidget(QWidget* parent = nullptr);

    // hue in [0, 1) from the right, clockwise; saturation in [0, 1].
    void setValue(float hue, float saturation);
    std::pair<float, float> value() const { return {m_hue, m_saturation}; }
    // The wheel image of side t (transparent outside the disc).
    static QImage wheelImage(int side);

signals:
    void changed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void apply(const QPoint& pos);
    void store(float hue, float saturation);

    float m_hue = 0;
    float m_saturation = 0;
    bool m_changePending = false;
    bool m_pressed = false;
    QImage m_wheel;
};

// ":/png/Resources/" + name, else ":/png/" + name.
QPixmap loadResourcePixmap(const QString& name);
// The icon of the "-normal", "-pressed", "-hot", "-disabled" and
// "-pressed-disabled" pixmaps of a base name, those that exist.
QIcon stateIcon(const QString& baseName);
// The compiled-in Roboto family (registered once), or the fallback family.
QFont getRobotoFont();

} // namespace Pelor::GUI
