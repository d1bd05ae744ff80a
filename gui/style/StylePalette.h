#pragma once

// Style palettes: the standard palette file that fills a style's QPalette, the
// extended palette file with the colours of places a QPalette has no role for,
// and the lookups through which every subsystem asks the application style for
// an extended colour.

#include <QColor>
#include <QMap>
#include <QPalette>
#include <QString>
#include <QStringList>

#include <cstdint>

class QXmlStreamReader;

namespace Pelor::Style {

// The extended roles. The enumerator's name is the name in the palette file,
// the irregular spellings included; 0 is never stored.
enum ExtendedRole : std::uint8_t {
    None = 0,
    ToolButtonHighlight = 1,
    MenuItemHighlight = 2,
    Button1 = 3,
    Button2 = 4,
    Splitter1 = 5,
    ChartPen = 6,
    ChartGrid = 7,
    Layers1 = 8,
    Layers2 = 9,
    Layers3 = 10,
    ColorComponent1 = 11,
    RangeGradientSlider1 = 12,
    RangeGradientSlider2 = 13,
    ColorWidget2Pen = 14,
    ColorPalette1 = 15,
    ColorPalette2 = 16,
    ColorPaletteDelimiter = 17,
    ColorPaletteInnerFrame = 18,
    ColorPaletteGradient0 = 19,
    ColorPaletteGradient1 = 20,
    ColorPaletteGradient2 = 21,
    ColorBasketDark = 22,
    ColorBasketLight = 23,
    ColorBasketSelected = 24,
    ColorBasketNormal = 25,
    ColorButton1 = 26,
    ColorButton2 = 27,
    ColorButton3 = 28,
    ColorButton4 = 29,
    ColorButton5 = 30,
    ComponentDark = 31,
    ComponentLight = 32,
    ViewportTilteScheme = 33,
    ZipViewUiBase = 34,
    ZipViewUiHighlight = 35,
    ZipViewUiText = 36,
    OverlayEdge = 37,
    OverlayTransparent = 38,
    SwatchesLine = 39,
    HintText = 40,
    HintBackground = 41,
    SepartingLines = 42,
    TabLineHighlight = 43,
    TabLineShadow = 44,
    TabShadow = 45,
    TabBorder = 46,
    WindowTitle = 47,
    WindowBorder = 48,
    RulersBackground = 49,
    RulersMarks = 50,
    RulersMouseMark = 51,
    NavigatorTicks = 52,
    RollupHeaderColor = 53,
    IndicatorArrowBase = 54,
    IndicatorArrowShadow = 55,
    IndicatorArrowHidhlight = 56,
    IndicatorArrowDisabled = 57,
    SliderFrame = 58,
    SliderArrow = 59,
    TopBarBackground = 60,
    ProgressBarBackground = 61,
    ProgressBarItem = 62,
    ShowCaseCheckedItem = 63,
    WindowBase = 64,
    WindowAlternateBase = 65,
    ViewportBackground = 66,
    DualSliderMiddleArea = 67,
    ViewportSplitterLine = 68,
    ViewportSplitterLineDisabled = 69,
    ActiveTabHeaderColor = 70,
    TabSelectedTextColor = 71,
    ButtonNormalColor = 72,
    ButtonHoveredColor = 73,
    ButtonClickedColor = 74,
    ButtonCheckedColor = 75,
    ButtonDisabledColor = 76,
    TooLButtonBorder = 77,
    RollupHeaderTextColor = 78,
    RollupTableInnerBorderColor = 79,
    DockingUnderTabTitleLineColor = 80,
    DockingWindowBorderColor = 81,
    DockingFilterFooterSeparatorColor = 82,
    SpinBoxBackgroundColor = 83,
    ScrollAreaDelimeter = 84,
    ShadowEffectColor = 85,
    ComboBoxFrameColor = 86,
    NavigatorImageFrameColor = 87,
    SliderHandleColor = 88,
    SliderLeftColor = 89,
    SpinBoxFrameColor = 90,
    RGBSliderHandleColor = 91,
    BrushPresetHoveredColor = 92,
    NewDockPresetClickedColor = 93,
    NewDockPresetHoveredColor = 94,
    NewDockPresetCheskedColor = 95,
    HistoryDefaultColor = 96,
    FileInfoDefaultColor = 97,
    FileInfoAlternativeColor = 98,
    BrushPresetUncheckedColor = 99,
    SliderHandleFrameColor = 100,
    ImageWindowCentralWidgetColor = 101,
    MenuAndComboboxSplittersColor = 102,
    FloatingDockFrameColor = 103,
    DoubleSliderHandsArea = 104,
    SliderDisableHandleFrameColor = 105,
    SliderDisableHandleColor = 106,
    PicturePresetComboBackSelectColor = 107,
    PicturePresetComboBackHoverColor = 108,
    PicturePresetComboFrameNormalColor = 109,
    PicturePresetComboFrameSelectColor = 110,
    NotificationsNewsItemBackgroundColor = 111,
    ProductModeHoveredColor = 112,
    ProductModeSelectedColor = 113,
    ProductModeActiveColor = 114,
    OnKeyBoardFocusColor = 115,
    HighLightDecorationColor = 116,
    ScrollSliderColor = 117,
    TabBackgroundColor = 118,
    TabRealBackgroundColor = 119,
    ToolBarBackground = 120,
    SpinBoxShadowColor = 121,
    ButtonHoveredFrame = 122,
    ButtonClickedFrame = 123,
    ToolButtonBG = 124,
    ComboboxNormalColor = 125,
    ComboboxHoveredColor = 126,
    ComboboxClickedColor = 127,
    SliderRightColor = 128,
};
constexpr int kExtendedRoleCount = 129; // None included

// The role's name as written in palette files.
QString extendedRoleName(ExtendedRole role);

// Extended colours by role; a role no entry names is absent.
using ExtendedPalette = QMap<ExtendedRole, QRgb>;

// Read a palette document from the reader onto `start`. A document type
// declaration naming anything but "palette" throws std::runtime_error("Type
// of document is not a palette"); malformed XML gives `start` unchanged.
QPalette readStandardPalette(QXmlStreamReader& reader, const QPalette& start);
ExtendedPalette readExtendedPalette(QXmlStreamReader& reader, const ExtendedPalette& start);

// A palette file read onto `start`. A file that cannot be opened, or is no
// palette document, gives `start` and a debug message ("Can not find standard
// palette file:" or "Can not parse standard palette file:" and the path; the
// same texts for both kinds of file).
QPalette loadStandardPaletteFile(const QString& path, const QPalette& start);
ExtendedPalette loadExtendedPaletteFile(const QString& path, const ExtendedPalette& start);

// The role's colour in the palette, or `fallback` when the palette lacks it.
QColor lookupExtendedColor(const ExtendedPalette& palette, ExtendedRole role, const QColor& fallback);

// The extended colour of the application style: the lookup above on its
// extended palette when it is one of the program's skin styles, else
// `fallback`.
QColor extendedColor(int role, const QColor& fallback = QColor());

} // namespace Pelor::Style
