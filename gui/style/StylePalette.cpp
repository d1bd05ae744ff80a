/*
 * Reads palette files in XML and answers colour lookups by role. Loading opens the file, streams
 * its XML through one shared walker and hands the attributes of each "color" element to a
 * reader-specific callback, which matches the role name and parses the numbers. The standard
 * reader fills up to three groups of a QPalette, while the extended reader fills a map from role
 * to colour with optional alpha. Both work on a copy of the starting palette and return it only
 * when the whole document parses, so a broken file never leaves a half-changed palette.
 */
#include "gui/style/StylePalette.h"

#include "gui/style/PelorStyle.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

#include <stdexcept>

namespace Pelor::Style::PaletteFiles {
namespace {

// Indexed by the numeric value of ExtendedRole, so the order here must follow the enumerators:
// entry 33 is "ViewportTilteScheme" because that enumerator is 33. The spellings are the keys
// matched in palette files, so correcting one here would stop existing files from setting that
// role. Too few strings would still compile and leave null pointers at the end.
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

// The nineteen QPalette roles a standard palette file names, by Qt name.
const std::pair<const char*, QPalette::ColorRole> kStandardRoles[] = {
    {"WindowText", QPalette::WindowText},
    {"Button", QPalette::Button},
    {"Light", QPalette::Light},
    {"Midlight", QPalette::Midlight},
    {"Dark", QPalette::Dark},
    {"Mid", QPalette::Mid},
    {"Text", QPalette::Text},
    {"BrightText", QPalette::BrightText},
    {"ButtonText", QPalette::ButtonText},
    {"Base", QPalette::Base},
    {"Window", QPalette::Window},
    {"Shadow", QPalette::Shadow},
    {"Highlight", QPalette::Highlight},
    {"HighlightedText", QPalette::HighlightedText},
    {"Link", QPalette::Link},
    {"LinkVisited", QPalette::LinkVisited},
    {"AlternateBase", QPalette::AlternateBase},
    {"ToolTipBase", QPalette::ToolTipBase},
    {"ToolTipText", QPalette::ToolTipText},
};

// Pairs the attribute of a "color" element with the palette group its value fills.
const std::pair<const char*, QPalette::ColorGroup> kStandardGroups[] = {
    {"active", QPalette::Active},
    {"inactive", QPalette::Inactive},
    {"disabled", QPalette::Disabled},
};

// The match is exact and case-sensitive. On false, role keeps the value the caller gave it.
bool standardRoleByName(const QString& name, QPalette::ColorRole& role)
{
    for (const auto& [text, r] : kStandardRoles)
        if (name == QLatin1String(text)) {
            role = r;
            return true;
        }
    return false;
}

bool extendedRoleByName(const QString& name, ExtendedRole& role)
{
    // Built once, on the first call, and then shared by later lookups, which saves comparing up to
    // 128 strings for each element.
    static const QHash<QString, int> byName = [] {
        QHash<QString, int> h;
        // Starts at 1 so that the text "None" in a file is not found, which keeps role 0 out of
        // the map.
        for (int i = 1; i < kExtendedRoleCount; ++i)
            h.insert(QString::fromLatin1(kRoleNames[i]), i);
        return h;
    }();
    const auto it = byName.constFind(name);
    if (it == byName.constEnd())
        return false;
    role = ExtendedRole(*it);
    return true;
}

// The numbers of a colour value "r;g;b[;a]": empty parts skipped, a part that
// is no number read as 0, each limited to a colour component.
QVector<int> colorComponents(const QStringRef& value)
{
    QVector<int> parts;
    // For example "10;300;x" gives 10, 255, 0. Skipped empty parts close up instead of counting as
    // 0, so "10;;30" gives just two numbers, too few for either reader to accept.
    for (const QStringRef& part : value.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        parts << qBound(0, part.toInt(), 255);
    return parts;
}

// Walks a palette document and hands every "color" element's attributes to
// `onColor`. False on malformed XML; throws on a document type other than
// "palette".
template <typename OnColor>
bool walkPaletteDocument(QXmlStreamReader& reader, OnColor onColor)
{
    // The callback runs while the document is still being read, so it may already have received
    // colours when a later error makes this return false or throw. Callers must therefore collect
    // into a copy.
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // The document type is checked only if the document declares one; a file without a
        // declaration is read as a palette. A declaration comes before the root element, so a
        // wrong type throws before a colour is handed on.
        if (token == QXmlStreamReader::DTD) {
            if (reader.dtdName() != QLatin1String("palette"))
                throw std::runtime_error("Type of document is not a palette");
        } else if (token == QXmlStreamReader::StartElement) {
            // Only the element name counts, not its depth or parent, and elements with other names
            // are passed over.
            if (reader.name() == QLatin1String("color"))
                onColor(reader.attributes());
        } else if (token == QXmlStreamReader::Invalid) {
            return false;
        }
    }
    return !reader.hasError();
}

// Value is QPalette or ExtendedPalette, and read is the matching reader function. Failures end
// here as a debug message and the starting value, so the reader's std::runtime_error does not
// reach the callers of the load functions.
template <typename Value, typename Read>
Value loadPaletteFile(const QString& path, const Value& start, Read read)
{
    QFile file(path);
    // As bytes: the parser takes every line end itself, and a text-mode read,
    // which drops each byte 13, breaks a UTF-16 document.
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "Can not find standard palette file:" << path;
        return start;
    }
    // The reader pulls from the file as it parses, so the file is declared first and outlives it.
    QXmlStreamReader reader(&file);
    try {
        return read(reader, start);
    } catch (const std::runtime_error&) {
        qDebug().noquote() << "Can not parse standard palette file:" << path;
        return start;
    }
}

} // namespace
} // namespace Pelor::Style::PaletteFiles

namespace Pelor::Style {

QString extendedRoleName(ExtendedRole role)
{
    // The enum is stored in eight bits, so a cast can yield values from 129 to 255, which would
    // index past the name table.
    if (int(role) >= kExtendedRoleCount)
        return QString();
    return QString::fromLatin1(PaletteFiles::kRoleNames[int(role)]);
}

QColor lookupExtendedColor(const ExtendedPalette& palette, ExtendedRole role, const QColor& fallback)
{
    const auto it = palette.constFind(role);
    // fromRgba keeps the stored alpha, whereas building a QColor straight from a QRgb would make
    // it opaque.
    return it == palette.constEnd() ? fallback : QColor::fromRgba(*it);
}

QColor extendedColor(int role, const QColor& fallback)
{
    // The range is checked on the int, before the cast to the eight-bit enum; otherwise 257 would
    // wrap round to role 1.
    if (role <= 0 || role >= kExtendedRoleCount)
        return fallback;
    // The cast fails both when no application object exists and when it is not a widget
    // application, so the style is asked for only when there is a QApplication.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return fallback;
    auto* style = qobject_cast<PelorStyle*>(QApplication::style());
    if (!style)
        return fallback;
    return style->ownColor(ExtendedRole(role), fallback);
}

QPalette readStandardPalette(QXmlStreamReader& reader, const QPalette& start)
{
    QPalette result = start;
    const bool ok = PaletteFiles::walkPaletteDocument(reader, [&result](const QXmlStreamAttributes& attributes) {
        QPalette::ColorRole role = QPalette::NoRole;
        // An unknown role name skips just this element and reading goes on, so one file may hold
        // names this reader does not know.
        if (!PaletteFiles::standardRoleByName(attributes.value(QLatin1String("name")).trimmed().toString(), role))
            return;
        for (const auto& [attribute, group] : PaletteFiles::kStandardGroups) {
            // A group whose value lacks one of red, green and blue (or is
            // absent) keeps its colour; only the first three numbers count.
            const QVector<int> c = PaletteFiles::colorComponents(attributes.value(QLatin1String(attribute)));
            if (c.size() < 3)
                continue;
            // Each group is set on its own, so an element with only "active" leaves the inactive
            // and disabled colours alone. The colour is opaque because a fourth number is ignored.
            // If a role appears twice, the later element wins.
            result.setBrush(group, role, QBrush(QColor(c[0], c[1], c[2])));
        }
    });
    return ok ? result : start;
}

ExtendedPalette readExtendedPalette(QXmlStreamReader& reader, const ExtendedPalette& start)
{
    ExtendedPalette result = start;
    const bool ok = PaletteFiles::walkPaletteDocument(reader, [&result](const QXmlStreamAttributes& attributes) {
        ExtendedRole role = None;
        if (!PaletteFiles::extendedRoleByName(attributes.value(QLatin1String("name")).trimmed().toString(), role))
            return;
        // Extended roles have a single colour, taken from "active"; the other group attributes are
        // not read.
        const QVector<int> c = PaletteFiles::colorComponents(attributes.value(QLatin1String("active")));
        // The count must be exactly three or four: "16;32;48" is stored with alpha 255 and
        // "16;32;48;128" with alpha 128. With any other count the role keeps its entry from the
        // starting palette, or stays absent.
        if (c.size() == 3)
            result.insert(role, qRgb(c[0], c[1], c[2]));
        else if (c.size() == 4)
            result.insert(role, qRgba(c[0], c[1], c[2], c[3]));
    });
    return ok ? result : start;
}

QPalette loadStandardPaletteFile(const QString& path, const QPalette& start)
{
    return PaletteFiles::loadPaletteFile(path, start, readStandardPalette);
}

ExtendedPalette loadExtendedPaletteFile(const QString& path, const ExtendedPalette& start)
{
    return PaletteFiles::loadPaletteFile(path, start, readExtendedPalette);
}

} // namespace Pelor::Style
