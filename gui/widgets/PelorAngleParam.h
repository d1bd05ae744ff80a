#pragma once

// The angle parameter: a caption, the angle dial and a wrapping spin box in
// degrees, kept in step. It reports the final angle on dial release, on
// Return or focus loss in the spin box, and half a second after the last
// change from either control, each time only when it differs from the last
// report. A wheel notch over the spin box steps 1, 5 with Shift, 10 with
// Control.

#include <QFrame>
#include <QTimer>

class QLabel;
class QSpinBox;

namespace Pelor::GUI {
class PelorAngle;
}

class PelorAngleParam : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
public:
    explicit PelorAngleParam(QWidget* parent = nullptr);
    ~PelorAngleParam() override;

    int value() const;
    void setInverted(bool on);
    void setHalfCircle(bool on);
    void setMinimum(int m);
    QString text() const;
    void setText(const QString& text);

    Pelor::GUI::PelorAngle* dial() const { return dial_; }
    QSpinBox* spinBox() const { return spinBox_; }

public slots:
    void setValue(int val);

signals:
    void valueChanged(int val);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void my_valueChanged(int val = 9999);
    void my_shiftChanged(int val);

private:
    void showInOther(QObject* from, int v);

    QLabel* caption_ = nullptr;
    QLabel* units_ = nullptr;
    Pelor::GUI::PelorAngle* dial_ = nullptr;
    QSpinBox* spinBox_ = nullptr;
    QTimer settle_;
    int lastEmitted_ = 0;
};
