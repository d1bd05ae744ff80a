#pragma once

// A ruler along the top (orientation 1) or the left edge (orientation 2) of
// an image window's view: the graduation of the main viewport in the unit
// chosen from its context menu, counted from the ruler origin, cached in a
// pixmap that is redrawn only after a change, with a one-pixel mark at the
// mouse position. A press on a ruler hands the drag to the window's ruler
// guide tool, which makes a new guideline; the ruler forwards the drag's
// mouse and key events to the window's view while it lasts.

#include "dataview/SetOriginTool.h"

#include <QCursor>
#include <QPixmap>
#include <QPoint>
#include <QWidget>

class QAction;

namespace Pelor::DataView {

class ImageWindow;
class RulersAndGuides;

class Ruler : public QWidget {
    Q_OBJECT
public:
    Ruler(int orientation, RulersAndGuides* owner, QWidget* parent);

    int Orientation() const { return orientation_; }
    // The texts of the seven unit actions.
    void Retranslate();
    // The global mouse position of the mark; a coordinate of 0 shows no mark
    // on that axis.
    void SetMousePos(const QPoint& global) { mousePos_ = global; }
    QPoint MousePos() const { return mousePos_; }
    // The cached drawing is redrawn at the next paint.
    void MarkDirty() { dirty_ = true; }
    bool IsDirty() const { return dirty_; }
    QAction* UnitAction(int unit) const;
    // The image window the ruler belongs to (its parent), null otherwise.
    ImageWindow* Window() const;
    bool IsDragging() const { return dragging_; }

public slots:
    void OnActionUnits_triggered();
    void showContextMenu(const QPoint& pos);
    void Rescale();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    int orientation_;
    bool dragging_ = false;
    QPoint mousePos_;
    QPixmap pixmap_;
    bool dirty_ = true;
    RulersAndGuides* owner_;
    QAction* unitActions_[7] = {};
    QCursor horizontalCursor_;
    QCursor verticalCursor_;
};

// The square where the rulers meet, painted in the ruler background; a
// double click puts the origin back at the image's top-left corner, a drag
// from it moves the origin with the set-origin tool.
class CornerWidget : public QWidget {
    Q_OBJECT
public:
    CornerWidget(RulersAndGuides* owner, QWidget* parent);
    ~CornerWidget() override;

    ImageWindow* Window() const;
    SetOriginTool& OriginTool() { return setOriginTool_; }
    bool IsDragging() const { return dragging_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    RulersAndGuides* owner_;
    SetOriginTool setOriginTool_;
    bool dragging_ = false;
};

} // namespace Pelor::DataView
