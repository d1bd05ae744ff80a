#pragma once

// A collapsible section with a header (check box, bold title, menu button,
// expander button) over a content container; boxes of one owner can form an
// accordion in which expanding one collapses the others. The height is fixed
// by the box itself and animated between collapsed and expanded.

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class QCheckBox;
class QLabel;
class QToolButton;

namespace Pelor::GUI {

class cAnimationHelper : public QVariantAnimation {
    Q_OBJECT
public:
    using QVariantAnimation::QVariantAnimation;

protected:
    void updateCurrentValue(const QVariant& value) override;
};

class RollupHeaderWidget : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void changeEvent(QEvent* event) override;
};

class RollupBox : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
public:
    explicit RollupBox(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    bool isExpanded() const { return m_expanded; }
    void setExclusive(bool on) { m_exclusive = on; }
    bool isExclusive() const { return m_exclusive; }
    void setAnimate(bool on) { m_animate = on; }
    bool animates() const { return m_animate; }
    QWidget* contentWidget() const { return m_contentWidget; }
    QWidget* header() const { return m_header; }
    QWidget* container() const { return m_container; }
    QToolButton* expanderButton() const { return m_expanderButton; }
    QToolButton* menuButton() const { return m_menuButton; }
    QCheckBox* checkBox() const { return m_checkBox; }
    cAnimationHelper* animation() const { return m_animation; }
    int expandedHeight() const;
    void fixHeight(int value);

public slots:
    void setChecked(bool checked);
    void doExpand(bool val, bool animate);
    void doExpand(bool val) { doExpand(val, true); }
    void doRollup(bool val, bool animate) { doExpand(!val, animate); }
    void doRollup(bool val) { doRollup(val, true); }

signals:
    void CheckClicked(bool flag);
    void expandChanged(bool val, bool animate);
    void expandClicked(bool val);

private slots:
    void OnExpandToggled(bool val);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void takeContent(QWidget* content);
    void applyHeaderPalette();

    QWidget* m_owner = nullptr;
    cAnimationHelper* m_animation = nullptr;
    QLabel* m_titleLabel = nullptr;
    QToolButton* m_expanderButton = nullptr;
    QToolButton* m_menuButton = nullptr;
    RollupHeaderWidget* m_header = nullptr;
    QWidget* m_container = nullptr;
    QPointer<QWidget> m_contentWidget;
    QCheckBox* m_checkBox = nullptr;
    bool m_exclusive = false;
    bool m_expanded = false;
    bool m_animate = true;
    bool m_busy = false;
    bool m_constructed = false;
};

} // namespace Pelor::GUI
