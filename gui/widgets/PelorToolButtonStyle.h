#pragma once

// A style for tool buttons drawn as bare icons: the icon (and text, when
// there is one) centred in the button, a drop-down arrow for the menu part,
// no panel or frame. Every other complex control goes to the application
// style unchanged.

#include <QCommonStyle>

class PelorToolButtonStyle : public QCommonStyle {
public:
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
};
