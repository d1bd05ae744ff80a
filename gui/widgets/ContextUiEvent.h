#pragma once

// The event filter of a context (popup) panel, such as a brush's size and
// hardness panel: it answers once per showing with accept(bool) — false on
// Escape or Control+'.', true on Return or Enter, when the panel is hidden
// without an answer, and when its window loses activation to anything but
// one of its own popups. A left-button drag on the panel's background moves
// it. The owner clears the accepted flag before showing the panel again.

#include <QObject>
#include <QPoint>

namespace Pelor::GUI {

class ContextUiEvent : public QObject {
    Q_OBJECT
public:
    explicit ContextUiEvent(QObject* parent = nullptr);

    bool accepted() const { return accepted_; }
    void setAccepted(bool on) { accepted_ = on; }

signals:
    void accept(bool ok);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void answer(bool ok);

    bool accepted_ = false;
    bool dragging_ = false;
    QPoint dragOffset_;
};

} // namespace Pelor::GUI
