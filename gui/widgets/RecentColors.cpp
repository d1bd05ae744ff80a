/*
 * Keeps a most-recently-used list of colours directly in a row of cells: the cells are the
 * storage, and m_count tells how many of them, from the left, belong to the history. createCells
 * has to run first, because PushColor returns at once without cells and loadState clamps its count
 * to the number of cells. Pushed colours enter at the left, a cell's colorSelected is passed on as
 * ColorSelected, and saveState and loadState exchange the row with a settings group. The modified
 * flag is raised by a push that changes the row and lowered by saving.
 */
#include "gui/widgets/RecentColors.h"

#include "app/SettingsGroup.h"
#include "gui/style/StylePalette.h"
#include "gui/style/StyleResources.h"
#include "gui/widgets/ColorWidget.h"

#include <QEvent>
#include <QHBoxLayout>

#include <algorithm>

namespace Pelor::GUI {

using Pelor::DataStorage::ColorExchange;

namespace RecentColorsFile {
namespace {

const int kCellSide = 15;

// The group holding the history: the given one, or "Gradient/RecentColors"
// of its store when the given one is the root.
Pelor::SettingsGroupRO historyGroup(const Pelor::SettingsGroupRO& group)
{
    if (!group.path().isEmpty())
        return group;
    return Pelor::SettingsGroupRO(group, QStringLiteral("Gradient/RecentColors"));
}

QString pointKey(int index)
{
    return QStringLiteral("Point_%1").arg(index);
}

bool isEmptyCell(const ColorWidget* cell)
{
    return !cell->isColorShown();
}

} // namespace
} // namespace RecentColorsFile

RecentColors::RecentColors(QWidget* parent) : QWidget(parent)
{
    qRegisterMetaType<ColorExchange>();
}

RecentColors::~RecentColors() = default;

void RecentColors::createCells(int count)
{
    // The layout doubles as the mark that the row exists, so a second call changes nothing, even
    // with another count.
    if (layout())
        return;
    count = std::max(count, 2);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    setCursor(Style::styleCursor("EyeDrop_32x32.png", 2, 15));

    m_frame = new QWidget(this);
    m_frame->setMaximumHeight(17);
    m_frame->setMaximumWidth(145);
    auto* row = new QHBoxLayout(m_frame);
    row->setSpacing(1);
    row->setContentsMargins(1, 1, 1, 1);
    // The black background shows through the one-pixel margins and spacing and so draws the grid
    // lines between the cells.
    QPalette framePalette = m_frame->palette();
    framePalette.setColor(QPalette::All, QPalette::Window, Qt::black);
    m_frame->setPalette(framePalette);
    m_frame->setAutoFillBackground(true);
    outer->addWidget(m_frame);

    for (int i = 1; i <= count; ++i) {
        auto* cell = new ColorWidget(this);
        QPalette cellPalette = cell->palette();
        cellPalette.setColor(QPalette::All, QPalette::Window, QColor(180, 180, 180));
        cell->setPalette(cellPalette);
        cell->setAutoFillBackground(true);
        cell->id = i;
        cell->clickMode = 2;
        cell->setFixedSize(RecentColorsFile::kCellSide, RecentColorsFile::kCellSide);
        m_cells.push_back(cell);
        row->addWidget(cell);
        connect(cell, &ColorWidget::colorSelected, this, &RecentColors::ColorSelected);
    }
    m_frame->installEventFilter(this);
}

// Moves or inserts the colour at the front. With A B C in five cells, pushing B finds t = 1,
// shifts A right and gives B A C with the count still 3. Pushing D finds no match, so t stays 3,
// all three shift and the count becomes 4. In a full row t is the last cell, whose colour drops
// out.
void RecentColors::PushColor(ColorExchange color)
{
    const int n = int(m_cells.size());
    if (n == 0)
        return;
    const int k = std::clamp(m_count, 0, n);
    if (k > 0 && !RecentColorsFile::isEmptyCell(m_cells[0]) && color.isEqual(m_cells[0]->color(), false))
        return;
    m_modified = true;
    int t = 0;
    if (k > 0) {
        t = std::min(n - 1, k);
        for (int i = 0; i < k; ++i) {
            const ColorWidget* cell = m_cells[size_t(i)];
            // An empty cell ends the search like a match does: it absorbs the shift, so the
            // colours behind it keep their places.
            if (RecentColorsFile::isEmptyCell(cell) || color.isEqual(cell->color(), false)) {
                t = i;
                break;
            }
        }
    }
    // Runs from right to left so that each colour is copied before its cell is overwritten.
    for (int j = t; j >= 1; --j) {
        if (!RecentColorsFile::isEmptyCell(m_cells[size_t(j - 1)]))
            m_cells[size_t(j)]->setColor(m_cells[size_t(j - 1)]->color());
    }
    m_cells[0]->setColor(color);
    // Only an insertion just behind the used cells lengthens the history; reusing a cell or
    // dropping the last colour leaves the count alone.
    if (t == k)
        m_count = std::min(k + 1, n);
}

void RecentColors::saveState(Pelor::SettingsGroupRW& group)
{
    Pelor::SettingsGroupRW target =
        group.path().isEmpty() ? Pelor::SettingsGroupRW(group, QStringLiteral("Gradient/RecentColors")) : group;
    target.setValue(QStringLiteral("Count"), m_count);
    for (int i = 0; i < m_count && i < int(m_cells.size()); ++i) {
        Pelor::SettingsGroupRW point(target, RecentColorsFile::pointKey(i));
        const ColorWidget* cell = m_cells[size_t(i)];
        const bool empty = RecentColorsFile::isEmptyCell(cell);
        // Holes are stored too, so that loadState can put the remaining colours back into the same
        // cells.
        point.setValue(QStringLiteral("Empty"), empty);
        if (!empty)
            DataStorage::saveColor(point, "Color", cell->color());
    }
    m_modified = false;
}

void RecentColors::loadState(const Pelor::SettingsGroupRO& group)
{
    const Pelor::SettingsGroupRO history = RecentColorsFile::historyGroup(group);
    bool ok = false;
    int stored = history.value(QStringLiteral("Count"), 0).toInt(&ok);
    if (!ok)
        stored = 0;
    // A damaged count (negative, not a number) never leaves the row unusable.
    m_count = std::clamp(stored, 0, int(m_cells.size()));
    for (int i = 0; i < m_count; ++i) {
        const Pelor::SettingsGroupRO point(history, RecentColorsFile::pointKey(i));
        ColorWidget* cell = m_cells[size_t(i)];
        if (point.value(QStringLiteral("Empty"), false).toBool())
            cell->clearColor();
        else
            cell->setColor(DataStorage::loadColor(point, "Color", ColorExchange::fromQColor(Qt::black)));
    }
}

bool RecentColors::eventFilter(QObject* watched, QEvent* event)
{
    // Fits the frame's limits to the real cell size: nine cells of 15 pixels give a width of 16 *
    // 9 + 1 = 145 and a height of 17.
    if (watched == m_frame && event->type() == QEvent::Resize && !m_cells.empty()) {
        const QSize cell = m_cells.front()->size();
        const int n = int(m_cells.size());
        m_frame->setMaximumHeight(cell.height() + 2);
        m_frame->setMaximumWidth((cell.width() + 1) * n + 1);
        if (QLayout* row = m_frame->layout()) {
            row->setContentsMargins(1, 1, 1, 1);
            row->setSpacing(1);
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace Pelor::GUI
