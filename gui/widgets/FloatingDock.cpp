/*
 * Sizes a floating window to its line layout and turns mouse events of its panel groups into
 * window drags. A left press on a group's header starts a drag in eventFilter(), moves shift the
 * window and emit showDockZone, and the release emits takeMe; both signals go to the DockList
 * singleton. Sizing runs apart from this, from a layout signal to adjustSize().
 */
#include "gui/widgets/FloatingDock.h"

#include "gui/widgets/DockPanelGroup.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

#include <algorithm>

namespace Pelor::GUI {

FloatingDock::FloatingDock(QWidget* parent, fDockArea allowedAreas)
    : LineDock(kDockSideLeft, parent, Qt::Tool | Qt::FramelessWindowHint)
    , m_allowedAreas(allowedAreas)
{
    // Queued, so the window is resized from the event loop, after the layout code that emitted the
    // signal has returned.
    connect(lineLayout(), &LineDockLayout::FloatingDockAdjustSize, this, &FloatingDock::adjustSize,
            Qt::QueuedConnection);
    connect(this, &FloatingDock::showDockZone, DockList::instance(), &DockList::updateDockZone);
    connect(this, &FloatingDock::takeMe, DockList::instance(), &DockList::comeToMe);
}

void FloatingDock::adjustSize()
{
    if (!isVisible())
        return;
    const QMargins m = contentsMargins();
    const int mw = m.left() + m.right();
    const int mh = m.top() + m.bottom();
    const QSize layoutMin = lineLayout()->minimumSize();
    const QSize layoutMax = lineLayout()->maximumSize();
    const QSize minimum(std::min(QWIDGETSIZE_MAX, layoutMin.width() + mw),
                        std::min(QWIDGETSIZE_MAX, layoutMin.height() + mh));
    // Summed in 64 bits, since a layout maximum near INT_MAX plus the margins would overflow int.
    // expandedTo() keeps the maximum at or above the minimum, which std::clamp below requires.
    const QSize maximum = QSize(std::min<long long>(QWIDGETSIZE_MAX, (long long)layoutMax.width() + mw),
                                std::min<long long>(QWIDGETSIZE_MAX, (long long)layoutMax.height() + mh))
                              .expandedTo(minimum);
    setMinimumSize(minimum);
    setMaximumSize(maximum);
    int height = lineLayout()->sizeHint().height() + mh;
    if (QScreen* screen = QGuiApplication::screenAt(pos()) ? QGuiApplication::screenAt(pos())
                                                           : QGuiApplication::primaryScreen())
        height = std::min(height, screen->geometry().height() * 9 / 10);
    // The minimum wins over the screen limit: on a screen 1080 pixels high a hint of 1200 is cut
    // to 972, but a minimum of 1000 raises it again to 1000.
    height = std::clamp(height, minimum.height(), maximum.height());
    const int width = std::clamp(this->width(), minimum.width(), maximum.width());
    if (width >= 0 && height >= 0)
        resize(width, height);
}

void FloatingDock::onParentStateChanged(Qt::WindowStates state)
{
    if (state & Qt::WindowMinimized) {
        hide();
        return;
    }
    // When the parent is not minimized, the dock is shown only if some layout item has content.
    bool any = false;
    for (int i = 0; i < lineLayout()->count(); ++i)
        any = any || !lineLayout()->itemAt(i)->isEmpty();
    setVisible(any);
}

bool FloatingDock::eventFilter(QObject* watched, QEvent* event)
{
    // The first panel's header drags the whole floating dock.
    auto* group = qobject_cast<DockPanelGroup*>(watched);
    if (!group)
        return LineDock::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint global = e->screenPos().toPoint();
        if (e->button() == Qt::LeftButton && group->headerContains(global)) {
            m_dragging = true;
            // Keeps the grab point within the window, so the first move does not make the window
            // jump to the cursor.
            m_dragOffset = global - pos();
            return true;
        }
        break;
    }
    case QEvent::MouseMove:
        if (m_dragging) {
            const QPoint global = static_cast<QMouseEvent*>(event)->screenPos().toPoint();
            move(global - m_dragOffset);
            emit showDockZone(global, lineLayout()->dockType(), m_allowedAreas);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_dragging && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // takeMe carries no position; the last showDockZone was the registry's latest word on
            // the cursor.
            m_dragging = false;
            emit takeMe();
            return true;
        }
        break;
    default:
        break;
    }
    return LineDock::eventFilter(watched, event);
}

} // namespace Pelor::GUI
