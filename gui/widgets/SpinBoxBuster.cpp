#include "gui/widgets/SpinBoxBuster.h"

#include "gui/style/StyleResources.h"
#include "gui/style/StyleScaling.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include <memory>

namespace SpinBoxBusterDetail {
namespace {

// The shared drag cursor, rebuilt when the interface scale has changed since.
const QCursor& dragCursor()
{
    static std::unique_ptr<QCursor> cursor;
    static double builtAt = -1.0;
    const double scale = Pelor::Style::uiScale();
    if (!cursor || scale != builtAt) {
        cursor = std::make_unique<QCursor>(Pelor::Style::styleCursor("slider_cursor.svg", 18, 6));
        builtAt = scale;
    }
    return *cursor;
}

QLineEdit* spinBoxEdit(QObject* object)
{
    auto* edit = qobject_cast<QLineEdit*>(object);
    return edit && qobject_cast<QAbstractSpinBox*>(edit->parent()) ? edit : nullptr;
}

} // namespace
} // namespace SpinBoxBusterDetail

SpinBoxBuster::SpinBoxBuster(QObject* parent)
    : QObject(parent)
{
}

void SpinBoxBuster::attach(QAbstractSpinBox* spinBox, std::function<void(int)> handler)
{
    if (!spinBox)
        return;
    spinBox->setProperty("GlobalSliderModeDisable", true);
    spinBox->installEventFilter(this);
    if (QLineEdit* edit = spinBox->findChild<QLineEdit*>())
        edit->installEventFilter(this);
    if (handler)
        connect(this, &SpinBoxBuster::stepBy, this, std::move(handler));
}

void SpinBoxBuster::showCursor(QObject* target, bool drag)
{
    QWidget* edit = SpinBoxBusterDetail::spinBoxEdit(target);
    if (!edit)
        if (auto* box = qobject_cast<QAbstractSpinBox*>(target))
            edit = box->findChild<QLineEdit*>();
    if (edit)
        edit->setCursor(drag ? SpinBoxBusterDetail::dragCursor() : QCursor(Qt::IBeamCursor));
}

bool SpinBoxBuster::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && qobject_cast<QAbstractSpinBox*>(watched)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Control && !key->isAutoRepeat()) {
            armed_ = type == QEvent::KeyPress;
            if (!dragging_)
                showCursor(watched, armed_);
        }
        return false;
    }
    if (!SpinBoxBusterDetail::spinBoxEdit(watched))
        return false;
    switch (type) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            pressed_ = true;
            if (armed_) {
                dragging_ = true;
                last_ = mouse->localPos().toPoint();
            }
        }
        return false;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!pressed_) {
            const bool control = mouse->modifiers() & Qt::ControlModifier;
            if (control != armed_) {
                armed_ = control;
                showCursor(watched, armed_);
            }
            return false;
        }
        if (dragging_) {
            const QPoint pos = mouse->localPos().toPoint();
            const int dx = pos.x() - last_.x();
            if (dx != 0) {
                last_ = pos;
                emit stepBy(dx);
                return true;
            }
        }
        return false;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            pressed_ = dragging_ = false;
            if (!armed_)
                showCursor(watched, false);
        }
        return false;
    case QEvent::Enter:
        if (QApplication::keyboardModifiers() & Qt::ControlModifier) {
            armed_ = true;
            if (!dragging_)
                showCursor(watched, true);
        }
        return false;
    case QEvent::Leave:
        if (armed_) {
            armed_ = false;
            if (!dragging_)
                showCursor(watched, false);
        }
        return false;
    default:
        return false;
    }
}
