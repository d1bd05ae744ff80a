#pragma once

// The program's tab bar: movable tabs, tab icons that can run an animation,
// a tab size rule that follows the interface scale and measures titles in
// bold, and a short colour blink of the current tab that the style paints
// from the dynamic property "ActiveTabColor". TabWidget is a QTabWidget that
// uses it.

#include <QMovie>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QVariantAnimation>

namespace Pelor::GUI {

// Where the tab at `index` stands after the tab at `from` moved to `to`: the
// moved tab goes to `to`, the tabs between shift by one towards `from`.
int movedTabIndex(int index, int from, int to);

// A movie animating a tab's icon.
class Movie : public QMovie {
    Q_OBJECT
public:
    using QMovie::QMovie;
};

class TabBar : public QTabBar {
    Q_OBJECT
    Q_PROPERTY(bool dragableTabs READ isMovable WRITE setMovable)
    Q_PROPERTY(bool usesContextMenuButton READ usesContextMenuButton WRITE setUsesContextMenuButton)
public:
    explicit TabBar(QWidget* parent = nullptr);

    bool usesContextMenuButton() const { return m_usesContextMenuButton; }
    void setUsesContextMenuButton(bool on);

    // Lets the icon of tab `index` follow the movie's frames (null stops it).
    void setTabMovie(int index, Movie* movie);
    Movie* tabMovie(int index) const;
    // A per-tab value kept in step with the tab's moves.
    void setTabValue(int index, int value);
    int tabValue(int index) const;

    // Starts a blink of tab `index` driven by the animation's colour values.
    void startBlink(int index, QVariantAnimation* animation);
    int blinkTab() const { return m_blinkTab; }
    QVariantAnimation* blinkAnimation() const { return m_blinkAnimation; }

    QSize tabSizeHint(int index, const QString& text, const QIcon& icon) const;

public slots:
    void On_BlickColorChanged(const QColor& value);
    void On_BlickColorFinished();

signals:
    void contextMenuClicked(QPoint pos);
    void tabCloseClicked(int index);

protected:
    QSize tabSizeHint(int index) const override;
    void tabInserted(int index) override;
    void tabRemoved(int index) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private slots:
    void onNextAnimationFrame();
    void onTabMoved(int from, int to);
    void _q_closeTab();
    void onCurrentChanged(int index);

private:
    struct TabRecord {
        int value = 0;
        QPointer<Movie> movie;
    };

    bool m_usesContextMenuButton = false;
    QList<TabRecord> m_tabRecords;
    int m_blinkTab = -1;
    QPointer<QVariantAnimation> m_blinkAnimation;
};

class TabWidget : public QTabWidget {
    Q_OBJECT
    Q_PROPERTY(bool dragableTabs READ dragableTabs WRITE setDragableTabs)
public:
    explicit TabWidget(QWidget* parent = nullptr);
    TabBar* pelorTabBar() const { return m_tabBar; }
    bool dragableTabs() const { return m_tabBar->isMovable(); }
    void setDragableTabs(bool on) { m_tabBar->setMovable(on); }

signals:
    void contextMenuClicked(QPoint pos);
    void tabCloseClicked(int index);

private:
    TabBar* m_tabBar = nullptr;
};

} // namespace Pelor::GUI
