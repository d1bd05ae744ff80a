/*
 * Arranges tool buttons in a row or a column and keeps them in step with the palette's icon size
 * and button style. The layout object holds the orientation, the movable flag and the icon size,
 * and the palette reads them through paletteLayout(), whose cast relies on the layout installed in
 * the constructor. A button takes the current size and style when its action is added; later
 * changes are pushed to the buttons already there. styleOption() gathers this state for the style,
 * which in turn places the handle.
 */
#include "gui/widgets/ToolPalette.h"

#include "app/SettingsGroup.h"
#include "gui/style/StyleElements.h"
#include "gui/widgets/FloatingDock.h"

#include <QAction>
#include <QStyle>
#include <QToolButton>

namespace Pelor::GUI {

// ToolPaletteLayout

ToolPaletteLayout::ToolPaletteLayout(QWidget* parent) : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(1);
}

ToolPaletteLayout::~ToolPaletteLayout()
{
    // QLayout leaves stored items to its subclass. Deleting an item does not delete the widget it
    // wraps, which belongs to its parent.
    qDeleteAll(m_items);
}

void ToolPaletteLayout::addItem(QLayoutItem* item)
{
    if (item)
        m_items.append(item);
}

QLayoutItem* ToolPaletteLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem* ToolPaletteLayout::takeAt(int index)
{
    // The caller owns the item from here on: it has left the list, so the destructor no longer
    // deletes it.
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int ToolPaletteLayout::count() const
{
    return int(m_items.size());
}

QSize ToolPaletteLayout::sizeHint() const
{
    int along = 0;
    int across = 0;
    int shown = 0;
    for (QLayoutItem* item : m_items) {
        // Hidden widgets count as empty and take neither room nor spacing; setGeometry() skips the
        // same items, so hint and placement agree.
        if (item->isEmpty())
            continue;
        const QSize s = item->sizeHint();
        along += horizontal ? s.width() : s.height();
        across = std::max(across, horizontal ? s.height() : s.width());
        ++shown;
    }
    // Three shown buttons of 30x28 in a row with spacing 1 give 90 + 2 = 92 by 28 before margins.
    // With none shown, max() turns the -1 gaps into 0.
    along += std::max(0, shown - 1) * spacing();
    const QMargins m = contentsMargins();
    const QSize size = horizontal ? QSize(along, across) : QSize(across, along);
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize ToolPaletteLayout::minimumSize() const
{
    return sizeHint();
}

void ToolPaletteLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QRect box = contentsRect();
    int pos = horizontal ? box.left() : box.top();
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize s = item->sizeHint();
        if (horizontal) {
            // An item gets its hinted length along the run and the full thickness of the box
            // across it. Nothing is stretched or shrunk lengthwise, so spare room stays at the
            // end.
            item->setGeometry(QRect(pos, box.top(), s.width(), box.height()));
            pos += s.width() + spacing();
        } else {
            item->setGeometry(QRect(box.left(), pos, box.width(), s.height()));
            pos += s.height() + spacing();
        }
    }
}

// ToolPalette

ToolPalette::ToolPalette(QWidget* parent) : QWidget(parent)
{
    new ToolPaletteLayout(this);
}

ToolPaletteLayout* ToolPalette::paletteLayout() const
{
    return static_cast<ToolPaletteLayout*>(layout());
}

QToolButton* ToolPalette::addAction(QAction* action)
{
    auto* button = new QToolButton(this);
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    button->setIconSize(paletteLayout()->iconSize);
    button->setToolButtonStyle(m_toolButtonStyle);
    connect(button, &QToolButton::triggered, this, &ToolPalette::actionTriggered);
    paletteLayout()->addWidget(button);
    // Qualified because this class's addAction() hides the base one and would call itself. It puts
    // the action into actions(), which saveState() lists.
    QWidget::addAction(action);
    return button;
}

void ToolPalette::setIconSize(const QSize& iconSize)
{
    if (iconSize.width() < 0 || iconSize.height() < 0 || iconSize == paletteLayout()->iconSize)
        return;
    paletteLayout()->iconSize = iconSize;
    for (QToolButton* button : findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
        button->setIconSize(iconSize);
    emit iconSizeChanged(iconSize);
    paletteLayout()->invalidate();
}

void ToolPalette::setToolButtonStyle(Qt::ToolButtonStyle toolButtonStyle)
{
    if (toolButtonStyle == m_toolButtonStyle)
        return;
    m_toolButtonStyle = toolButtonStyle;
    for (QToolButton* button : findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
        button->setToolButtonStyle(toolButtonStyle);
    // Drops an explicit minimum set earlier, which could hold the palette larger than its restyled
    // buttons need.
    setMinimumSize(0, 0);
    emit toolButtonStyleChanged(toolButtonStyle);
}

ToolPaletteStyleOption ToolPalette::styleOption() const
{
    ToolPaletteStyleOption option;
    option.initFrom(this);
    if (paletteLayout()->horizontal)
        option.state |= QStyle::State_Horizontal;
    option.dockPosition = dockPositionCode(this);
    option.frameworkFlag = paletteLayout()->movable && dockFrameworkFlag();
    option.floating = qobject_cast<const FloatingDock*>(parentWidget()) != nullptr;
    option.spacing = paletteLayout()->spacing();
    return option;
}

bool ToolPalette::handleContains(const QPoint& globalPos) const
{
    const ToolPaletteStyleOption option = styleOption();
    const QRect handle = style()->subElementRect(QStyle::SE_ToolBarHandle, &option, this);
    // The style gives the handle in the palette's own coordinates, so the global point is mapped
    // first.
    return handle.contains(mapFromGlobal(globalPos));
}

void ToolPalette::saveState(Pelor::SettingsGroupRW& group) const
{
    group.setValue(QStringLiteral("Horizontal"), paletteLayout()->horizontal);
    group.setValue(QStringLiteral("IconSize"), paletteLayout()->iconSize);
    group.setValue(QStringLiteral("ToolButtonStyle"), int(m_toolButtonStyle));
    QStringList tools;
    for (const QAction* action : actions())
        tools << (action->objectName().isEmpty() ? action->text() : action->objectName());
    group.setValue(QStringLiteral("Tools"), tools);
}

} // namespace Pelor::GUI
