/*
 * Finds the dock that would take a dragged floating dock, marks its zone with a translucent
 * overlay and hands the floating dock over on the drop. Each BaseDock enters itself in the
 * DockList singleton on construction and leaves it on destruction. During a drag,
 * updateDockZoneFor stores the first offer in m_current and shows that dock's overlay;
 * comeToMeFrom later passes the same offer to takeDock and clears it. The code also holds an
 * integer animation, scaled extent limits and a registry of the main window's side lists.
 */
#include "gui/widgets/BaseDock.h"

#include "gui/style/StylePalette.h"
#include "gui/style/StyleScaling.h"

#include <QEvent>
#include <QHash>
#include <QPainter>

#include <algorithm>
#include <vector>

namespace Pelor::GUI {

namespace BaseDockDetail {
namespace {

// With negative width and height, isValid() is false; overlays are parked on this rectangle while
// they mark nothing.
const QRect kInvalidRect(0, 0, -1, -1);

// Lower numbers are asked first: line and floating docks, then panel groups,
// then everything else (the main window).
int dockPriority(const BaseDock* dock)
{
    if (dock->inherits("Pelor::GUI::LineDock"))
        return 1;
    if (dock->inherits("Pelor::GUI::DockPanelGroup"))
        return 10;
    return 100;
}

// Holds bare pointers and owns neither side, so a host has to be unregistered before it or its
// MainDockSides is destroyed.
QHash<const QWidget*, const MainDockSides*>& mainDockSides()
{
    static QHash<const QWidget*, const MainDockSides*> sides;
    return sides;
}

} // namespace
} // namespace BaseDockDetail

using namespace BaseDockDetail;

// Overlay

Overlay::Overlay(QWidget* parent) : QWidget(parent, Qt::FramelessWindowHint | Qt::MSWindowsOwnDC)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(kInvalidRect);
    hide();
}

void Overlay::paintEvent(QPaintEvent*)
{
    if (!m_zone.isValid())
        return;
    QPainter painter(this);
    painter.fillRect(m_zone, Style::extendedColor(Style::OverlayTransparent, QColor(0, 160, 255, 100)));
    const QPen oldPen = painter.pen();
    painter.setPen(QPen(Style::extendedColor(Style::OverlayEdge, QColor(0, 160, 255, 255)), 2));
    // The outline is inset so that the two-pixel pen stays inside the zone: a 100 x 50 zone at (0,
    // 0) gives a 97 x 47 rectangle at (1, 1).
    painter.drawRect(m_zone.adjusted(1, 1, -2, -2));
    painter.setPen(oldPen);
}

// BaseDock

BaseDock::BaseDock(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    m_overlay = new Overlay(this);
    DockList::instance()->add(this);
}

BaseDock::~BaseDock()
{
    // Runs before Qt deletes the child widgets, so the registry can still hide this dock's
    // overlay.
    DockList::instance()->remove(this);
}

// Refusing every area keeps a plain dock out of the search until a subclass overrides both this
// and dockArea().
bool BaseDock::acceptsArea(fDockArea) const
{
    return false;
}

fDockType BaseDock::dockArea() const
{
    return 0;
}

// Offers the whole dock when the cursor is over it. A null result means "not here" and lets the
// search go on to the next dock.
PDockOptions BaseDock::dockZoneAt(const QPoint& globalPos, fDockArea, QWidget*)
{
    if (!isVisible())
        return {};
    const QRect whole(0, 0, width(), height());
    if (!whole.contains(mapFromGlobal(globalPos)))
        return {};
    auto options = std::make_shared<DockOptions>();
    options->zone = whole;
    return options;
}

void BaseDock::saveState(Pelor::SettingsGroupRW&) {}

bool BaseDock::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate) {
        const QWidget* top = window();
        if (!top->inherits("Pelor::GUI::PelorMainWindow"))
            DockList::instance()->moveToEnd(this);
    }
    return QWidget::event(event);
}

// DockList

DockList* DockList::instance()
{
    // Never deleted, so docks destroyed late during shutdown can still deregister.
    static DockList* list = new DockList;
    return list;
}

void DockList::add(BaseDock* dock)
{
    m_docks.push_back(dock);
}

void DockList::remove(BaseDock* dock)
{
    // m_current holds a raw dock pointer. It is dropped here, after hiding the overlay through it,
    // so that a later drop cannot reach a destroyed dock.
    if (m_current && m_current->first == dock) {
        hideCurrent();
        m_current.reset();
    }
    m_docks.remove(dock);
}

// The search sorts stably, so among docks of equal priority the one moved here is asked last.
void DockList::moveToEnd(BaseDock* dock)
{
    m_docks.remove(dock);
    m_docks.push_back(dock);
}

// Leaves m_current set; the callers reset it themselves.
void DockList::hideCurrent()
{
    if (!m_current || !m_current->first)
        return;
    Overlay* overlay = m_current->first->overlay();
    overlay->setVisible(false);
    overlay->setGeometry(kInvalidRect);
    overlay->update();
}

void DockList::updateDockZone(QPoint cusorPos, int dockType, int areas)
{
    // sender() is only meaningful while a signal is being delivered. For a sender that is no
    // FloatingDock the search still runs, but without excluding a dragged dock.
    auto* floating = qobject_cast<BaseDock*>(sender());
    if (floating && !floating->inherits("Pelor::GUI::FloatingDock"))
        floating = nullptr;
    updateDockZoneFor(floating, cusorPos, dockType, areas);
}

void DockList::updateDockZoneFor(BaseDock* floating, const QPoint& cursorPos, fDockType dockType, fDockArea areas)
{
    hideCurrent();
    m_current.reset();

    // Sorting a copy leaves the order of m_docks itself untouched.
    std::vector<BaseDock*> sorted(m_docks.begin(), m_docks.end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const BaseDock* a, const BaseDock* b) { return dockPriority(a) < dockPriority(b); });
    for (BaseDock* dock : sorted) {
        if (!dock->acceptsArea(areas) || (dock->dockArea() & dockType) == 0)
            continue;
        if (dock->window()->windowState() & Qt::WindowMinimized)
            continue;
        // Never offer the dragged dock (or a dock inside it) as its own target.
        bool own = false;
        if (floating) {
            // The walk up the parents stops at the first window, so a dock in a separate window
            // does not count as inside the floating dock merely because that is its parent.
            for (const QWidget* w = dock; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
                if (w == floating) {
                    own = true;
                    break;
                }
            }
        }
        if (own)
            continue;
        if (PDockOptions options = dock->dockZoneAt(cursorPos, areas, floating)) {
            m_current = std::make_shared<std::pair<BaseDock*, PDockOptions>>(dock, options);
            break;
        }
    }
    if (!m_current)
        return;
    Overlay* overlay = m_current->first->overlay();
    const QRect zone = m_current->second->zone;
    overlay->setGeometry(zone);
    // The corners are inclusive, hence the -1: a 200 x 80 zone gives (0, 0) to (199, 79) in the
    // overlay's own coordinates.
    overlay->setZoneRect(QRect(QPoint(0, 0), QPoint(zone.width() - 1, zone.height() - 1)));
    // An offer with an invalid zone stays current and can still take the drop; it is just not
    // drawn.
    if (!zone.isValid())
        return;
    overlay->setVisible(true);
    overlay->raise();
    overlay->update();
}

void DockList::comeToMe()
{
    comeToMeFrom(qobject_cast<BaseDock*>(sender()));
}

void DockList::comeToMeFrom(BaseDock* floating)
{
    if (m_current) {
        // takeDock may change m_current, for instance when a dock is destroyed. The local copy
        // keeps the offer alive during the call, and the comparison avoids touching the overlay of
        // an offer that was replaced.
        auto current = m_current;
        if (current->first && floating)
            current->first->takeDock(floating, current->second);
        if (m_current == current)
            hideCurrent();
    }
    m_current.reset();
}

// IntAnimation

IntAnimation::IntAnimation(QObject* parent) : QVariantAnimation(parent) {}

QVariant IntAnimation::interpolated(const QVariant& from, const QVariant& to, qreal progress) const
{
    const int a = from.toInt();
    const int b = to.toInt();
    // The step is truncated towards zero: from 0 to 10 at 0.55 gives 5, and from 10 to 0 gives 10
    // - 5 = 5.
    return a + int(float(b - a) * float(progress));
}

void IntAnimation::updateCurrentValue(const QVariant& value)
{
    emit valueChanged(value.toInt());
}

// DockSideData

int DockSideData::maximumExtent() const
{
    // Scaled on each call, so a changed UI scale takes effect at once. A raw 100 at scale 1.5
    // gives 150, and 0 stays 0, which keeps its meaning of no limit.
    return int(Style::uiScale() * rawMaximum);
}

int DockSideData::minimumExtent() const
{
    return int(Style::uiScale() * rawMinimum);
}

// Main dock sides

int MainDockSides::dockSideOf(const QWidget* widget) const
{
    // The side lists can hold null placeholders left by removeDockWidget, which a null widget
    // would otherwise match.
    if (!widget)
        return 0;
    const QWidget* parent = widget->parentWidget();
    if (parent && parent->inherits("Pelor::GUI::LineDock"))
        widget = parent;
    QWidget* w = const_cast<QWidget*>(widget);
    if (left.contains(w))
        return kDockSideLeft;
    if (right.contains(w))
        return kDockSideRight;
    if (top.contains(w))
        return kDockSideTop;
    if (bottom.contains(w))
        return kDockSideBottom;
    return 0;
}

void MainDockSides::removeDockWidget(const QWidget* widget)
{
    QWidget* w = const_cast<QWidget*>(widget);
    QList<QWidget*>* lists[] = {&left, &right, &top, &bottom};
    QList<QWidget*>* partners[] = {&right, &left, &bottom, &top};
    for (int l = 0; l < 4; ++l) {
        const int index = lists[l]->indexOf(w);
        if (index < 0)
            continue;
        (*lists[l])[index] = nullptr;
        // While the opposite side still has a dock in this row, the slot stays null so that later
        // rows keep their index. With left {A, B} and right {C, D}, removing A gives left {null,
        // B}, and B still faces D.
        if (index < partners[l]->size() && partners[l]->at(index))
            return;
        for (QList<QWidget*>* list : lists) {
            if (index < list->size())
                list->removeAt(index);
        }
        return;
    }
}

int dockPositionCode(const QWidget* dock)
{
    if (!dock || !dock->parentWidget())
        return 0;
    const MainDockSides* sides = mainDockSides().value(dock->parentWidget(), nullptr);
    return sides ? sides->dockSideOf(dock) : 0;
}

void setMainDockSides(const QWidget* host, const MainDockSides* sides)
{
    if (sides)
        mainDockSides().insert(host, sides);
    else
        mainDockSides().remove(host);
}

bool dockFrameworkFlag()
{
    return true;
}

} // namespace Pelor::GUI
