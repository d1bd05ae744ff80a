/*
 * Keeps one content widget in either of two places: the bar's own layout while expanded, or the
 * popup's layout once hovering has shown it there. setExpanded and showPopup move the widget
 * between the two, and hiding the popup leaves it where it is. Two single-shot timers delay
 * showing and hiding, started and stopped by the enter and leave events of the bar and the popup.
 * A flag shared by all bars swallows one hover after a bar has been rolled up by its own button.
 */
#include "gui/widgets/RollupBar.h"

#include "gui/style/StyleResources.h"
#include "gui/style/StyleScaling.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCursor>
#include <QDebug>
#include <QEvent>
#include <QToolButton>

namespace Pelor::GUI {

namespace RollupBarDetail {
namespace {

// One flag serves every bar, so rolling up one bar can swallow the first hover over another.
bool& suppressFlag()
{
    static bool flag = false;
    return flag;
}

// The arrow points the way the next click moves the content: side 1 gives "left" while expanded
// and "right" while rolled up. Any side other than 1, 2, 4 and 8 gives an empty suffix.
const char* arrowSuffix(int side, bool expanded)
{
    switch (side) {
    case 1:
        return expanded ? "left" : "right";
    case 2:
        return expanded ? "right" : "left";
    case 4:
        return expanded ? "top" : "bottom";
    case 8:
        return expanded ? "bottom" : "top";
    default:
        return "";
    }
}

} // namespace
} // namespace RollupBarDetail

using namespace RollupBarDetail;

bool RollupBar::suppressNextPopup()
{
    return suppressFlag();
}

RollupBar::RollupBar(QWidget* parent, int side, QWidget* content) : QWidget(parent)
{
    m_popup = new QWidget(this, Qt::Popup | Qt::FramelessWindowHint);
    m_rollupButton = new QToolButton(this);
    m_rollupButton->setObjectName(QStringLiteral("rollupBtn"));
    m_rollupButton->setCheckable(false);
    m_rollupButton->setAutoRaise(true);
    m_rollupButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_rollupButton->setIconSize(QSize(16, 16));
    m_rollupButton->setProperty("pelorShape", QStringLiteral("None"));
    m_rollupButton->setFocusPolicy(Qt::NoFocus);
    connect(m_rollupButton, &QToolButton::clicked, this, &RollupBar::my_rollupBtn_clicked);

    // Both brushes start as the button's present background, so toggling changes no colour until
    // setBackgroundBrushes is called.
    m_expandedBrush = m_collapsedBrush = m_rollupButton->palette().brush(QPalette::Current, QPalette::Window);
    setProperty("IgnoreScale", true);

    m_layout = new QBoxLayout(QBoxLayout::TopToBottom, this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->setSizeConstraint(QLayout::SetMinAndMaxSize);
    m_layout->addWidget(m_rollupButton);
    m_popupLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_popup);
    m_popupLayout->setContentsMargins(0, 0, 0, 0);
    m_popupLayout->setSpacing(0);
    m_popup->installEventFilter(this);

    // setSide uses the layout and the button, so both must exist by now. m_side starts at 0, which
    // lets each real side pass its check for an unchanged value.
    setSide(side);
    setWidget(content);
    updateButtonVisibility();
    m_showTimer.setSingleShot(true);
    m_showTimer.setInterval(250);
    m_hideTimer.setSingleShot(true);
    m_hideTimer.setInterval(350);
    connect(&m_showTimer, &QTimer::timeout, this, &RollupBar::showPopup);
    connect(&m_hideTimer, &QTimer::timeout, this, &RollupBar::hidePopup);
}

RollupBar::~RollupBar()
{
    m_showTimer.stop();
    m_hideTimer.stop();
    m_showTimer.disconnect();
    m_hideTimer.disconnect();
    // The external buttons belong to the owner and may already be gone, which the QPointers show
    // as null.
    if (m_collapseButton)
        m_collapseButton->disconnect(this);
    if (m_expandButton)
        m_expandButton->disconnect(this);
    // The popup is a child and is destroyed later, by the base destructor, so its events are cut
    // off from this object first.
    m_popup->removeEventFilter(this);
    qWarning("~RollupBar() exec\n");
}

void RollupBar::setSide(int side)
{
    if (side == m_side)
        return;
    m_side = side;
    QBoxLayout::Direction direction = QBoxLayout::LeftToRight;
    if (side == 2)
        direction = QBoxLayout::RightToLeft;
    else if (side == 4)
        direction = QBoxLayout::TopToBottom;
    else if (side == 8)
        direction = QBoxLayout::BottomToTop;
    // The button is added to the layout before the content, so the direction alone decides its
    // edge: left for side 1, right for 2, top for 4 and bottom for 8.
    m_layout->setDirection(direction);
    const bool vertical = side == 1 || side == 2;
    const QSizePolicy policy = vertical ? QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding)
                                        : QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_rollupButton->setSizePolicy(policy);
    setSizePolicy(policy);
    refreshArrow();
    // A single external button for both actions copies the bar's arrow, so refreshArrow has to run
    // before this.
    if (m_hasExternalButtons && m_collapseButton == m_expandButton && m_collapseButton)
        m_collapseButton->setIcon(m_rollupButton->icon());
}

// Takes over the content and schedules the previous one for deletion; null just empties the bar.
// While rolled up, the new content waits hidden in the bar's layout until showPopup moves it.
void RollupBar::setWidget(QWidget* content)
{
    if (content == m_content)
        return;
    if (m_content) {
        if (m_expanded)
            m_content->hide();
        // The old content may sit in either layout, so it is removed from both.
        m_layout->removeWidget(m_content);
        m_popupLayout->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = content;
    if (content) {
        content->setParent(this);
        m_layout->addWidget(content);
        // setParent hides a widget, so visibility has to be set after it.
        content->setVisible(m_expanded);
    }
}

void RollupBar::refreshArrow()
{
    const QString name = QStringLiteral("png/expand_to_") + QLatin1String(arrowSuffix(m_side, m_expanded));
    m_rollupButton->setIcon(Style::iconByPrefix(name, QSize()));
}

void RollupBar::applyBackground()
{
    QPalette p = m_rollupButton->palette();
    p.setBrush(QPalette::Window, m_expanded ? m_expandedBrush : m_collapsedBrush);
    m_rollupButton->setPalette(p);
    m_rollupButton->setAutoFillBackground(true);
}

void RollupBar::setBackgroundBrushes(const QBrush& expanded, const QBrush& collapsed)
{
    m_expandedBrush = expanded;
    m_collapsedBrush = collapsed;
    applyBackground();
}

// With external buttons the bar's own button appears only while rolled up. Two separate external
// buttons take turns by state, while a shared one stays visible as long as the bar is collapsible.
void RollupBar::updateButtonVisibility()
{
    if (!m_hasExternalButtons) {
        m_rollupButton->setVisible(m_collapsible);
        return;
    }
    m_rollupButton->setVisible(m_collapsible && !m_expanded);
    if (m_collapseButton && m_collapseButton == m_expandButton) {
        m_collapseButton->setVisible(m_collapsible);
    } else {
        if (m_collapseButton)
            m_collapseButton->setVisible(m_collapsible && m_expanded);
        if (m_expandButton)
            m_expandButton->setVisible(m_collapsible && !m_expanded);
    }
}

void RollupBar::setCollapsible(bool collapsible)
{
    m_collapsible = collapsible;
    updateButtonVisibility();
    // A bar that can no longer be toggled is rolled out, since its content would otherwise have no
    // button to bring it back.
    if (!collapsible && !m_expanded)
        setExpanded(true);
}

// Replaces the owner's buttons. If one is null, the other serves for both actions; if both are
// null, the bar returns to its own button.
void RollupBar::setExternalButtons(QAbstractButton* collapse, QAbstractButton* expand)
{
    for (QAbstractButton* old : {m_collapseButton.data(), m_expandButton.data()}) {
        if (old)
            disconnect(old, nullptr, this, nullptr);
    }
    if (!collapse)
        collapse = expand;
    if (!expand)
        expand = collapse;
    m_collapseButton = collapse;
    m_expandButton = expand;
    m_hasExternalButtons = collapse != nullptr;
    for (QAbstractButton* b : {collapse, expand}) {
        if (!b)
            continue;
        // With one shared button the loop meets it twice. The unique connection prevents a second
        // link, which would toggle twice per click and so change nothing.
        connect(b, &QAbstractButton::clicked, this, &RollupBar::my_rollupBtn_clicked, Qt::UniqueConnection);
        b->setProperty("pelorShape", QStringLiteral("None"));
    }
    if (collapse && collapse == expand) {
        collapse->setIcon(m_rollupButton->icon());
    } else if (collapse && expand) {
        collapse->setIcon(Style::iconByPrefix(
            QStringLiteral("png/expand_to_") + QLatin1String(arrowSuffix(m_side, true)), QSize()));
        expand->setIcon(Style::iconByPrefix(
            QStringLiteral("png/expand_to_") + QLatin1String(arrowSuffix(m_side, false)), QSize()));
    }
    updateButtonVisibility();
}

// Switches the state and emits expandChanged on each call, even if the state stays the same.
void RollupBar::setExpanded(bool expanded)
{
    if (m_content) {
        if (expanded) {
            // After a hover the content still belongs to the popup and has to be brought back
            // before it can be shown in the bar.
            if (m_content->parentWidget() != this) {
                m_popupLayout->removeWidget(m_content);
                m_content->setParent(this);
                m_layout->addWidget(m_content);
            }
            m_content->show();
        } else {
            m_content->hide();
            // After a click on the bar's own button the cursor is still over the bar, and the next
            // enter event would otherwise bring up the content just rolled up.
            if (!m_hasExternalButtons)
                suppressFlag() = true;
        }
        if (m_popup->isVisible())
            m_popup->hide();
    }
    // The state is stored first because the button visibility, arrow and background below are all
    // derived from it.
    m_expanded = expanded;
    updateButtonVisibility();
    refreshArrow();
    if (m_hasExternalButtons && m_collapseButton && m_collapseButton == m_expandButton)
        m_collapseButton->setIcon(m_rollupButton->icon());
    applyBackground();
    emit expandChanged(expanded);
}

void RollupBar::my_rollupBtn_clicked()
{
    setExpanded(!m_expanded);
}

void RollupBar::enterEvent(QEvent* event)
{
    if (!m_expanded) {
        m_hideTimer.stop();
        if (!m_popup->isVisible() && window()->isActiveWindow()) {
            // The first enter after rolling up only uses up the flag; a later one starts the 250
            // ms delay.
            if (suppressFlag())
                suppressFlag() = false;
            else
                m_showTimer.start();
        }
    }
    QWidget::enterEvent(event);
}

// Shared by the leave events of the bar and the popup. The cursor is tested again because passing
// from one to the other is a leave event too, yet must not close the popup.
void RollupBar::leaveRule()
{
    if (m_expanded)
        return;
    m_showTimer.stop();
    const QPoint cursor = QCursor::pos();
    const bool overBar = rect().contains(mapFromGlobal(cursor));
    const bool overPopup = m_popup->rect().contains(m_popup->mapFromGlobal(cursor));
    // If a menu or drop-down list opened from the content is the active popup, hiding is not
    // started under it.
    if (m_popup->isVisible() && QApplication::activePopupWidget() == m_popup && !overBar && !overPopup)
        m_hideTimer.start();
}

void RollupBar::leaveEvent(QEvent* event)
{
    leaveRule();
    QWidget::leaveEvent(event);
}

bool RollupBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_popup) {
        switch (event->type()) {
        case QEvent::Enter:
            m_hideTimer.stop();
            break;
        case QEvent::Leave:
            leaveRule();
            break;
        case QEvent::ContextMenu:
        case QEvent::StatusTip:
            // The popup is a window of its own, so these events are handed to the bar's parent
            // explicitly, unaccepted so that the parent decides.
            if (QWidget* parent = parentWidget()) {
                event->setAccepted(false);
                QApplication::sendEvent(parent, event);
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Moves the content into the popup if needed and places it beside the bar, with the bar's length
// along the edge and the content's hint across it. A 300 x 20 bar on side 4 with a hint of 180 x
// 120 gives a popup of 300 x 120 at (0, 19), overlapping the bar by one pixel. With external
// buttons it starts at (0, 0) and covers the bar.
void RollupBar::showPopup()
{
    if (m_expanded || m_popup->isVisible() || !m_content)
        return;
    if (m_content->parentWidget() != m_popup) {
        m_layout->removeWidget(m_content);
        m_content->setParent(m_popup);
        m_popupLayout->addWidget(m_content);
    }
    m_content->show();
    // The size hint below is only meaningful once the content is in the popup and laid out.
    Style::relayoutWidgetTree(m_popup);
    QSize s = m_popup->sizeHint();
    const int w = width();
    const int h = height();
    QPoint at(0, 0);
    switch (m_side) {
    case 1:
        s.setHeight(h);
        at = m_hasExternalButtons ? QPoint(0, 0) : QPoint(w - 1, 0);
        break;
    case 2:
        s.setHeight(h);
        at = m_hasExternalButtons ? QPoint(w - 1 - s.width(), 0) : QPoint(-s.width(), 0);
        break;
    case 4:
        s.setWidth(w);
        at = m_hasExternalButtons ? QPoint(0, 0) : QPoint(0, h - 1);
        break;
    case 8:
        s.setWidth(w);
        // With external buttons the popup grows upwards over the bar: height 20 and a hint of 120
        // give y = 20 - 1 - 120 = -101.
        at = m_hasExternalButtons ? QPoint(0, h - 1 - s.height()) : QPoint(0, -s.height());
        break;
    default:
        break;
    }
    m_popup->setFixedSize(s);
    m_popup->move(mapToGlobal(at));
    m_popup->show();
}

void RollupBar::hidePopup()
{
    m_popup->hide();
}

} // namespace Pelor::GUI
