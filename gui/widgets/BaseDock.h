#pragma once

// The docking protocol shared by every dock: a dock offers zones for a
// dragged floating dock, the process-wide registry asks the registered docks
// in priority order for the zone under the cursor and shows it with an
// overlay, and the chosen dock takes the floating dock when it is dropped.

#include <QPointer>
#include <QRect>
#include <QVariantAnimation>
#include <QWidget>
#include <QWidgetItem>

#include <list>
#include <memory>
#include <utility>

namespace Pelor {
class SettingsGroupRW;
}

namespace Pelor::GUI {

// Bits exchanged between floating docks and docks.
using fDockType = int; // 2 panel groups, 4 tool palettes
using fDockArea = int; // 1 left, 2 right, 4 top, 8 bottom

// Position codes of the main window's dock sides.
enum DockSide : int { kDockSideNone = 0, kDockSideLeft = 1, kDockSideRight = 2, kDockSideTop = 4, kDockSideBottom = 8 };

// A zone of a dock that would take a dropped floating dock, in the dock's
// coordinates. Concrete docks derive richer options.
struct DockOptions {
    virtual ~DockOptions() = default;
    QRect zone;
};
using PDockOptions = std::shared_ptr<DockOptions>;

// The translucent rectangle that marks the zone under the cursor.
class Overlay : public QWidget {
    Q_OBJECT
public:
    explicit Overlay(QWidget* parent);
    void setZoneRect(const QRect& rect) { m_zone = rect; }
    QRect zoneRect() const { return m_zone; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect m_zone{0, 0, -1, -1};
};

class BaseDock : public QWidget {
    Q_OBJECT
public:
    explicit BaseDock(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~BaseDock() override;

    virtual bool acceptsArea(fDockArea areas) const;
    virtual fDockType dockArea() const;
    virtual PDockOptions dockZoneAt(const QPoint& globalPos, fDockArea areas, QWidget* floatingDock);
    virtual void takeDock(BaseDock* floating, PDockOptions options) = 0;
    virtual void saveState(Pelor::SettingsGroupRW& group);

    Overlay* overlay() const { return m_overlay; }

protected:
    bool event(QEvent* event) override;

private:
    Overlay* m_overlay = nullptr;
};

// The registry of docks. updateDockZone is connected to a dragged floating
// dock's showDockZone signal and comeToMe to its takeMe signal.
class DockList : public QObject {
    Q_OBJECT
public:
    static DockList* instance();

    void add(BaseDock* dock);
    void remove(BaseDock* dock);
    void moveToEnd(BaseDock* dock);
    const std::list<BaseDock*>& docks() const { return m_docks; }
    BaseDock* currentDock() const { return m_current ? m_current->first : nullptr; }
    PDockOptions currentOptions() const { return m_current ? m_current->second : PDockOptions(); }

    // The same as the slots, for a known floating dock (the slots take it
    // from sender()).
    void updateDockZoneFor(BaseDock* floating, const QPoint& cursorPos, fDockType dockType, fDockArea areas);
    void comeToMeFrom(BaseDock* floating);

public slots:
    void comeToMe();
    void updateDockZone(QPoint cusorPos, int dockType, int areas);

private:
    void hideCurrent();

    std::list<BaseDock*> m_docks;
    std::shared_ptr<std::pair<BaseDock*, PDockOptions>> m_current;
};

// An integer-valued animation for the window's animated panels.
class IntAnimation : public QVariantAnimation {
    Q_OBJECT
public:
    explicit IntAnimation(QObject* parent = nullptr);
    QVariant interpolated(const QVariant& from, const QVariant& to, qreal progress) const override;

signals:
    void valueChanged(int value);

protected:
    void updateCurrentValue(const QVariant& value) override;
};

// The extent limits of a line dock across its line, in unscaled pixels
// (0: no limit).
class DockSideData {
public:
    int maximumExtent() const;
    int minimumExtent() const;
    int rawMaximum = 0;
    int rawMinimum = 0;
    bool flag = false;
};

// The main dock layout's item, keeping the rectangle the styles read.
class MainWindowItem : public QWidgetItem {
public:
    explicit MainWindowItem(QWidget* widget) : QWidgetItem(widget) {}
    void setGeometry(const QRect& rect) override
    {
        m_rect = rect;
        QWidgetItem::setGeometry(rect);
    }
    QRect itemRect() const { return m_rect; }

private:
    QRect m_rect;
};

// The four side lists of the main window's dock layout (left, right, top,
// bottom), kept parallel: left pairs with right and top with bottom.
class MainDockSides {
public:
    QList<QWidget*> left, right, top, bottom;
    // 1, 2, 4, 8 for the side holding the widget (or its line dock), else 0.
    int dockSideOf(const QWidget* widget) const;
    void removeDockWidget(const QWidget* widget);
};

// The main window's dock position code of a dock whose parent is the main
// window, else 0. A main window registers its sides here.
int dockPositionCode(const QWidget* dock);
void setMainDockSides(const QWidget* host, const MainDockSides* sides);

// Whether the tool palette's style option carries the docking framework flag.
bool dockFrameworkFlag();

} // namespace Pelor::GUI
