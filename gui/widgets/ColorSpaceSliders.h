#pragma once

// Edits one colour through one slider-with-spin-box row per component of a
// chosen colour model: grey (L), RGB, CMYK or Lab. Incoming colours are shown
// converted into the model; every user change is reported as a colour of the
// model.

#include "gui/widgets/ColorExchangeMetaType.h"

#include <QWidget>

#include <array>
#include <vector>

class QSpacerItem;
class QVBoxLayout;

namespace Pelor::GUI {

class SliderAndSpinBox;

class ColorSpaceSliders : public QWidget {
    Q_OBJECT
public:
    explicit ColorSpaceSliders(QWidget* parent = nullptr);
    ~ColorSpaceSliders() override;

    // 0 none, 1 grey, 2 RGB, 3 CMYK, 4 Lab, 5 extra channel.
    void setColorSpace(int model);
    int colorSpace() const { return m_model; }
    int componentCount() const { return m_componentCount; }
    const Pelor::DataStorage::ColorExchange& currentColor() const { return m_current; }
    SliderAndSpinBox* row(int index) const { return m_rows[size_t(index)]; }

signals:
    void colorChanged(Pelor::DataStorage::ColorExchange color);

public slots:
    void setColor(Pelor::DataStorage::ColorExchange color);
    void onColorChanged(Pelor::DataStorage::ColorExchange color);
    void onSliderAndSpinBoxChanged(int value);
    // Reads "colorSpaceForPopup" of the settings root and applies it.
    void SetSlidersAccordingColorSpace();
    void Retranslate();

private:
    Pelor::DataStorage::ColorExchange inModel(const Pelor::DataStorage::ColorExchange& color) const;
    void showValues(const Pelor::DataStorage::ColorExchange& color);

    int m_componentCount = 0;
    std::array<SliderAndSpinBox*, 4> m_rows{};
    std::vector<QSpacerItem*> m_spacers;
    QVBoxLayout* m_layout = nullptr;
    Pelor::DataStorage::ColorExchange m_current;
    int m_model = 0;
    Pelor::DataStorage::ColorExchange m_lastReported;
};

} // namespace Pelor::GUI
