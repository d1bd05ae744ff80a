#pragma once

// A line dock in a window of its own that carries dragged panel groups. While
// the user drags it by a group's header it reports the cursor to the dock
// registry, which shows the zone under the cursor; dropped, it asks the
// registry to hand it to that zone's dock.

#include "gui/widgets/LineDock.h"

namespace Pelor::GUI {

class FloatingDock : public LineDock {
    Q_OBJECT
public:
    explicit FloatingDock(QWidget* parent = nullptr, fDockArea allowedAreas = 0xf);

    fDockArea allowedAreas() const { return m_allowedAreas; }

signals:
    void showDockZone(QPoint cursorPos, int dockType, int areas);
    void takeMe();

public slots:
    void adjustSize();
    void onParentStateChanged(Qt::WindowStates state);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    fDockArea m_allowedAreas = 0xf;
    bool m_dragging = false;
    QPoint m_dragOffset;
};

} // namespace Pelor::GUI
