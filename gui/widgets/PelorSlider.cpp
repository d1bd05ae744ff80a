#include "gui/widgets/PelorSlider.h"

#include <QMouseEvent>
#include <QWheelEvent>

PelorSlider::PelorSlider(QWidget* parent)
    : Pelor::GUI::SkinnedSlider(parent)
{
    // Moves without a held button must reach the slider, or a release lost
    // to another window could not be noticed on the next move.
    setMouseTracking(true);
    // A named child, so that a report still to come can be seen among the
    // slider's children.
    wheelTimer_.setParent(this);
    wheelTimer_.setObjectName(QStringLiteral("wheelTimer"));
    wheelTimer_.setSingleShot(true);
    wheelTimer_.setInterval(500);
    connect(&wheelTimer_, &QTimer::timeout, this, &PelorSlider::calculateNowSignal);
}

void PelorSlider::mousePressEvent(QMouseEvent* event)
{
    Pelor::GUI::SkinnedSlider::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        pressed_ = 1;
}

void PelorSlider::mouseMoveEvent(QMouseEvent* event)
{
    Pelor::GUI::SkinnedSlider::mouseMoveEvent(event);
    if (!(event->buttons() & Qt::LeftButton) && pressed_ == 1) {
        const QPointF pos(event->localPos().toPoint());
        QMouseEvent release(QEvent::MouseButtonRelease, pos, mapToGlobal(pos.toPoint()), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        mouseReleaseEvent(&release);
    }
}

void PelorSlider::mouseReleaseEvent(QMouseEvent* event)
{
    Pelor::GUI::SkinnedSlider::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && pressed_ == 1) {
        pressed_ = 0;
        emit calculateNowSignal();
    }
}

void PelorSlider::wheelEvent(QWheelEvent* event)
{
    QAbstractSlider::wheelEvent(event);
    wheelTimer_.start();
}
