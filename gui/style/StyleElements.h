#pragma once

// The program's own style elements: primitive elements, control elements,
// complex controls, sub-elements and pixel metrics counted from Qt's custom
// bases, and the option records the program's widgets fill to request them.
// Every style of the family answers these enumerators.
//
// Each record carries a type tag of its own, so a style reads a record's extra
// fields only after qstyleoption_cast has found that exact record; an option
// of another type draws nothing.

#include <QBrush>
#include <QColor>
#include <QIcon>
#include <QList>
#include <QPen>
#include <QPolygon>
#include <QRect>
#include <QString>
#include <QStyle>
#include <QStyleOption>

class QLayoutItem;

namespace Pelor::Style {

// Primitive elements (QStyle::PE_CustomBase + n).
enum PelorPrimitiveElement : int {
    PE_PelorViewItemBackground = QStyle::PE_CustomBase + 1,
    PE_PelorNewsItemPanel = QStyle::PE_CustomBase + 2,
    PE_PelorToolButtonFrame = QStyle::PE_CustomBase + 3,
    PE_PelorToolButtonHover = QStyle::PE_CustomBase + 4,
    PE_PelorDropDownArrow = QStyle::PE_CustomBase + 5,
    PE_PelorRoundedPanel = QStyle::PE_CustomBase + 6,
};

// Control elements (QStyle::CE_CustomBase + n).
enum PelorControlElement {
    CE_PelorToolBarPanel = QStyle::CE_CustomBase + 1,
    CE_PelorPopupPanel = QStyle::CE_CustomBase + 2,
    CE_PelorColorButton = QStyle::CE_CustomBase + 3,
    CE_PelorStyledTabButton = QStyle::CE_CustomBase + 4,
    CE_PelorColorSwatch = QStyle::CE_CustomBase + 5,
    CE_PelorColorOutline = QStyle::CE_CustomBase + 6,
};

// Complex controls (QStyle::CC_CustomBase + n); + 1 is not used.
enum PelorComplexControl {
    CC_IconButton = QStyle::CC_CustomBase + 2,
    CC_MainWindowSeparators = QStyle::CC_CustomBase + 3,
    CC_LineDockFrame = QStyle::CC_CustomBase + 4,
    CC_FloatingDockFrame = QStyle::CC_CustomBase + 5,
    CC_PanelHeader = QStyle::CC_CustomBase + 6,
    CC_ColorPair = QStyle::CC_CustomBase + 7,
    CC_SmallColorPair = QStyle::CC_CustomBase + 8,
    CC_ColorSlider = QStyle::CC_CustomBase + 9,
    CC_DualSlider = QStyle::CC_CustomBase + 10,
};

// Sub-elements (QStyle::SE_CustomBase + n): the colour-pair geometry.
enum PelorSubElement {
    SE_ColorPairFront = QStyle::SE_CustomBase + 1,
    SE_ColorPairBack = QStyle::SE_CustomBase + 2,
    SE_ColorPairResetBlack = QStyle::SE_CustomBase + 3,
    SE_ColorPairResetWhite = QStyle::SE_CustomBase + 4,
    SE_ColorPairSwap = QStyle::SE_CustomBase + 5,
    SE_SmallColorPairFront = QStyle::SE_CustomBase + 6,
    SE_SmallColorPairBack = QStyle::SE_CustomBase + 7,
    SE_SmallColorPairResetBlack = QStyle::SE_CustomBase + 8,
    SE_SmallColorPairResetWhite = QStyle::SE_CustomBase + 9,
    SE_SmallColorPairSwap = QStyle::SE_CustomBase + 10,
};

// Pixel metrics (QStyle::PM_CustomBase + n).
enum PelorPixelMetric {
    PM_Extra01 = QStyle::PM_CustomBase + 1,
    PM_Extra02 = QStyle::PM_CustomBase + 2,
    PM_LineDockEdgeSpacing = QStyle::PM_CustomBase + 3,
    PM_LineDockMarginLeft = QStyle::PM_CustomBase + 4,
    PM_LineDockMarginTop = QStyle::PM_CustomBase + 5,
    PM_LineDockMarginRight = QStyle::PM_CustomBase + 6,
    PM_LineDockMarginBottom = QStyle::PM_CustomBase + 7,
    PM_FloatingDockMarginLeft = QStyle::PM_CustomBase + 8,
    PM_FloatingDockMarginTop = QStyle::PM_CustomBase + 9,
    PM_FloatingDockMarginRight = QStyle::PM_CustomBase + 10,
    PM_FloatingDockMarginBottom = QStyle::PM_CustomBase + 11,
    PM_Extra0C = QStyle::PM_CustomBase + 12,
    PM_Extra0D = QStyle::PM_CustomBase + 13,
    PM_Extra0E = QStyle::PM_CustomBase + 14,
    PM_Extra0F = QStyle::PM_CustomBase + 15,
    PM_NavigatorZoomSliderWidth = QStyle::PM_CustomBase + 16,
    PM_Extra11 = QStyle::PM_CustomBase + 17,
    PM_Extra12 = QStyle::PM_CustomBase + 18,
    PM_ZoomBarHeight = QStyle::PM_CustomBase + 19,
    PM_Extra14 = QStyle::PM_CustomBase + 20,
    PM_Extra15 = QStyle::PM_CustomBase + 21,
    PM_Extra16 = QStyle::PM_CustomBase + 22,
    PM_Extra17 = QStyle::PM_CustomBase + 23,
    PM_ParamSpinBoxWidth = QStyle::PM_CustomBase + 24,
    PM_ParamSpinBoxHeight = QStyle::PM_CustomBase + 25,
    PM_Extra1A = QStyle::PM_CustomBase + 26,
    PM_ProgressBarBusyChunkWidth = QStyle::PM_CustomBase + 27,
    PM_SliderGrooveThickness = QStyle::PM_CustomBase + 28,
};

// Type tags of the records below.
enum StyleOptionTag : int {
    SO_PelorColorButton = QStyleOption::SO_CustomBase + 1,
    SO_PelorStyledTabButton = QStyleOption::SO_CustomBase + 2,
    SO_PelorColorSwatch = QStyleOption::SO_CustomBase + 3,
    SO_PelorColorOutline = QStyleOption::SO_CustomBase + 4,
    SO_PelorDropDownArrow = QStyleOption::SO_CustomBase + 5,
    SO_PelorToolBarPanel = QStyleOption::SO_CustomBase + 6,
    SO_PelorIconButton = QStyleOption::SO_ComplexCustomBase + 1,
    SO_PelorMainWindowSeparators = QStyleOption::SO_ComplexCustomBase + 2,
    SO_PelorLineDock = QStyleOption::SO_ComplexCustomBase + 3,
    SO_PelorPanelHeader = QStyleOption::SO_ComplexCustomBase + 4,
    SO_PelorColorPair = QStyleOption::SO_ComplexCustomBase + 5,
    SO_PelorColorSlider = QStyleOption::SO_ComplexCustomBase + 6,
    SO_PelorDualSlider = QStyleOption::SO_ComplexCustomBase + 7,
};

// PE_PelorDropDownArrow: a tool-button option with the arrow's corner points
// in widget coordinates.
struct StyleOptionDropDownArrow : QStyleOptionToolButton {
    enum { Type = SO_PelorDropDownArrow, Version = 1 };
    StyleOptionDropDownArrow() { type = Type; version = Version; }
    QPolygon arrow;
};

// CE_PelorToolBarPanel: a flag asking for the handle, after one 32-bit field
// the panel does not read.
struct StyleOptionToolBarPanel : QStyleOption {
    enum { Type = SO_PelorToolBarPanel, Version = 1 };
    StyleOptionToolBarPanel() : QStyleOption(Version, Type) {}
    int reserved = 0;
    bool handle = false;
};

// CE_PelorColorButton: a colour swatch button.
struct StyleOptionColorButton : QStyleOptionToolButton {
    enum { Type = SO_PelorColorButton, Version = 1 };
    StyleOptionColorButton() { type = Type; version = Version; }
    QRect swatchRect;
    bool dashed = false; // selected: a dashed selection frame
    bool framed = false; // the framed look
    QColor color;
    bool hasColor = false; // whether `color` is set
    QPen pen;              // the selection pen
    int dashOffset = 0;
    int alpha = 255; // the colour's alpha, drawn over a checkerboard when below 255
};

// CE_PelorStyledTabButton: a push button that looks like a tab.
struct StyleOptionStyledTabButton : QStyleOptionToolButton {
    enum { Type = SO_PelorStyledTabButton, Version = 1 };
    StyleOptionStyledTabButton() { type = Type; version = Version; }
    bool marker = false; // set by the button for itself (the first tab, an outline)
    bool checked = false;
    bool enabled = true;
    QString caption;
};

// CE_PelorColorSwatch.
struct StyleOptionColorSwatch : QStyleOption {
    enum { Type = SO_PelorColorSwatch, Version = 1 };
    StyleOptionColorSwatch() : QStyleOption(Version, Type) {}
    QColor color;
    bool enabled = true;
    QColor frameColor;
    int frameWidth = 0;
    int cornerRadius = 0;
    bool raised = false;
    bool innerFrame = false;
};

// CE_PelorColorOutline.
struct StyleOptionColorOutline : QStyleOption {
    enum { Type = SO_PelorColorOutline, Version = 1 };
    StyleOptionColorOutline() : QStyleOption(Version, Type) {}
    int lineWidth = 1;
    int cornerRadius = 0;
};

// CC_IconButton: the news button of the main window.
struct StyleOptionIconButton : QStyleOptionComplex {
    enum { Type = SO_PelorIconButton, Version = 1 };
    StyleOptionIconButton() : QStyleOptionComplex(Version, Type) {}
    QIcon icon;
    bool on = false;
    bool down = false;
};

// CC_MainWindowSeparators: four lists of equal length of the main window's
// layout items; the first two laid out in rows, the last two in columns.
struct StyleOptionMainWindowSeparators : QStyleOptionComplex {
    enum { Type = SO_PelorMainWindowSeparators, Version = 1 };
    StyleOptionMainWindowSeparators() : QStyleOptionComplex(Version, Type) {}
    QList<QLayoutItem*> rowsFirst;
    QList<QLayoutItem*> rowsSecond;
    QList<QLayoutItem*> columnsFirst;
    QList<QLayoutItem*> columnsSecond;
};

// CC_LineDockFrame, and the line-dock margin metrics.
struct StyleOptionLineDock : QStyleOptionComplex {
    enum { Type = SO_PelorLineDock, Version = 1 };
    StyleOptionLineDock() : QStyleOptionComplex(Version, Type) {}
    int dockArea = 0; // 1 left, 2 right, 4 top, 8 bottom, 0 none
    int marginLeft = 0;
    int marginTop = 0;
    int marginRight = 0;
    int marginBottom = 0;
    int orientation = 1; // 1 horizontal, 2 vertical
    QRect headSeparator;
    QRect tailSeparator;
};

// CC_PanelHeader.
struct StyleOptionPanelHeader : QStyleOptionComplex {
    enum { Type = SO_PelorPanelHeader, Version = 1 };
    StyleOptionPanelHeader() : QStyleOptionComplex(Version, Type) {}
    int headerHeight = 0;
    int showTitle = 0; // the title is drawn when 1
    bool noBottomLine = false;
    bool useHeaderColor = false;
    bool roundedTop = false;
    bool bottomEdge = false;
    QString title;
    QColor headerColor;
};

// CC_ColorPair and CC_SmallColorPair.
struct StyleOptionColorPair : QStyleOptionComplex {
    enum { Type = SO_PelorColorPair, Version = 1 };
    StyleOptionColorPair() : QStyleOptionComplex(Version, Type) {}
    QColor front;
    QColor back;
};

// CC_ColorSlider: a colour component slider.
struct StyleOptionColorSlider : QStyleOptionComplex {
    enum { Type = SO_PelorColorSlider, Version = 1 };
    StyleOptionColorSlider() : QStyleOptionComplex(Version, Type) {}
    int handlePos = 0;  // left end of the handle, widget coordinates
    int handleHalf = 0; // half the handle's width, also the groove's inset
    QBrush groove;
};

// CC_DualSlider: the range slider with two handles.
struct StyleOptionDualSlider : QStyleOptionComplex {
    enum { Type = SO_PelorDualSlider, Version = 1 };
    StyleOptionDualSlider() : QStyleOptionComplex(Version, Type) {}
    QBrush groove;
    QBrush middle;
    int lowerExtent = 0;
    int upperExtent = 0;
    int verticalOffset = 0;
    int lowerPos = 0;
    int upperPos = 0;
    bool middleHovered = false;
    bool middlePressed = false;
    bool upperHovered = false;
    bool upperPressed = false;
    bool lowerHovered = false;
    bool lowerPressed = false;
    int handleWidth = 0;
    int grooveMargin = 0;
};

// A slider option that carries the groove's fill (version 2; the type stays
// QStyleOption::SO_Slider, so Qt's slider code reads it as a slider).
struct StyleOptionGrooveSlider : QStyleOptionSlider {
    enum { Version = 2 };
    StyleOptionGrooveSlider() { version = Version; }
    QBrush groove = QBrush(Qt::transparent);
};

// The groove brush of a slider option: the record's when it is one, else none.
inline const QBrush* grooveBrushOf(const QStyleOption* option)
{
    const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (!slider || slider->version < StyleOptionGrooveSlider::Version)
        return nullptr;
    return &static_cast<const StyleOptionGrooveSlider*>(slider)->groove;
}

} // namespace Pelor::Style
