/*
 * Shows a progress record on a bar of 0 to 1000 by polling it from a timer that runs only while
 * the widget is visible. Attaching a record writes the bar's range into it, and update() maps the
 * record's value back through that span and offset. The show and hide events start and stop the
 * timer, and the buttons do no more than pass their clicks on as signals.
 */
#include "document/ui/EvalProgressBar.h"

#include "datastorage/core/ProgressData.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QTimerEvent>

#include <cmath>

namespace Pelor::Document {

EvalProgressBar::EvalProgressBar(DataStorage::ProgressData* progress, QWidget* parent)
    : QWidget(parent)
    , progress_(progress)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("EvalProgressBar"));
    resize(395, 46);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_ = new QHBoxLayout(this);
    horizontalLayout_->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout_->setSpacing(2);
    horizontalLayout_->setContentsMargins(1, 1, 1, 1);
    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName(QStringLiteral("progressBar"));
    progressBar_->setMaximum(1000);
    progressBar_->setTextVisible(false);
    horizontalLayout_->addWidget(progressBar_);
    buttonCommit_ = new QPushButton(QStringLiteral("Commit"), this);
    buttonCommit_->setObjectName(QStringLiteral("buttonCommit"));
    horizontalLayout_->addWidget(buttonCommit_);
    buttonCancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    buttonCancel_->setObjectName(QStringLiteral("buttonCancel"));
    horizontalLayout_->addWidget(buttonCancel_);
    QMetaObject::connectSlotsByName(this);
    buttonCommit_->hide();
    retranslateUi();
    // Hidden explicitly, so showing the parent does not show the strip too; polling waits for
    // showEvent().
    hide();
    setCursor(Qt::ArrowCursor);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    progressBar_->setValue(0);
    // Kept apart from the bar, because update() overwrites the bar's own range while the record is
    // busy and needs these two to restore it.
    minimum_ = progressBar_->minimum();
    maximum_ = progressBar_->maximum();
    writeRange();
    connect(buttonCancel_, &QPushButton::clicked, this, &EvalProgressBar::Canceled);
    connect(buttonCommit_, &QPushButton::clicked, this, &EvalProgressBar::Commited);
}

EvalProgressBar::~EvalProgressBar() = default;

void EvalProgressBar::writeRange()
{
    if (progress_)
        progress_->setDisplayRange(minimum_, maximum_ - minimum_);
}

void EvalProgressBar::SetProgress(DataStorage::ProgressData* progress)
{
    if (progress == progress_)
        return;
    progress_ = progress;
    writeRange();
    // The bar goes back to its normal range here, so the flag must say "not busy"; a new record
    // that is already busy then counts as a change at the next update().
    lastBusy_ = false;
    progressBar_->setRange(minimum_, maximum_);
    progressBar_->setValue(0);
}

void EvalProgressBar::SetButtonMode(int mode)
{
    if (mode == buttonMode_)
        return;
    buttonMode_ = mode;
    buttonCancel_->setVisible(mode == 1);
    buttonCommit_->setVisible(mode == 2);
    retranslateUi();
}

void EvalProgressBar::ShowCommit(bool show)
{
    buttonCommit_->setVisible(show);
}

void EvalProgressBar::retranslateUi()
{
    // Mode 0 has no text for this button, which SetButtonMode() hides in that mode.
    const char* cancel = buttonMode_ == 2 ? "Stop" : buttonMode_ == 1 ? "Cancel" : nullptr;
    buttonCancel_->setText(cancel ? QCoreApplication::translate("EvalProgressBar", cancel, "progress bar button")
                                  : QStringLiteral("???"));
    buttonCommit_->setText(QCoreApplication::translate("EvalProgressBar", "Stop", "progress bar button"));
}

void EvalProgressBar::buttonClick()
{
    if (buttonMode_ == 1)
        emit Canceled();
    if (buttonMode_ == 2)
        emit Commited();
}

// Hides QWidget::update(): this one reads the record, and the bar's setters cause the repaint.
void EvalProgressBar::update()
{
    if (!progress_)
        return;
    const bool busy = progress_->isBusy();
    // A range of 0 to 0 makes QProgressBar show a moving busy indicator. The range is switched
    // only when the busy state flips.
    if (busy != lastBusy_) {
        lastBusy_ = busy;
        if (busy)
            progressBar_->setRange(0, 0);
        else
            progressBar_->setRange(minimum_, maximum_);
    }
    // With span 1000 and offset 0, a record value of 0.4567 gives 456.7, shown as 457.
    const double value = double(progress_->displaySpan()) * progress_->value();
    progressBar_->setValue(int(std::lround(value)) + progress_->displayOffset());
}

void EvalProgressBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Reading once before the timer starts avoids 50 ms of stale display. The -1 test keeps a
    // repeated show event from starting a second timer.
    if (timerId_ == -1 && progress_) {
        update();
        timerId_ = startTimer(50, Qt::CoarseTimer);
    }
}

void EvalProgressBar::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (timerId_ != -1)
        killTimer(timerId_);
    timerId_ = -1;
}

void EvalProgressBar::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timerId_)
        return;
    update();
}

} // namespace Pelor::Document
