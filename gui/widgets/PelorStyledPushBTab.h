#pragma once

// The flat, checkable, mutually exclusive tab-like button of the before and
// after views. It draws nothing itself: the application style paints it as
// the control element CE_PelorStyledTabButton from a tool-button option
// extended by the button's flag, its checked and enabled states and its text,
// and reads the widget's dynamic properties "Before" and "After".

#include "gui/style/StyleElements.h"

#include <QPushButton>

class PelorStyledPushBTab : public QPushButton {
    Q_OBJECT
public:
    explicit PelorStyledPushBTab(QWidget* parent = nullptr);

    bool flag() const { return m_flag; }
    void setFlag(bool flag) { m_flag = flag; }
    // The option as paintEvent hands it to the style.
    Pelor::Style::StyleOptionStyledTabButton styleOption() const;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    bool m_flag = false;
};
