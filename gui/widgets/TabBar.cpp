#include "gui/widgets/TabBar.h"

#include "gui/style/StyleScaling.h"
#include "gui/style/StyleSetup.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QStyleOptionTab>

#include <algorithm>

namespace Pelor::GUI {

int movedTabIndex(int index, int from, int to)
{
    if (from == to || index < 0)
        return index;
    if (index == from)
        return to;
    if (from < to && index > from && index <= to)
        return index - 1;
    if (to < from && index >= to && index < from)
        return index + 1;
    return index;
}

// TabBar

TabBar::TabBar(QWidget* parent) : QTabBar(parent)
{
    connect(this, &QTabBar::tabMoved, this, &TabBar::onTabMoved);
    connect(this, &QTabBar::currentChanged, this, &TabBar::onCurrentChanged);
}

void TabBar::setUsesContextMenuButton(bool on)
{
    if (m_usesContextMenuButton != on)
        m_usesContextMenuButton = on;
}

void TabBar::tabInserted(int index)
{
    m_tabRecords.insert(std::clamp(index, 0, int(m_tabRecords.size())), TabRecord());
    if (m_blinkTab >= index)
        ++m_blinkTab;
    QTabBar::tabInserted(index);
}

void TabBar::tabRemoved(int index)
{
    if (index >= 0 && index < m_tabRecords.size())
        m_tabRecords.removeAt(index);
    if (m_blinkTab == index)
        m_blinkTab = -1;
    else if (m_blinkTab > index)
        --m_blinkTab;
    QTabBar::tabRemoved(index);
}

void TabBar::setTabMovie(int index, Movie* movie)
{
    if (index < 0 || index >= m_tabRecords.size())
        return;
    if (Movie* old = m_tabRecords[index].movie)
        disconnect(old, &QMovie::frameChanged, this, &TabBar::onNextAnimationFrame);
    m_tabRecords[index].movie = movie;
    if (movie)
        connect(movie, &QMovie::frameChanged, this, &TabBar::onNextAnimationFrame, Qt::UniqueConnection);
}

Movie* TabBar::tabMovie(int index) const
{
    return index >= 0 && index < m_tabRecords.size() ? m_tabRecords[index].movie.data() : nullptr;
}

void TabBar::setTabValue(int index, int value)
{
    if (index >= 0 && index < m_tabRecords.size())
        m_tabRecords[index].value = value;
}

int TabBar::tabValue(int index) const
{
    return index >= 0 && index < m_tabRecords.size() ? m_tabRecords[index].value : 0;
}

void TabBar::onNextAnimationFrame()
{
    auto* movie = qobject_cast<Movie*>(sender());
    if (!movie)
        return;
    const QIcon icon(movie->currentPixmap());
    if (icon.isNull())
        return;
    for (int i = 0; i < m_tabRecords.size(); ++i) {
        if (m_tabRecords[i].movie == movie)
            setTabIcon(i, icon);
    }
}

void TabBar::onTabMoved(int from, int to)
{
    if (from == to || from < 0 || to < 0 || from >= m_tabRecords.size() || to >= m_tabRecords.size())
        return;
    m_tabRecords.move(from, to);
    m_blinkTab = movedTabIndex(m_blinkTab, from, to);
}

void TabBar::_q_closeTab()
{
    for (int i = 0; i < count(); ++i) {
        if (tabButton(i, QTabBar::RightSide) == sender()) {
            emit tabCloseRequested(i);
            return;
        }
    }
}

void TabBar::onCurrentChanged(int)
{
    // Lays the tabs out again, as after a resize: the current tab may be
    // measured in another font.
    QResizeEvent resize(size(), size());
    QTabBar::resizeEvent(&resize);
    updateGeometry();
}

void TabBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::MiddleButton && tabsClosable()) {
        const int index = tabAt(event->pos());
        if (index >= 0) {
            emit tabCloseClicked(index);
            event->accept();
            return;
        }
    }
    QTabBar::mousePressEvent(event);
}

void TabBar::contextMenuEvent(QContextMenuEvent* event)
{
    emit contextMenuClicked(event->globalPos());
    event->accept();
}

QSize TabBar::tabSizeHint(int index) const
{
    return tabSizeHint(index, tabText(index), tabIcon(index));
}

QSize TabBar::tabSizeHint(int index, const QString& text, const QIcon& icon) const
{
    QStyleOptionTab option;
    initStyleOption(&option, index);
    option.text = text;
    const int hframe = style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &option, this);
    const int vframe = style()->pixelMetric(QStyle::PM_TabBarTabVSpace, &option, this);

    const QTabBar::Shape tabShape = shape();
    const bool triangular = tabShape >= QTabBar::TriangularNorth && tabShape <= QTabBar::TriangularEast;
    QFont measureFont = font();
    if (Style::isModernStyle() || (triangular && index == currentIndex()))
        measureFont.setWeight(75);
    const QFontMetrics metrics(measureFont);
    option.fontMetrics = metrics;

    const int p = int(Style::uiScale() * 4);
    const bool vertical = tabShape == QTabBar::RoundedWest || tabShape == QTabBar::RoundedEast
                          || tabShape == QTabBar::TriangularWest || tabShape == QTabBar::TriangularEast;
    auto padding = [&](const QSize& button) {
        if (button.width() <= 0 || button.height() <= 0)
            return p;
        return (vertical ? button.height() : button.width()) + 2 * p;
    };
    int left = padding(option.leftButtonSize);
    const int right = padding(option.rightButtonSize);
    if (!option.icon.isNull())
        left += p + (vertical ? option.iconSize.height() : (icon.isNull() ? 0 : option.iconSize.width()));

    int h = vframe + metrics.height();
    if (!option.icon.isNull())
        h = std::max(h, option.iconSize.height());
    const int u = std::max(hframe / 2, left) + std::max(hframe / 2, right);
    const int textWidth = metrics.size(Qt::TextShowMnemonic, text).width();
    QSize size;
    if (!vertical) {
        size = QSize(u + textWidth,
                     std::max(h, std::max(option.leftButtonSize.height(), option.rightButtonSize.height())));
    } else {
        size = QSize(std::max(h, std::max(option.leftButtonSize.width(), option.rightButtonSize.width())),
                     textWidth + u);
    }
    return style()->sizeFromContents(QStyle::CT_TabBarTab, &option, size, this);
}

void TabBar::startBlink(int index, QVariantAnimation* animation)
{
    if (m_blinkAnimation)
        On_BlickColorFinished();
    if (!animation)
        return;
    m_blinkTab = index;
    m_blinkAnimation = animation;
    connect(animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { On_BlickColorChanged(value.value<QColor>()); });
    connect(animation, &QAbstractAnimation::finished, this, &TabBar::On_BlickColorFinished);
}

void TabBar::On_BlickColorChanged(const QColor& value)
{
    if (!isVisible())
        return;
    if (m_blinkTab >= 0 && m_blinkTab == currentIndex()) {
        setProperty("ActiveTabColor", value);
        update(tabRect(m_blinkTab));
    } else {
        setProperty("ActiveTabColor", QVariant());
    }
}

void TabBar::On_BlickColorFinished()
{
    if (!m_blinkAnimation)
        return;
    if (m_blinkTab != -1) {
        setProperty("ActiveTabColor", QVariant());
        m_blinkTab = -1;
    }
    QVariantAnimation* animation = m_blinkAnimation;
    const bool fromAnimation = sender() == animation;
    disconnect(animation, nullptr, this, nullptr);
    disconnect(this, nullptr, animation, nullptr);
    animation->deleteLater();
    m_blinkAnimation = nullptr;
    if (!fromAnimation)
        update();
}

// TabWidget

TabWidget::TabWidget(QWidget* parent) : QTabWidget(parent)
{
    m_tabBar = new TabBar(this);
    setTabBar(m_tabBar);
    connect(m_tabBar, &TabBar::contextMenuClicked, this, &TabWidget::contextMenuClicked);
    connect(m_tabBar, &TabBar::tabCloseClicked, this, &TabWidget::tabCloseClicked);
}

} // namespace Pelor::GUI
