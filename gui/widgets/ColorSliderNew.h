#pragma once

// The thin colour-component slider of the slider-with-spin-box rows: a
// general slider drawn by the style as a colour slider, with a half handle
// of five design pixels.

#include "gui/widgets/GeneralSlider.h"

namespace Pelor::GUI {

class ColorSliderNew : public GeneralSlider {
    Q_OBJECT
public:
    explicit ColorSliderNew(QWidget* parent = nullptr);

    // Left end of the handle along the track.
    int handlePosition() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace Pelor::GUI
