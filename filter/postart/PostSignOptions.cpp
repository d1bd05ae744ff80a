/*
 * Converts the signature step's options between the record, the fixed-size parameter block, the
 * host's parameter tree and presets. The tree is never read straight into the record:
 * PostSignReadParams fills the block and PostSignParamsToOptions turns the block into the record,
 * with PostSignOptionsToParams and PostSignWriteParams as the way back. Presets bypass the block
 * and work on the record itself. Both ways into the record end in clampPostSignOptions, so codes
 * and ranges are settled there. The side and corner tables serve the text conversions and the
 * clamping alike.
 */
#include "filter/postart/PostSignOptions.h"

#include "app/ParameterTree.h"
#include "app/PresetValues.h"
#include "app/VisibleText.h"
#include "cmm/processing/CMMProcessing.h"
#include "filter/ParameterItems.h"

#include <boost/property_tree/ptree.hpp>

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <stdexcept>

using Pelor::Filter::fourCC;
namespace CMM = Pelor::CMM;
namespace DataStorage = Pelor::DataStorage;

namespace {

// A text too long for its field is refused: the field stays empty and the
// refusal is logged, rather than storing a cut, undecodable "base64:" text.
void storeText(char* field, int size, const QString& text)
{
    // The whole field is cleared before encoding, so no bytes of a longer earlier text stay behind
    // a shorter one.
    std::memset(field, 0, size_t(size));
    try {
        toBase64Value(field, text, size);
    } catch (const std::length_error& e) {
        // Only the length error is handled here; any other exception passes on to the caller.
        qCWarning(Pelor::Filter::panelsLogCategory(), "text refused for the parameter block: %s", e.what());
    }
}

// Code 0 in either place takes the signature off the grid, and only then do offsets and turn count
// in a comparison.
bool placedFreely(const SignPlacement& p) { return p.side == 0 || p.corner == 0; }

// One row of a table read in both directions. A row added to a table is at once accepted by the
// text lookup, written back as text and let through by clampPostSignOptions.
struct CodeText {
    int32_t code;
    const char* text;
};
constexpr CodeText sideTexts[] = {{0, "None"},       {10, "Top side"},   {20, "Bottom side"},
                                  {30, "Left side"}, {40, "Right side"}, {50, "Inner side"}};
constexpr CodeText cornerTexts[] = {{0, "None"}, {1, "Left"}, {2, "Right"}, {3, "Center"}};

} // namespace

// The corner code is relative to the reading direction of the signature, so its effect depends on
// the side. Positive offsetY is up, as the top side gives 100. Corner 0 and corner 3 both end in
// the middle of the side.
void updateSignPlacement(SignPlacement& p)
{
    const int c = p.corner;
    switch (p.side) {
    case 10:
    case 20:
        // Side 20 with corner 2 gives offsets 100 and -100 and turn 0, the same values a default
        // SignPlacement holds.
        p.offsetX = c == 1 ? -100 : c == 2 ? 100 : 0;
        p.offsetY = p.side == 10 ? 100 : -100;
        p.turn = 0;
        break;
    case 30:
        // Turned clockwise, the signature reads downwards, so its left end is at the top: corner 1
        // gives offsetY 100.
        p.offsetX = -100;
        p.offsetY = c == 1 ? 100 : c == 2 ? -100 : 0;
        p.turn = 2;
        break;
    case 40:
        // Turned counter-clockwise, the signature reads upwards, so its left end is at the bottom
        // and the signs are the reverse of the left side: corner 1 gives offsetY -100.
        p.offsetX = 100;
        p.offsetY = c == 1 ? -100 : c == 2 ? 100 : 0;
        p.turn = 1;
        break;
    case 50:
        // The inner side is the centre of the picture whatever the corner code says.
        p.offsetX = p.offsetY = p.turn = 0;
        break;
    default:
        break;
    }
}

// Compares what affects the result, not what is stored: fields the current mode does not use are
// skipped. Two records that compare equal can therefore still hold different texts or fonts, so
// equality is no ground for skipping a save. For a picture, font sizes 30 to 32 count as equal
// because each gives a third of 10, while 33 gives 11.
bool PostSignOptions::operator==(const PostSignOptions& o) const
{
    if (use != o.use)
        return false;
    // Two switched-off signatures are equal whatever else they hold.
    if (!use)
        return true;
    if (opacity != o.opacity || placement.side != o.placement.side || placement.corner != o.placement.corner)
        return false;
    // Side and corner are known to be equal by now, so asking one of the two placements is enough.
    // On the grid the offsets and turn are ignored, since the codes alone decide the place.
    if (placedFreely(placement) && (placement.offsetX != o.placement.offsetX ||
                                    placement.offsetY != o.placement.offsetY || placement.turn != o.placement.turn))
        return false;
    if (useImage != o.useImage)
        return false;
    if (!useImage)
        return fontFamily == o.fontFamily && bold == o.bold && italic == o.italic && underline == o.underline &&
               fontSize == o.fontSize && stretch == o.stretch && textColor == o.textColor &&
               outlineColor == o.outlineColor && text == o.text && outline == o.outline &&
               outlineSize == o.outlineSize;
    // A picture is placed with the text's margin, a third of the font size.
    return imageScale == o.imageScale && imageTurn == o.imageTurn && grayscale == o.grayscale &&
           imageUrl == o.imageUrl && std::max(fontSize, 1) / 3 == std::max(o.fontSize, 1) / 3;
}

// Fills the block's fields also when the signature is off, so its look survives in the block.
// Numbers are copied without limiting; the limits are applied when the block is turned back into a
// record.
void PostSignOptionsToParams(PostSignParams& b, const PostSignOptions& o)
{
    b.apply = o.use ? 1 : 0;
    b.opacity = o.opacity;
    // An empty family field has a meaning of its own: PostSignParamsToOptions takes such a block
    // as never filled in.
    storeText(b.fontFamily, sizeof b.fontFamily, o.fontFamily);
    b.bold = o.bold;
    b.italic = o.italic;
    b.underline = o.underline;
    b.fontSize = o.fontSize;
    b.stretch = o.stretch;
    b.side = o.placement.side;
    b.corner = o.placement.corner;
    b.offsetX = o.placement.offsetX;
    b.offsetY = o.placement.offsetY;
    b.turn = o.placement.turn;
    b.textColor = StoredColor::from(o.textColor);
    b.outlineColor = StoredColor::from(o.outlineColor);
    storeText(b.text, sizeof b.text, o.text);
    b.outline = o.outline;
    b.outlineSize = o.outlineSize;
    b.useImage = o.useImage;
    b.imageScale = o.imageScale;
    b.imageTurn = o.imageTurn;
    b.grayscale = o.grayscale;
    storeText(b.imageUrl, sizeof b.imageUrl, o.imageUrl);
}

void PostSignParamsToOptions(const PostSignParams& b, PostSignOptions& o)
{
    // The smallest valid opacity is 1, so 0 marks a block that still has its initial zeros. The
    // test has to come before the clamping, which would raise 0 to 1 and hide the mark.
    if (b.opacity == 0 || b.fontFamily[0] == 0) {
        o.use = false;
        return;
    }
    // Text fields are read up to their last byte but one, which a filled-in
    // block always holds as the terminating zero; numbers are limited to the
    // ranges the tree reader enforces.
    o.use = b.apply != 0;
    o.opacity = b.opacity;
    o.fontFamily = fromBase64Value(b.fontFamily, sizeof b.fontFamily - 1);
    o.bold = b.bold != 0;
    o.italic = b.italic != 0;
    o.underline = b.underline != 0;
    o.fontSize = b.fontSize;
    o.stretch = b.stretch;
    o.placement = {b.side, b.corner, b.offsetX, b.offsetY, b.turn};
    o.textColor = b.textColor.toColor();
    o.outlineColor = b.outlineColor.toColor();
    o.text = fromBase64Value(b.text, sizeof b.text - 1);
    o.outline = b.outline != 0;
    o.outlineSize = b.outlineSize;
    o.useImage = b.useImage != 0;
    o.imageScale = b.imageScale;
    o.imageTurn = b.imageTurn;
    o.grayscale = b.grayscale != 0;
    o.imageUrl = fromBase64Value(b.imageUrl, sizeof b.imageUrl - 1);
    // The numbers above are taken raw from the block, so this call has to stay last.
    clampPostSignOptions(o);
}

// Numbers move to the nearest limit, but codes are names and fall back to a default: opacity 300
// becomes 100, while side 25 becomes 20 and not 30. Code 0 is in both tables, so free placement is
// kept.
void clampPostSignOptions(PostSignOptions& o)
{
    // A side or corner code the grid does not know takes its default, as an
    // unknown side or corner text of the tree does: the grid cannot place it.
    SignPlacement& p = o.placement;
    // A fresh record supplies the defaults 20 and 2. signSideFromText and signCornerFromText
    // return the same two numbers as literals, so a change must be made in both places.
    const SignPlacement defaults;
    if (std::none_of(std::begin(sideTexts), std::end(sideTexts), [&](const CodeText& s) { return s.code == p.side; }))
        p.side = defaults.side;
    if (std::none_of(std::begin(cornerTexts), std::end(cornerTexts), [&](const CodeText& c) { return c.code == p.corner; }))
        p.corner = defaults.corner;
    o.opacity = std::clamp(o.opacity, 1, 100);
    o.fontSize = std::clamp(o.fontSize, 4, 200);
    o.stretch = std::clamp(o.stretch, 50, 200);
    o.placement.offsetX = std::clamp(o.placement.offsetX, -110, 110);
    o.placement.offsetY = std::clamp(o.placement.offsetY, -110, 110);
    o.placement.turn = std::clamp(o.placement.turn, 0, 2);
    o.outlineSize = std::clamp(o.outlineSize, 0, 10);
    o.imageScale = std::clamp(o.imageScale, 10, 200);
}

void PostSignReadParams(PostSignParams& b, const boost::property_tree::ptree& tree)
{
    using namespace Pelor::Filter;
    // Underline and the picture's turn have no item: they keep what the
    // block held, which the host keeps between runs beside the tree.
    const uint8_t underline = b.underline;
    const int32_t imageTurn = b.imageTurn;
    // Resets every other field first, so that an item absent from the tree gives its default and
    // not a value left from an earlier run. It must follow the two saves above, as it overwrites
    // both fields.
    PostSignOptionsToParams(b, PostSignOptions());
    b.underline = underline;
    b.imageTurn = imageTurn;
    auto clamped = [](const boost::property_tree::ptree& item, int32_t lo, int32_t hi) {
        return std::clamp(itemInt(item), lo, hi);
    };
    // A colour text that is none keeps the colour's default, as a side or
    // corner text not listed does: read as transparent it made the text or
    // its outline vanish without a word.
    auto signColour = [](const boost::property_tree::ptree& item, const QColor& fallback) {
        return colorFromText(QString::fromStdString(itemText(item)), fallback);
    };
    forEachItem(tree, panelsLogCategory(), [&](uint32_t key, const boost::property_tree::ptree& item) {
        switch (key) {
        case fourCC("kSap"): b.apply = itemBool(item); break;
        case fourCC("kSOp"): b.opacity = clamped(item, 1, 100); break;
        // The tree carries the text fields in the block's own encoded form, so they are copied
        // without encoding them again; PostSignWriteParams hands them back the same way.
        case fourCC("kSFa"): copyField(b.fontFamily, sizeof b.fontFamily, itemText(item)); break;
        case fourCC("kSTB"): copyField(b.text, sizeof b.text, itemText(item)); break;
        case fourCC("kSBo"): b.bold = itemBool(item); break;
        case fourCC("kSIt"): b.italic = itemBool(item); break;
        case fourCC("kSpS"): b.fontSize = clamped(item, 4, 200); break;
        case fourCC("kSSr"): b.stretch = clamped(item, 50, 200); break;
        // The tree names side and corner by text, whereas presets store the numeric codes.
        case fourCC("kSAS"): b.side = signSideFromText(QString::fromStdString(itemText(item))); break;
        case fourCC("kSAT"): b.corner = signCornerFromText(QString::fromStdString(itemText(item))); break;
        case fourCC("kSAx"): b.offsetX = clamped(item, -110, 110); break;
        case fourCC("kSAy"): b.offsetY = clamped(item, -110, 110); break;
        case fourCC("kSB9"): b.turn = clamped(item, 0, 2); break;
        // The fallbacks repeat the record's default colours, black for the text and white for the
        // outline.
        case fourCC("kSTC"): b.textColor = StoredColor::from(signColour(item, Qt::black)); break;
        case fourCC("kSGC"): b.outlineColor = StoredColor::from(signColour(item, Qt::white)); break;
        case fourCC("kSiG"): b.outline = itemBool(item); break;
        case fourCC("kSGS"): b.outlineSize = clamped(item, 0, 10); break;
        case fourCC("kSUI"): b.useImage = itemBool(item); break;
        case fourCC("kSIs"): b.imageScale = clamped(item, 10, 200); break;
        case fourCC("kSIg"): b.grayscale = itemBool(item); break;
        case fourCC("kSIF"): copyField(b.imageUrl, sizeof b.imageUrl, itemText(item)); break;
        default: break;
        }
    });
}

void PostSignWriteParams(const PostSignParams& b, boost::property_tree::ptree& tree)
{
    // The length is bounded by the field size, so a field without a terminating zero is not read
    // past its end.
    auto text = [](const char* field, size_t size) { return std::string(field, strnlen(field, size)); };
    auto color = [](const StoredColor& c) { return colorToText(c.toColor()).toStdString(); };
    // Every item, also for a signature switched off: the host keeps this
    // tree between runs, and the signature keeps its text and look for when
    // it is switched on again. A block never filled in has none to keep.
    putDescriptorBoolean(tree, fourCC("kSap"), b.apply != 0);
    // A block that was never filled in leaves just the switch in the tree. With apply at 1 every
    // item is written, even if opacity is 0 or the family is empty.
    if (b.apply != 1 && (b.opacity == 0 || b.fontFamily[0] == 0))
        return;
    putDescriptorInteger(tree, fourCC("kSOp"), b.opacity);
    putDescriptorText(tree, fourCC("kSFa"), text(b.fontFamily, sizeof b.fontFamily));
    putDescriptorText(tree, fourCC("kSTB"), text(b.text, sizeof b.text));
    putDescriptorBoolean(tree, fourCC("kSBo"), b.bold != 0);
    putDescriptorBoolean(tree, fourCC("kSIt"), b.italic != 0);
    putDescriptorInteger(tree, fourCC("kSpS"), b.fontSize);
    putDescriptorInteger(tree, fourCC("kSSr"), b.stretch);
    // A code outside the table is written as the default's text, so the tree never receives a name
    // that cannot be read back.
    putDescriptorText(tree, fourCC("kSAS"), signSideToText(b.side).toStdString());
    putDescriptorText(tree, fourCC("kSAT"), signCornerToText(b.corner).toStdString());
    putDescriptorInteger(tree, fourCC("kSAx"), b.offsetX);
    putDescriptorInteger(tree, fourCC("kSAy"), b.offsetY);
    putDescriptorInteger(tree, fourCC("kSB9"), b.turn);
    putDescriptorText(tree, fourCC("kSTC"), color(b.textColor));
    putDescriptorText(tree, fourCC("kSGC"), color(b.outlineColor));
    putDescriptorBoolean(tree, fourCC("kSiG"), b.outline != 0);
    putDescriptorInteger(tree, fourCC("kSGS"), b.outlineSize);
    putDescriptorBoolean(tree, fourCC("kSUI"), b.useImage != 0);
    putDescriptorInteger(tree, fourCC("kSIs"), b.imageScale);
    putDescriptorBoolean(tree, fourCC("kSIg"), b.grayscale != 0);
    putDescriptorText(tree, fourCC("kSIF"), text(b.imageUrl, sizeof b.imageUrl));
}

// Of the 511 usable bytes the prefix takes 7, leaving 504 Base64 characters, which is 126 groups
// of four or 378 bytes of UTF-8: 126 characters of three bytes each fit, 127 do not.
bool signTextFitsBlock(const QString& text)
{
    return fitsBase64Value(text, int(sizeof PostSignParams::text));
}

QString signTextFittingBlock(const QString& text)
{
    // The fit grows with the length: the longest start is found by halving,
    // a surrogate pair kept whole.
    if (signTextFitsBlock(text))
        return text;
    // Throughout the loop a start of length fits is taken to fit and one of length fails is known
    // not to, until the two are neighbours. For 200 three-byte characters the middles are 100,
    // 150, 125, 137, 131, 128, 126 and 127, and the result is 126.
    int fits = 0, fails = int(text.size());
    while (fails - fits > 1) {
        const int middle = fits + (fails - fits) / 2;
        if (signTextFitsBlock(text.left(middle)))
            fits = middle;
        else
            fails = middle;
    }
    // Lengths count UTF-16 units, so the cut can fall inside a pair. Dropping the lone first half
    // only shortens the text, which therefore still fits.
    if (fits > 0 && text.at(fits - 1).isHighSurrogate())
        --fits;
    return text.left(fits);
}

// The match is exact, including upper and lower case. An unknown text gives the default and not 0,
// because 0 would switch the signature to free placement.
int32_t signSideFromText(const QString& text)
{
    for (const CodeText& s : sideTexts)
        if (text == QLatin1String(s.text))
            return s.code;
    return 20;
}

QString signSideToText(int32_t side)
{
    for (const CodeText& s : sideTexts)
        if (side == s.code)
            return QString::fromLatin1(s.text);
    return QStringLiteral("Bottom side");
}

// Same rule as for the side: an unknown text keeps the signature on the grid, at the right.
int32_t signCornerFromText(const QString& text)
{
    for (const CodeText& c : cornerTexts)
        if (text == QLatin1String(c.text))
            return c.code;
    return 2;
}

QString signCornerToText(int32_t corner)
{
    for (const CodeText& c : cornerTexts)
        if (corner == c.code)
            return QString::fromLatin1(c.text);
    return QStringLiteral("Right");
}

// Tries the RGB form first and then the Lab form. The form and the number of parts decide whether
// a text is readable; a part that is no number counts as 0.
QColor colorFromText(const QString& text, const QColor& unreadable)
{
    const QColor color = unreadable;
    // Returns the parts between the prefix and the closing bracket, or an empty list when the form
    // does not match, which then fails the size tests below. Empty parts are kept, so "RGB(1//3)"
    // still has three parts and reads as 1, 0, 3.
    auto inside = [&](const char* prefix) -> QStringList {
        if (!text.startsWith(QLatin1String(prefix), Qt::CaseInsensitive) || !text.endsWith(QLatin1Char(')')))
            return {};
        const int start = int(std::strlen(prefix));
        return text.mid(start, text.size() - start - 1).split(QLatin1Char('/'), Qt::KeepEmptyParts);
    };
    const QStringList rgb = inside("RGB(");
    if (rgb.size() == 3 || rgb.size() == 4) {
        // Values outside the byte range are limited, not refused: "RGB(300/-5/0)" gives 255, 0, 0.
        auto part = [&](int i) { return std::clamp(rgb[i].toInt(), 0, 255); };
        return QColor(part(0), part(1), part(2), rgb.size() == 4 ? part(3) : 255);
    }
    // "Lab(L/a/b)": CIE Lab through the colour engine into sRGB. Numbers that
    // are not finite make the text unreadable; L, a and b are limited to the
    // Lab ranges, and a conversion that gives no valid colour leaves the
    // colour transparent black.
    const QStringList lab = inside("Lab(");
    if (lab.size() != 3)
        return color;
    double v[3];
    for (int i = 0; i < 3; ++i) {
        // Unlike a word that is no number, "nan" and "inf" do convert, so they need the test
        // below; std::clamp would let a NaN through because its comparisons are all false.
        v[i] = lab[i].trimmed().toDouble();
        if (!std::isfinite(v[i]))
            return color;
    }
    CMM::sCIELab value;
    value.L = float(std::clamp(v[0], 0.0, 100.0));
    value.a = float(std::clamp(v[1], -128.0, 127.99609375));
    value.b = float(std::clamp(v[2], -128.0, 127.99609375));
    // Starts as the fallback, which here is the colour the caller passed as unreadable;
    // transparent black is only that parameter's default.
    QColor converted = color;
    DataStorage::qColorFromLab(value, converted, nullptr);
    return converted.isValid() ? converted : color;
}

// Leaves out the alpha part when the colour is opaque, which colorFromText reads back as 255.
// Half-transparent red becomes "RGB(255/0/0/128)".
QString colorToText(const QColor& color)
{
    if (color.alpha() == 255)
        return QStringLiteral("RGB(%1/%2/%3)").arg(color.red()).arg(color.green()).arg(color.blue());
    return QStringLiteral("RGB(%1/%2/%3/%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

namespace {

// A text the preset cannot hold is logged and the preset is left untouched, so one such text does
// not stop the other values from being written.
void setPresetText(PresetValues& preset, uint32_t code, const QString& text)
{
    if (isPresetText(text)) {
        setPresetString(preset, code, text);
        return;
    }
    qCWarning(Pelor::Filter::panelsLogCategory(), "signature text \"%s\" cannot be kept in a preset",
              qUtf8Printable(Pelor::visibleText(text)));
}

} // namespace

// Texts go in as they are, without the block's Base64 form. The picture's turn has no code here,
// so a record read from a preset has it at 0.
void PostSignWritePreset(PresetValues& preset, const PostSignOptions& o)
{
    setPresetBool(preset, fourCC("kSap"), o.use);
    setPresetInt(preset, fourCC("kSOp"), o.opacity);
    setPresetText(preset, fourCC("kSFa"), o.fontFamily);
    setPresetBool(preset, fourCC("kSBo"), o.bold);
    setPresetBool(preset, fourCC("kSIt"), o.italic);
    setPresetBool(preset, fourCC("kSUl"), o.underline);
    setPresetInt(preset, fourCC("kSpS"), o.fontSize);
    setPresetInt(preset, fourCC("kSSr"), o.stretch);
    setPresetInt(preset, fourCC("kSAS"), o.placement.side);
    setPresetInt(preset, fourCC("kSAT"), o.placement.corner);
    setPresetInt(preset, fourCC("kSAx"), o.placement.offsetX);
    setPresetInt(preset, fourCC("kSAy"), o.placement.offsetY);
    setPresetInt(preset, fourCC("kSB9"), o.placement.turn);
    setPresetString(preset, fourCC("kSTC"), colorToText(o.textColor));
    setPresetString(preset, fourCC("kSGC"), colorToText(o.outlineColor));
    setPresetText(preset, fourCC("kSTB"), o.text);
    setPresetBool(preset, fourCC("kSiG"), o.outline);
    setPresetInt(preset, fourCC("kSGS"), o.outlineSize);
    setPresetBool(preset, fourCC("kSUI"), o.useImage);
    setPresetInt(preset, fourCC("kSIs"), o.imageScale);
    setPresetBool(preset, fourCC("kSIg"), o.grayscale);
    setPresetText(preset, fourCC("kSIF"), o.imageUrl);
}

void PostSignReadPreset(const PresetValues& preset, PostSignOptions& o, const QString& defaultText,
                        const QString& defaultFamily)
{
    // Must come first: the calls below mostly pass the field's current value as the default for an
    // absent code, so anything left in the record would leak into the result.
    o = PostSignOptions();
    o.use = getPresetBool(preset, fourCC("kSap"), o.use);
    o.opacity = getPresetInt(preset, fourCC("kSOp"), o.opacity);
    // Line breaks, tabs and runs of spaces become single spaces and the ends are trimmed, so a
    // text can come back from a preset different from the one written.
    o.text = getPresetString(preset, fourCC("kSTB"), defaultText).simplified();
    o.fontFamily = getPresetString(preset, fourCC("kSFa"), defaultFamily);
    o.bold = getPresetBool(preset, fourCC("kSBo"), o.bold);
    o.italic = getPresetBool(preset, fourCC("kSIt"), o.italic);
    o.underline = getPresetBool(preset, fourCC("kSUl"), o.underline);
    o.fontSize = getPresetInt(preset, fourCC("kSpS"), o.fontSize);
    o.stretch = getPresetInt(preset, fourCC("kSSr"), o.stretch);
    SignPlacement& p = o.placement;
    p.side = getPresetInt(preset, fourCC("kSAS"), p.side);
    p.corner = getPresetInt(preset, fourCC("kSAT"), p.corner);
    p.offsetX = getPresetInt(preset, fourCC("kSAx"), p.offsetX);
    p.offsetY = getPresetInt(preset, fourCC("kSAy"), p.offsetY);
    p.turn = getPresetInt(preset, fourCC("kSB9"), p.turn);
    // There are two fallbacks: an absent code reads as the black text, and an unreadable text
    // gives the colour the record was just reset to, also black.
    o.textColor = colorFromText(getPresetString(preset, fourCC("kSTC"), "RGB(0/0/0)"), o.textColor);
    o.outlineColor = colorFromText(getPresetString(preset, fourCC("kSGC"), "RGB(255/255/255)"), o.outlineColor);
    o.outline = getPresetBool(preset, fourCC("kSiG"), o.outline);
    o.outlineSize = getPresetInt(preset, fourCC("kSGS"), o.outlineSize);
    o.useImage = getPresetBool(preset, fourCC("kSUI"), o.useImage);
    o.imageScale = getPresetInt(preset, fourCC("kSIs"), o.imageScale);
    o.grayscale = getPresetBool(preset, fourCC("kSIg"), o.grayscale);
    o.imageUrl = getPresetString(preset, fourCC("kSIF"), o.imageUrl);
    // Preset numbers are taken as they come until this point, so no field may be read after it.
    clampPostSignOptions(o);
}
