#!/usr/bin/env python3
"""Writes the palette files of the eight catalogue styles.

    generate_palettes.py [output folder]

The output folder defaults to the folder of this script; the files go to
Styles/<style name>/Standard.palette and Styles/<style name>/Extended.palette.

One table holds the dark look (the default style's colours). The light and
grey looks take the same table through a mapping of its neutral greys:
coloured and translucent entries (accents, the focus ring, shadows) stay as
they are in every look. The classic styles carry the extended roles that
existed before the modern family (1 to 85) and the news-item background;
the modern family carries every role but a few that only old views used.
"""

import os
import sys

# --- Standard palettes -------------------------------------------------------
# Role: (active, inactive, disabled), each (red, green, blue).

STANDARD_DARK = [
    ("WindowText", (225, 225, 225), (225, 225, 225), (105, 105, 105)),
    ("Button", (47, 47, 47), (47, 47, 47), (47, 47, 47)),
    ("Light", (96, 96, 96), (96, 96, 96), (96, 96, 96)),
    ("Midlight", (96, 96, 96), (96, 96, 96), (96, 96, 96)),
    ("Dark", (41, 41, 41), (41, 41, 41), (41, 41, 41)),
    ("Mid", (52, 52, 52), (52, 52, 52), (52, 52, 52)),
    ("Text", (255, 255, 255), (255, 255, 255), (105, 105, 105)),
    ("BrightText", (255, 255, 255), (255, 255, 255), (52, 52, 52)),
    ("ButtonText", (255, 255, 255), (255, 255, 255), (105, 105, 105)),
    ("Base", (63, 63, 63), (63, 63, 63), (63, 63, 63)),
    ("Window", (47, 47, 47), (47, 47, 47), (47, 47, 47)),
    ("Shadow", (102, 102, 102), (102, 102, 102), (102, 102, 102)),
    ("Highlight", (96, 96, 96), (96, 96, 96), (96, 96, 96)),
    ("HighlightedText", (255, 255, 255), (255, 255, 255), (105, 105, 105)),
    ("Link", (100, 144, 177), (100, 144, 177), (100, 144, 177)),
    ("LinkVisited", (100, 144, 177), (100, 144, 177), (100, 144, 177)),
    ("AlternateBase", (96, 96, 96), (96, 96, 96), (96, 96, 96)),
    ("ToolTipBase", (0, 120, 225), (255, 255, 220), (255, 255, 220)),
    ("ToolTipText", (24, 24, 24), (24, 24, 24), (53, 53, 53)),
]

STANDARD_LIGHT = [
    ("WindowText", (24, 24, 24), (24, 24, 24), (128, 128, 128)),
    ("Button", (232, 232, 232), (232, 232, 232), (232, 232, 232)),
    ("Light", (255, 255, 255), (255, 255, 255), (255, 255, 255)),
    ("Midlight", (244, 244, 244), (244, 244, 244), (244, 244, 244)),
    ("Dark", (160, 160, 160), (160, 160, 160), (160, 160, 160)),
    ("Mid", (196, 196, 196), (196, 196, 196), (196, 196, 196)),
    ("Text", (16, 16, 16), (16, 16, 16), (128, 128, 128)),
    ("BrightText", (255, 255, 255), (255, 255, 255), (196, 196, 196)),
    ("ButtonText", (16, 16, 16), (16, 16, 16), (128, 128, 128)),
    ("Base", (255, 255, 255), (255, 255, 255), (244, 244, 244)),
    ("Window", (232, 232, 232), (232, 232, 232), (232, 232, 232)),
    ("Shadow", (118, 118, 118), (118, 118, 118), (118, 118, 118)),
    # A light selection with dark text: the styles draw hovered and pressed
    # buttons' labels in the highlighted text colour over light fills.
    ("Highlight", (166, 206, 242), (166, 206, 242), (200, 200, 200)),
    ("HighlightedText", (16, 16, 16), (16, 16, 16), (128, 128, 128)),
    ("Link", (0, 90, 170), (0, 90, 170), (0, 90, 170)),
    ("LinkVisited", (90, 60, 150), (90, 60, 150), (90, 60, 150)),
    ("AlternateBase", (244, 244, 244), (244, 244, 244), (244, 244, 244)),
    ("ToolTipBase", (255, 255, 220), (255, 255, 220), (255, 255, 220)),
    ("ToolTipText", (24, 24, 24), (24, 24, 24), (53, 53, 53)),
]

STANDARD_GREY = [
    ("WindowText", (236, 236, 236), (236, 236, 236), (156, 156, 156)),
    ("Button", (104, 104, 104), (104, 104, 104), (104, 104, 104)),
    ("Light", (146, 146, 146), (146, 146, 146), (146, 146, 146)),
    ("Midlight", (128, 128, 128), (128, 128, 128), (128, 128, 128)),
    ("Dark", (76, 76, 76), (76, 76, 76), (76, 76, 76)),
    ("Mid", (90, 90, 90), (90, 90, 90), (90, 90, 90)),
    ("Text", (250, 250, 250), (250, 250, 250), (156, 156, 156)),
    ("BrightText", (255, 255, 255), (255, 255, 255), (90, 90, 90)),
    ("ButtonText", (250, 250, 250), (250, 250, 250), (156, 156, 156)),
    ("Base", (118, 118, 118), (118, 118, 118), (118, 118, 118)),
    ("Window", (104, 104, 104), (104, 104, 104), (104, 104, 104)),
    ("Shadow", (64, 64, 64), (64, 64, 64), (64, 64, 64)),
    ("Highlight", (146, 146, 146), (146, 146, 146), (146, 146, 146)),
    ("HighlightedText", (255, 255, 255), (255, 255, 255), (156, 156, 156)),
    ("Link", (150, 196, 232), (150, 196, 232), (150, 196, 232)),
    ("LinkVisited", (150, 196, 232), (150, 196, 232), (150, 196, 232)),
    ("AlternateBase", (128, 128, 128), (128, 128, 128), (128, 128, 128)),
    ("ToolTipBase", (255, 255, 220), (255, 255, 220), (255, 255, 220)),
    ("ToolTipText", (24, 24, 24), (24, 24, 24), (53, 53, 53)),
]

# --- Extended palette: the dark look, every role in enumeration order --------
# (red, green, blue) or (red, green, blue, alpha).

EXTENDED_DARK = [
    ("ToolButtonHighlight", (33, 33, 33)),
    ("MenuItemHighlight", (96, 96, 96)),
    ("Button1", (58, 58, 58)),
    ("Button2", (40, 40, 40)),
    ("Splitter1", (30, 30, 30)),
    ("ChartPen", (200, 200, 200)),
    ("ChartGrid", (80, 80, 80)),
    ("Layers1", (56, 56, 56)),
    ("Layers2", (66, 66, 66)),
    ("Layers3", (0, 116, 214)),
    ("ColorComponent1", (30, 30, 30)),
    ("RangeGradientSlider1", (196, 196, 196)),
    ("RangeGradientSlider2", (30, 30, 30)),
    ("ColorWidget2Pen", (140, 140, 140)),
    ("ColorPalette1", (40, 40, 40)),
    ("ColorPalette2", (63, 63, 63)),
    ("ColorPaletteDelimiter", (30, 30, 30)),
    ("ColorPaletteInnerFrame", (93, 93, 93)),
    ("ColorPaletteGradient0", (70, 70, 70)),
    ("ColorPaletteGradient1", (55, 55, 55)),
    ("ColorPaletteGradient2", (40, 40, 40)),
    ("ColorBasketDark", (33, 33, 33)),
    ("ColorBasketLight", (90, 90, 90)),
    ("ColorBasketSelected", (0, 116, 214)),
    ("ColorBasketNormal", (63, 63, 63)),
    ("ColorButton1", (30, 30, 30)),
    ("ColorButton2", (93, 93, 93)),
    ("ColorButton3", (150, 150, 150)),
    ("ColorButton4", (0, 116, 214)),
    ("ColorButton5", (20, 20, 20)),
    ("ComponentDark", (30, 30, 30)),
    ("ComponentLight", (110, 110, 110)),
    ("ViewportTilteScheme", (47, 47, 47)),
    ("ZipViewUiBase", (40, 40, 40)),
    ("ZipViewUiHighlight", (0, 116, 214)),
    ("ZipViewUiText", (225, 225, 225)),
    ("OverlayEdge", (255, 255, 255, 160)),
    ("OverlayTransparent", (0, 0, 0, 96)),
    ("SwatchesLine", (30, 30, 30)),
    ("HintText", (24, 24, 24)),
    ("HintBackground", (255, 255, 220)),
    ("SepartingLines", (30, 30, 30)),
    ("TabLineHighlight", (80, 80, 80)),
    ("TabLineShadow", (28, 28, 28)),
    ("TabShadow", (36, 36, 36)),
    ("TabBorder", (30, 30, 30)),
    ("WindowTitle", (225, 225, 225)),
    ("WindowBorder", (25, 25, 25)),
    ("RulersBackground", (40, 40, 40)),
    ("RulersMarks", (160, 160, 160)),
    ("RulersMouseMark", (0, 116, 214)),
    ("NavigatorTicks", (160, 160, 160)),
    ("RollupHeaderColor", (56, 56, 56)),
    ("IndicatorArrowBase", (160, 160, 160)),
    ("IndicatorArrowShadow", (20, 20, 20)),
    ("IndicatorArrowHidhlight", (225, 225, 225)),
    ("IndicatorArrowDisabled", (80, 80, 80)),
    ("SliderFrame", (102, 102, 102)),
    ("SliderArrow", (224, 225, 227)),
    ("TopBarBackground", (40, 40, 40)),
    ("ProgressBarBackground", (33, 33, 33)),
    ("ProgressBarItem", (0, 116, 214)),
    ("ShowCaseCheckedItem", (0, 116, 214)),
    ("WindowBase", (47, 47, 47)),
    ("WindowAlternateBase", (56, 56, 56)),
    ("ViewportBackground", (63, 63, 63)),
    ("DualSliderMiddleArea", (126, 126, 126)),
    ("ViewportSplitterLine", (30, 30, 30)),
    ("ViewportSplitterLineDisabled", (52, 52, 52)),
    ("ActiveTabHeaderColor", (47, 47, 47)),
    ("TabSelectedTextColor", (255, 255, 255)),
    ("ButtonNormalColor", (33, 33, 33)),
    ("ButtonHoveredColor", (33, 33, 33)),
    ("ButtonClickedColor", (20, 20, 20)),
    ("ButtonCheckedColor", (38, 38, 38)),
    ("ButtonDisabledColor", (41, 41, 41)),
    ("TooLButtonBorder", (38, 38, 38)),
    ("RollupHeaderTextColor", (225, 225, 225)),
    ("RollupTableInnerBorderColor", (30, 30, 30)),
    ("DockingUnderTabTitleLineColor", (30, 30, 30)),
    ("DockingWindowBorderColor", (25, 25, 25)),
    ("DockingFilterFooterSeparatorColor", (30, 30, 30)),
    ("SpinBoxBackgroundColor", (33, 33, 33)),
    ("ScrollAreaDelimeter", (30, 30, 30)),
    ("ShadowEffectColor", (0, 0, 0, 120)),
    ("ComboBoxFrameColor", (93, 93, 93)),
    ("NavigatorImageFrameColor", (93, 93, 93)),
    ("SliderHandleColor", (196, 196, 196)),
    ("SliderLeftColor", (126, 126, 126)),
    ("SpinBoxFrameColor", (93, 93, 93)),
    ("RGBSliderHandleColor", (225, 225, 225)),
    ("BrushPresetHoveredColor", (70, 70, 70)),
    ("NewDockPresetClickedColor", (20, 20, 20)),
    ("NewDockPresetHoveredColor", (70, 70, 70)),
    ("NewDockPresetCheskedColor", (0, 116, 214)),
    ("HistoryDefaultColor", (225, 225, 225)),
    ("FileInfoDefaultColor", (47, 47, 47)),
    ("FileInfoAlternativeColor", (56, 56, 56)),
    ("BrushPresetUncheckedColor", (47, 47, 47)),
    ("SliderHandleFrameColor", (196, 196, 196)),
    ("ImageWindowCentralWidgetColor", (40, 40, 40)),
    ("MenuAndComboboxSplittersColor", (110, 110, 110)),
    ("FloatingDockFrameColor", (108, 108, 108)),
    ("DoubleSliderHandsArea", (126, 126, 126)),
    ("SliderDisableHandleFrameColor", (61, 61, 61)),
    ("SliderDisableHandleColor", (61, 61, 61)),
    ("PicturePresetComboBackSelectColor", (0, 116, 214)),
    ("PicturePresetComboBackHoverColor", (70, 70, 70)),
    ("PicturePresetComboFrameNormalColor", (93, 93, 93)),
    ("PicturePresetComboFrameSelectColor", (0, 116, 214)),
    ("NotificationsNewsItemBackgroundColor", (56, 56, 56)),
    ("ProductModeHoveredColor", (215, 215, 215)),
    ("ProductModeSelectedColor", (255, 255, 255)),
    ("ProductModeActiveColor", (0, 116, 214)),
    ("OnKeyBoardFocusColor", (0, 116, 214, 255)),
    ("HighLightDecorationColor", (0, 116, 214)),
    ("ScrollSliderColor", (144, 144, 144)),
    ("TabBackgroundColor", (47, 47, 47)),
    ("TabRealBackgroundColor", (63, 63, 63)),
    ("ToolBarBackground", (63, 63, 63)),
    ("SpinBoxShadowColor", (0, 0, 0, 100)),
    ("ButtonHoveredFrame", (0, 113, 210, 255)),
    ("ButtonClickedFrame", (2, 120, 220)),
    ("ToolButtonBG", (50, 50, 50)),
    ("ComboboxNormalColor", (33, 33, 33)),
    ("ComboboxHoveredColor", (33, 33, 33)),
    ("ComboboxClickedColor", (20, 20, 20)),
    ("SliderRightColor", (30, 30, 30)),
]

# The classic styles know the roles up to this one (its position in the
# enumeration is 85).
LAST_CLASSIC_ROLE = "ShadowEffectColor"
# Later roles that the classic styles draw with all the same (the news-item
# panel); without them the panel would take an invalid, black colour.
CLASSIC_EXTRA = {"NotificationsNewsItemBackgroundColor"}
# Roles of views the modern family no longer has.
NOT_MODERN = {
    "ViewportTilteScheme", "ZipViewUiBase", "ZipViewUiHighlight", "ZipViewUiText", "ShowCaseCheckedItem",
    "ColorBasketDark", "ColorBasketLight", "ColorBasketSelected", "ColorBasketNormal",
}

# --- Looks ------------------------------------------------------------------


def grey_dark(g):
    return g


def grey_light(g):
    # Dark panels become light ones, light text dark text.
    return max(0, min(255, 263 - g))


def grey_mid(g):
    return max(0, min(255, int(70 + 0.7 * g + 0.5)))


LOOKS = {"dark": grey_dark, "light": grey_light, "grey": grey_mid}


# How far apart the channels of a tinted grey may lie for the classic styles
# to treat it as a grey: their scroll-bar arrows (224, 225, 227) would
# otherwise stay light on the light window.
CLASSIC_GREY_TINT = 8


def in_look(value, look, family="modern"):
    """A neutral opaque grey follows the look; colours and translucent
    entries stay. The classic styles also turn greys with a faint tint,
    channel by channel."""
    r, g, b = value[:3]
    alpha = value[3] if len(value) == 4 else 255
    if r == g == b and alpha == 255:
        v = LOOKS[look](r)
        return (v, v, v) + tuple(value[3:])
    if family == "classic" and alpha == 255 and max(r, g, b) - min(r, g, b) <= CLASSIC_GREY_TINT:
        return tuple(LOOKS[look](c) for c in (r, g, b)) + tuple(value[3:])
    return value


# Style name: (family, look). The catalogue order.
STYLES = [
    ("PelorStyle", "classic", "light"),
    ("MidStyle", "classic", "grey"),
    ("DarkStyle", "classic", "dark"),
    ("ModernStyle", "modern", "light"),
    ("ModernGray", "modern", "dark"),
    ("ModernDarkShadow", "modern", "dark"),
    ("ModernLightShadow", "modern", "light"),
    ("ModernMidShadow", "modern", "grey"),
]

STANDARD = {"dark": STANDARD_DARK, "light": STANDARD_LIGHT, "grey": STANDARD_GREY}

# ModernGray draws with ModernStyle's code, which was made for a light window:
# its tool-bar handle (active tab header colour) and its view-item background
# (unchecked brush preset) stand a little off the window there. Under the dark
# look both would equal the window and vanish, so ModernGray takes them a step
# lighter than its window, as ModernStyle takes them a step darker.
STYLE_OVERRIDES = {
    "ModernGray": {"ActiveTabHeaderColor": (63, 63, 63), "BrushPresetUncheckedColor": (56, 56, 56)},
}


def numbers(value):
    # Opaque colours as "r;g;b;", translucent ones with their alpha.
    if len(value) == 4 and value[3] != 255:
        return ";".join(str(v) for v in value)
    return "".join("%d;" % v for v in value[:3])


HEADER = '<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE palette>\n<palette version="1.0">\n'
FOOTER = "</palette>\n"


def standard_text(look):
    lines = [HEADER]
    for name, active, inactive, disabled in STANDARD[look]:
        lines.append('    <color name="%s" active="%s" inactive="%s" disabled="%s"/>\n'
                     % (name, numbers(active), numbers(inactive), numbers(disabled)))
    lines.append(FOOTER)
    return "".join(lines)


def extended_roles(family):
    names = [name for name, _ in EXTENDED_DARK]
    if family == "classic":
        last = names.index(LAST_CLASSIC_ROLE)
        return [(n, v) for i, (n, v) in enumerate(EXTENDED_DARK) if i <= last or n in CLASSIC_EXTRA]
    return [(n, v) for n, v in EXTENDED_DARK if n not in NOT_MODERN]


def extended_text(style, family, look):
    lines = [HEADER]
    overrides = STYLE_OVERRIDES.get(style, {})
    for name, value in extended_roles(family):
        value = overrides[name] if name in overrides else in_look(value, look, family)
        lines.append('    <color name="%s" active="%s"/>\n' % (name, numbers(value)))
    lines.append(FOOTER)
    return "".join(lines)


def main(argv):
    out = argv[1] if len(argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for name, family, look in STYLES:
        folder = os.path.join(out, "Styles", name)
        os.makedirs(folder, exist_ok=True)
        for file_name, text in (("Standard.palette", standard_text(look)),
                                ("Extended.palette", extended_text(name, family, look))):
            with open(os.path.join(folder, file_name), "w", encoding="utf-8", newline="\n") as f:
                f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
