/*
 * Runs the life of a popup form from showing to its single result. Escape, the accepting keys, a
 * window close and the loss of activation all end in done, which hides the form and emits the
 * signals. m_closed marks a form that has ended and keeps late events from ending it again;
 * showing the form clears it. Nested forms are found through the parent chain and closed from the
 * outside in.
 */
#include "gui/widgets/PopupDialog.h"

#include "gui/style/StyleElements.h"
#include "gui/style/StyleSetup.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopWidget>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionFrame>
#include <QTimer>

#include <algorithm>

namespace Pelor::GUI {

PopupDialog::PopupDialog(QWidget* parent, bool movable)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
    , m_movable(movable)
{
    if (Style::isModernStyle()) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAutoFillBackground(false);
    }
}

void PopupDialog::done(int r)
{
    // Set before hide(), because hiding the active window can deactivate it, and TryDeactivate
    // would then accept a form that is already ending.
    m_closed = true;
    m_result = r;
    hide();
    // Like QDialog::done: closes without a close event, so that
    // Qt::WA_DeleteOnClose takes effect.
    if (testAttribute(Qt::WA_DeleteOnClose))
        deleteLater();
    // Deletion is deferred to the event loop, so the signals still go out from a live object.
    // finished comes first; results other than 0 and 1 emit nothing further.
    emit finished(r);
    if (r == 0)
        emit rejected();
    else if (r == 1)
        emit accepted();
}

void PopupDialog::accept()
{
    done(1);
}

void PopupDialog::reject()
{
    done(0);
}

void PopupDialog::Activate()
{
    raise();
    activateWindow();
}

void PopupDialog::popupAt(const QPoint& globalPos)
{
    // The point is used as given; fitting to the screen is the work of popupGeometry.
    move(globalPos);
    show();
    raise();
    activateWindow();
}

PopupDialog* PopupDialog::parentPopup() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* popup = qobject_cast<PopupDialog*>(w))
            return popup;
    }
    return nullptr;
}

void PopupDialog::TryDeactivate()
{
    if (m_closed || !isVisible())
        return;
    // The mere presence of the property counts: even a value of false switches the rule off.
    if (property("IgnoreAll").isValid())
        return;
    // With no active window in this application, as after a switch to another program, the
    // exemptions below are skipped and the form closes.
    if (QWidget* active = QApplication::activeWindow()) {
        if (active == this)
            return;
        auto* ignored = qobject_cast<QWidget*>(property("IgnoreWidget").value<QObject*>());
        if (ignored) {
            const QRect ignoredRect(ignored->mapToGlobal(QPoint(0, 0)), ignored->size());
            // A click on the exempt widget activates the window around it, not the widget, hence
            // the test of the cursor position.
            if (active == ignored || (ignored->isVisible() && ignoredRect.contains(QCursor::pos()))) {
                // Taking the activation back waits until the current window change has been
                // handled.
                QTimer::singleShot(0, this, &PopupDialog::Activate);
                return;
            }
        }
        // A window opened from inside the form keeps it open.
        for (QWidget* w = active->parentWidget(); w; w = w->parentWidget()) {
            if (w == this)
                return;
        }
    }
    if (m_delayedDeactivation) {
        // Further calls do not restart a running timer, so they cannot prolong the delay.
        // canReopen is false until it fires.
        if (m_deactivationTimer == 0)
            m_deactivationTimer = startTimer(kDeactivationDelayMs, Qt::CoarseTimer);
        return;
    }
    if (m_closed)
        return;
    // The outer form applies its own exemptions and may stay open while this one closes.
    if (PopupDialog* outer = parentPopup())
        outer->TryDeactivate();
    accept();
}

void PopupDialog::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_deactivationTimer || m_deactivationTimer == 0) {
        QWidget::timerEvent(event);
        return;
    }
    killTimer(m_deactivationTimer);
    m_deactivationTimer = 0;
    // The form may have been ended during the delay, for example by Escape.
    if (m_closed)
        return;
    if (PopupDialog* outer = parentPopup())
        outer->TryDeactivate();
    accept();
}

void PopupDialog::showEvent(QShowEvent* event)
{
    // Lets a form that was hidden by done be shown and used again.
    m_closed = false;
    QWidget::showEvent(event);
}

void PopupDialog::closeEvent(QCloseEvent* event)
{
    // A close that is no answer of the form's leaves its owner as it was
    // (the guidelines edited in it go back), as Escape does.
    if (!m_closed && isVisible())
        reject();
    QWidget::closeEvent(event);
}

bool PopupDialog::event(QEvent* event)
{
    // Dragging only observes the events here; they still reach QWidget::event below.
    if (m_dragAnywhere) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::LeftButton) {
                m_dragging = true;
                m_lastGlobal = e->screenPos().toPoint();
            }
            break;
        }
        case QEvent::MouseMove:
            if (m_dragging) {
                const QPoint global = static_cast<QMouseEvent*>(event)->screenPos().toPoint();
                // Global positions are used because local ones shift as the window moves. From
                // (500, 300) to (510, 305) the window moves by (10, 5).
                move(pos() + global - m_lastGlobal);
                m_lastGlobal = global;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                m_dragging = false;
            break;
        // A form hidden during a drag may not get the release, and would follow the mouse when
        // shown again.
        case QEvent::Hide:
            m_dragging = false;
            break;
        default:
            break;
        }
    }
    switch (event->type()) {
    case QEvent::WindowDeactivate:
        TryDeactivate();
        break;
    case QEvent::Leave:
        emit leave();
        break;
    case QEvent::KeyPress:
        if (!m_keyboardIgnored && !m_closed) {
            auto* e = static_cast<QKeyEvent*>(event);
            const Qt::KeyboardModifiers mods = e->modifiers();
            if (e->key() == Qt::Key_Escape) {
                reject();
                return true;
            }
            // The modifiers must match exactly: Enter on the keypad carries KeypadModifier by
            // itself, while Shift+Return does not accept.
            if ((e->key() == Qt::Key_Return && mods == Qt::NoModifier)
                || (e->key() == Qt::Key_Enter && mods == Qt::KeypadModifier)
                || (e->key() == Qt::Key_Period && mods == Qt::ControlModifier)) {
                accept();
                return true;
            }
        }
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void PopupDialog::mousePressEvent(QMouseEvent* event)
{
    if (m_movable && event->button() == Qt::LeftButton) {
        m_pressPos = event->pos();
        setCursor(Qt::ArrowCursor);
        return;
    }
    QWidget::mousePressEvent(event);
}

void PopupDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (m_movable && event->buttons() != Qt::NoButton) {
        // Brings the pressed point back under the cursor. Pressed at (10, 10) and now at (15, 12),
        // the window moves by (5, 2), so m_pressPos stays valid for the next move.
        move(pos() + event->pos() - m_pressPos);
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void PopupDialog::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_movable && event->button() == Qt::LeftButton)
        setCursor(Qt::ArrowCursor);
    QWidget::mouseReleaseEvent(event);
}

void PopupDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionFrame option;
    option.initFrom(this);
    style()->drawControl(QStyle::ControlElement(Style::CE_PelorPopupPanel), &option, &painter, this);
}

QRect PopupDialog::popupGeometryIn(const QPoint& p, const QWidget* form, const QRect& a)
{
    if (!form)
        return {};
    const QSize hint = form->sizeHint();
    // The maximum is applied last and wins over both hint and minimum.
    const int width = std::min(std::max(hint.width(), form->minimumWidth()), form->maximumWidth());
    const int height = std::min(std::max(hint.height(), form->minimumHeight()), form->maximumHeight());
    // For a 200 wide form at x = 1800 in an area 0 to 1919, the end 2000 exceeds 1918, so dx is
    // -82 and the form starts at 1718. Only one edge per axis is corrected, so a form larger than
    // the area still overhangs.
    int dx = 0;
    if (p.x() < a.left() + 2)
        dx = a.left() + 2 - p.x();
    else if (p.x() + width > a.right() - 1)
        dx = a.right() - 1 - (p.x() + width);
    int dy = 0;
    if (p.y() < a.top() + 2)
        dy = a.top() + 2 - p.y();
    else if (p.y() + height > a.bottom() - 1)
        dy = a.bottom() - 1 - (p.y() + height);
    return QRect(p + QPoint(dx, dy), QSize(width, height));
}

QRect PopupDialog::popupGeometry(const QPoint& globalPos, const QWidget* form)
{
    if (!form)
        return {};
    // A point outside every screen falls back to the primary one.
    QScreen* screen = QGuiApplication::screenAt(globalPos);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1, 1);
    return popupGeometryIn(globalPos, form, available);
}

} // namespace Pelor::GUI
