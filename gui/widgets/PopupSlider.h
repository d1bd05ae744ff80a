#pragma once

// A compact numeric control: a spin box whose down-arrow button pops up a
// 200-pixel slider under it. The value lives in the spin box; the slider in
// the popup form follows and edits it. valueChanged reports changes
// (throttled while the slider is dragged), finalizedValue the end of a
// change; beginPopup and endPopup frame the form's appearance.

#include "gui/widgets/PelorSpinBox.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace Pelor::GUI {

class GeneralSlider;
class PopupDialog;

template <class SpinBox, class Value>
class tPopupSlider : public QWidget {
public:
    // One slider position per value once the range is set: positions 0 to
    // steps - 1 spread over the span max - min.
    class DrawingScaleBase {
    public:
        DrawingScaleBase(int sliderSteps, int valueSpan, int offset)
            : sliderSteps(sliderSteps), valueSpan(valueSpan), offset(offset) {}
        virtual ~DrawingScaleBase() = default;
        virtual int valueToSlider(Value v) const;
        virtual Value sliderToValue(int p) const;

        int sliderSteps;
        int valueSpan;
        int offset;
    };

    explicit tPopupSlider(QWidget* parent = nullptr);
    ~tPopupSlider() override;

    Value value() const { return box_ ? box_->value() : Value(); }
    void setValue(Value v);
    void setRange(Value min, Value max);

    SpinBox* spinBox() const { return box_.data(); }
    GeneralSlider* slider() const { return slider_.data(); }
    PopupDialog* form() const { return form_.data(); }
    const DrawingScaleBase& scale() const { return *scale_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    virtual void valueChanged(Value v) = 0;
    virtual void finalizedValue(Value v) = 0;
    virtual void beginPopup() = 0;
    virtual void endPopup(bool accepted) = 0;

    void timerEvent(QTimerEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    void popUp();

private:
    void placeSlider(Value v);
    void finalize(Value v);
    void onSliderChanged(int p);
    void onSpinBoxChanged(Value v);
    void stopThrottle();

    QPointer<SpinBox> box_;
    QPointer<PopupDialog> form_;
    QPointer<GeneralSlider> slider_;
    std::unique_ptr<DrawingScaleBase> scale_;
    int timerId_ = 0;
    int ticks_ = 0;
    Value remembered_ = Value(-777777);
    static int reporting_;
};

extern template class tPopupSlider<PelorSpinBox, int>;

class PopupSlider : public tPopupSlider<PelorSpinBox, int> {
    Q_OBJECT
    Q_PROPERTY(QString suffix READ suffix WRITE setSuffix)
    Q_PROPERTY(QString prefix READ prefix WRITE setPrefix)
    Q_PROPERTY(QString cleanText READ cleanText)
    Q_PROPERTY(int minimum READ minimum WRITE setMinimum)
    Q_PROPERTY(int maximum READ maximum WRITE setMaximum)
    Q_PROPERTY(int singleStep READ singleStep WRITE setSingleStep)
    Q_PROPERTY(int value READ value WRITE setValue NOTIFY valueChanged USER true)
    Q_PROPERTY(Qt::Alignment alignment READ alignment WRITE setAlignment)
public:
    explicit PopupSlider(QWidget* parent = nullptr);

    QString suffix() const;
    void setSuffix(const QString& text);
    QString prefix() const;
    void setPrefix(const QString& text);
    QString cleanText() const;
    int minimum() const;
    void setMinimum(int v);
    int maximum() const;
    void setMaximum(int v);
    int singleStep() const;
    void setSingleStep(int v);
    Qt::Alignment alignment() const;
    void setAlignment(Qt::Alignment a);

public slots:
    void setValue(int v) { tPopupSlider::setValue(v); }

signals:
    void valueChanged(int v) override;
    void finalizedValue(int v) override;
    void beginPopup() override;
    void endPopup(bool accepted) override;
};

} // namespace Pelor::GUI
