#pragma once

// The modern family's base: flat panels, rounded frames and buttons, bold
// captions, SVG skin images; and ModernGray, the same with its own folder.

#include "gui/style/PelorStyle.h"

#include <QFrame>

class QStyleOptionTab;

namespace Pelor::Style {

class ModernStyle : public PelorStyle {
    Q_OBJECT
public:
    ModernStyle();
    ~ModernStyle() override;

    void polish(QWidget* widget) override;
    void unpolish(QWidget* widget) override;
    void polish(QApplication* app) override;
    using PelorStyle::polish;
    using PelorStyle::unpolish;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget = nullptr) const override;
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

    int styleKind() const override;
    // The layout of a tab header: the rectangles of its icon and text within
    // the tab.
    virtual void tabHeaderLayout(const QStyleOptionTab* option, const QWidget* widget, QRect* textRect,
                                 QRect* iconRect) const;
};

class ModernGray : public ModernStyle {
    Q_OBJECT
public:
    ModernGray();
};

// The image of a resource path from the pixmap cache, loaded at its natural
// size and cached under the path when missing; false when it cannot be had.
bool cachedSkinPixmap(const QString& path, QPixmap& pixmap);

// Draws the image of a resource path centred on `centre`, each pixel lightened
// by `factor` (100 leaves it unchanged).
void drawLightenedImage(QPainter* painter, const QString& path, int factor, const QPointF& centre);

// A frame panel with rounded corners.
void qDrawStylePanel(QPainter* painter, const QRect& rect, const QPalette& palette, QFrame::Shadow shadow,
                     int lineWidth, const QBrush* fill, double radius);

} // namespace Pelor::Style
