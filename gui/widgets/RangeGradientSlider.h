#pragma once

// A horizontal bar filled with a two-colour gradient under which any number of
// small handles mark positions between 0 and 1 (levels points, curve input
// ends, blend-if ranges). Handles stay in order unless crossing is allowed; in
// pair mode handles 2k and 2k+1 are the left and right halves of one handle
// that Control-dragging splits apart. Moves during a drag are reported
// throttled; the end of a drag that changed something is reported once.

#include <QColor>
#include <QPixmap>
#include <QWidget>

#include <vector>

namespace Pelor::GUI {

class RangeGradientSlider : public QWidget {
    Q_OBJECT
public:
    explicit RangeGradientSlider(QWidget* parent = nullptr);
    ~RangeGradientSlider() override;

    // Replaces all handles by the values as given (neither clamped nor
    // sorted); emits nothing.
    void setValues(const std::vector<float>& values);
    void setColors(int index, const QColor& fill, const QColor& outline);
    void setPairMode(bool on);
    bool pairMode() const { return m_pairMode; }
    // Switching crossing off sorts the positions ascending.
    void setCrossingAllowed(bool on);
    bool crossingAllowed() const { return m_crossingAllowed; }
    void setGradient(const QColor& start, const QColor& end);

    float value(int index) const;
    int count() const { return int(m_handles.size()); }
    // Moves a handle under the ordering rules; programmatic callers pass
    // split = false. An index outside 0..count()-1 is ignored.
    void setPosition(int index, bool split, float pos);

    // The handles' indices, the one grabbed last first.
    const std::vector<int>& hitOrder() const { return m_hitOrder; }

signals:
    void valueChanged(int slider, float pos);
    void defferedValueChanged();
    void valueCommit();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    enum class HandleShape { Full, Left, Right, FullSplitMark };

    struct Handle {
        float position = 0.0f;
        float reported = 0.0f;
        QColor fill = Qt::white;
        QColor outline = Qt::black;
        QPixmap image;
        HandleShape imageShape = HandleShape::Full;
    };

    int margin() const;
    int trackLength() const;
    int grooveBottom() const;
    int handleHeight() const;
    int partnerOf(int index) const;
    bool joined(int a, int b) const;
    void discardImages();
    void finishDrag(const QPointF& pos, Qt::KeyboardModifiers modifiers);
    float positionAt(double x) const;
    void reportPending();
    QPixmap handleImage(int index, HandleShape shape);

    std::vector<Handle> m_handles;
    std::vector<int> m_hitOrder;
    bool m_pairMode = false;
    bool m_crossingAllowed = false;
    QColor m_grooveStart = Qt::black;
    QColor m_grooveEnd = Qt::white;
    QBrush m_grooveBrush = QBrush(Qt::transparent);
    int m_grooveBrushWidth = -1;

    int m_grabbed = -1;
    int m_partner = -1;
    float m_grabbedPress = 0.0f;
    float m_partnerPress = 0.0f;
    int m_grabOffset = 0;
    bool m_dragging = false;
    bool m_firstMove = false;

    int m_timerId = 0;
    int m_ticks = 0;
    int m_pending = -1;
};

} // namespace Pelor::GUI
