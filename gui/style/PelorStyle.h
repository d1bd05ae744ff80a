#pragma once

// The skin style and its light, grey and dark variants: palettes and skin
// images from the style's resource folder, lengths times the interface scale.

#include "gui/style/BaseStyle.h"
#include "gui/style/StylePalette.h"

#include <QList>
#include <QPointer>
#include <QTime>

#include <memory>

class QProgressBar;

namespace Pelor::Style {

class PelorStyle : public BaseStyle {
    Q_OBJECT
public:
    PelorStyle();
    ~PelorStyle() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    void polish(QWidget* widget) override;
    void unpolish(QWidget* widget) override;
    void polish(QApplication* app) override;
    void unpolish(QApplication* app) override;
    void polish(QPalette& palette) override;

    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& pal, bool enabled,
                      const QString& text, QPalette::ColorRole textRole = QPalette::NoRole) const override;
    QPalette standardPalette() const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget = nullptr) const override;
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
    QPixmap standardPixmap(StandardPixmap pixmap, const QStyleOption* option = nullptr,
                           const QWidget* widget = nullptr) const override;
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
    QPixmap generatedIconPixmap(QIcon::Mode mode, const QPixmap& pixmap, const QStyleOption* option) const override;
    int layoutSpacing(QSizePolicy::ControlType control1, QSizePolicy::ControlType control2,
                      Qt::Orientation orientation, const QStyleOption* option = nullptr,
                      const QWidget* widget = nullptr) const override;

    int styleKind() const override;
    virtual const ExtendedPalette& extendedPalette() const;
    // The colour of `role` in this style's extended palette, or `fallback`
    // when the palette lacks it.
    QColor ownColor(ExtendedRole role, const QColor& fallback = QColor()) const
    {
        return lookupExtendedColor(extendedPalette(), role, fallback);
    }
    virtual QString resourcePath() const;
    // A skin image relative to the style folder ("skin/slider_brush.png"),
    // cached; false when there is none.
    virtual bool skinPixmap(const char* name, QPixmap& pixmap) const;
    // The checkerboard that shows transparent areas.
    virtual QPixmap patternPixmap(int cellSize) const;

    // The interface scale, set when the style is installed.
    double scale() const { return m_scale; }
    void setScale(double scale);
    // A design length times the interface scale, not rounded.
    double scaled(double value) const { return value * m_scale; }

protected:
    void timerEvent(QTimerEvent* event) override;

    // The widget polish the skin and modern styles share: a "TopBar" loses
    // margins and frame and takes the top-bar background (with white text when
    // `whiteTopBarText`), a button takes its named icon, the standard
    // controls, tool buttons and dock handles track hover, bars take the
    // window background and busy bars are watched.
    void polishFamilyWidget(QWidget* widget, bool whiteTopBarText);

    // The drawing and geometry of the skin style live in several files; these
    // are the shared parts the files call into.
    bool drawBarControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                        const QWidget* widget) const;

private:
    mutable std::unique_ptr<QPalette> m_stdPalette;
    mutable std::unique_ptr<ExtendedPalette> m_extPalette;
    double m_scale = 1.0;
    QList<QPointer<QProgressBar>> m_progressBars; // busy bars the animation drives
    int m_animationTimer = 0;
    QTime m_animationClock;
    int m_animationStep = 0;

    friend class BusyAnimationAccess;
};

class DarkStyle : public PelorStyle {
    Q_OBJECT
public:
    DarkStyle();
};

class MidStyle : public PelorStyle {
    Q_OBJECT
public:
    MidStyle();
};

} // namespace Pelor::Style
