/*
 * Lines up panels in one row or column, with splitters between them, pinned panels held at the
 * ends and a scroll bar for the rest. LineDock turns mouse, hover and drop events into calls on
 * its LineDockLayout, which does the measuring and placing. Every change goes through
 * invalidate(); the next request for a size measures the panels into records, and setGeometry()
 * places them from those records and notes the splitter handles. Hit tests and drags work on those
 * handles, so they need a finished layout pass. A dragged length is stored as the widget's own
 * size and read back as its hint in the next pass.
 */
#include "gui/widgets/LineDock.h"

#include "app/SettingsGroup.h"
#include "gui/style/StyleElements.h"
#include "gui/style/StyleResources.h"
#include "gui/style/StyleScaling.h"
#include "gui/widgets/DockPanelGroup.h"
#include "gui/widgets/FloatingDock.h"
#include "gui/widgets/ToolPalette.h"

#include <QCursor>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QTimer>

#include <algorithm>

namespace Pelor::GUI {

namespace LineDockDetail {
namespace {

constexpr int kMaxSize = QWIDGETSIZE_MAX;
constexpr int kDragThreshold = 4;

// Sums are built in 64 bits and cut to Qt's largest widget size here, because many panels without
// a maximum could overflow an int. Negative values pass unchanged.
int capped(long long value)
{
    return int(std::min<long long>(value, kMaxSize));
}

// Tool palettes count as pinned by their type, panel groups by their own setting, and other
// widgets scroll.
bool isPinnedPanel(const QWidget* widget)
{
    if (qobject_cast<const ToolPalette*>(widget))
        return true;
    if (const auto* group = qobject_cast<const DockPanelGroup*>(widget))
        return group->isPinned();
    return false;
}

// The margin metrics are asked for without a widget, so the state flag in this option is what
// tells the style which way the dock runs.
QStyleOptionComplex marginOption(bool horizontal)
{
    QStyleOptionComplex option(1, 0xf0000);
    option.state = horizontal ? QStyle::State_Horizontal : QStyle::State_None;
    return option;
}

} // namespace
} // namespace LineDockDetail

using namespace LineDockDetail;

// LineDockScrollBar

void LineDockScrollBar::showEvent(QShowEvent* event)
{
    QScrollBar::showEvent(event);
    // The layout listens to this to measure again, since a visible bar adds to the dock's breadth.
    emit showing();
}

// LineDockLayoutItem

QSize LineDockLayoutItem::sizeHint() const
{
    QWidget* w = wid;
    if (!w)
        return {};
    if (qobject_cast<DockPanelGroup*>(w) || qobject_cast<ToolPalette*>(w))
        return QWidgetItem::sizeHint();
    // A plain panel keeps the length a splitter drag or an earlier pass gave
    // it; before its first placement its own hint counts.
    return w->testAttribute(Qt::WA_Resized) ? w->size() : QWidgetItem::sizeHint();
}

// Asking has a side effect: a panel group is hidden when it has no content and shown again when it
// has some. updateSizeCache() asks this of every item, which keeps the groups' visibility in step
// with their content.
bool LineDockLayoutItem::isEmpty() const
{
    QWidget* w = wid;
    if (!w)
        return true;
    if (auto* group = qobject_cast<DockPanelGroup*>(w)) {
        const bool empty = group->groupLayout()->groupIsEmpty();
        // Acting on a difference alone avoids needless show and hide events, which could start
        // another layout round.
        if (group->isHidden() != empty)
            group->setVisible(!empty);
        return empty;
    }
    return QWidgetItem::isEmpty();
}

// LineDockLayout

LineDockLayout::LineDockLayout(int area, QWidget* parent) : QLayout(parent), m_area(area)
{
    // The dock widget's maximum size follows maximumSize() of this layout, so the user cannot pull
    // the dock longer than its panels allow.
    setSizeConstraint(QLayout::SetMaximumSize);
    updateLayoutStyle();
    // The bar is a child of the dock but not a layout item, so count() and the item indices leave
    // it out.
    m_scrollBar = new LineDockScrollBar(isHorizontal() ? Qt::Horizontal : Qt::Vertical, parent);
    m_scrollBar->hide();
    m_scrollBar->setSingleStep(20);
    m_scrollBar->setProperty("LineDockScrollBar", true);
    connect(m_scrollBar, &QScrollBar::valueChanged, this, &LineDockLayout::onValueChanged);
    connect(m_scrollBar, &LineDockScrollBar::showing, this, &LineDockLayout::onShowScrollBar);
    // Scrolls on the next event-loop turn, once the widget has its place; a
    // widget deleted meanwhile is skipped.
    connect(this, &LineDockLayout::scrollToWidget, this, [this](const QWidget* widget) {
        QPointer<const QWidget> guarded(widget);
        QMetaObject::invokeMethod(
            this,
            [this, guarded] {
                if (guarded)
                    onScrollToWidget(guarded);
            },
            Qt::QueuedConnection);
    });
}

LineDockLayout::~LineDockLayout()
{
    // This frees the items; the widgets belong to the dock as their parent.
    qDeleteAll(m_items);
}

void LineDockLayout::updateLayoutStyle()
{
    QStyle* s = parentWidget() ? parentWidget()->style() : nullptr;
    if (!s)
        return;
    setSpacing(s->pixelMetric(QStyle::PM_SplitterWidth));
    // The margins may differ between a row and a column, so they are read for the layout's own
    // direction.
    const QStyleOptionComplex option = marginOption(isHorizontal());
    setContentsMargins(s->pixelMetric(QStyle::PixelMetric(Style::PM_LineDockMarginLeft), &option),
                       s->pixelMetric(QStyle::PixelMetric(Style::PM_LineDockMarginTop), &option),
                       s->pixelMetric(QStyle::PixelMetric(Style::PM_LineDockMarginRight), &option),
                       s->pixelMetric(QStyle::PixelMetric(Style::PM_LineDockMarginBottom), &option));
}

int LineDockLayout::splitterGap() const
{
    QStyle* s = parentWidget() ? parentWidget()->style() : nullptr;
    // Taking the larger value keeps the splitter wide enough to grab when the spacing was set
    // smaller than the style's splitter.
    return std::max(spacing(), s ? s->pixelMetric(QStyle::PM_SplitterWidth) : 0);
}

int LineDockLayout::separatorThickness() const
{
    QStyle* s = parentWidget() ? parentWidget()->style() : nullptr;
    return s ? std::max(0, s->pixelMetric(QStyle::PixelMetric(Style::PM_LineDockEdgeSpacing))) : 0;
}

QSize LineDockLayout::makeSize(int alongValue, int acrossValue) const
{
    // The length runs along the line and the breadth across it: 40 and 300 give 40 by 300 in a
    // row, but 300 by 40 in a column.
    return isHorizontal() ? QSize(alongValue, acrossValue) : QSize(acrossValue, alongValue);
}

bool LineDockLayout::isFloating() const
{
    return qobject_cast<FloatingDock*>(parentWidget()) != nullptr;
}

// Puts a widget into the line and returns its index, or -1 for null. The dock takes its type from
// the palette or group inserted last; a plain widget leaves the type as it was.
int LineDockLayout::insertWidget(int index, QWidget* widget, bool show, bool scrollTo)
{
    if (!widget)
        return -1;
    if (qobject_cast<ToolPalette*>(widget)) {
        m_dockType = 4;
    } else if (auto* group = qobject_cast<DockPanelGroup*>(widget)) {
        m_dockType = 2;
        // Queued, so the handlers run after the group has finished its own change. takeAt() undoes
        // both connections.
        connect(group, &DockPanelGroup::currentChanged, this, &LineDockLayout::onChildGroupTabChanged,
                Qt::QueuedConnection);
        connect(group, &DockPanelGroup::scrollGroup, this, &LineDockLayout::onScrollGroup, Qt::QueuedConnection);
    }
    // The parent must be set before show(), because changing the parent hides a widget.
    widget->setParent(parentWidget());
    if (show)
        widget->show();
    auto* item = new LineDockLayoutItem(widget);
    // The unsigned cast turns a negative index into a huge one, so -1 and anything past the end
    // both append: with three items, -1 and 7 become 3.
    const int at = int(std::min<unsigned>(unsigned(index), unsigned(m_items.size())));
    m_items.insert(at, item);
    invalidate();
    if (scrollTo)
        emit scrollToWidget(widget);
    return at;
}

// Takes over the item and makes its widget a child of the dock. The index follows the same rule as
// in insertWidget(), so -1 appends.
void LineDockLayout::insertItem(int index, LineDockLayoutItem* item, bool show)
{
    if (!item)
        return;
    if (QWidget* w = item->widget()) {
        addChildWidget(w);
        if (show)
            w->show();
    }
    const int at = int(std::min<unsigned>(unsigned(index), unsigned(m_items.size())));
    m_items.insert(at, item);
    invalidate();
}

void LineDockLayout::addItem(QLayoutItem* item)
{
    if (!item)
        return;
    auto* lineItem = dynamic_cast<LineDockLayoutItem*>(item);
    if (!lineItem) {
        // A foreign item: its widget is taken into a line item.
        QWidget* w = item->widget();
        delete item;
        if (!w)
            return;
        lineItem = new LineDockLayoutItem(w);
    }
    insertItem(-1, lineItem, true);
}

QLayoutItem* LineDockLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

// Removes the item and hands it to the caller, who must delete it. The widget loses its parent and
// so belongs to the caller as well. An index out of range gives null, which is also how Qt's
// layout loops find the end.
QLayoutItem* LineDockLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    LineDockLayoutItem* item = m_items.takeAt(index);
    if (QWidget* w = item->widget()) {
        // Without this a group moved to another dock would still scroll this one, and a group put
        // back here would be connected twice.
        if (auto* group = qobject_cast<DockPanelGroup*>(w)) {
            disconnect(group, &DockPanelGroup::currentChanged, this, &LineDockLayout::onChildGroupTabChanged);
            disconnect(group, &DockPanelGroup::scrollGroup, this, &LineDockLayout::onScrollGroup);
        }
        w->setParent(nullptr);
    }
    // A dock without items deletes itself. The delay lets the running call, such as takeDock()
    // emptying a source dock, go on using it, and naming the dock as the timer's context drops the
    // call if the dock is gone by then.
    if (m_items.isEmpty()) {
        if (QWidget* dock = parentWidget())
            QTimer::singleShot(0, dock, &QObject::deleteLater);
    }
    invalidate();
    return item;
}

int LineDockLayout::count() const
{
    return int(m_items.size());
}

void LineDockLayout::invalidate()
{
    // A layout pass moves widgets and shows the scroll bar, which can lead back here. Clearing
    // then would throw away the handles that the pass is just collecting.
    if (m_inSetGeometry)
        return;
    // Handles and records refer to items by index, so they must go as soon as an insertion or
    // removal may have shifted the indices.
    m_handles.clear();
    m_records.clear();
    m_headSeparator = QRect(0, 0, -1, -1);
    m_tailSeparator = QRect(0, 0, -1, -1);
    m_cachedSizeHint = QSize(-1, -1);
    m_cacheDirty = true;
    QLayout::invalidate();
}

// Measures the items that are not empty into records and derives the dock's minimum, maximum and
// preferred size from them. False means that nothing is visible; the cache then stays dirty, so
// the next request measures again.
bool LineDockLayout::updateSizeCache() const
{
    QVector<SizeRecord> records;
    for (int i = 0; i < m_items.size(); ++i) {
        LineDockLayoutItem* item = m_items[i];
        if (item->isEmpty())
            continue;
        SizeRecord r;
        r.item = i;
        r.hint = item->sizeHint();
        r.maximum = item->maximumSize();
        r.minimum = item->minimumSize();
        r.pinned = isPinnedPanel(item->widget());
        // An item that does not expand along the line keeps its hinted length whatever room there
        // is.
        if (item->expandingDirections() & (isHorizontal() ? Qt::Horizontal : Qt::Vertical)) {
            r.canGrow = along(r.hint) < along(r.maximum);
            r.canShrink = along(r.minimum) < along(r.hint);
        }
        records.append(r);
    }
    if (records.isEmpty()) {
        // A dock with no visible panel would show as an empty strip.
        if (parentWidget())
            parentWidget()->hide();
        return false;
    }

    // Only one record stays flexible.
    int flexible = -1;
    // In a row this is the last record, even if it cannot change. In a column it is the last one
    // that can grow or shrink, and -1 remains if there is none.
    if (isHorizontal()) {
        flexible = int(records.size()) - 1;
    } else {
        for (int i = int(records.size()) - 1; i >= 0; --i) {
            if (records[i].canGrow || records[i].canShrink) {
                flexible = i;
                break;
            }
        }
    }
    // With a single flexible record, spare or missing length goes to one panel and the others keep
    // what the user gave them.
    for (int i = 0; i < records.size(); ++i) {
        if (i != flexible)
            records[i].canGrow = records[i].canShrink = false;
    }

    const int gap = splitterGap();
    long long hintSum = 0;
    long long minSum = 0;
    long long maxSum = 0;
    int crossMin = 0;
    int crossMax = kMaxSize;
    int crossHint = 0;
    for (int i = 0; i < records.size(); ++i) {
        const SizeRecord& r = records[i];
        hintSum += along(r.hint);
        minSum += along(r.minimum);
        maxSum += along(r.maximum);
        // The gap belongs to the record before it, so the last one adds none. Two panels of 200
        // and 300 with a gap of 4 make a hint of 504.
        if (i + 1 < records.size()) {
            const int g = along(r.hint) < along(r.maximum) ? gap : spacing();
            hintSum += g;
            minSum += g;
            maxSum += g;
        }
        crossMin = std::max(crossMin, across(r.minimum));
        // The tightest maximum sets the breadth, but not below the widest minimum. Ranges of 100
        // to 150 and then 200 to 400 give 200: the first leaves 150, and the second minimum lifts
        // it.
        crossMax = std::min(across(r.maximum), std::max(crossMin, crossMax));
        crossHint = std::max(crossHint, across(r.hint));
    }
    // Needed when the narrow panel comes last. With 200 to 400 first and 100 to 150 second, the
    // loop ends at 150, below the minimum of 200.
    crossMax = std::max(crossMax, crossMin);
    crossHint = std::max(crossHint, across(geometry().size()));

    // The floating dock filters the events of its first visible panel. Taking the filter off all
    // panels first lets it move on when the order or visibility changes. The record's widget
    // cannot be null, as an item without a widget counts as empty.
    if (auto* floating = qobject_cast<FloatingDock*>(parentWidget())) {
        for (LineDockLayoutItem* item : m_items) {
            if (item->widget())
                item->widget()->removeEventFilter(floating);
        }
        m_items[records.first().item]->widget()->installEventFilter(floating);
    }

    // Pins hold only in the runs at the two ends of the line.
    int firstLoose = -1;
    int lastLoose = -1;
    for (int i = 0; i < records.size(); ++i) {
        if (!records[i].pinned) {
            if (firstLoose < 0)
                firstLoose = i;
            lastLoose = i;
        }
    }
    // In the order pinned, loose, pinned, loose, pinned, the middle one loses its pin and scrolls
    // with its neighbours. When all records are pinned there is no loose one, and all keep their
    // pins.
    for (int i = firstLoose + 1; firstLoose >= 0 && i < lastLoose; ++i)
        records[i].pinned = false;
    // The separators between pinned ends and the scrolling part take room
    // too; without them a dock at its maximum length would always scroll.
    if (firstLoose >= 0) {
        // Each pinned end has one separator, so a line with pins at both ends and loose panels
        // between them needs two.
        const int pinnedEnds = (records.first().pinned ? 1 : 0) + (records.last().pinned ? 1 : 0);
        const int separators = separatorThickness() * pinnedEnds;
        hintSum += separators;
        minSum += separators;
        maxSum += separators;
    }

    m_records = records;
    // The sizes include the layout's own margins, as the widget's size
    // constraint expects of a layout.
    const QMargins margins = contentsMargins();
    const int marginsAlong = isHorizontal() ? margins.left() + margins.right() : margins.top() + margins.bottom();
    const int marginsAcross = isHorizontal() ? margins.top() + margins.bottom() : margins.left() + margins.right();
    m_cachedMinimumSize = makeSize(capped(minSum + marginsAlong), capped((long long)crossMin + marginsAcross));
    m_cachedMaximumSize = makeSize(capped(maxSum + marginsAlong), capped((long long)crossMax + marginsAcross))
                              .expandedTo(m_cachedMinimumSize);
    // The minimum is applied first and the maximum last. The maximum was raised to the minimum
    // above, so the hint ends up between the two.
    m_cachedSizeHint = makeSize(capped(hintSum + marginsAlong), crossHint)
                           .expandedTo(m_cachedMinimumSize)
                           .boundedTo(m_cachedMaximumSize);
    m_cacheDirty = false;
    return true;
}

bool LineDockLayout::scrollBarCounts() const
{
    // isHidden() rather than isVisible(), so that the bar still counts while the dock itself is
    // not on screen. In a dock of tool palettes the bar adds no breadth.
    return !m_scrollBar->isHidden() && m_dockType != 4;
}

QSize LineDockLayout::sizeHint() const
{
    if (m_cacheDirty)
        updateSizeCache();
    QSize size = m_cachedSizeHint;
    if (scrollBarCounts()) {
        // The dock widens just enough for its minimum breadth plus the bar. With a minimum of 200,
        // a bar of 16 and a hint of 210, the breadth becomes 216.
        const int cross = across(m_cachedMinimumSize) + across(m_scrollBar->sizeHint());
        size = makeSize(along(size), std::max(across(size), cross));
    }
    return size;
}

QSize LineDockLayout::minimumSize() const
{
    if (m_cacheDirty)
        updateSizeCache();
    QSize size = m_cachedMinimumSize;
    if (scrollBarCounts())
        size = makeSize(std::max(0, along(size) - m_overflow), across(size) + across(m_scrollBar->sizeHint()));
    return size;
}

QSize LineDockLayout::maximumSize() const
{
    if (m_cacheDirty)
        updateSizeCache();
    QSize size = m_cachedMaximumSize;
    if (scrollBarCounts()) {
        const int cross = capped((long long)across(m_cachedMinimumSize) + across(m_scrollBar->sizeHint()));
        size = makeSize(along(size), std::min(kMaxSize, std::max(across(size), cross)));
    }
    return size;
}

// Lays out the line in one pass: compare the needed length with the box, let the flexible record
// take up the difference, settle which pins hold, set up the scroll bar and then place panels,
// separators and handles. A clean cache with the same rectangle means that nothing needs to be
// done.
void LineDockLayout::setGeometry(const QRect& rect)
{
    if (!m_cacheDirty && rect == geometry())
        return;
    const bool floating = isFloating();
    bool lengthChanged = false;
    // QLayout forgets its rectangle whenever it is invalidated (every resize
    // does so first), so the last laid-out rectangle is kept apart.
    const QRect old = m_lastGeometry;
    m_lastGeometry = rect;
    // A change of length is noted while the bar is hidden. Once the line scrolls, a shorter dock
    // scrolls further and does not squeeze a panel.
    if (m_scrollBar->isHidden() && old.isValid())
        lengthChanged = isHorizontal() ? old.width() != rect.width() : old.height() != rect.height();

    if (m_cacheDirty && !updateSizeCache())
        return;
    QVector<SizeRecord> records = m_records;
    // From here to the last line invalidate() does nothing. A return added between them would
    // leave the layout deaf to every later change.
    m_inSetGeometry = true;
    QLayout::setGeometry(rect);

    const QRect box = contentsRect();
    const int boxStart = isHorizontal() ? box.left() : box.top();
    const int boxLength = along(box.size());
    const int gap = splitterGap();
    const int sep = separatorThickness();
    // A panel whose hint meets both its limits cannot be resized, so it is followed by plain
    // spacing and not by a splitter gap.
    auto isFixed = [&](const SizeRecord& r) {
        return along(r.hint) >= along(r.maximum) && along(r.hint) <= along(r.minimum);
    };
    auto gapAfter = [&](int i) { return i + 1 < records.size() ? (isFixed(records[i]) ? spacing() : gap) : 0; };

    // Length the line needs.
    long long needed = 0;
    bool anyLoose = false;
    for (int i = 0; i < records.size(); ++i) {
        needed += along(records[i].hint) + gapAfter(i);
        anyLoose = anyLoose || !records[i].pinned;
    }
    if (anyLoose) {
        if (records.first().pinned)
            needed += sep;
        if (records.last().pinned)
            needed += sep;
    }
    // Positive means the line is too long, negative means free room: 900 needed in a box of 700
    // gives 200, and 500 gives -200.
    m_overflow = capped(needed) - boxLength;

    // Grow or shrink the flexible record.
    int dragLimit = -1;
    // During a drag the panels up to and including the dragged one keep their length; otherwise
    // the pass could undo the movement. Handles carry item indices while the loops run over
    // records, which leave out empty items, hence the search.
    if (m_dragging && m_dragIndex >= 0) {
        for (int i = 0; i < records.size(); ++i) {
            if (records[i].item <= m_dragIndex)
                dragLimit = i;
        }
    }
    auto isCandidate = [&](int i, bool grow) {
        if (i <= dragLimit)
            return false;
        return grow ? records[i].canGrow : records[i].canShrink;
    };
    int amount = 0;
    bool grow = false;
    // A floating dock does not stretch its panels; it is asked to adjust its own size at the end
    // of the pass.
    if (!floating) {
        if (m_overflow < 0) {
            grow = true;
            long long room = 0;
            for (int i = 0; i < records.size(); ++i) {
                if (isCandidate(i, true))
                    room += along(records[i].maximum) - along(records[i].hint);
            }
            // With an overflow of -200 and 150 of room, the panel grows by 150 and 50 stay free.
            amount = int(std::min<long long>(room, -m_overflow));
        } else if (m_overflow > 0 && lengthChanged) {
            long long room = 0;
            for (int i = 0; i < records.size(); ++i) {
                if (isCandidate(i, false))
                    room += along(records[i].minimum) - along(records[i].hint);
            }
            // Both numbers are zero or negative here. An overflow of 80 with 50 to give yields
            // -50, and the remaining 30 have to be scrolled.
            amount = int(std::max<long long>(room, -m_overflow));
        }
        m_overflow += amount;
    }
    int candidates = 0;
    for (int i = 0; i < records.size() && amount != 0; ++i) {
        if (isCandidate(i, grow))
            ++candidates;
    }

    // Lengths, and which items stay pinned in this pass.
    QVector<int> lengths(records.size());
    QVector<bool> pinned(records.size());
    int head = 0;
    int tail = 0;
    int scrolling = 0;
    bool metLoose = false;
    bool shortOfRoom = false;
    int scrollTarget = 1; // positive: none
    int remaining = amount;
    const int barLength = along(m_scrollBar->sizeHint());
    for (int i = 0; i < records.size(); ++i) {
        int length = along(records[i].hint);
        if (amount != 0 && candidates > 0 && isCandidate(i, grow)) {
            // Each candidate gets an equal share of what is left, so anything cut off by a limit
            // passes on to the next one. With one candidate the share is the whole amount.
            const int share = remaining / candidates;
            const int wanted = std::clamp(length + share, along(records[i].minimum), along(records[i].maximum));
            remaining -= wanted - length;
            --candidates;
            length = wanted;
        }
        lengths[i] = length;
        LineDockLayoutItem* item = m_items[records[i].item];
        // The target is the length of the loose panels before this one, negated. After two panels
        // of 200 with gaps of 4 it is -408. Zero is a valid target, which is why 1 stands for
        // none. The request is used up here.
        if (item->scrollTo) {
            scrollTarget = -scrolling;
            item->scrollTo = false;
        }
        const int booked = length + gapAfter(i);
        bool pin = records[i].pinned && !shortOfRoom;
        if (pin && !metLoose) {
            head += booked;
        } else if (pin) {
            tail += booked;
        } else {
            metLoose = true;
            scrolling += booked;
            // The pinned ends must leave room for this loose panel or the bar's own length,
            // whichever is longer. A head of 150 and a loose panel of 300 do not fit a box of 400,
            // so pinned records further on scroll along in this pass.
            if (boxLength < head + tail + std::max(barLength, length))
                shortOfRoom = true;
        }
        pinned[i] = pin;
    }

    const bool needScrollBar = !floating && m_overflow >= 1;
    if (needScrollBar) {
        const int base = scrollTarget <= 0 ? scrollTarget : m_scrollOffset;
        // Keeps the offset between the negative overflow and 0. After a panel is removed, an old
        // offset of -300 with an overflow of 120 becomes -120, which leaves no empty stretch at
        // the end.
        m_scrollOffset = std::min(0, std::max(-m_overflow, base));
    } else {
        m_scrollOffset = 0;
    }
    m_scrollBar->setVisible(needScrollBar);

    // The scrolling area between the pinned ends.
    int areaStart = boxStart;
    int areaEnd = boxStart + boxLength - 1;
    if (head > 0)
        areaStart += head + sep;
    // When room is left over, the area ends earlier by that amount, so the pinned tail follows the
    // loose panels directly and the free space lies behind it.
    if (tail > 0)
        areaEnd -= tail + sep + std::max(0, -m_overflow);
    // A rectangle built from two corners includes both, which is why areaEnd was computed with a
    // minus one.
    QRect area = isHorizontal() ? QRect(QPoint(areaStart, box.top()), QPoint(areaEnd, box.bottom()))
                                : QRect(QPoint(box.left(), areaStart), QPoint(box.right(), areaEnd));
    if (needScrollBar) {
        const int thickness = across(m_scrollBar->sizeHint());
        QRect bar;
        // The bar takes a strip on the side the dock is attached to, and the area gives up that
        // strip so that no panel lies under it. On the left, right and bottom the bar reaches one
        // pixel past the area.
        switch (m_area) {
        case kDockSideLeft:
            bar = QRect(area.left() - 1, area.top(), thickness, area.height() + 1);
            area.setLeft(bar.right() + 1);
            break;
        case kDockSideRight:
            bar = QRect(area.right() + 2 - thickness, area.top(), thickness, area.height() + 1);
            area.setRight(bar.left() - 1);
            break;
        case kDockSideTop:
            bar = QRect(area.left(), area.top(), area.width(), thickness);
            area.setTop(bar.bottom());
            break;
        default:
            bar = QRect(area.left(), area.bottom() + 2 - thickness, area.width(), thickness);
            area.setBottom(bar.top() - 1);
            break;
        }
        m_scrollBar->setGeometry(bar);
        // Without the blocker, changing the range or value would call onValueChanged() and
        // overwrite the offset that was just settled.
        const QSignalBlocker blocker(m_scrollBar);
        m_scrollBar->setPageStep(along(area.size()));
        // The range comes before the value, because the bar cuts a value to its current range.
        m_scrollBar->setRange(0, m_overflow);
        m_scrollBar->setValue(-m_scrollOffset);
        m_scrollBar->raise();
    }
    area = area.intersected(box);
    const int scrollStart = (isHorizontal() ? area.left() : area.top()) + (needScrollBar ? m_scrollOffset : 0);

    // Place the items.
    m_handles.clear();
    m_pinnedInPass.clear();
    m_headSeparator = QRect(0, 0, -1, -1);
    m_tailSeparator = QRect(0, 0, -1, -1);
    int pinnedPos = boxStart;
    int scrollPos = scrollStart;
    bool sawLoose = false;
    bool sawTail = false;
    auto span = [&](int start, int length, const QRect& across) {
        return isHorizontal() ? QRect(start, across.top(), length, across.height())
                              : QRect(across.left(), start, across.width(), length);
    };
    for (int i = 0; i < records.size(); ++i) {
        const SizeRecord& r = records[i];
        LineDockLayoutItem* item = m_items[r.item];
        const int length = lengths[i];
        const bool resizable = length < along(r.maximum) || length > along(r.minimum);
        const int step = i + 1 < records.size() ? (isFixed(r) ? spacing() : gap) : 0;
        QRect geometryRect;
        if (pinned[i]) {
            if (sawLoose && !sawTail) {
                const int areaEndPos = isHorizontal() ? area.right() : area.bottom();
                const int areaStartPos = isHorizontal() ? area.left() : area.top();
                // The distance added is zero as long as the pinned head ends exactly where the
                // area begins; the tail then starts on the pixel after the area.
                const int start = areaEndPos + 1 + (pinnedPos - areaStartPos);
                m_tailSeparator = span(start, sep, box);
                pinnedPos = start + sep;
                sawTail = true;
            }
            geometryRect = span(pinnedPos, length, box);
            pinnedPos += length + step;
        } else {
            // The head separator is placed once, between the last pinned panel and the first loose
            // one. A line that starts with a loose panel has none.
            if (!sawLoose && i > 0 && pinned[i - 1]) {
                m_headSeparator = span(pinnedPos, sep, box);
                pinnedPos += sep;
            }
            sawLoose = true;
            geometryRect = span(scrollPos, length, area);
            scrollPos += length + step;
        }
        m_pinnedInPass.insert(r.item, pinned[i]);
        // The last panel has no neighbour to trade length with, so it gets no handle.
        if (resizable && i + 1 < records.size()) {
            const int handleLength = gap < 2 ? 1 : gap;
            const int handleStart = (isHorizontal() ? geometryRect.right() : geometryRect.bottom()) + 1;
            QRect handle = span(handleStart, handleLength, geometryRect);
            if (!pinned[i])
                handle = handle.intersected(area);
            if (!handle.isEmpty())
                m_handles.insert(r.item, handle);
        }

        QWidget* w = item->widget();
        auto* group = qobject_cast<DockPanelGroup*>(w);
        if (group) {
            // The flags tell the group's layout that this pass sets its length, and whether a
            // splitter is behind it. They apply during the setGeometry call below and are reset
            // right after it.
            int flags = group->groupLayout()->relayoutFlags() | DockPanelGroupLayout::kLaidOutByLine;
            if (m_dragging && m_dragIndex == r.item)
                flags |= isHorizontal() ? DockPanelGroupLayout::kWidthBySplitter
                                        : DockPanelGroupLayout::kHeightBySplitter;
            group->groupLayout()->setRelayoutFlags(flags);
            if (flags & (DockPanelGroupLayout::kWidthBySplitter | DockPanelGroupLayout::kHeightBySplitter))
                group->groupLayout()->dropCachedLength();
        }
        // Directly on the widget: a plain layout item would pull a panel that
        // is scrolled out past the dock's start back to coordinate 0.
        if (w)
            w->setGeometry(geometryRect);
        else
            item->setGeometry(geometryRect);
        if (group)
            group->groupLayout()->setRelayoutFlags(0);
        if (w) {
            const QRect clip = pinned[i] ? box : area;
            const QRect visible = geometryRect.intersected(clip);
            // Pinned panels lie on top, while scrolled ones are lowered and cut to the area so
            // that they cannot cover a separator, a pinned panel or the bar.
            if (pinned[i] && visible == geometryRect) {
                w->clearMask();
                w->raise();
            } else if (visible.isEmpty()) {
                // An empty region would mean no mask at all and show the whole panel. One pixel
                // outside the widget hides it completely.
                w->setMask(QRegion(-1, -1, 1, 1));
                w->lower();
            } else {
                // The mask is in the widget's own coordinates: a panel 200 high that starts 50
                // above the area shows its rows 50 to 199.
                w->setMask(QRegion(visible.translated(-geometryRect.topLeft())));
                w->lower();
            }
        }
    }
    if (floating && rect.height() != m_cachedSizeHint.height())
        emit FloatingDockAdjustSize();
    m_inSetGeometry = false;
}

bool LineDockLayout::splitterAt(const QPoint& globalPos)
{
    // During a drag the answer stays true, so a cursor that runs ahead of the handle does not lose
    // it.
    if (m_dragging)
        return true;
    if (!parentWidget())
        return false;
    const QPoint p = parentWidget()->mapFromGlobal(globalPos);
    const int widen = int(Style::uiScale());
    for (auto it = m_handles.cbegin(); it != m_handles.cend(); ++it) {
        // Thin handles are made easier to hit, on both sides in a row but only above in a column.
        // At scale 2 a handle covering rows 100 to 103 reacts from 98 to 103.
        const QRect handle = isHorizontal() ? it.value().adjusted(-widen, 0, widen, 0)
                                            : it.value().adjusted(0, -widen, 0, 0);
        if (handle.contains(p)) {
            // The index is kept for startDrag(), which does not look for the handle itself;
            // splitterAt() must have succeeded just before.
            m_dragIndex = it.key();
            return true;
        }
    }
    return false;
}

void LineDockLayout::startDrag(const QPoint& globalPos)
{
    m_pressPos = globalPos;
    m_dragging = true;
}

void LineDockLayout::endDrag()
{
    // The drag state ends first, so that this last pass may again resize the panels before the
    // handle.
    m_dragging = false;
    m_dragIndex = -1;
    // Invalidating forgets the layout's rectangle: lay out on the dock's.
    const QRect current = parentWidget() ? parentWidget()->rect() : geometry();
    invalidate();
    setGeometry(current);
}

bool LineDockLayout::dragSplitter(const QPoint& globalPos)
{
    if (!m_dragging || globalPos == m_pressPos)
        return false;
    const int d = isHorizontal() ? globalPos.x() - m_pressPos.x() : globalPos.y() - m_pressPos.y();
    // Distance is measured from the last position that was applied, so small movements add up
    // until they reach four pixels.
    if (std::abs(d) < kDragThreshold)
        return false;
    if (m_dragIndex < 0 || m_dragIndex >= m_items.size())
        return false;
    LineDockLayoutItem* item = m_items[m_dragIndex];
    if (item->isEmpty())
        return false;
    const QRect current = item->geometry();
    const int length = along(current.size());
    const int wanted = length + d;
    const int clamped = std::clamp(wanted, along(item->minimumSize()), along(item->maximumSize()));
    QPoint cursor = globalPos;
    // At a limit the cursor is pushed back to where the splitter stops. A panel of 200 with a
    // minimum of 150, dragged by -80, would be 120 long; it stays at 150 and the cursor moves back
    // by 30.
    if (clamped != wanted) {
        const int back = clamped - wanted;
        cursor += isHorizontal() ? QPoint(back, 0) : QPoint(0, back);
        QCursor::setPos(cursor);
    }
    if (clamped == length)
        return false;
    if (auto* group = qobject_cast<DockPanelGroup*>(item->widget())) {
        group->groupLayout()->setRelayoutFlags(isHorizontal() ? DockPanelGroupLayout::kWidthBySplitter
                                                              : DockPanelGroupLayout::kHeightBySplitter);
        // A length cached earlier would otherwise stand against the one being dragged.
        group->groupLayout()->dropCachedLength();
    }
    QRect next = current;
    if (isHorizontal())
        next.setWidth(clamped);
    else
        next.setHeight(clamped);
    // Setting the geometry marks a plain widget as resized, and that is what makes its item report
    // this length as the hint in the next pass.
    if (QWidget* w = item->widget())
        w->setGeometry(next);
    // The next step starts from the corrected cursor position, not from the one in the event.
    m_pressPos = cursor;
    invalidate();
    return true;
}

// Changes the cursor when it enters or leaves a handle and not on each movement between. The
// result is true just on entering, and the hover handlers use it to accept the event.
bool LineDockLayout::updateSplitCursor(const QPoint& globalPos)
{
    QWidget* dock = parentWidget();
    if (!dock)
        return false;
    if (m_splitCursorShown && !splitterAt(globalPos)) {
        dock->unsetCursor();
        m_splitCursorShown = false;
        return false;
    }
    if (!m_splitCursorShown && splitterAt(globalPos)) {
        m_splitCursorShown = true;
        dock->setCursor(Style::styleCursor(isHorizontal() ? "split_hor_cursor.svg" : "split_ver_cursor.svg"));
        return true;
    }
    return false;
}

void LineDockLayout::clearSplitCursor()
{
    if (m_splitCursorShown && parentWidget())
        parentWidget()->unsetCursor();
    m_splitCursorShown = false;
}

void LineDockLayout::onValueChanged(int value)
{
    // The bar counts from 0 upwards while the offset shifts the panels back, hence the sign. The
    // layout pass that follows does the moving.
    m_scrollOffset = -value;
    invalidate();
}

void LineDockLayout::onShowScrollBar()
{
    invalidate();
}

void LineDockLayout::onScrollToWidget(const QWidget* widget)
{
    if (!widget || m_scrollBar->isHidden())
        return;
    const QRect w = widget->geometry();
    const QRect bar = m_scrollBar->geometry();
    const int v = m_scrollBar->value();
    const int p = m_scrollBar->pageStep();
    // Positions are taken from the start of the bar, which is also the start of the scrolling
    // area, so 0 to p - 1 is the visible part.
    const int t = isHorizontal() ? w.left() - bar.left() : w.top() - bar.top();
    const int b = isHorizontal() ? w.right() - bar.left() : w.bottom() - bar.top();
    const int topTarget = v + t;
    const int bottomTarget = v + b + 1 - p;
    if (t >= 0 && v + b + 1 <= v + p)
        return;
    // Scrolls no further than needed. At value 100 with a page of 300, a panel from 250 to 349
    // gives 150, which shows its end; one that starts at -40 gives 60. A panel longer than the
    // page is aligned at its start.
    if (p >= b - t + 1)
        m_scrollBar->setValue(t < 0 ? topTarget : bottomTarget);
    else
        m_scrollBar->setValue(topTarget);
}

void LineDockLayout::onChildGroupTabChanged(int)
{
    if (auto* w = qobject_cast<QWidget*>(sender()))
        onScrollToWidget(w);
}

// Marks the item instead of scrolling at once, so the target is computed in the next pass from the
// lengths that apply then.
void LineDockLayout::onScrollGroup()
{
    if (m_scrollBar->isHidden())
        return;
    for (LineDockLayoutItem* item : m_items) {
        if (item->widget() && item->widget() == sender())
            item->scrollTo = true;
    }
    invalidate();
}

// LineDock

LineDock::LineDock(int area, QWidget* parent, Qt::WindowFlags flags) : BaseDock(parent, flags)
{
    setAutoFillBackground(false);
    // Without this attribute Qt sends no hover events, and the split cursor would not appear.
    setAttribute(Qt::WA_Hover);
    setContentsMargins(0, 0, 0, 0);
    // The layout installs itself on the dock, and lineLayout() relies on it being the one set
    // here.
    new LineDockLayout(area, this);
}

LineDockLayout* LineDock::lineLayout() const
{
    return static_cast<LineDockLayout*>(layout());
}

bool LineDock::acceptsArea(fDockArea areas) const
{
    return (areas & lineLayout()->area()) != 0;
}

fDockType LineDock::dockArea() const
{
    return lineLayout()->dockType();
}

// Finds the drop position under the cursor. Each visible panel has a zone at its start, joined
// with the strip at the end of the panel before it; an empty result means the cursor is over no
// zone.
PDockOptions LineDock::dockZoneAt(const QPoint& globalPos, fDockArea, QWidget*)
{
    const QPoint p = mapFromGlobal(globalPos);
    if (!rect().contains(p))
        return {};
    LineDockLayout* l = lineLayout();
    if (l->count() == 0)
        return {};
    const bool horizontal = l->isHorizontal();
    auto leading = [&](const QRect& r) {
        return horizontal ? QRect(r.left(), r.top(), 12, r.height()) : QRect(r.left(), r.top(), r.width(), 12);
    };
    auto trailing = [&](const QRect& r) {
        return horizontal ? QRect(QPoint(r.right() - 9, r.top()), QPoint(r.right() + 2, r.bottom()))
                          : QRect(QPoint(r.left(), r.bottom() - 9), QPoint(r.right(), r.bottom() + 2));
    };
    QRect zone;
    // -2 means no hit, as -1 already stands for appending.
    int index = -2;
    QRect previousTrailing;
    QRect lastTrailing;
    for (int i = 0; i < l->count(); ++i) {
        QWidget* w = l->itemAt(i)->widget();
        if (!w || !w->isVisible())
            continue;
        const QRect r(w->mapTo(this, QPoint(0, 0)), w->size());
        // In a column with one panel on rows 0 to 199 and the next from 204, the zone covers rows
        // 190 to 215 and leads to index 1. Hidden panels are skipped but still counted, so the
        // index fits the layout's items.
        const QRect before = leading(r).united(previousTrailing);
        if (index == -2 && before.contains(p)) {
            zone = before;
            index = i;
        }
        previousTrailing = trailing(r);
        lastTrailing = previousTrailing;
    }
    // The end of the last visible panel is checked last and wins over an earlier hit.
    if (lastTrailing.isValid() && lastTrailing.contains(p)) {
        zone = lastTrailing;
        index = -1;
    }
    if (index == -2)
        return {};
    auto options = std::make_shared<Options>();
    options->zone = zone;
    options->area = l->area();
    options->insertIndex = index;
    return options;
}

// Moves all panels of another line dock into this one, in their order. Options of another kind, or
// none, append the panels.
void LineDock::takeDock(BaseDock* floating, PDockOptions options)
{
    auto* source = qobject_cast<LineDock*>(floating);
    if (!source)
        return;
    auto* lineOptions = dynamic_cast<Options*>(options.get());
    int index = lineOptions ? lineOptions->insertIndex : -1;
    const int n = source->lineLayout()->count();
    for (int k = 0; k < n; ++k) {
        // Taking index 0 each time works because the rest move up. The count was read before the
        // loop, as it falls with each step.
        QLayoutItem* item = source->lineLayout()->takeAt(0);
        if (!item)
            break;
        QWidget* w = item->widget();
        delete item;
        if (!w)
            continue;
        w->removeEventFilter(source);
        const int at = lineLayout()->insertWidget(index, w, true, true);
        // The index moves on with each panel: two panels dropped at 1 land at 1 and 2. Appending
        // stays at -1.
        index = index < 0 ? -1 : at + 1;
    }
}

void LineDock::saveState(Pelor::SettingsGroupRW& group)
{
    Pelor::SettingsArrayRW array(group, QStringLiteral("LineDock"), -1);
    // The size is written before an array index is chosen, apart from the panels' own entries.
    const QSize hint = sizeHint();
    array.setValue(QStringLiteral("SavedWidth"), hint.width());
    array.setValue(QStringLiteral("SavedHeight"), hint.height());
    LineDockLayout* l = lineLayout();
    for (int i = 0; i < l->count(); ++i) {
        QWidget* w = l->itemAt(i)->widget();
        if (auto* panelGroup = qobject_cast<DockPanelGroup*>(w)) {
            // The index is the place in the line. Plain widgets write nothing, so the saved
            // indices can have gaps.
            array.setArrayIndex(i);
            panelGroup->saveState(array);
        } else if (auto* palette = qobject_cast<ToolPalette*>(w)) {
            array.setArrayIndex(i);
            palette->saveState(array);
        }
    }
}

void LineDock::addWidget(QWidget* widget)
{
    if (!widget)
        return;
    // A widget that was hidden on purpose stays hidden; one whose visibility was never set is
    // shown.
    const bool show = !widget->testAttribute(Qt::WA_WState_ExplicitShowHide) || !widget->isHidden();
    lineLayout()->insertWidget(-1, widget, show, false);
}

int LineDock::insertWidget(int index, QWidget* widget, bool show, bool scrollTo)
{
    lineLayout()->insertWidget(index, widget, show, scrollTo);
    return lineLayout()->indexOf(widget);
}

void LineDock::afterRemoval()
{
    if (lineLayout()->count() != 0)
        return;
    // The main window is recognised and called by name, which spares this code a dependency on its
    // class.
    if (parentWidget() && parentWidget()->inherits("Pelor::GUI::PelorMainWindow")) {
        // The host's dock layout forgets this dock.
        QMetaObject::invokeMethod(parentWidget(), "removeDockWidget", Qt::DirectConnection,
                                  Q_ARG(QWidget*, this));
    }
    // takeAt() has scheduled the deletion for a later turn; hiding removes the empty dock from
    // view until then.
    hide();
}

// The widget is returned without a parent, so the caller must place or delete it. A wrong index
// gives null and leaves the dock as it is.
QWidget* LineDock::takeWidget(int index)
{
    QLayoutItem* item = lineLayout()->takeAt(index);
    if (!item)
        return nullptr;
    QWidget* w = item->widget();
    delete item;
    afterRemoval();
    return w;
}

void LineDock::removeWidget(QWidget* widget)
{
    const int index = lineLayout()->indexOf(widget);
    if (index < 0)
        return;
    // This deletes the layout item; the widget lives on without a parent.
    delete lineLayout()->takeAt(index);
    afterRemoval();
}

void LineDock::hoverEnter(QHoverEvent* event)
{
    event->setAccepted(lineLayout()->updateSplitCursor(mapToGlobal(event->pos())));
}

void LineDock::hoverMove(QHoverEvent* event)
{
    event->setAccepted(lineLayout()->updateSplitCursor(mapToGlobal(event->pos())));
}

void LineDock::hoverLeave(QHoverEvent* event)
{
    lineLayout()->clearSplitCursor();
    event->ignore();
}

void LineDock::updateLayoutStyle()
{
    lineLayout()->updateLayoutStyle();
}

bool LineDock::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
        hoverEnter(static_cast<QHoverEvent*>(event));
        break;
    case QEvent::HoverLeave:
        hoverLeave(static_cast<QHoverEvent*>(event));
        break;
    case QEvent::HoverMove:
        hoverMove(static_cast<QHoverEvent*>(event));
        break;
    default:
        return BaseDock::event(event);
    }
    // A hover event that has just switched the cursor ends here, while the others go on to the
    // base class.
    if (event->isAccepted())
        return true;
    return BaseDock::event(event);
}

void LineDock::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint global = event->screenPos().toPoint();
    // The position is noted even when no splitter is hit.
    lineLayout()->setPressPos(global);
    // This call also stores which splitter is meant, so it has to come before startDrag().
    if (lineLayout()->splitterAt(global)) {
        lineLayout()->startDrag(global);
        activateWindow();
        event->accept();
        return;
    }
    event->ignore();
}

void LineDock::mouseMoveEvent(QMouseEvent* event)
{
    event->setAccepted(lineLayout()->dragSplitter(event->screenPos().toPoint()));
}

void LineDock::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && lineLayout()->isDragging())
        lineLayout()->endDrag();
    // Ignored even after a drag, so that the parent widget gets to see the release too.
    event->ignore();
}

void LineDock::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Style::StyleOptionLineDock option;
    option.initFrom(this);
    LineDockLayout* l = lineLayout();
    const QMargins margins = l->contentsMargins();
    option.marginLeft = margins.left();
    option.marginTop = margins.top();
    option.marginRight = margins.right();
    option.marginBottom = margins.bottom();
    option.orientation = l->isHorizontal() ? 1 : 2;
    // The separators come from the last layout pass and are invalid rectangles when the line has
    // none.
    option.headSeparator = l->headSeparator();
    option.tailSeparator = l->tailSeparator();
    option.dockArea = dockPositionCode(this);
    style()->drawComplexControl(QStyle::ComplexControl(Style::CC_LineDockFrame), &option, &painter, this);
}

void LineDock::resizeEvent(QResizeEvent* event)
{
    // Handles and cached sizes belong to the old size, so a real change of size has them built
    // anew.
    if (event->size() != event->oldSize())
        lineLayout()->invalidate();
    QWidget::resizeEvent(event);
}

void LineDock::changeEvent(QEvent* event)
{
    // Spacing and margins were read from the old style.
    if (event->type() == QEvent::StyleChange)
        updateLayoutStyle();
    BaseDock::changeEvent(event);
}

} // namespace Pelor::GUI
