#pragma once

// Panels that live in docks are grouped: a DockPanelGroup shows several
// DockPanels as the tabs of one header, one at a time, with minimise, menu,
// pin and close buttons. Its layout keeps the list of all panels and the list
// of those shown as tabs. A group can be highlighted by a short colour
// animation, the blink.

#include "gui/widgets/BaseDock.h"

#include <QIcon>
#include <QToolButton>
#include <QLayout>
#include <QPointer>
#include <QVariantAnimation>

class QAbstractButton;
class QAction;
class QMenu;
class QToolButton;

namespace Pelor::GUI {

class DockPanelGroup;
class TabBar;

class DockPanel : public QObject {
    Q_OBJECT
public:
    DockPanel(const QString& title, QWidget* content, QObject* parent = nullptr);

    QWidget* content() const { return m_content; }
    QMenu* menu() const { return m_menu; }
    void setMenu(QMenu* menu) { m_menu = menu; }
    QIcon icon() const { return m_icon; }
    void setIcon(const QIcon& icon) { m_icon = icon; }
    QString title() const;
    DockPanelGroup* group() const { return m_group; }
    QAction* toggleAction() const { return m_toggleAction; }
    bool isVisible() const { return m_visible; }
    bool isPinned() const { return m_pinned; }

public slots:
    void setVisible(bool visible);
    void show();
    void hide() { setVisible(false); }
    void hide_by_close();
    void setPinned(bool pinned) { m_pinned = pinned; }

signals:
    void hidden_by_close();

private:
    friend class DockPanelGroupLayout;
    bool groupMatches(bool visible) const;

    QWidget* m_content = nullptr;
    QMenu* m_menu = nullptr;
    QIcon m_icon;
    DockPanelGroup* m_group = nullptr;
    QAction* m_toggleAction = nullptr;
    bool m_visible = false;
    bool m_pinned = false;
};

class DockPanelGroupLayout : public QLayout {
    Q_OBJECT
public:
    enum RelayoutFlag { kWidthBySplitter = 1, kHeightBySplitter = 2, kLaidOutByLine = 4 };

    explicit DockPanelGroupLayout(DockPanelGroup* group);
    ~DockPanelGroupLayout() override;

    // Appends a panel to the group (hidden until shown).
    void addPanel(DockPanel* panel);
    void showPanel(DockPanel* panel);
    void hidePanel(DockPanel* panel);

    const QList<DockPanel*>& panels() const { return m_panels; }
    const QList<DockPanel*>& visiblePanels() const { return m_visiblePanels; }
    int current() const { return m_current; }
    TabBar* tabBar() const { return m_tabBar; }
    QAbstractButton* minimizeButton() const { return m_minimizeButton; }
    QWidget* menuButton() const { return m_menuButton; }
    QAbstractButton* pinButton() const { return m_pinButton; }
    QAbstractButton* closeButton() const { return m_closeButton; }
    int headerHeight() const;

    int relayoutFlags() const { return m_relayoutFlags; }
    void setRelayoutFlags(int flags) { m_relayoutFlags = flags; }
    int cachedLength() const { return m_cachedLength; }
    void dropCachedLength() { m_cachedLength = -1; }
    // Whether the group has panels to show and is not minimised away.
    bool groupIsEmpty() const;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    QSize maximumSize() const override;
    void setGeometry(const QRect& rect) override;
    void invalidate() override;
    Qt::Orientations expandingDirections() const override;

signals:
    void currentChanged(int index);

public slots:
    void currentTabChanged(int visibleIndex);
    void tabMoved(int from, int to);
    void onCloseTab(int visibleIndex);
    void buttonCloseClick();
    void buttonMinimizeClick(bool checked);
    void buttonMenuClick();
    void buttonPinnedClick(bool checked);

private:
    void updateTabBarVisibility();
    void updateGroupVisibility();

    DockPanelGroup* m_group = nullptr;
    QList<DockPanel*> m_panels;
    QList<DockPanel*> m_visiblePanels;
    QList<QLayoutItem*> m_items; // widget items of the panels' contents, parallel to m_panels
    TabBar* m_tabBar = nullptr;
    QToolButton* m_minimizeButton = nullptr;
    QToolButton* m_menuButton = nullptr;
    QToolButton* m_pinButton = nullptr;
    QToolButton* m_closeButton = nullptr;
    int m_current = -1;
    int m_relayoutFlags = 0;
    int m_cachedLength = -1;
};

class DockPanelGroup : public BaseDock {
    Q_OBJECT
public:
    explicit DockPanelGroup(QWidget* parent = nullptr);

    DockPanelGroupLayout* groupLayout() const;
    // Adds a panel and shows it.
    DockPanel* addPanel(const QString& title, QWidget* content);
    // Whether a visible panel of the group is pinned.
    bool isPinned() const;
    bool headerContains(const QPoint& globalPos) const;
    QColor blinkColor() const { return m_blinkColor; }
    QVariantAnimation* blinkAnimation() const { return m_blinkAnimation; }
    void startBlink(QVariantAnimation* animation);

    void takeDock(BaseDock* floating, PDockOptions options) override;
    void saveState(Pelor::SettingsGroupRW& group) override;

signals:
    void currentChanged(int index);
    void scrollGroup();
    void forcePushing();

public slots:
    void On_BlickColorFinished();

private slots:
    void On_BlickColorChanged(const QColor& value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QVariantAnimation> m_blinkAnimation;
    QColor m_blinkColor;
};

} // namespace Pelor::GUI
