#pragma once

// A bar at one edge of a window holding one content widget that the user
// rolls up to a thin bar with an arrow button and rolls out again; while it is
// rolled up, hovering over the bar shows the content in a frameless popup
// beside it. The owner may replace the arrow button by buttons of its own.

#include <QBrush>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QAbstractButton;
class QBoxLayout;
class QToolButton;

namespace Pelor::GUI {

class RollupBar : public QWidget {
    Q_OBJECT
public:
    RollupBar(QWidget* parent = nullptr, int side = 4, QWidget* content = nullptr);
    ~RollupBar() override;

    int side() const { return m_side; }
    void setSide(int side);
    QWidget* widget() const { return m_content; }
    void setWidget(QWidget* content);
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    bool isCollapsible() const { return m_collapsible; }
    void setCollapsible(bool collapsible);
    void setExternalButtons(QAbstractButton* collapse, QAbstractButton* expand);
    void setBackgroundBrushes(const QBrush& expanded, const QBrush& collapsed);
    QToolButton* rollupButton() const { return m_rollupButton; }
    QWidget* popup() const { return m_popup; }
    QTimer* showTimer() { return &m_showTimer; }
    QTimer* hideTimer() { return &m_hideTimer; }
    // The shared flag: the next hover after rolling up shows no popup.
    static bool suppressNextPopup();

public slots:
    void showPopup();
    void hidePopup();
    void my_rollupBtn_clicked();

signals:
    void expandChanged(bool expanded);

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshArrow();
    void applyBackground();
    void updateButtonVisibility();
    void leaveRule();

    int m_side = 0;
    QWidget* m_content = nullptr;
    QWidget* m_popup = nullptr;
    QToolButton* m_rollupButton = nullptr;
    bool m_expanded = true;
    bool m_collapsible = true;
    QBrush m_expandedBrush;
    QBrush m_collapsedBrush;
    bool m_hasExternalButtons = false;
    QPointer<QAbstractButton> m_collapseButton;
    QPointer<QAbstractButton> m_expandButton;
    QTimer m_showTimer;
    QTimer m_hideTimer;
    QBoxLayout* m_layout = nullptr;
    QBoxLayout* m_popupLayout = nullptr;
};

} // namespace Pelor::GUI
