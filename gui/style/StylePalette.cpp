#include "gui/style/StylePalette.h"

#include "gui/style/PelorStyle.h"

#include <QApplication>

namespace Pelor::Style {

namespace {

const char* const kRoleNames[kExtendedRoleCount] = {
    "None",
    "ToolButtonHighlight",
    "MenuItemHighlight",
    "Button1",
    "Button2",
    "Splitter1",
    "ChartPen",
    "ChartGrid",
    "Layers1",
    "Layers2",
    "Layers3",
    "ColorComponent1",
    "RangeGradientSlider1",
    "RangeGradientSlider2",
    "ColorWidget2Pen",
    "ColorPalette1",
    "ColorPalette2",
    "ColorPaletteDelimiter",
    "ColorPaletteInnerFrame",
    "ColorPaletteGradient0",
    "ColorPaletteGradient1",
    "ColorPaletteGradient2",
    "ColorBasketDark",
    "ColorBasketLight",
    "ColorBasketSelected",
    "ColorBasketNormal",
    "ColorButton1",
    "ColorButton2",
    "ColorButton3",
    "ColorButton4",
    "ColorButton5",
    "ComponentDark",
    "ComponentLight",
    "ViewportTilteScheme",
    "ZipViewUiBase",
    "ZipViewUiHighlight",
    "ZipViewUiText",
    "OverlayEdge",
    "OverlayTransparent",
    "SwatchesLine",
    "HintText",
    "HintBackground",
    "SepartingLines",
    "TabLineHighlight",
    "TabLineShadow",
    "TabShadow",
    "TabBorder",
    "WindowTitle",
    "WindowBorder",
    "RulersBackground",
    "RulersMarks",
    "RulersMouseMark",
    "NavigatorTicks",
    "RollupHeaderColor",
    "IndicatorArrowBase",
    "IndicatorArrowShadow",
    "IndicatorArrowHidhlight",
    "IndicatorArrowDisabled",
    "SliderFrame",
    "SliderArrow",
    "TopBarBackground",
    "ProgressBarBackground",
    "ProgressBarItem",
    "ShowCaseCheckedItem",
    "WindowBase",
    "WindowAlternateBase",
    "ViewportBackground",
    "DualSliderMiddleArea",
    "ViewportSplitterLine",
    "ViewportSplitterLineDisabled",
    "ActiveTabHeaderColor",
    "TabSelectedTextColor",
    "ButtonNormalColor",
    "ButtonHoveredColor",
    "ButtonClickedColor",
    "ButtonCheckedColor",
    "ButtonDisabledColor",
    "TooLButtonBorder",
    "RollupHeaderTextColor",
    "RollupTableInnerBorderColor",
    "DockingUnderTabTitleLineColor",
    "DockingWindowBorderColor",
    "DockingFilterFooterSeparatorColor",
    "SpinBoxBackgroundColor",
    "ScrollAreaDelimeter",
    "ShadowEffectColor",
    "ComboBoxFrameColor",
    "NavigatorImageFrameColor",
    "SliderHandleColor",
    "SliderLeftColor",
    "SpinBoxFrameColor",
    "RGBSliderHandleColor",
    "BrushPresetHoveredColor",
    "NewDockPresetClickedColor",
    "NewDockPresetHoveredColor",
    "NewDockPresetCheskedColor",
    "HistoryDefaultColor",
    "FileInfoDefaultColor",
    "FileInfoAlternativeColor",
    "BrushPresetUncheckedColor",
    "SliderHandleFrameColor",
    "ImageWindowCentralWidgetColor",
    "MenuAndComboboxSplittersColor",
    "FloatingDockFrameColor",
    "DoubleSliderHandsArea",
    "SliderDisableHandleFrameColor",
    "SliderDisableHandleColor",
    "PicturePresetComboBackSelectColor",
    "PicturePresetComboBackHoverColor",
    "PicturePresetComboFrameNormalColor",
    "PicturePresetComboFrameSelectColor",
    "NotificationsNewsItemBackgroundColor",
    "ProductModeHoveredColor",
    "ProductModeSelectedColor",
    "ProductModeActiveColor",
    "OnKeyBoardFocusColor",
    "HighLightDecorationColor",
    "ScrollSliderColor",
    "TabBackgroundColor",
    "TabRealBackgroundColor",
    "ToolBarBackground",
    "SpinBoxShadowColor",
    "ButtonHoveredFrame",
    "ButtonClickedFrame",
    "ToolButtonBG",
    "ComboboxNormalColor",
    "ComboboxHoveredColor",
    "ComboboxClickedColor",
    "SliderRightColor",
};

} // namespace

QString extendedRoleName(ExtendedRole role)
{
    return QString::fromLatin1(kRoleNames[int(role)]);
}

QColor lookupExtendedColor(const ExtendedPalette& palette, ExtendedRole role, const QColor& fallback)
{
    const auto it = palette.constFind(role);
    return it == palette.constEnd() ? fallback : QColor::fromRgba(*it);
}

QColor extendedColor(int role, const QColor& fallback)
{
    if (role <= 0 || role >= kExtendedRoleCount)
        return fallback;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return fallback;
    auto* style = qobject_cast<PelorStyle*>(QApplication::style());
    if (!style)
        return fallback;
    return lookupExtendedColor(style->extendedPalette(), ExtendedRole(role), fallback);
}

// Readers: to be written with the palette files.
QPalette readStandardPalette(QXmlStreamReader&, const QPalette& start)
{
    return start;
}

ExtendedPalette readExtendedPalette(QXmlStreamReader&, const ExtendedPalette& start)
{
    return start;
}

} // namespace Pelor::Style
