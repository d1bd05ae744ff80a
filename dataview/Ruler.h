#pragma once

// A ruler along the top (orientation 1) or the left edge (orientation 2) of
// an image window's view: the graduation of the main viewport in the unit
// chosen from its context menu, counted from the ruler origin, cached in a
// pixmap that is redrawn only after a change, with a one-pixel mark at the
// mouse position.

#include <QCursor>
#include <QPixmap>
#include <QPoint>
#include <QWidget>

class QAction;

namespace Pelor::DataView {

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

public slots:
    void OnActionUnits_triggered();
    void showContextMenu(const QPoint& pos);
    void Rescale();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int orientation_;
    QPoint mousePos_;
    QPixmap pixmap_;
    bool dirty_ = true;
    RulersAndGuides* owner_;
    QAction* unitActions_[7] = {};
    QCursor horizontalCursor_;
    QCursor verticalCursor_;
};

// The square where the rulers meet, painted in the ruler background; a
// double click puts the origin back at the image's top-left corner.
class CornerWidget : public QWidget {
    Q_OBJECT
public:
    CornerWidget(RulersAndGuides* owner, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    RulersAndGuides* owner_;
};

} // namespace Pelor::DataView
