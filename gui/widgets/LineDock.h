#pragma once

// A dock that holds panels side by side in one line: one above the other in
// a dock on the left or right edge of a window, one beside the other on the
// top or bottom edge. Its layout gives each panel its length, puts a splitter
// handle after every resizable panel, keeps pinned panels fixed at the two
// ends of the line while the others scroll in between, and shows a scroll bar
// when the scrolling part does not fit.

#include "gui/widgets/BaseDock.h"

#include <QLayout>
#include <QMap>
#include <QScrollBar>
#include <QVector>
#include <QWidgetItem>

class QHoverEvent;

namespace Pelor::GUI {

class LineDockScrollBar : public QScrollBar {
    Q_OBJECT
public:
    using QScrollBar::QScrollBar;

signals:
    void showing();

protected:
    void showEvent(QShowEvent* event) override;
};

class LineDockLayoutItem : public QWidgetItem {
public:
    explicit LineDockLayoutItem(QWidget* widget) : QWidgetItem(widget) {}
    QSize sizeHint() const override;
    bool isEmpty() const override;
    bool scrollTo = false;
};

class LineDockLayout : public QLayout {
    Q_OBJECT
public:
    struct SizeRecord {
        QSize hint;
        QSize maximum;
        QSize minimum;
        bool pinned = false;
        bool canGrow = false;
        bool canShrink = false;
        int item = -1; // index in the item list
    };

    LineDockLayout(int area, QWidget* parent);
    ~LineDockLayout() override;

    int area() const { return m_area; }
    int dockType() const { return m_dockType; }
    bool isHorizontal() const { return m_area == kDockSideTop || m_area == kDockSideBottom; }
    LineDockScrollBar* scrollBar() const { return m_scrollBar; }
    int overflow() const { return m_overflow; }
    int scrollOffset() const { return m_scrollOffset; }
    const QMap<int, QRect>& handles() const { return m_handles; }
    const QVector<SizeRecord>& records() const { return m_records; }
    QRect headSeparator() const { return m_headSeparator; }
    QRect tailSeparator() const { return m_tailSeparator; }
    bool isDragging() const { return m_dragging; }
    int dragIndex() const { return m_dragIndex; }
    // Whether the item was laid out as a pinned panel in the last pass.
    bool laidOutPinned(int index) const { return m_pinnedInPass.value(index, false); }
    int splitterGap() const;
    int separatorThickness() const;

    int insertWidget(int index, QWidget* widget, bool show, bool scrollTo);
    void insertItem(int index, LineDockLayoutItem* item, bool show);
    void updateLayoutStyle();

    // Splitter handling, in global coordinates.
    bool splitterAt(const QPoint& globalPos);
    bool dragSplitter(const QPoint& globalPos);
    bool updateSplitCursor(const QPoint& globalPos);
    void startDrag(const QPoint& globalPos);
    void endDrag();
    void setPressPos(const QPoint& globalPos) { m_pressPos = globalPos; }
    bool splitCursorShown() const { return m_splitCursorShown; }
    void clearSplitCursor();

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    QSize maximumSize() const override;
    void setGeometry(const QRect& rect) override;
    void invalidate() override;

signals:
    void FloatingDockAdjustSize();
    void scrollToWidget(const QWidget* widget);

public slots:
    void onValueChanged(int value);
    void onShowScrollBar();
    void onScrollToWidget(const QWidget* widget);
    void onChildGroupTabChanged(int index);
    void onScrollGroup();

private:
    bool updateSizeCache() const;
    bool scrollBarCounts() const;
    int along(const QSize& size) const { return isHorizontal() ? size.width() : size.height(); }
    int across(const QSize& size) const { return isHorizontal() ? size.height() : size.width(); }
    QSize makeSize(int alongValue, int acrossValue) const;
    bool isFloating() const;

    QList<LineDockLayoutItem*> m_items;
    QMap<int, QRect> m_handles;
    int m_area = kDockSideLeft;
    int m_dockType = 6;
    LineDockScrollBar* m_scrollBar = nullptr;
    mutable bool m_cacheDirty = true;
    int m_overflow = 0;
    int m_scrollOffset = 0;
    bool m_dragging = false;
    int m_dragIndex = -1;
    QPoint m_pressPos;
    mutable QVector<SizeRecord> m_records;
    mutable QSize m_cachedSizeHint{-1, -1};
    mutable QSize m_cachedMinimumSize;
    mutable QSize m_cachedMaximumSize;
    bool m_splitCursorShown = false;
    bool m_inSetGeometry = false;
    QRect m_headSeparator{0, 0, -1, -1};
    QRect m_tailSeparator{0, 0, -1, -1};
    QMap<int, bool> m_pinnedInPass;
    QRect m_lastGeometry;
};

class LineDock : public BaseDock {
    Q_OBJECT
public:
    // The drop zone of a line dock: where dropped panels are inserted (-1
    // appends).
    struct Options : DockOptions {
        int area = 0;
        int insertIndex = -1;
    };

    explicit LineDock(int area, QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    LineDockLayout* lineLayout() const;

    bool acceptsArea(fDockArea areas) const override;
    fDockType dockArea() const override;
    PDockOptions dockZoneAt(const QPoint& globalPos, fDockArea areas, QWidget* floatingDock) override;
    void takeDock(BaseDock* floating, PDockOptions options) override;
    void saveState(Pelor::SettingsGroupRW& group) override;

    virtual void addWidget(QWidget* widget);
    virtual int insertWidget(int index, QWidget* widget, bool show, bool scrollTo);
    virtual QWidget* takeWidget(int index);
    virtual void removeWidget(QWidget* widget);
    virtual void hoverEnter(QHoverEvent* event);
    virtual void hoverLeave(QHoverEvent* event);
    virtual void hoverMove(QHoverEvent* event);
    virtual void updateLayoutStyle();

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void afterRemoval();
};

} // namespace Pelor::GUI
