#!/usr/bin/env python3
"""Writes the styles' skin images, icons and cursors, and copies the fonts.

    generate_images.py [output folder]
    generate_images.py --check [folder]

The output folder defaults to the folder of this script. With --check nothing
is written: the script compares what it would write with the files in the
folder and exits with 1 when any differs or is missing.

Every image is drawn here from the colour tables below, so the looks of the
style folders differ only in those tables:

- SKIN: check boxes and radio buttons (13 x 13 SVG) and the size grip
  (13 x 18 PNG, its top 5 rows empty: the grip is drawn 5 pixels above its
  rectangle) for the light and dark skins, and the mid-grey modern look.
  Styles without their own folder entry borrow the dark skin's images (the
  grey and dark looks) or the light skin's.
- ARROWS: the drop-down arrows of spin boxes ("components/") and combo boxes
  ("topbar/") in each modern style's folder, which has no fallback.
- ICONS: the named tool and standard icons as SVG sets ("-normal.svg",
  "-normal-hovered.svg", "-checked.svg" for checkable ones) and the roll-up
  bar's arrows as single PNGs (".png", "-hover.png"); glyphs dark on light in
  the light skin's folder, light on dark in the dark skin's, which the other
  styles fall back to. Disabled and pressed looks are derived at run time.
- The tool-bar handle (6 x 6) and splitter grip (3 x 3) are palette PNGs of
  four entries: 0 transparent, 1 shade, 2 half shade, 3 light; the styles
  replace entries 1..3 with palette colours when they draw them.
- Cursors (":/cursors/"): the slider-drag cursor (hot spot 18, 6), the two
  splitter cursors (hot spot in the centre), the guide tool's move, copy,
  pivot, size and rotate cursors with their copy variants, the eyedropper (hot spot 2, 15)
  with its add and subtract marks and its sampling ring's 125 x 125 frame, the open and closed hand (hot spot in the
  centre), the magnifiers of the zoom tool (hot spot 6, 6, the lens centre) and
  the rectangle-drag arrow (hot spot 1, 1) and the curve editor's pen (hot spot
  2, 19).

Fonts: Roboto Regular and Bold are copied from Debian's fonts-roboto-unhinted
(Apache-2.0, licence text in fonts/LICENSE-Roboto).

Python 3 standard library only.
"""

import math
import os
import struct
import sys
import zlib

# --------------------------------------------------------------------------
# Colour tables

# Check boxes, radio buttons and size grips per style folder.
SKIN = {
    "PelorStyle": {
        "border": "#7a7a7a", "border_hover": "#3d7fd1", "fill": "#ffffff",
        "fill_hover": "#f2f7fd", "fill_pressed": "#d6e4f5", "mark": "#2b2b2b",
        "disabled_border": "#c0c0c0", "disabled_fill": "#f0f0f0", "disabled_mark": "#a8a8a8",
        "grip": (110, 110, 110), "grip_hover": (61, 127, 209), "grip_pressed": (40, 40, 40),
        "grip_disabled": (190, 190, 190),
    },
    "DarkStyle": {
        "border": "#8c8c8c", "border_hover": "#d0d0d0", "fill": "#3a3a3a",
        "fill_hover": "#454545", "fill_pressed": "#2a2a2a", "mark": "#f0f0f0",
        "disabled_border": "#5a5a5a", "disabled_fill": "#333333", "disabled_mark": "#6e6e6e",
        "grip": (150, 150, 150), "grip_hover": (220, 220, 220), "grip_pressed": (255, 255, 255),
        "grip_disabled": (80, 80, 80),
    },
    "ModernMidShadow": {
        "border": "#a0a0a0", "border_hover": "#e6e6e6", "fill": "#5c5c5c",
        "fill_hover": "#666666", "fill_pressed": "#4a4a4a", "mark": "#ffffff",
        "disabled_border": "#767676", "disabled_fill": "#565656", "disabled_mark": "#8a8a8a",
        "grip": (170, 170, 170), "grip_hover": (230, 230, 230), "grip_pressed": (255, 255, 255),
        "grip_disabled": (110, 110, 110),
    },
}

# Drop-down arrows of the modern folders: normal, checked (hovered), disabled.
ARROWS = {
    "ModernStyle": {"normal": "#505050", "checked": "#000000", "disabled": "#a8a8a8"},
    "ModernGray": {"normal": "#b4b4b4", "checked": "#ffffff", "disabled": "#686868"},
    "ModernDarkShadow": {"normal": "#a8a8a8", "checked": "#ffffff", "disabled": "#5a5a5a"},
    "ModernLightShadow": {"normal": "#4a4a4a", "checked": "#141414", "disabled": "#b0b0b0"},
    "ModernMidShadow": {"normal": "#d2d2d2", "checked": "#ffffff", "disabled": "#8a8a8a"},
}

# Icon glyphs: normal and hovered colour per folder.
ICON_COLOURS = {
    "PelorStyle": {"normal": "#4a4a4a", "hovered": "#1565c0"},
    "DarkStyle": {"normal": "#c4c4c4", "hovered": "#ffffff"},
}

# The coloured message-box symbols are the same in every style; they live
# in the light skin's folder, which every style falls back to.
MESSAGE_BOX = {
    "Information": "#2f76c8",
    "Warning": "#e8a317",
    "Critical": "#d23232",
    "Question": "#2f9a8c",
}

# Tool-bar handle and splitter grip palettes (replaced at run time but given
# sensible colours for any viewer): transparent, shade, half shade, light.
HANDLE_PALETTE = [(0, 0, 0, 0), (96, 96, 96, 170), (176, 176, 176, 170), (255, 255, 255, 255)]

CURSOR_FILL = "#000000"
CURSOR_EDGE = "#ffffff"

# --------------------------------------------------------------------------
# SVG drawing


def svg(width, height, body):
    return (
        '<svg xmlns="http://www.w3.org/2000/svg" version="1.1" width="%d" height="%d" '
        'viewBox="0 0 %d %d">\n%s</svg>\n' % (width, height, width, height, body)
    )


def stroke(d, colour, width=1.5, cap="round", join="round"):
    return ('  <path d="%s" fill="none" stroke="%s" stroke-width="%s" stroke-linecap="%s" '
            'stroke-linejoin="%s"/>\n' % (d, colour, width, cap, join))


def fill(d, colour):
    return '  <path d="%s" fill="%s" stroke="none"/>\n' % (d, colour)


def rect(x, y, w, h, fill_colour, stroke_colour=None, rx=0, width=1):
    s = '  <rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="%s"' % (x, y, w, h, rx, fill_colour)
    if stroke_colour:
        s += ' stroke="%s" stroke-width="%s"' % (stroke_colour, width)
    return s + "/>\n"


def circle(cx, cy, r, fill_colour, stroke_colour=None, width=1):
    s = '  <circle cx="%s" cy="%s" r="%s" fill="%s"' % (cx, cy, r, fill_colour)
    if stroke_colour:
        s += ' stroke="%s" stroke-width="%s"' % (stroke_colour, width)
    return s + "/>\n"


# Check boxes and radio buttons: state name -> (border, fill, mark) keys.
INDICATOR_STATES = {
    "normal": ("border", "fill", "mark"),
    "normal-hovered": ("border_hover", "fill_hover", "mark"),
    "normal-clicked": ("border_hover", "fill_pressed", "mark"),
    "normal-disabled": ("disabled_border", "disabled_fill", "disabled_mark"),
    "checked": ("border", "fill", "mark"),
    "checked-hovered": ("border_hover", "fill_hover", "mark"),
    "checked-clicked": ("border_hover", "fill_pressed", "mark"),
    "checked-disabled": ("disabled_border", "disabled_fill", "disabled_mark"),
    "partial": ("border", "fill", "mark"),
    "partial-hovered": ("border_hover", "fill_hover", "mark"),
    "partial-clicked": ("border_hover", "fill_pressed", "mark"),
    "partial-disabled": ("disabled_border", "disabled_fill", "disabled_mark"),
}


def checkbox(colours, state):
    border, back, mark = (colours[k] for k in INDICATOR_STATES[state])
    body = rect(0.5, 0.5, 12, 12, back, border, rx=2)
    if state.startswith("checked"):
        body += stroke("M3.2 6.6 L5.6 9 L9.9 4", mark, width=1.8)
    elif state.startswith("partial"):
        body += rect(3, 5.5, 7, 2, mark)
    return svg(13, 13, body)


def radiobutton(colours, state):
    border, back, mark = (colours[k] for k in INDICATOR_STATES[state])
    body = circle(6.5, 6.5, 6, back, border)
    if state.startswith("checked"):
        body += circle(6.5, 6.5, 2.75, mark)
    return svg(13, 13, body)


def arrow_down(width, height, colour):
    return svg(width, height, fill("M0 0 L%d 0 L%s %d Z" % (width, width / 2, height), colour))


# Icon glyphs on a 16 x 16 grid, drawn in one colour.
def glyph_add(c):
    return stroke("M8 3 V13 M3 8 H13", c, 2)


def glyph_delete(c):
    return (stroke("M3 4.5 H13 M6.5 4.5 V2.5 H9.5 V4.5", c, 1.3)
            + stroke("M4.5 4.5 L5.3 13.5 H10.7 L11.5 4.5 M6.8 7 V11.5 M9.2 7 V11.5", c, 1.3))


def glyph_load(c):
    # An arrow down into a tray: a library comes in.
    return stroke("M8 2 V10 M4.5 6.5 L8 10 L11.5 6.5", c, 1.6) + stroke("M2.5 10.5 V13.5 H13.5 V10.5", c, 1.4)


def glyph_save(c):
    # An arrow up out of a tray: a library goes out.
    return stroke("M8 10 V2 M4.5 5.5 L8 2 L11.5 5.5", c, 1.6) + stroke("M2.5 10.5 V13.5 H13.5 V10.5", c, 1.4)


def glyph_menu(c):
    return stroke("M3 4.5 H13 M3 8 H13 M3 11.5 H13", c, 1.6)


def glyph_close(c):
    return stroke("M4 4 L12 12 M12 4 L4 12", c, 1.8)


def glyph_eyedropper(c):
    # A pipette from the lower left to its bulb at the upper right.
    return stroke("M2.5 13.5 L3.5 10.5 L9 5 L11 7 L5.5 12.5 Z", c, 1.3) + stroke("M9.5 3.5 L12.5 6.5", c, 2.6)


def glyph_chevron_right(c):
    return stroke("M6 3.5 L10.5 8 L6 12.5", c, 1.8)


def glyph_chevron_down(c):
    return stroke("M3.5 6 L8 10.5 L12.5 6", c, 1.8)


def glyph_to_parent(c):
    return stroke("M8 13 V3.5 M4 7.5 L8 3.5 L12 7.5", c, 1.8)


def glyph_new_folder(c):
    return (stroke("M1.5 12.5 V3.5 H6 L7.5 5 H14.5 V12.5 Z", c, 1.2)
            + stroke("M8 7 V11.5 M5.75 9.25 H10.25", c, 1.4))


def glyph_view_detail(c):
    body = ""
    for y in (3.5, 8, 12.5):
        body += rect(1.5, y - 1.25, 2.5, 2.5, c)
        body += stroke("M6 %s H14.5" % y, c, 1.3)
    return body


def glyph_view_thumb(c):
    body = ""
    for x in (2, 9):
        for y in (2, 9):
            body += rect(x + 0.5, y + 0.5, 4, 4, "none", c, rx=0.5, width=1.2)
    return body


def glyph_view_list(c):
    body = ""
    for y in (4, 8, 12):
        body += circle(3, y, 1.2, c)
        body += stroke("M6 %s H14" % y, c, 1.3)
    return body


def glyph_arrow_back(c):
    return stroke("M13 8 H3.5 M7.5 4 L3.5 8 L7.5 12", c, 1.8)


def glyph_arrow_forward(c):
    return stroke("M3 8 H12.5 M8.5 4 L12.5 8 L8.5 12", c, 1.8)


# The guidelines dialog's kinds of guideline: vertical (set by its x),
# horizontal (by its y) and angled, each a line through a marked point.
def glyph_guide_x(c):
    return stroke("M8 1.5 V14.5", c, 1.5) + circle(8, 8, 2, c)


def glyph_guide_y(c):
    return stroke("M1.5 8 H14.5", c, 1.5) + circle(8, 8, 2, c)


def glyph_guide_a(c):
    return stroke("M2 13 L14 3", c, 1.5) + circle(8, 8, 2, c)


# The navigator's zoom-out and zoom-in buttons.
def glyph_minus(c):
    return stroke("M4 8 H12", c, 2)


def glyph_plus(c):
    return stroke("M8 4 V12 M4 8 H12", c, 2)


# Icon name -> glyph, or (glyph normal, glyph checked) for checkable ones.
ICONS = {
    "components/add": glyph_add,
    "components/delete": glyph_delete,
    "components/load": glyph_load,
    "components/save": glyph_save,
    "Docking/menu_c": glyph_menu,
    # The roll-up box's expander is checked while the box is expanded.
    "Docking/expander": (glyph_chevron_right, glyph_chevron_down),
    "std/to_parent": glyph_to_parent,
    "std/new_folder": glyph_new_folder,
    "std/view_detail": glyph_view_detail,
    "std/view_thumb": glyph_view_thumb,
    "std/view_list": glyph_view_list,
    "std/arrow_back": glyph_arrow_back,
    "std/arrow_forward": glyph_arrow_forward,
    # The frameless dialogs' title-band buttons and the colour dialog's
    # eyedropper.
    "skin/top-icon-closew": glyph_close,
    "skin/menuFO": glyph_menu,
    "tools/eyedropper": glyph_eyedropper,
    "other/guide_x": glyph_guide_x,
    "other/guide_y": glyph_guide_y,
    "other/guide_a": glyph_guide_a,
    "skin/palette-button-minus": glyph_minus,
    "skin/palette-button-plus": glyph_plus,
}


# The main window's top-bar and tool-bar icons, drawn on the same 16 x 16
# grid and written at 24 x 24.
def glyph_home(c):
    return stroke("M2 8.5 L8 3 L14 8.5 M4 7.2 V13.5 H12 V7.2 M6.8 13.5 V10 H9.2 V13.5", c, 1.4)


def glyph_open(c):
    return (stroke("M1.5 12.5 V3.5 H6 L7.5 5 H13 V7", c, 1.2)
            + stroke("M1.5 12.5 L4 7.5 H15 L12.5 12.5 Z", c, 1.2))


def glyph_floppy(c):
    return (stroke("M2.5 2.5 H11.5 L13.5 4.5 V13.5 H2.5 Z", c, 1.2)
            + rect(5, 2.5, 5, 3.5, "none", c, width=1.1) + rect(4.5, 8.5, 7, 5, "none", c, width=1.1))


def glyph_print(c):
    return (stroke("M4.5 6 V2.5 H11.5 V6 M4.5 11.5 H2 V6 H14 V11.5 H11.5", c, 1.2)
            + rect(4.5, 9, 7, 4.5, "none", c, width=1.2))


def glyph_outline_wave(c):
    return stroke("M1.5 4 C4 1.5 6 6.5 8.5 4 S12.5 2 14.5 4", c, 1.3)


def glyph_load_outlines(c):
    return glyph_outline_wave(c) + stroke("M8 6.5 V13.5 M5 10.5 L8 13.5 L11 10.5", c, 1.5)


def glyph_save_outlines(c):
    return glyph_outline_wave(c) + stroke("M8 13.5 V6.5 M5 9.5 L8 6.5 L11 9.5", c, 1.5)


def glyph_strokes(c):
    return (stroke("M2 12 C5 10 8 7 11 3", c, 1.6) + stroke("M5 14 C8 11.5 11 8.5 14 5", c, 1.6)
            + stroke("M1.5 8 C3.5 6.5 5.5 4.5 7 2", c, 1.6))


def glyph_undo(c):
    return stroke("M4.5 4 L2 6.5 L4.5 9 M2 6.5 H10 C12.5 6.5 14 8.5 14 10.5 S12.5 14 10 14 H7", c, 1.5)


def glyph_redo(c):
    return stroke("M11.5 4 L14 6.5 L11.5 9 M14 6.5 H6 C3.5 6.5 2 8.5 2 10.5 S3.5 14 6 14 H9", c, 1.5)


def glyph_batch(c):
    return (rect(5, 1.5, 9, 7, "none", c, width=1.2) + stroke("M3.5 4 V10.5 H12", c, 1.2)
            + stroke("M2 6 V13 H10.5", c, 1.2))


def glyph_run(c):
    return fill("M4.5 2.5 L13.5 8 L4.5 13.5 Z", c)


def glyph_ok(c):
    return stroke("M2.5 8.5 L6.5 12.5 L13.5 3.5", c, 2)


def glyph_settings(c):
    body = circle(8, 8, 2.2, "none", c, 1.3)
    path = ""
    for k in range(8):
        a = math.pi * k / 4
        x0, y0 = 8 + 4.3 * math.cos(a), 8 + 4.3 * math.sin(a)
        x1, y1 = 8 + 6.6 * math.cos(a), 8 + 6.6 * math.sin(a)
        path += "M%.2f %.2f L%.2f %.2f " % (x0, y0, x1, y1)
    return body + circle(8, 8, 4.6, "none", c, 1.3) + stroke(path.strip(), c, 2.2, cap="butt")


def glyph_info(c):
    return circle(8, 8, 6.3, "none", c, 1.3) + stroke("M8 7 V12", c, 1.7) + circle(8, 4.6, 1, c)


def glyph_help(c):
    return (circle(8, 8, 6.3, "none", c, 1.3)
            + stroke("M5.9 6.2 C5.9 3.6 10.1 3.6 10.1 6.2 C10.1 7.8 8 8 8 9.8", c, 1.5)
            + circle(8, 12, 1, c))


def glyph_bell(c):
    return (stroke("M4 11.5 C4.6 10.4 4.5 9.2 4.5 7.2 C4.5 4.8 6 3.3 8 3.3 C10 3.3 11.5 4.8 11.5 7.2 "
                   "C11.5 9.2 11.4 10.4 12 11.5 Z", c, 1.3)
            + stroke("M8 1.6 V3.3", c, 1.3) + stroke("M6.6 13.2 C7 14.4 9 14.4 9.4 13.2", c, 1.3))


def glyph_preview(c):
    return (rect(3.5, 3.5, 9, 9, "none", c, width=1)
            + stroke("M1.5 4.5 V1.5 H4.5 M11.5 1.5 H14.5 V4.5 M14.5 11.5 V14.5 H11.5 M4.5 14.5 H1.5 V11.5",
                     c, 1.4))


def glyph_line_pen(c):
    return (stroke("M2 14 C5 12 7 9 8.5 7", c, 1.2)
            + stroke("M8.5 7 L12.5 3 L14 4.5 L10 8.5 Z M11.5 4 L13 5.5", c, 1.2))


def glyph_erase(c):
    return (stroke("M9.5 2.5 L14 7 L8 13 H4.5 L2 10.5 Z", c, 1.3) + stroke("M6 6 L10.5 10.5", c, 1.3)
            + stroke("M8 13 H14", c, 1.3))


def glyph_smudge(c):
    return (stroke("M6 14 V7.5 C6 6.5 7.5 6.5 7.5 7.5 V10 M7.5 9 V2.8 C7.5 1.8 9 1.8 9 2.8 V9 M9 9 V4 "
                   "C9 3 10.5 3 10.5 4 V9 M10.5 9 V5.5 C10.5 4.5 12 4.5 12 5.5 V11 C12 13 11 14 9.5 14", c, 1.1)
            + stroke("M1.5 12 C2.5 10.5 3.5 13 4.5 11.5", c, 1.1))


def glyph_blur(c):
    return fill("M8 1.8 C10.5 5.5 12.5 8 12.5 10.3 C12.5 12.8 10.5 14.5 8 14.5 C5.5 14.5 3.5 12.8 3.5 10.3 "
                "C3.5 8 5.5 5.5 8 1.8 Z", c)


def glyph_brush(c):
    return (stroke("M14 2 L8 9", c, 1.6)
            + fill("M7.5 8.5 L9 10 C8.5 12.5 6.5 14.2 2 14.2 C3.8 13 3.6 11 4.8 9.6 C5.7 8.6 6.8 8.3 7.5 8.5 Z", c))


def glyph_history_brush(c):
    return (stroke("M14 2 L9.5 7.5", c, 1.5)
            + fill("M9 7 L10.3 8.3 C9.9 10.3 8.4 11.6 5 11.6 C6.3 10.7 6.2 9.2 7.1 8.1 C7.8 7.3 8.5 7 9 7 Z", c)
            + stroke("M2 9 A6 6 0 1 0 5.5 3 M2.5 1.5 V4.5 H5.5", c, 1.2))


def glyph_hand(c):
    return stroke("M5 9 V3.5 C5 2.5 6.5 2.5 6.5 3.5 V8 M6.5 7.5 V2.5 C6.5 1.5 8 1.5 8 2.5 V7.5 M8 7.5 V3 "
                  "C8 2 9.5 2 9.5 3 V8 M9.5 8 V4.5 C9.5 3.5 11 3.5 11 4.5 V10 C11 12.5 9.5 14.5 7 14.5 "
                  "C5 14.5 4 13.5 3 11.5 L1.8 8.8 C1.4 7.8 2.8 7.2 3.4 8.1 L5 10", c, 1.1)


def glyph_zoom(c):
    return circle(6.5, 6.5, 4.5, "none", c, 1.5) + stroke("M10 10 L14.5 14.5", c, 2.2)


# Icon name -> glyph of the main window's buttons (24 x 24).
WINDOW_ICONS = {
    "topbar/click_me": glyph_home,
    "topbar/open": glyph_open,
    "topbar/save": glyph_floppy,
    "topbar/print": glyph_print,
    "topbar/load_preset": glyph_load,
    "topbar/save_preset": glyph_save,
    "topbar/load_outlines": glyph_load_outlines,
    "topbar/save_outlines": glyph_save_outlines,
    "topbar/strokes": glyph_strokes,
    "topbar/undo": glyph_undo,
    "topbar/redo": glyph_redo,
    "topbar/batch": glyph_batch,
    "topbar/run": glyph_run,
    "topbar/ok": glyph_ok,
    "topbar/settings": glyph_settings,
    "topbar/info": glyph_info,
    "topbar/help": glyph_help,
    # The news bell, shown only where the settings name a news feed.
    "topbar/notifications": glyph_bell,
    "tools/ns_preview": glyph_preview,
    "tools/ns_linepen": glyph_line_pen,
    "tools/erase": glyph_erase,
    "tools/smudge": glyph_smudge,
    "tools/blur": glyph_blur,
    "tools/history_brush": glyph_history_brush,
    "tools/brush": glyph_brush,
    "tools/hand": glyph_hand,
    "tools/zoom": glyph_zoom,
}


def svg_grid(size, body):
    """An SVG of size x size pixels over the 16 x 16 glyph grid."""
    return ('<svg xmlns="http://www.w3.org/2000/svg" version="1.1" width="%d" height="%d" '
            'viewBox="0 0 16 16">\n%s</svg>\n' % (size, size, body))


# The application icon, a brush stroke over a canvas, on a 64 x 64 grid: its
# shapes in drawing order, each a kind and its arguments. The SVG below and
# the icon pictures of the shared images (resources/shared) are drawn from it.
APPLICATION_ICON = [
    ("rect", (3, 3, 58, 58, "#2f5d8a"), {"rx": 12}),
    ("rect", (11, 13, 42, 34, "#f4efe4", "#d9cfbc"), {"rx": 3, "width": 1.5}),
    ("stroke", ("M16 38 C22 24 30 44 37 30 S47 22 49 26", "#e0692f", 5.5), {}),
    ("stroke", ("M17 24 C24 18 28 27 34 21", "#3f9b6a", 4), {}),
    ("circle", (44, 36, 3.2, "#f2b632"), {}),
    ("fill", ("M40 60 L45 47 L51 47 L56 60 Z", "#8c5a2b"), {}),
    ("rect", (44, 45, 8, 3, "#c8ccd2"), {}),
]


def application_icon():
    kinds = {"rect": rect, "stroke": stroke, "circle": circle, "fill": fill}
    body = "".join(kinds[kind](*args, **options) for kind, args, options in APPLICATION_ICON)
    return svg(64, 64, body)


def message_box_icon(kind, colour):
    white = "#ffffff"
    if kind == "Warning":
        body = fill("M16 2.5 L30.5 28.5 H1.5 Z", colour)
        body += stroke("M16 11 V19.5", white, 3.2)
        body += circle(16, 24.2, 1.8, white)
        return svg(32, 32, body)
    body = circle(16, 16, 14.5, colour)
    if kind == "Information":
        body += circle(16, 9, 2.2, white)
        body += stroke("M16 14 V24", white, 3.4, cap="butt")
    elif kind == "Critical":
        body += stroke("M10.5 10.5 L21.5 21.5 M21.5 10.5 L10.5 21.5", white, 3.4)
    else:
        body += stroke("M11.5 12 C11.5 6.5 20.5 6.5 20.5 12 C20.5 15.5 16 15.5 16 19.5", white, 3.2)
        body += circle(16, 24.3, 2, white)
    return svg(32, 32, body)


# Cursors on a 32 x 32 grid: a white edge under a black shape.
def cursor(shape_d):
    return svg(32, 32, stroke(shape_d, CURSOR_EDGE, 4.5) + stroke(shape_d, CURSOR_FILL, 2))


def slider_cursor():
    # A horizontal double arrow through the hot spot (18, 6) above a slider
    # handle: dragging left or right changes the value.
    arrows = "M8 6 H28 M11.5 2.5 L8 6 L11.5 9.5 M24.5 2.5 L28 6 L24.5 9.5"
    handle = "M15 12 H21 V25 L18 28 L15 25 Z"
    return svg(32, 32,
               stroke(arrows, CURSOR_EDGE, 4.5) + stroke(arrows, CURSOR_FILL, 2)
               + '  <path d="%s" fill="%s" stroke="%s" stroke-width="1.5"/>\n' % (handle, CURSOR_FILL, CURSOR_EDGE))


def split_hor_cursor():
    # Two bars with arrows left and right: the panels beside each other resize.
    return cursor("M14 6 V26 M18 6 V26 M14 16 H4 M7.5 12.5 L4 16 L7.5 19.5 M18 16 H28 M24.5 12.5 L28 16 L24.5 19.5")


def split_ver_cursor():
    # Two bars with arrows up and down: the panels above each other resize.
    return cursor("M6 14 H26 M6 18 H26 M16 14 V4 M12.5 7.5 L16 4 L19.5 7.5 M16 18 V28 M12.5 24.5 L16 28 L19.5 24.5")


# The guide tool's cursors. The pointer ones have their hot spot at the
# arrow's tip (4, 3); the others in the centre. Copy variants add a plus at
# the lower right.
POINTER = "M4 3 V22 L9 17.5 L12.5 25 L15.5 23.5 L12 16.5 H18 Z"
COPY_MARK = "M25 20 V30 M20 25 H30"
SPLIT_HOR = "M14 6 V26 M18 6 V26 M14 16 H4 M7.5 12.5 L4 16 L7.5 19.5 M18 16 H28 M24.5 12.5 L28 16 L24.5 19.5"
SPLIT_VER = "M6 14 H26 M6 18 H26 M16 14 V4 M12.5 7.5 L16 4 L19.5 7.5 M16 18 V28 M12.5 24.5 L16 28 L19.5 24.5"
SIZE_HOR = "M4 16 H28 M7.5 12.5 L4 16 L7.5 19.5 M24.5 12.5 L28 16 L24.5 19.5"
SIZE_VER = "M16 4 V28 M12.5 7.5 L16 4 L19.5 7.5 M12.5 24.5 L16 28 L19.5 24.5"
ROTATE = "M16 6 A10 10 0 1 1 6 16 M2.5 12.5 L6 16 L9.5 12.5"
PIVOT_MARK = "M24 17 V31 M17 24 H31 M27 24 A3 3 0 1 1 21 24 A3 3 0 1 1 27 24"
MOVE_MARK = "M24 17 V31 M17 24 H31 M22 19 L24 17 L26 19 M22 29 L24 31 L26 29 M19 22 L17 24 L19 26 M29 22 L31 24 L29 26"


def guide_cursor(shape_d, copy=False):
    d = shape_d + (" " + COPY_MARK if copy else "")
    return cursor(d)


def pointer_cursor(mark_d):
    return cursor(POINTER + " " + mark_d)


# --------------------------------------------------------------------------
# PNG writing and a small rasteriser


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png_rgba(pixels):
    """8-bit RGBA PNG from rows of (r, g, b, a)."""
    height, width = len(pixels), len(pixels[0])
    raw = b"".join(b"\x00" + bytes(v for px in row for v in px) for row in pixels)
    return (b"\x89PNG\r\n\x1a\n"
            + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + png_chunk(b"IDAT", zlib.compress(raw, 9))
            + png_chunk(b"IEND", b""))


def png_palette(indices, palette):
    """8-bit palette PNG from rows of palette indices, with a tRNS chunk."""
    height, width = len(indices), len(indices[0])
    raw = b"".join(b"\x00" + bytes(row) for row in indices)
    plte = b"".join(bytes(c[:3]) for c in palette)
    trns = bytes(c[3] for c in palette)
    return (b"\x89PNG\r\n\x1a\n"
            + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0))
            + png_chunk(b"PLTE", plte)
            + png_chunk(b"tRNS", trns)
            + png_chunk(b"IDAT", zlib.compress(raw, 9))
            + png_chunk(b"IEND", b""))


def inside(poly, x, y):
    """Even-odd test of a point against a polygon."""
    result = False
    j = len(poly) - 1
    for i in range(len(poly)):
        xi, yi = poly[i]
        xj, yj = poly[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            result = not result
        j = i
    return result


def rasterise(width, height, shapes, samples=4):
    """Draws polygons (points, (r, g, b)) in order over transparency, each
    pixel's coverage found from samples x samples points."""
    pixels = [[[0.0, 0.0, 0.0, 0.0] for _ in range(width)] for _ in range(height)]
    for poly, colour in shapes:
        xs = [p[0] for p in poly]
        ys = [p[1] for p in poly]
        for py in range(max(0, int(min(ys))), min(height, int(max(ys)) + 1)):
            for px in range(max(0, int(min(xs))), min(width, int(max(xs)) + 1)):
                hits = sum(inside(poly, px + (sx + 0.5) / samples, py + (sy + 0.5) / samples)
                           for sx in range(samples) for sy in range(samples))
                a = hits / (samples * samples)
                if a == 0:
                    continue
                composite(pixels[py][px], colour, a)
    return rgba_bytes(pixels)


def composite(dst, colour, a):
    """Lays the colour at coverage a over the straight-alpha pixel [r, g, b, a]."""
    out_a = a + dst[3] * (1 - a)
    for k in range(3):
        dst[k] = (colour[k] * a + dst[k] * dst[3] * (1 - a)) / out_a
    dst[3] = out_a


def rgba_bytes(pixels):
    """Rows of 8-bit (r, g, b, a) from rows of straight-alpha floats."""
    return [[(round(p[0]), round(p[1]), round(p[2]), round(p[3] * 255)) for p in row] for row in pixels]


def box(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]


def hex_rgb(colour):
    return tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5))


def expand_arrow(direction, colour):
    """A 16 x 16 filled triangle pointing to one side."""
    tips = {
        "left": [(5, 8), (10.5, 3), (10.5, 13)],
        "right": [(11, 8), (5.5, 3), (5.5, 13)],
        "top": [(8, 5), (3, 10.5), (13, 10.5)],
        "bottom": [(8, 11), (3, 5.5), (13, 5.5)],
    }
    return png_rgba(rasterise(16, 16, [(tips[direction], colour)]))


def size_grip(colour):
    """Six dots on the diagonal of the lower right corner, 13 x 13 under 5
    empty rows."""
    shapes = []
    for row in range(3):
        for col in range(3):
            if row + col >= 2:
                x, y = 2 + 4 * col, 5 + 2 + 4 * row
                shapes.append((box(x, y, x + 2, y + 2), colour))
    return png_rgba(rasterise(13, 18, shapes))


def eyedropper_shapes():
    """A pipette lying left to right, its tip at (2, 15)."""
    black, white, grey = (0, 0, 0), (255, 255, 255), (150, 150, 150)
    return [
        ([(1, 15), (7, 11.5), (7, 18.5)], black),
        (box(6, 12, 19, 18), black),
        (box(18, 9, 22, 21), black),
        (box(21, 11, 30, 19), black),
        ([(3.2, 15), (7.5, 13), (7.5, 17)], white),
        (box(7, 13, 18.5, 17), white),
        (box(19, 10, 21, 20), grey),
        (box(22, 12, 29, 18), grey),
    ]


def eyedropper():
    return png_rgba(rasterise(32, 32, eyedropper_shapes()))


def eyedrop_frame():
    """The eyedropper's sampling-ring frame, 125 x 125 about the centre
    (62.5, 62.5): dark outlines, each with a light rim, on the circles of
    radius 34, 48 and 60 that bound the ring's two bands, left open over the
    lower-left quarter, whose edges the two radial lines close."""
    size, samples = 125, 4
    radii = (34.0, 48.0, 60.0)
    pixels = []
    for py in range(size):
        row = []
        for px in range(size):
            dark = light = 0
            for sy in range(samples):
                for sx in range(samples):
                    x = px + (sx + 0.5) / samples - 62.5
                    y = py + (sy + 0.5) / samples - 62.5
                    r = math.hypot(x, y)
                    a = math.atan2(-y, x)
                    # The circles, except over the gap.
                    d = 99 if a <= -math.pi / 2 else min(abs(r - R) for R in radii)
                    # The gap's edges: leftwards (y = 0) and downwards (x = 0).
                    if radii[0] - 0.6 <= r <= radii[-1] + 0.6:
                        if x <= 0:
                            d = min(d, abs(y) if y <= 0.6 else 99)
                        if y >= 0:
                            d = min(d, abs(x) if x >= -0.6 else 99)
                    if d <= 0.6:
                        dark += 1
                    elif d <= 1.6:
                        light += 1
            n = samples * samples
            a = (dark + light) / n
            if a == 0:
                row.append((0, 0, 0, 0))
                continue
            grey = round((32 * dark + 230 * light) / (dark + light))
            row.append((grey, grey, grey, round(a * 255)))
        pixels.append(row)
    return png_rgba(pixels)


def disc(cx, cy, r, n=48):
    return [(cx + r * math.cos(2 * math.pi * k / n), cy + r * math.sin(2 * math.pi * k / n)) for k in range(n)]


def segment(x0, y0, x1, y1, half):
    """A bar of width 2 * half from (x0, y0) to (x1, y1)."""
    dx, dy = x1 - x0, y1 - y0
    length = math.hypot(dx, dy)
    nx, ny = -dy / length * half, dx / length * half
    return [(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)]


def eyedropper_marked(sign):
    """The eyedropper with a plus (add) or minus (subtract) in its lower right
    corner, for the point types of the eyedropper's point mode."""
    black, white = (0, 0, 0), (255, 255, 255)
    base = eyedropper_shapes()
    mark = [(box(17, 21, 31, 31), black), (box(19, 25, 29, 27), white)]
    if sign == "+":
        mark.append((box(23, 22.5, 25, 29.5), white))
    return png_rgba(rasterise(32, 32, base + mark))


def magnifier(sign):
    """A magnifying glass, its lens centred on the hot spot (6, 6); the lens
    shows a plus (zoom in), a minus (zoom out) or nothing (zoom limit)."""
    black, white = (0, 0, 0), (255, 255, 255)
    shapes = [
        (segment(9.5, 9.5, 17.5, 17.5, 2.6), white),
        (segment(10, 10, 17, 17, 1.6), black),
        (disc(6, 6, 6.2), white),
        (disc(6, 6, 5.2), black),
        (disc(6, 6, 3.8), white),
    ]
    if sign in ("+", "-"):
        shapes.append((box(3.5, 5.4, 8.5, 6.6), black))
    if sign == "+":
        shapes.append((box(5.4, 3.5, 6.6, 8.5), black))
    return png_rgba(rasterise(20, 20, shapes))


def hand(closed):
    """The hand of the move tool seen from the back, 20 x 20, drawn around
    its centre (the hot spot): four fingers and a thumb over the palm,
    stretched when open, bent to knuckles when grabbing."""
    black, white = (0, 0, 0), (255, 255, 255)
    if closed:
        fingers = [(5, 6.5, 7.5, 9.5), (7.5, 5.5, 10, 9.5), (10, 5.5, 12.5, 9.5), (12.5, 6.5, 15, 10)]
        thumb = segment(5, 11, 3.5, 9.5, 1.3)
    else:
        fingers = [(4.5, 3, 7, 10), (7.5, 1, 10, 10), (10.5, 1.5, 13, 10), (13.5, 4, 16, 10.5)]
        thumb = segment(5.5, 12, 1.8, 8.5, 1.3)
    shapes = []
    outline = [(box(x0 - 1, y0 - 1, x1 + 1, y1 + 1), black) for x0, y0, x1, y1 in fingers]
    shapes += outline
    shapes.append((segment(5.5, 12, 1.8, 8.5, 2.3) if not closed else segment(5, 11, 3.5, 9.5, 2.3), black))
    shapes.append((box(4, 8.5, 17, 18), black))
    shapes += [(box(x0, y0, x1, y1), white) for x0, y0, x1, y1 in fingers]
    shapes.append((thumb, white))
    shapes.append((box(5, 9, 16, 17), white))
    return png_rgba(rasterise(20, 20, shapes))


def move_select():
    """16 x 16: an arrow with its tip on the hot spot (1, 1) and a small
    four-way cross below it, for dragging a rectangle."""
    black, white = (0, 0, 0), (255, 255, 255)
    arrow = [(1, 1), (1, 11), (3.5, 8.5), (6, 8.5)]
    inner = [(2, 3.2), (2, 8.8), (3.3, 7.5), (4.2, 7.5)]
    cross = [
        (box(9.5, 6, 11.5, 15), black), (box(6, 9.5, 15, 11.5), black),
        (box(10, 6.5, 11, 14.5), white), (box(6.5, 10, 14.5, 11), white),
    ]
    return png_rgba(rasterise(16, 16, [(arrow, black), (inner, white)] + cross))


def pen_cursor():
    """24 x 24: a pen lying from the upper right down to its nib on the hot
    spot (2, 19), for drawing a curve free-hand."""
    black, white = (0, 0, 0), (255, 255, 255)
    outline = [(2, 19), (4, 15), (17, 2), (22, 7), (9, 20)]
    body = [(4.8, 16), (17, 3.6), (20.4, 7), (8.2, 19.2)]
    nib = [(2, 19), (4, 15.5), (7.5, 19)]
    return png_rgba(rasterise(24, 24, [(outline, black), (body, white), (nib, black)]))


def handle_indices():
    """Two raised dots of 3 x 3 on the diagonal of a 6 x 6 tile."""
    dot = [[1, 1, 0], [1, 2, 3], [0, 3, 3]]
    tile = [[0] * 6 for _ in range(6)]
    for oy, ox in ((0, 0), (3, 3)):
        for y in range(3):
            for x in range(3):
                tile[oy + y][ox + x] = dot[y][x]
    return tile


def handle_simple_indices():
    return [[1, 1, 0], [1, 2, 3], [0, 3, 3]]


# --------------------------------------------------------------------------
# The file set


def files():
    """Relative path -> bytes of every file this script makes."""
    out = {}

    for folder, colours in SKIN.items():
        skin = "Styles/%s/skin/" % folder
        for state in INDICATOR_STATES:
            out[skin + "checkbox-%s.svg" % state] = checkbox(colours, state).encode()
            if not state.startswith("partial"):
                out[skin + "radiobutton-%s.svg" % state] = radiobutton(colours, state).encode()
        for suffix, key in (("", "grip"), ("-hover", "grip_hover"), ("-clicked", "grip_pressed"),
                            ("-disabled", "grip_disabled")):
            out[skin + "statusbar-resizeico%s.png" % suffix] = size_grip(colours[key])

    skin = "Styles/PelorStyle/skin/"
    out[skin + "toolbar-handle.png"] = png_palette(handle_indices(), HANDLE_PALETTE)
    out[skin + "toolbar-handle-simple.png"] = png_palette(handle_simple_indices(), HANDLE_PALETTE)

    for folder, colours in ARROWS.items():
        for state, colour in colours.items():
            out["Styles/%s/components/arrow_down-%s.svg" % (folder, state)] = arrow_down(8, 5, colour).encode()
            out["Styles/%s/topbar/arrow_down-%s.svg" % (folder, state)] = arrow_down(9, 5, colour).encode()

    for folder, colours in ICON_COLOURS.items():
        base = "Styles/%s/" % folder
        for name, glyph in ICONS.items():
            normal_glyph, checked_glyph = glyph if isinstance(glyph, tuple) else (glyph, None)
            out[base + name + "-normal.svg"] = svg(16, 16, normal_glyph(colours["normal"])).encode()
            out[base + name + "-normal-hovered.svg"] = svg(16, 16, normal_glyph(colours["hovered"])).encode()
            if checked_glyph:
                out[base + name + "-checked.svg"] = svg(16, 16, checked_glyph(colours["normal"])).encode()
                out[base + name + "-checked-hovered.svg"] = svg(16, 16, checked_glyph(colours["hovered"])).encode()
        for name, glyph in WINDOW_ICONS.items():
            out[base + name + "-normal.svg"] = svg_grid(24, glyph(colours["normal"])).encode()
            out[base + name + "-normal-hovered.svg"] = svg_grid(24, glyph(colours["hovered"])).encode()
        for direction in ("left", "right", "top", "bottom"):
            stem = base + "png/expand_to_" + direction
            out[stem + ".png"] = expand_arrow(direction, hex_rgb(colours["normal"]))
            out[stem + "-hover.png"] = expand_arrow(direction, hex_rgb(colours["hovered"]))

    out["icons/canvora.svg"] = application_icon().encode()

    for kind, colour in MESSAGE_BOX.items():
        out["Styles/PelorStyle/std/MessageBox%s-normal.svg" % kind] = message_box_icon(kind, colour).encode()

    out["cursors/slider_cursor.svg"] = slider_cursor().encode()
    out["cursors/split_hor_cursor.svg"] = split_hor_cursor().encode()
    out["cursors/split_ver_cursor.svg"] = split_ver_cursor().encode()
    out["cursors/split_hor_copy_cursor.svg"] = guide_cursor(SPLIT_HOR, copy=True).encode()
    out["cursors/split_ver_copy_cursor.svg"] = guide_cursor(SPLIT_VER, copy=True).encode()
    out["cursors/size_hor_cursor.svg"] = guide_cursor(SIZE_HOR).encode()
    out["cursors/size_hor_copy_cursor.svg"] = guide_cursor(SIZE_HOR, copy=True).encode()
    out["cursors/size_ver_cursor.svg"] = guide_cursor(SIZE_VER).encode()
    out["cursors/size_ver_copy_cursor.svg"] = guide_cursor(SIZE_VER, copy=True).encode()
    out["cursors/rotate_cursor.svg"] = guide_cursor(ROTATE).encode()
    out["cursors/copy_rotate_cursor.svg"] = guide_cursor(ROTATE, copy=True).encode()
    out["cursors/move_pivot_cursor.svg"] = pointer_cursor(PIVOT_MARK).encode()
    out["cursors/move_cursor.svg"] = pointer_cursor(MOVE_MARK).encode()
    out["cursors/copy_cursor.svg"] = pointer_cursor(COPY_MARK).encode()
    out["cursors/EyeDrop_32x32.png"] = eyedropper()
    out["cursors/EyeDrop_frame.png"] = eyedrop_frame()
    # The view tools: eyedropper point types, hand and magnifier.
    out["cursors/EyeDropAdd_32x32.png"] = eyedropper_marked("+")
    out["cursors/EyeDropSub_32x32.png"] = eyedropper_marked("-")
    out["cursors/HandOpen.png"] = hand(closed=False)
    out["cursors/HandClose.png"] = hand(closed=True)
    out["cursors/ZoomIn.png"] = magnifier("+")
    out["cursors/ZoomOut.png"] = magnifier("-")
    out["cursors/ZoomNone.png"] = magnifier("")
    out["cursors/move_select_16x16.png"] = move_select()
    out["cursors/pen_cursor.png"] = pen_cursor()

    out.update(fonts())
    return out


ROBOTO_DIR = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF"
APACHE_LICENSE = "/usr/share/common-licenses/Apache-2.0"


def fonts():
    out = {}
    for name in ("Roboto-Regular.ttf", "Roboto-Bold.ttf"):
        with open(os.path.join(ROBOTO_DIR, name), "rb") as f:
            out["fonts/" + name] = f.read()
    with open(APACHE_LICENSE, "rb") as f:
        licence = f.read()
    out["fonts/LICENSE-Roboto"] = (
        b"Roboto-Regular.ttf and Roboto-Bold.ttf: the Roboto typeface, Copyright 2015 Google Inc.,\n"
        b"as shipped by Debian's fonts-roboto-unhinted (RobotoTTF). Licensed under the\n"
        b"Apache License, Version 2.0, whose text follows.\n\n" + licence)
    return out


def write_or_check(made, argv, default_root):
    """Writes the files (relative path -> bytes) below the folder argv names
    (default_root without one), or with "--check" compares them with what
    is there; 1 when any differs or is missing, else 0."""
    check = "--check" in argv
    args = [a for a in argv if a != "--check"]
    root = args[0] if args else default_root
    differing = []
    for rel, data in sorted(made.items()):
        path = os.path.join(root, rel)
        if check:
            try:
                with open(path, "rb") as f:
                    if f.read() != data:
                        differing.append(rel)
            except OSError:
                differing.append(rel)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    if check and differing:
        print("differs from the generator's output: " + ", ".join(differing))
        return 1
    return 0


def main(argv):
    return write_or_check(files(), argv, os.path.dirname(os.path.abspath(__file__)))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
