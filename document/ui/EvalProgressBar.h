#pragma once

// The thin progress strip the main window shows in its image view while a
// computation runs: a progress bar and, by the job, a Cancel or a Stop
// button. While visible it polls a shared progress record every 50 ms, so
// the workers never touch the widget; the buttons only emit signals.

#include <QWidget>

class QHBoxLayout;
class QProgressBar;
class QPushButton;

namespace Pelor::DataStorage {
class ProgressData;
}

namespace Pelor::Document {

class EvalProgressBar : public QWidget {
    Q_OBJECT
public:
    // The record may be null. Hidden at construction, with the Cancel button.
    explicit EvalProgressBar(DataStorage::ProgressData* progress, QWidget* parent = nullptr);
    ~EvalProgressBar() override;

    // Shows another record (nothing for the one shown): writes the bar's
    // range into it as the display offset and span and starts at 0.
    void SetProgress(DataStorage::ProgressData* progress);
    DataStorage::ProgressData* Progress() const { return progress_; }
    // 0 no button, 1 Cancel, 2 Stop (commit).
    void SetButtonMode(int mode);
    int ButtonMode() const { return buttonMode_; }
    void ShowCommit(bool show);

    QProgressBar* progressBar() const { return progressBar_; }
    QPushButton* cancelButton() const { return buttonCancel_; }
    QPushButton* commitButton() const { return buttonCommit_; }
    bool isPolling() const { return timerId_ != -1; }

signals:
    void Canceled();
    void Commited();

public slots:
    void retranslateUi();
    void buttonClick();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void writeRange();
    void update();

    int timerId_ = -1;
    DataStorage::ProgressData* progress_ = nullptr;
    bool lastBusy_ = false;
    int minimum_ = 0;
    int maximum_ = 1000;
    QHBoxLayout* horizontalLayout_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QPushButton* buttonCommit_ = nullptr;
    QPushButton* buttonCancel_ = nullptr;
    int buttonMode_ = 1;
};

} // namespace Pelor::Document
