#pragma once

// The flat, checkable, mutually exclusive tab-like button of the before and
// after views. It draws nothing itself: the application style paints it as
// custom control element 4 from a tool-button option extended by the button's
// flag, its checked and enabled states and its text, and reads the widget's
// dynamic properties "Before" and "After".

#include <QPushButton>
#include <QStyleOptionToolButton>

// The option the style receives.
struct StyleOptionPushBTab : public QStyleOptionToolButton {
    bool flag = false;
    bool checked = false;
    bool enabled = true;
    QString text;
};

class PelorStyledPushBTab : public QPushButton {
    Q_OBJECT
public:
    static constexpr int kControlElement = 4; // CE_CustomBase + 4

    explicit PelorStyledPushBTab(QWidget* parent = nullptr);

    bool flag() const { return m_flag; }
    void setFlag(bool flag) { m_flag = flag; }
    // The option as paintEvent hands it to the style.
    StyleOptionPushBTab styleOption() const;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    bool m_flag = false;
};
