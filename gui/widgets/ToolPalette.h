#pragma once

// A palette of tool buttons that lives in line docks, where it counts as a
// pinned panel. Its layout runs the buttons in a row or a column.

#include "gui/widgets/BaseDock.h"

#include <QLayout>
#include <QList>
#include <QStyleOption>
#include <QWidget>

class QAction;
class QToolButton;

namespace Pelor::GUI {

// The option the palette hands the style: after the plain option, the dock
// position code of a palette docked in the main window, the docking framework
// flag for a movable palette, whether it floats, and the layout's spacing.
struct ToolPaletteStyleOption : QStyleOption {
    ToolPaletteStyleOption() : QStyleOption(1, QStyleOption::SO_Default) {}
    int dockPosition = 0;
    bool frameworkFlag = false;
    bool floating = false;
    int spacing = 0;
};

class ToolPaletteLayout : public QLayout {
    Q_OBJECT
public:
    explicit ToolPaletteLayout(QWidget* parent);
    ~ToolPaletteLayout() override;

    bool horizontal = false;
    bool movable = false;
    QSize iconSize{24, 24};

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    QList<QLayoutItem*> m_items;
};

class ToolPalette : public QWidget {
    Q_OBJECT
public:
    explicit ToolPalette(QWidget* parent = nullptr);

    ToolPaletteLayout* paletteLayout() const;
    QToolButton* addAction(QAction* action);
    Qt::ToolButtonStyle toolButtonStyle() const { return m_toolButtonStyle; }
    ToolPaletteStyleOption styleOption() const;
    bool handleContains(const QPoint& globalPos) const;
    // Writes the palette's orientation, icon size, button style and tools.
    void saveState(Pelor::SettingsGroupRW& group) const;

signals:
    void actionTriggered(QAction* action);
    void orientationChanged(Qt::Orientation orientation);
    void allowedAreasChanged(int allowedAreas);
    void iconSizeChanged(QSize iconSize);
    void movableChanged(bool movable);
    void toolButtonStyleChanged(Qt::ToolButtonStyle toolButtonStyle);

public slots:
    void setVisible(bool visible) override { QWidget::setVisible(visible); }
    void setIconSize(const QSize& iconSize);
    void setToolButtonStyle(Qt::ToolButtonStyle toolButtonStyle);

private:
    Qt::ToolButtonStyle m_toolButtonStyle = Qt::ToolButtonIconOnly;
};

} // namespace Pelor::GUI
