#pragma once

// The dual-range parameter: two spin boxes and a two-handle slider setting a
// lower and an upper bound at least a minimum gap apart. sliderChanged
// reports the pair while it moves; valueChanged the final pair (end of a
// drag or of editing, or a quarter second after the last change).

#include <QString>
#include <QTimer>
#include <QWidget>

#include <utility>
#include <vector>

class PelorDualSlider;
class QLabel;
class QSpinBox;

class PelorDualParam : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
public:
    explicit PelorDualParam(QWidget* parent = nullptr);

    void setRange(int a, int b, double dmin = 0.0, double dmax = 0.0);
    void setMinGap(int g);
    int minGap() const { return gap_; }
    std::pair<int, int> values() const;
    void values(int& minimum, int& maximum) const;
    void setTexts(const QString& minText, const QString& maxText, const QString& caption);
    void texts(QString& minText, QString& maxText, QString& caption) const;
    QString text() const;
    void setText(const QString& text);
    void setColors(const std::vector<QColor>& colors);

    PelorDualSlider* slider() const { return slider_; }
    QSpinBox* minBox() const { return minBox_; }
    QSpinBox* maxBox() const { return maxBox_; }

public slots:
    void setValues(int a, int b);

signals:
    void valueChanged(int, int);
    void sliderChanged(int, int);

private slots:
    void MinValueChanged(int v);
    void MaxValueChanged(int v);
    void setMinValue(int u);
    void setMaxValue(int u);
    void emitValueChanged();

private:
    void liveChange();
    void renewBoxWidths();

    int gap_ = 0;
    QTimer settle_;
    int lastMin_ = 0;
    int lastMax_ = 0;
    QWidget* topTexts_ = nullptr;
    QLabel* minText_ = nullptr;
    QLabel* maxText_ = nullptr;
    QLabel* caption_ = nullptr;
    QSpinBox* minBox_ = nullptr;
    QSpinBox* maxBox_ = nullptr;
    PelorDualSlider* slider_ = nullptr;
};
