/*
 * Declares a proxy style that overrides the slider handling and the standard palette, and passes
 * other requests on to the style it wraps. The size, rectangle and painting overrides depend on
 * one another through pixelMetric, so a change to one slider metric moves the layout and the
 * drawing together.
 */
#pragma once

// The first-generation style: the platform's default style with skin-image
// sliders and the skin style's palette. Only made when asked for by name.

#include <QPalette>
#include <QProxyStyle>

namespace Pelor::Style {

class PelorOldStyle : public QProxyStyle {
public:
    PelorOldStyle();
    ~PelorOldStyle() override;

    QPalette standardPalette() const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option, const QPoint& pos,
                                     const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                         const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
                           const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;

    // Returns true with the image in the out parameter, or false when the name is null or the
    // image cannot be loaded.
    virtual bool skinPixmap(const char* name, QPixmap& pixmap) const;
    virtual QString resourcePath() const;

private:
    // Both members are mutable because the const standardPalette fills them on its first call. The
    // flag, not the palette's content, records that loading was done.
    mutable bool m_paletteLoaded = false;
    mutable QPalette m_palette;
};

} // namespace Pelor::Style
