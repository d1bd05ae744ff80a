#pragma once

// The window the table editor is shown in: a frameless floating dock that
// paints its own frame and title strip through the style, is moved by its
// title strip and resized by its edges and corners, with a translucent
// window behind it (RoundedWidget) that draws a soft drop shadow of its
// shape. The two move, resize, show and hide together. Closed by the window
// manager (Alt+F4; it has no close button), it closes the dialog it carries
// first, so that the dialog's event loop ends with its refusal.

#include "gui/widgets/FloatingDock.h"

#include <QPixmap>
#include <QPointer>

namespace Pelor::GUI {

// The shadow window: takes no input; the target sits inside its contents
// margins (radius - offset + 3 left and top, radius + offset + 3 right and
// bottom).
class RoundedWidget : public QWidget {
    Q_OBJECT
public:
    RoundedWidget(QWidget* parent, QWidget* target, int radius, int offset);

    QWidget* target() const { return m_target; }
    void clearTarget() { m_target = nullptr; }
    bool hasCachedShadow() const { return !m_cache.isNull(); }
    // The blurred shadow of the target's shape (what is painted).
    QImage renderShadow() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* m_target = nullptr;
    int m_radius = 4;
    int m_offset = 3;
    QPixmap m_cache;
};

class FloatingLUT : public FloatingDock {
    Q_OBJECT
public:
    // Edge bits of the hit test and the resize state.
    enum Edge { Left = 1, Top = 2, Right = 4, Bottom = 8 };

    explicit FloatingLUT(QWidget* parent);
    ~FloatingLUT() override;

    void setTitle(const QString& title) { m_title = title; update(); }
    QString title() const { return m_title; }
    void setMoving(bool moving) { m_moving = moving; }
    bool isMoving() const { return m_moving; }
    RoundedWidget* shadow() const;

    bool acceptsArea(fDockArea areas) const override;
    // The edges a point (window coordinates) would resize; 0 while moving
    // or outside the window.
    int hitTestEdges(const QPoint& pos) const;
    // Shows the resize cursor of an edge set; true when a cursor was set.
    bool updateResizeCursor(int edges);
    int shownCursorEdges() const { return m_cursorEdges; }
    QRect titleRect() const;

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyStyleMargins();
    void updateFrameMask(const QRect& rect);
    void placeShadow(const QPoint& pos, const QSize& size);

    bool m_moving = false;
    QString m_title;
    int m_resizeEdges = 0;
    int m_cursorEdges = 0;
    QPoint m_lastGlobal;
    QPoint m_pressGlobal;
    QPoint m_pressTopLeft;
};

} // namespace Pelor::GUI
