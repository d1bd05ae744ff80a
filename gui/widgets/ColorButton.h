#pragma once

// The colour swatch tool button with which the user picks a colour through a
// replaceable colour-dialog hook, and the plain platform colour dialog that
// is the hook's default.

#include "gui/widgets/ColorWidget.h"

#include <QColorDialog>
#include <QPen>
#include <QTimer>
#include <QToolButton>

namespace Pelor::GUI {

class DefaultColorDialog : public QColorDialog {
    Q_OBJECT
public:
    DefaultColorDialog(const QColor& initial, QWidget* parent, const QString& title);

signals:
    void colorSelected(Pelor::DataStorage::ColorExchange color);

public:
    void done(int result) override;
};

// Runs a DefaultColorDialog modally; its answer reaches the receiver's slot
// onColorSelected(ColorExchange).
void openDefaultColorDialog(const Pelor::DataStorage::ColorExchange& initial, QObject* receiver,
                            const QString& title);

// The hook every colour button opens its dialog through.
extern ColorDialogHook colorButtonDialogHook;

class colorButton : public QToolButton {
    Q_OBJECT
public:
    explicit colorButton(QWidget* parent = nullptr);
    ~colorButton() override;

    void setColor(const QColor& color);
    QColor color() const { return m_color; }
    QColor displayColor() const { return m_displayColor; }
    // 0: a click opens the dialog; 1: a double click opens it; else the owner
    // opens it itself.
    void setDialogMode(int mode);
    int dialogMode() const { return m_dialogMode; }
    void setAlphaEnabled(bool on) { m_alphaEnabled = on; }
    void setAnimated(bool on);
    bool isAnimated() const { return m_animated; }
    int phase() const { return m_phase; }

signals:
    void valueChanged(int rgba);
    void mouseDblClickEvent();

public slots:
    void showDialog();
    void setColor(int rgba);
    void updateAnimate();

private slots:
    void onColorSelected(Pelor::DataStorage::ColorExchange color);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    QColor m_displayColor;
    bool m_alphaEnabled = false;
    bool m_animated = false;
    int m_dialogMode = 0;
    int m_phase = 0;
    QTimer m_timer;
    QPen m_dashPen;
};

} // namespace Pelor::GUI
