/*
 * Stacks panels as tabs under a shared header with close, pin, menu and minimise buttons. The
 * layout holds the state: the panels with a layout item at the same index, the subset on show in
 * the order of the tab bar, and the current index into that subset. A panel's show, hide and close
 * update its flag and action, then call the layout. The layout changes its lists and the tab bar
 * together with the bar's signals blocked and invalidates itself; the next pass through
 * setGeometry shows the current content and hides the rest.
 */
#include "gui/widgets/DockPanelGroup.h"

#include "app/SettingsGroup.h"
#include "gui/style/StyleElements.h"
#include "gui/widgets/LineDock.h"
#include "gui/widgets/TabBar.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QToolButton>
#include <QWidgetItem>

#include <algorithm>

namespace Pelor::GUI {

namespace DockPanelGroupDetail {
namespace {

constexpr int kHeaderButtonSize = 16;
constexpr int kHeaderButtonGap = 2;

QToolButton* headerButton(QWidget* parent, const char* name, bool checkable)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(true);
    button->setCheckable(checkable);
    button->setFixedSize(kHeaderButtonSize, kHeaderButtonSize);
    return button;
}

} // namespace
} // namespace DockPanelGroupDetail

using namespace DockPanelGroupDetail;

// DockPanel

DockPanel::DockPanel(const QString& title, QWidget* content, QObject* parent)
    : QObject(parent)
    , m_content(content)
{
    m_toggleAction = new QAction(title, this);
    m_toggleAction->setCheckable(true);
    // triggered fires on user activation but not on setChecked, so the setChecked calls in
    // setVisible and show do not loop back.
    connect(m_toggleAction, &QAction::triggered, this, &DockPanel::setVisible);
}

QString DockPanel::title() const
{
    return m_toggleAction->text();
}

// Tells whether the group's list of visible panels agrees with the wanted state. The panel's own
// flag can differ from that list, for example when it was set before the panel joined a group, so
// comparing the flag alone would skip needed work.
bool DockPanel::groupMatches(bool visible) const
{
    if (!m_group)
        return true;
    return m_group->groupLayout()->visiblePanels().contains(const_cast<DockPanel*>(this)) == visible;
}

void DockPanel::setVisible(bool visible)
{
    if (m_visible == visible && groupMatches(visible))
        return;
    m_visible = visible;
    m_toggleAction->setChecked(visible);
    if (!m_group)
        return;
    if (!visible) {
        if (m_group->blinkAnimation())
            m_group->On_BlickColorFinished();
        m_group->groupLayout()->hidePanel(this);
    } else if (m_content) {
        m_group->groupLayout()->showPanel(this);
    }
}

void DockPanel::show()
{
    // Unlike setVisible(true), this also goes on when the group itself is hidden, since showPanel
    // makes the group visible again.
    if (m_visible && (!m_group || m_group->isVisible()) && groupMatches(true))
        return;
    m_visible = true;
    m_toggleAction->setChecked(true);
    if (m_group && m_content)
        m_group->groupLayout()->showPanel(this);
}

void DockPanel::hide_by_close()
{
    setVisible(false);
    emit hidden_by_close();
}

// DockPanelGroupLayout

DockPanelGroupLayout::DockPanelGroupLayout(DockPanelGroup* group) : QLayout(group), m_group(group)
{
    setContentsMargins(0, 0, 0, 0);
    m_tabBar = new TabBar(group);
    m_tabBar->setMovable(true);
    m_tabBar->setDrawBase(false);
    m_tabBar->setExpanding(false);
    m_tabBar->hide();
    m_minimizeButton = headerButton(group, "minimizeButton", true);
    // Checked means expanded: the size and geometry methods leave out the content while the button
    // is unchecked.
    m_minimizeButton->setChecked(true);
    m_menuButton = headerButton(group, "menuButton", false);
    m_pinButton = headerButton(group, "pinButton", true);
    m_closeButton = headerButton(group, "closeButton", false);
    connect(m_tabBar, &QTabBar::currentChanged, this, &DockPanelGroupLayout::currentTabChanged);
    connect(m_tabBar, &QTabBar::tabMoved, this, &DockPanelGroupLayout::tabMoved);
    connect(m_tabBar, &QTabBar::tabCloseRequested, this, &DockPanelGroupLayout::onCloseTab);
    connect(m_closeButton, &QToolButton::clicked, this, &DockPanelGroupLayout::buttonCloseClick);
    connect(m_minimizeButton, &QToolButton::clicked, this, &DockPanelGroupLayout::buttonMinimizeClick);
    connect(m_menuButton, &QToolButton::clicked, this, &DockPanelGroupLayout::buttonMenuClick);
    connect(m_pinButton, &QToolButton::clicked, this, &DockPanelGroupLayout::buttonPinnedClick);
}

DockPanelGroupLayout::~DockPanelGroupLayout()
{
    qDeleteAll(m_items);
}

void DockPanelGroupLayout::addPanel(DockPanel* panel)
{
    if (!panel || m_panels.contains(panel))
        return;
    panel->m_group = m_group;
    if (panel->content()) {
        addChildWidget(panel->content());
        panel->content()->hide();
    }
    m_panels.append(panel);
    // m_items has to stay index for index with m_panels, so a panel without content gets a null
    // entry.
    m_items.append(panel->content() ? new QWidgetItem(panel->content()) : nullptr);
    invalidate();
}

void DockPanelGroupLayout::showPanel(DockPanel* panel)
{
    if (!panel || !panel->content() || !m_panels.contains(panel))
        return;
    // Rebuilding the list in m_panels order also finds the tab's position. With panels A, B, C, of
    // which A and C are visible and C is current at 1, showing B gives position 1: its tab goes in
    // at 1 and m_current becomes 2, still C.
    QList<DockPanel*> visible;
    for (DockPanel* entry : m_panels) {
        if (m_visiblePanels.contains(entry)) {
            visible.append(entry);
        } else if (entry == panel) {
            const int position = visible.size();
            visible.append(entry);
            entry->m_visible = true;
            // QTabBar emits currentChanged when the first tab goes in, which would reach
            // currentTabChanged before m_visiblePanels is replaced.
            const QSignalBlocker blocker(m_tabBar);
            m_tabBar->insertTab(position, entry->icon(), entry->toggleAction()->text());
            if (m_current >= position)
                ++m_current;
        }
    }
    m_visiblePanels = visible;
    // Beside a current panel the new one only gains a tab; it comes to the front when nothing was
    // current.
    if (m_current < 0)
        currentTabChanged(m_visiblePanels.indexOf(panel));
    updateTabBarVisibility();
    updateGroupVisibility();
    invalidate();
    if (auto* dock = qobject_cast<LineDock*>(m_group->parentWidget()))
        dock->show();
}

// The panel that moves into the freed index takes over: hiding the current index 1 of three brings
// up the former third, while hiding index 2 gives min(2, 1) = 1, the new last one. The panel's own
// flag is not touched here, so hiding goes through DockPanel::setVisible.
void DockPanelGroupLayout::hidePanel(DockPanel* panel)
{
    const int c = m_visiblePanels.indexOf(panel);
    if (c < 0)
        return;
    if (c == m_current) {
        if (panel->content())
            panel->content()->hide();
        // The -1 asks for a replacement below and keeps currentTabChanged from taking the panel
        // that slid into index c for the old one.
        m_current = -1;
    } else if (c < m_current) {
        --m_current;
    }
    m_visiblePanels.removeAt(c);
    {
        const QSignalBlocker blocker(m_tabBar);
        m_tabBar->removeTab(c);
    }
    // Another panel takes the place of the one that was on show.
    if (m_current < 0 && !m_visiblePanels.isEmpty())
        currentTabChanged(std::min(c, int(m_visiblePanels.size()) - 1));
    updateTabBarVisibility();
    if (m_visiblePanels.isEmpty())
        m_group->hide();
    invalidate();
}

void DockPanelGroupLayout::updateTabBarVisibility()
{
    const int tabs = m_tabBar->count();
    m_tabBar->setAttribute(Qt::WA_TransparentForMouseEvents, tabs == 1);
    // A lone tab stays hidden, and paintEvent draws the panel's title in its place.
    m_tabBar->setVisible(tabs >= 2);
}

void DockPanelGroupLayout::updateGroupVisibility()
{
    m_group->setVisible(!groupIsEmpty());
}

bool DockPanelGroupLayout::groupIsEmpty() const
{
    return m_visiblePanels.isEmpty();
}

void DockPanelGroupLayout::currentTabChanged(int visibleIndex)
{
    if (m_visiblePanels.isEmpty())
        return;
    QWidget* old = m_current >= 0 && m_current < m_visiblePanels.size() ? m_visiblePanels[m_current]->content()
                                                                         : nullptr;
    if (visibleIndex < 0 || visibleIndex >= m_visiblePanels.size())
        return;
    QWidget* next = m_visiblePanels[visibleIndex]->content();
    if (!next || next == old)
        return;
    if (old) {
        old->clearFocus();
        old->hide();
    }
    m_current = visibleIndex;
    {
        // Calls from showPanel and hidePanel do not originate in the tab bar, so setCurrentIndex
        // could emit currentChanged and enter this method again.
        const QSignalBlocker blocker(m_tabBar);
        m_tabBar->setCurrentIndex(visibleIndex);
    }
    m_minimizeButton->setChecked(true);
    // The new content is not shown here: invalidating posts a layout request, and setGeometry then
    // shows it.
    invalidate();
    emit currentChanged(visibleIndex);
}

void DockPanelGroupLayout::tabMoved(int from, int to)
{
    if (from == to || from < 0 || to < 0 || from >= m_visiblePanels.size() || to >= m_visiblePanels.size())
        return;
    // The tab bar has moved tab `from` to `to`: the panel moves to where the
    // panel at `to` stood, and the others keep their order.
    const int fromPanel = m_panels.indexOf(m_visiblePanels[from]);
    const int toPanel = m_panels.indexOf(m_visiblePanels[to]);
    // Hidden panels make the two indexes differ. With A, H, B, C and H hidden, moving tab 0 to 2
    // becomes move(0, 3) and gives H, B, C, A, so the visible order is B, C, A as in the tab bar.
    m_panels.move(fromPanel, toPanel);
    m_items.move(fromPanel, toPanel);
    QList<DockPanel*> visible;
    for (DockPanel* entry : m_panels) {
        if (m_visiblePanels.contains(entry))
            visible.append(entry);
    }
    m_visiblePanels = visible;
    m_current = movedTabIndex(m_current, from, to);
    invalidate();
}

void DockPanelGroupLayout::onCloseTab(int visibleIndex)
{
    if (visibleIndex < 0 || visibleIndex >= m_visiblePanels.size())
        return;
    m_visiblePanels[visibleIndex]->hide_by_close();
}

void DockPanelGroupLayout::buttonCloseClick()
{
    if (m_current >= 0 && m_current < m_visiblePanels.size())
        m_visiblePanels[m_current]->hide_by_close();
}

void DockPanelGroupLayout::buttonMinimizeClick(bool)
{
    if (m_visiblePanels.isEmpty())
        return;
    invalidate();
    // clicked arrives after the button has toggled, so maximumSize already answers for the new
    // state: header height when minimised, the content's own limit when expanded.
    m_group->setMaximumSize(maximumSize());
}

void DockPanelGroupLayout::buttonMenuClick()
{
    if (m_current < 0 || m_current >= m_visiblePanels.size())
        return;
    QMenu* menu = m_visiblePanels[m_current]->menu();
    if (!menu)
        return;
    const QSize size = menu->sizeHint();
    QPoint topLeft = m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height()));
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        // Both edges are inclusive pixel positions. With right() at 1919, a menu 200 wide at x =
        // 1900 would end at 2099, so x becomes 1919 - 200 + 1 = 1720 and the menu ends at 1919.
        if (topLeft.x() + size.width() - 1 > available.right())
            topLeft.setX(available.right() - size.width() + 1);
        if (topLeft.y() + size.height() - 1 > available.bottom())
            topLeft.setY(available.bottom() - size.height() + 1);
    }
    menu->setGeometry(QRect(topLeft, size));
    menu->popup(topLeft);
}

void DockPanelGroupLayout::buttonPinnedClick(bool checked)
{
    if (m_current < 0 || m_current >= m_visiblePanels.size())
        return;
    m_visiblePanels[m_current]->setPinned(checked);
    invalidate();
    if (QWidget* dock = m_group->parentWidget()) {
        if (dock->layout())
            dock->layout()->invalidate();
    }
}

int DockPanelGroupLayout::headerHeight() const
{
    // At least 16 + 2 * 2 = 20, so the buttons fit even when the tab bar asks for less.
    return std::max(m_tabBar->sizeHint().height(), kHeaderButtonSize + 2 * kHeaderButtonGap);
}

// Ownership passes to the layout, which destroys the item at once, so a caller must not use it
// afterwards.
void DockPanelGroupLayout::addItem(QLayoutItem* item)
{
    // Panels are added with addPanel; loose items are not part of a group.
    delete item;
}

QLayoutItem* DockPanelGroupLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem* DockPanelGroupLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    DockPanel* panel = m_panels[index];
    // Hiding has to come first, while the panel is still listed and tied to its group. After that
    // m_panels and m_items lose the same index; the returned item belongs to the caller, and the
    // DockPanel object lives on.
    panel->setVisible(false);
    panel->m_group = nullptr;
    m_panels.removeAt(index);
    invalidate();
    return m_items.takeAt(index);
}

int DockPanelGroupLayout::count() const
{
    return int(m_items.size());
}

QSize DockPanelGroupLayout::sizeHint() const
{
    QSize content(0, 0);
    if (m_current >= 0 && m_current < m_visiblePanels.size() && m_minimizeButton->isChecked()) {
        if (QWidget* w = m_visiblePanels[m_current]->content())
            content = w->sizeHint().expandedTo(w->minimumSizeHint()).expandedTo(w->minimumSize());
    }
    const int width = std::max(content.width(), m_tabBar->sizeHint().width() + 4 * (kHeaderButtonSize + 2));
    return QSize(width, headerHeight() + content.height());
}

QSize DockPanelGroupLayout::minimumSize() const
{
    QSize content(0, 0);
    if (m_current >= 0 && m_current < m_visiblePanels.size() && m_minimizeButton->isChecked()) {
        if (QWidget* w = m_visiblePanels[m_current]->content())
            content = w->minimumSizeHint().expandedTo(w->minimumSize()).expandedTo(QSize(0, 0));
    }
    return QSize(std::max(content.width(), 4 * (kHeaderButtonSize + 2)), headerHeight() + content.height());
}

QSize DockPanelGroupLayout::maximumSize() const
{
    if (!m_minimizeButton->isChecked())
        return QSize(QWIDGETSIZE_MAX, headerHeight());
    if (m_current >= 0 && m_current < m_visiblePanels.size()) {
        if (QWidget* w = m_visiblePanels[m_current]->content()) {
            // A widget's default maximum height is already QWIDGETSIZE_MAX, so adding the header
            // would exceed the largest size Qt accepts.
            const int height = std::min(QWIDGETSIZE_MAX, headerHeight() + w->maximumHeight());
            return QSize(QWIDGETSIZE_MAX, height);
        }
    }
    return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

Qt::Orientations DockPanelGroupLayout::expandingDirections() const
{
    return Qt::Horizontal | Qt::Vertical;
}

void DockPanelGroupLayout::invalidate()
{
    QLayout::invalidate();
}

void DockPanelGroupLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const int header = headerHeight();
    // Header buttons from the right: close, pin, menu, minimise.
    int x = rect.right() - kHeaderButtonGap - kHeaderButtonSize + 1;
    const int y = rect.top() + (header - kHeaderButtonSize) / 2;
    for (QToolButton* button : {m_closeButton, m_pinButton, m_menuButton, m_minimizeButton}) {
        button->move(x, y);
        x -= kHeaderButtonSize + kHeaderButtonGap;
    }
    const bool hasMenu = m_current >= 0 && m_current < m_visiblePanels.size() && m_visiblePanels[m_current]->menu();
    m_menuButton->setVisible(hasMenu);
    // setChecked does not emit clicked, so copying the current panel's pin to the button does not
    // run buttonPinnedClick.
    if (m_current >= 0 && m_current < m_visiblePanels.size())
        m_pinButton->setChecked(m_visiblePanels[m_current]->isPinned());
    // For a rect 200 wide at left 0 the buttons sit at 182, 164, 146 and 128, and x ends at 110.
    // The tabs get 110 + 16 = 126 pixels, which leaves the 2-pixel gap before the minimise button.
    m_tabBar->setGeometry(rect.left(), rect.top(), std::max(0, x + kHeaderButtonSize - rect.left()), header);

    const QRect content(rect.left(), rect.top() + header, rect.width(), std::max(0, rect.height() - header));
    for (int i = 0; i < m_visiblePanels.size(); ++i) {
        QWidget* w = m_visiblePanels[i]->content();
        if (!w)
            continue;
        // Minimising, or a group no taller than its header, hides the current content too;
        // m_current is kept, so expanding brings the same panel back.
        const bool shown = i == m_current && m_minimizeButton->isChecked() && !content.isEmpty();
        if (shown) {
            w->setGeometry(content);
            w->show();
        } else {
            w->hide();
        }
    }
    m_cachedLength = rect.height();
}

// DockPanelGroup

DockPanelGroup::DockPanelGroup(QWidget* parent) : BaseDock(parent)
{
    // Passing this as the parent installs the layout on the widget, and the cast in groupLayout
    // relies on it staying there.
    auto* layout = new DockPanelGroupLayout(this);
    connect(layout, &DockPanelGroupLayout::currentChanged, this, &DockPanelGroup::currentChanged);
    setAttribute(Qt::WA_Hover);
}

DockPanelGroupLayout* DockPanelGroup::groupLayout() const
{
    return static_cast<DockPanelGroupLayout*>(layout());
}

DockPanel* DockPanelGroup::addPanel(const QString& title, QWidget* content)
{
    auto* panel = new DockPanel(title, content, this);
    groupLayout()->addPanel(panel);
    panel->show();
    return panel;
}

bool DockPanelGroup::isPinned() const
{
    for (DockPanel* panel : groupLayout()->visiblePanels()) {
        if (panel->isVisible() && panel->isPinned())
            return true;
    }
    return false;
}

bool DockPanelGroup::headerContains(const QPoint& globalPos) const
{
    const TabBar* bar = groupLayout()->tabBar();
    // setGeometry places the tab bar at the header's top left even while the bar is hidden, so its
    // position anchors a strip that spans the full width, buttons included.
    const QRect strip(bar->pos(), QSize(width(), groupLayout()->headerHeight()));
    return strip.contains(mapFromGlobal(globalPos));
}

// Takes over the animation: the group deletes it when it finishes or another blink replaces it. It
// is not started here, and its values must be QColors. A null animation only ends the current
// blink.
void DockPanelGroup::startBlink(QVariantAnimation* animation)
{
    if (m_blinkAnimation)
        On_BlickColorFinished();
    if (!animation)
        return;
    m_blinkAnimation = animation;
    connect(animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { On_BlickColorChanged(value.value<QColor>()); });
    connect(animation, &QAbstractAnimation::finished, this, &DockPanelGroup::On_BlickColorFinished);
}

void DockPanelGroup::On_BlickColorChanged(const QColor& value)
{
    if (!isVisible())
        return;
    m_blinkColor = value;
    // Leaves out a one-pixel border: a header 20 high repaints rows 1 to 18.
    update(QRect(QPoint(1, 1), QPoint(width() - 2, groupLayout()->headerHeight() - 2)));
}

void DockPanelGroup::On_BlickColorFinished()
{
    if (!m_blinkAnimation)
        return;
    QVariantAnimation* animation = m_blinkAnimation;
    // Read before the disconnect, after which the result of sender() is no longer valid. The
    // deletion below is deferred because this may be running inside the animation's own finished
    // signal.
    const bool fromAnimation = sender() == animation;
    disconnect(animation, nullptr, this, nullptr);
    disconnect(this, nullptr, animation, nullptr);
    animation->deleteLater();
    m_blinkAnimation = nullptr;
    m_blinkColor = QColor();
    if (!fromAnimation)
        update();
}

void DockPanelGroup::takeDock(BaseDock*, PDockOptions) {}

void DockPanelGroup::saveState(Pelor::SettingsGroupRW& group)
{
    // The panels in tab order with their visibility and pins, and the
    // current tab.
    const DockPanelGroupLayout* l = groupLayout();
    QStringList titles;
    QStringList visible;
    QStringList pinned;
    for (const DockPanel* panel : l->panels()) {
        titles << panel->title();
        visible << (panel->isVisible() ? QStringLiteral("1") : QStringLiteral("0"));
        pinned << (panel->isPinned() ? QStringLiteral("1") : QStringLiteral("0"));
    }
    group.setValue(QStringLiteral("Panels"), titles);
    group.setValue(QStringLiteral("Visible"), visible);
    group.setValue(QStringLiteral("Pinned"), pinned);
    group.setValue(QStringLiteral("Current"), l->current());
    group.setValue(QStringLiteral("Minimized"), !l->minimizeButton()->isChecked());
}

void DockPanelGroup::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Style::StyleOptionPanelHeader option;
    option.initFrom(this);
    option.headerHeight = groupLayout()->headerHeight();
    const DockPanelGroupLayout* l = groupLayout();
    if (l->visiblePanels().size() == 1) {
        option.showTitle = 1;
        option.title = l->visiblePanels().first()->title();
    }
    // Outside a blink the colour is invalid, which leaves the header without an override.
    option.useHeaderColor = m_blinkColor.isValid();
    option.headerColor = m_blinkColor;
    option.noBottomLine = !l->minimizeButton()->isChecked();
    style()->drawComplexControl(QStyle::ComplexControl(Style::CC_PanelHeader), &option, &painter, this);
}

} // namespace Pelor::GUI
