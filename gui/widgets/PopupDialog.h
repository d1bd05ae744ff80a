#pragma once

// A light frameless window popped up beside the widget that opened it. It
// ends like a dialog (finished, accepted, rejected) but accepts itself as
// soon as another window of the application becomes active, taking along the
// popup forms it was opened from. Closed otherwise (the window manager's
// close, Alt+F4) it is rejected, as Escape rejects it. The owner can exempt a widget ("IgnoreWidget"),
// switch the rule off ("IgnoreAll"), delay it by 16 ms, and make the form
// draggable.

#include <QBasicTimer>
#include <QPoint>
#include <QRect>
#include <QWidget>

namespace Pelor::GUI {

class PopupDialog : public QWidget {
    Q_OBJECT
public:
    explicit PopupDialog(QWidget* parent = nullptr, bool movable = false);

    virtual void done(int r);
    virtual void accept();
    virtual void reject();

    int result() const { return m_result; }
    bool isClosed() const { return m_closed; }

    void popupAt(const QPoint& globalPos);
    void setDragAnywhere(bool on) { m_dragAnywhere = on; }
    void setDelayedDeactivation() { m_delayedDeactivation = true; }
    bool canReopen() const { return m_deactivationTimer == 0; }

    // The rectangle the form occupies when popped up at globalPos: its hinted
    // size within its limits, kept two pixels inside the available area of
    // the screen holding the point.
    static QRect popupGeometry(const QPoint& globalPos, const QWidget* form);
    // The same against a given available area.
    static QRect popupGeometryIn(const QPoint& globalPos, const QWidget* form, const QRect& available);

    static constexpr int kDeactivationDelayMs = 16;

signals:
    void finished(int r);
    void accepted();
    void rejected();
    void leave();

public slots:
    void Activate();
    void SetIgnoreKeyboard() { m_keyboardIgnored = true; }
    void SetEnabledKeyboard() { m_keyboardIgnored = false; }

protected slots:
    void TryDeactivate();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    PopupDialog* parentPopup() const;

    int m_result = 0;
    bool m_closed = false;
    bool m_keyboardIgnored = false;
    bool m_delayedDeactivation = false;
    int m_deactivationTimer = 0;
    bool m_dragAnywhere = false;
    bool m_dragging = false;
    QPoint m_lastGlobal;
    bool m_movable = false;
    QPoint m_pressPos;
};

} // namespace Pelor::GUI
