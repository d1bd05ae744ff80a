/*
 * Declares a widget style whose polish and unpolish overloads prepare and restore widgets, while
 * its const overrides paint and measure them when Qt asks. The painting code takes its colours
 * from the style's extended palette and its geometry from subControlRect and pixelMetric, so a
 * change in those two also moves what is drawn. Two subclasses add a constructor each and inherit
 * everything else.
 */
#pragma once

// The program's default style and its light and mid variants: dark flat
// panels with corners of radius 4, a soft inner shadow in spin boxes, focus as
// a ring and a glow around hovered text-only tool buttons.

#include "gui/style/ModernStyle.h"

namespace Pelor::Style {

class ModernDarkShadow : public ModernStyle {
    Q_OBJECT
public:
    ModernDarkShadow();
    ~ModernDarkShadow() override;

    void polish(QWidget* widget) override;
    // Text edits get a panel frame back. Spin boxes return to the application font unless the
    // incoming style is itself a ModernDarkShadow, whose own polish sets their font again.
    void unpolish(QWidget* widget) override;
    void polish(QApplication* app) override;
    using ModernStyle::polish;
    using ModernStyle::unpolish;

    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& pal, bool enabled,
                      const QString& text, QPalette::ColorRole textRole = QPalette::NoRole) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                         const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
                           const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    void tabHeaderLayout(const QStyleOptionTab* option, const QWidget* widget, QRect* textRect,
                         QRect* iconRect) const override;
};

// Differs only in object name and resource path; painting that must vary tests the application
// style's name, as the spin box's shadow does.
class ModernLightShadow : public ModernDarkShadow {
    Q_OBJECT
public:
    ModernLightShadow();
};

class ModernMidShadow : public ModernDarkShadow {
    Q_OBJECT
public:
    ModernMidShadow();
};

} // namespace Pelor::Style
