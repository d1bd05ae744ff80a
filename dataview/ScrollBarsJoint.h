#pragma once

// The square between an image window's two scroll bars. It only paints: a
// framed cross in the classic look, the window's central colour in the
// modern one.

#include <QWidget>

namespace Pelor::DataView {

class ScrollBarsJoint : public QWidget {
    Q_OBJECT
public:
    explicit ScrollBarsJoint(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace Pelor::DataView
