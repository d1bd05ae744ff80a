// The frame options: defaults, equality for the frame cache, the light
// direction of the reliefs, and the frame section of the parameter block and
// tree. Values read from a block are limited to the panel ranges.

#include "filter/frames/FrameOptions.h"

#include "app/ParameterTree.h"
#include "app/PresetValues.h"
#include "filter/ParameterItems.h"

#include <boost/property_tree/ptree.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

using Pelor::Filter::fourCC;

namespace {

// The strength of a vignette stored as a negative amount (a black one); the
// most negative amount has no positive counterpart and is the strongest.
int32_t vignetteMagnitude(int32_t negativeAmount)
{
    // An amount of -30 becomes 30. The INT32_MAX case is brought down to 100 by the clamp that
    // follows in both readers.
    return negativeAmount == INT32_MIN ? INT32_MAX : -negativeAmount;
}

// Projects the light's direction onto a disc of radius 1 with y pointing down. Azimuth 0 is up and
// grows clockwise: 0 at altitude 0 gives about (0, -1), 90 gives (1, 0). The distance from the
// centre is cos(altitude), so altitude 90 gives the centre whatever the azimuth.
QPointF pointFromAngles(int32_t azimuth, int32_t altitude)
{
    const float toRadians = 0.017453292519943295f;
    // 90 - azimuth in 64 bits: an azimuth near the int limits must not overflow.
    const float a = float(int64_t(90) - int64_t(azimuth)) * toRadians;
    const float e = float(altitude) * toRadians;
    return QPointF(double(std::cos(a) * std::cos(e)), double(-std::sin(a) * std::cos(e)));
}

// The inverse of pointFromAngles, rounded to whole degrees, so a round trip can move the point
// slightly.
void anglesFromPoint(const QPointF& p, int32_t& azimuth, int32_t& altitude)
{
    const double toDegrees = 57.29577951308232;
    const double x = p.x(), y = p.y();
    // A point that is not finite has no direction: the light points straight down.
    if (!std::isfinite(x) || !std::isfinite(y)) {
        azimuth = 0;
        altitude = 90;
        return;
    }
    // atan2 gives -180 to 180 degrees, so the azimuth falls between -90 and 270. The minus before
    // y undoes the downward axis: (0, -1) gives 90 - 90 = 0.
    azimuth = int32_t(90 - std::round(std::atan2(-y, x) * toDegrees));
    // The distance is held at 1 because acos is undefined beyond it: a point outside the disc gets
    // altitude 0. A point at (0.5, 0) gives acos(0.5) = 60 degrees.
    altitude = int32_t(std::round(std::acos(std::sqrt(std::min(1.0, x * x + y * y))) * toDegrees));
}

// The panel gives azimuths from -90 to 270 degrees; a direction outside
// -360..360 is brought into one turn (same light, no overflow downstream).
int32_t reducedAzimuth(int32_t azimuth)
{
    if (azimuth >= -360 && azimuth <= 360)
        return azimuth;
    // std::remainder takes off the nearest number of whole turns and leaves -180 to 180: 450
    // becomes 90 and 700 becomes -20. A value such as 270 never gets here and keeps its spelling.
    return int32_t(std::remainder(double(azimuth), 360.0));
}

// Writes a location into a block field, which must be 1024 bytes long.
void storeUrl(char* field, const QString& url)
{
    // Cleared first, so that an empty or refused location leaves an empty field and a shorter text
    // leaves no tail of the previous one.
    std::memset(field, 0, 1024);
    if (url.isEmpty())
        return;
    try {
        toBase64Value(field, url, 1024);
    } catch (const std::length_error& e) {
        // A cut "base64:" text would name another file: the location is refused.
        qCWarning(Pelor::Filter::panelsLogCategory(), "frame texture location refused: %s", e.what());
    }
}

// Copies the values without limiting them; ranges are enforced on the way back by
// clampFrameOptions. `inner` marks the classic frame inside a passe-partout.
void classicToBlock(ClassicFrameBlock& b, const ClassicFrameOptions& o, bool inner)
{
    storeUrl(b.textureUrl, o.textureUrl);
    b.brightness = o.brightness;
    b.width = o.width;
    b.flipVertical = o.flipVertical;
    // The inner frame never scales the picture, since the passe-partout has a scale flag of its
    // own. classicFromBlock applies the same rule when reading.
    b.scaleImage = inner ? 0 : o.scaleImage;
    b.mirror = o.mirror;
    b.averageBrightness = o.averageBrightness;
    b.use3D = o.use3D;
    b.lightAzimuth = o.lightAzimuth;
    b.lightAltitude = o.lightAltitude;
    b.contrast = o.contrast;
    b.convexity = o.convexity;
    b.bevelWidth = o.bevelWidth;
}

// The counterpart of classicToBlock; a field added to one has to be added to the other. The
// numbers may still be out of range here, until frameOptionsFromBlock clamps them at its end.
void classicFromBlock(const ClassicFrameBlock& b, ClassicFrameOptions& o, bool inner)
{
    // The last byte is left out of the length, as the place of the closing zero.
    o.textureUrl = fromBase64Value(b.textureUrl, sizeof b.textureUrl - 1);
    o.brightness = b.brightness;
    o.width = b.width;
    // Block flags are numbers, and any value other than 0 counts as on.
    o.flipVertical = b.flipVertical != 0;
    o.scaleImage = inner ? false : b.scaleImage != 0;
    o.mirror = b.mirror != 0;
    o.averageBrightness = b.averageBrightness != 0;
    o.use3D = b.use3D != 0;
    o.lightAzimuth = b.lightAzimuth;
    o.lightAltitude = b.lightAltitude;
    o.contrast = b.contrast;
    o.convexity = b.convexity;
    o.bevelWidth = b.bevelWidth;
}

// Shared by the outer and the inner classic frame. The azimuth is wrapped because it is circular,
// while the other numbers stop at their limits: a width of 0 becomes 1 and one of 250 becomes 100.
void clampClassic(ClassicFrameOptions& o)
{
    o.brightness = std::clamp(o.brightness, -100, 100);
    o.width = std::clamp(o.width, 1, 100);
    o.lightAzimuth = reducedAzimuth(o.lightAzimuth);
    o.lightAltitude = std::clamp(o.lightAltitude, 0, 90);
    o.contrast = std::clamp(o.contrast, 0, 100);
    o.convexity = std::clamp(o.convexity, -50, 50);
    o.bevelWidth = std::clamp(o.bevelWidth, 1, 100);
}

// Drops any alpha in the colour. Strokes and vignette take their strength from opacity and amount,
// so alpha here would be a second, hidden setting.
QColor opaqueOrWhite(QColor color)
{
    if (!color.isValid())
        return QColor(Qt::white);
    color.setAlpha(255);
    return color;
}

// Reads a packed 0xRRGGBB number and ignores the top byte: 0x00FF8000 gives red 255, green 128,
// blue 0. The unsigned casts keep the sign of a negative number out of the shifts.
QColor opaque(int32_t v) { return QColor(int(uint32_t(v) >> 16 & 255), int(uint32_t(v) >> 8 & 255), int(uint32_t(v) & 255)); }
// Here the top byte counts as alpha, so a number written without one comes out fully transparent.
// Only the shear colour is read this way.
QColor withAlpha(int32_t v) { return QColor::fromRgba(QRgb(uint32_t(v))); }
// QColor::rgb() fills the top byte with 255, so white is stored as -1. opaque() drops that byte
// again when the number is read.
int32_t rgbValue(const StoredColor& c) { return int32_t(c.toColor().rgb()); }
int32_t rgbaValue(const StoredColor& c) { return int32_t(c.toColor().rgba()); }

} // namespace

// Decides, through FrameOptions, whether a cached frame can be reused. A new field that changes
// the drawing must be compared here, or the old frame stays on show.
bool ClassicFrameOptions::operator==(const ClassicFrameOptions& o) const
{
    if (textureUrl != o.textureUrl || brightness != o.brightness || width != o.width ||
        flipVertical != o.flipVertical || scaleImage != o.scaleImage || mirror != o.mirror ||
        averageBrightness != o.averageBrightness || use3D != o.use3D)
        return false;
    // The light and relief values matter only with use3D on. With it off in both, a different
    // azimuth still compares equal and causes no new render.
    return !use3D || (lightAzimuth == o.lightAzimuth && lightAltitude == o.lightAltitude && contrast == o.contrast &&
                      convexity == o.convexity && bevelWidth == o.bevelWidth);
}

QPointF ClassicFrameOptions::lightPointFromAngles() const { return pointFromAngles(lightAzimuth, lightAltitude); }
void ClassicFrameOptions::lightAnglesFromPoint(const QPointF& p) { anglesFromPoint(p, lightAzimuth, lightAltitude); }
QPointF PassePartoutOptions::lightPointFromAngles() const { return pointFromAngles(lightAzimuth, lightAltitude); }
void PassePartoutOptions::lightAnglesFromPoint(const QPointF& p) { anglesFromPoint(p, lightAzimuth, lightAltitude); }

// Compares the board's own settings and, when asked, the classic frame inside it. With
// withClassicFrame false two boards are equal even if just one of them has an inner frame.
bool PassePartoutOptions::equals(const PassePartoutOptions& o, bool withClassicFrame) const
{
    if (frameColor != o.frameColor || frameWidth != o.frameWidth || shearSlope != o.shearSlope ||
        shearWidth != o.shearWidth || shadowPlay != o.shadowPlay || shearColor != o.shearColor ||
        cornerRounded != o.cornerRounded || cornerFully != o.cornerFully || cornerSize != o.cornerSize ||
        lightAzimuth != o.lightAzimuth || lightAltitude != o.lightAltitude || scaleImage != o.scaleImage)
        return false;
    if (!withClassicFrame)
        return true;
    if (addClassicFrame != o.addClassicFrame)
        return false;
    // Settings of an inner frame that is switched off on both sides have no effect and are not
    // compared.
    return !addClassicFrame || classicFrame == o.classicFrame;
}

// Equality as far as drawing goes, not field by field: only the chosen kind's settings count. Two
// sets can be equal here and still differ in what a block or preset would store.
bool FrameOptions::operator==(const FrameOptions& o) const
{
    if (enabled != o.enabled)
        return false;
    // Two frames that are off are equal whatever else they hold.
    if (!enabled)
        return true;
    if (type != o.type)
        return false;
    switch (type) {
    case Classic:
        return classic == o.classic;
    case Objects: {
        const PatternFrameOptions &a = pattern, &b = o.pattern;
        return a.textureUrl == b.textureUrl && a.brightness == b.brightness && a.width == b.width &&
               a.flipVertical == b.flipVertical && a.flipHorizontal == b.flipHorizontal && a.tumble == b.tumble &&
               a.tumbleCorners == b.tumbleCorners && a.randomTexture == b.randomTexture &&
               a.randomCount == b.randomCount && a.randomSeed == b.randomSeed;
    }
    case Strokes: {
        const StrokesFrameOptions &a = strokes, &b = o.strokes;
        // The colour of transparent strokes is not used, so it is compared only when both sides
        // are opaque.
        if (a.transparent != b.transparent || (!a.transparent && a.color != b.color))
            return false;
        // Opacity counts as a difference here; planCache evens it out beforehand when it only
        // wants to know whether the mask still fits.
        return a.width == b.width && a.strokeWidth == b.strokeWidth && a.strokeCount == b.strokeCount &&
               a.strokeLength == b.strokeLength && a.randomSeed == b.randomSeed && a.opacity == b.opacity;
    }
    case Vignette: {
        const VignetteFrameOptions &a = vignette, &b = o.vignette;
        return a.color == b.color && a.amount == b.amount && a.midpoint == b.midpoint &&
               a.roundness == b.roundness && a.feather == b.feather && a.shiftX == b.shiftX && a.shiftY == b.shiftY;
    }
    case Partout:
        return passePartout.equals(o.passePartout, true);
    default:
        // An unknown kind is not equal even to itself, so it can never pass for a cached frame.
        return false;
    }
}

// Fills the block with the settings of every kind, not just the chosen one, so that switching
// kinds loses nothing. Values are written as they are, without range checks.
void frameOptionsToBlock(FrameOptionsBlock& b, const FrameOptions& o)
{
    b.enabled = o.enabled;
    b.type = o.type;
    classicToBlock(b.classic, o.classic, false);
    storeUrl(b.patternUrl, o.pattern.textureUrl);
    b.patternBrightness = o.pattern.brightness;
    b.patternWidth = o.pattern.width;
    b.patternFlipVertical = o.pattern.flipVertical;
    b.patternFlipHorizontal = o.pattern.flipHorizontal;
    b.patternTumble = o.pattern.tumble;
    b.patternTumbleCorners = o.pattern.tumbleCorners;
    b.patternRandomTexture = o.pattern.randomTexture;
    b.patternRandomCount = o.pattern.randomCount;
    b.patternRandomSeed = o.pattern.randomSeed;
    b.strokesColor = StoredColor::from(o.strokes.color);
    b.strokesTransparent = o.strokes.transparent;
    b.strokesWidth = o.strokes.width;
    b.strokeWidth = o.strokes.strokeWidth;
    b.strokeCount = o.strokes.strokeCount;
    b.strokeLength = o.strokes.strokeLength;
    b.strokesRandomSeed = o.strokes.randomSeed;
    b.strokesOpacity = o.strokes.opacity;
    b.vignetteColor = StoredColor::from(o.vignette.color);
    b.vignetteAmount = o.vignette.amount;
    b.vignetteMidpoint = o.vignette.midpoint;
    b.vignetteRoundness = o.vignette.roundness;
    b.vignetteFeather = o.vignette.feather;
    b.vignetteShiftX = o.vignette.shiftX;
    b.vignetteShiftY = o.vignette.shiftY;
    const PassePartoutOptions& p = o.passePartout;
    b.frameColor = StoredColor::from(p.frameColor);
    b.frameWidth = p.frameWidth;
    b.shearSlope = p.shearSlope;
    b.shearWidth = p.shearWidth;
    b.shadowPlay = p.shadowPlay;
    b.shearColor = StoredColor::from(p.shearColor);
    b.cornerRounded = p.cornerRounded;
    b.cornerFully = p.cornerFully;
    b.cornerSize = p.cornerSize;
    b.partoutAzimuth = p.lightAzimuth;
    b.partoutAltitude = p.lightAltitude;
    b.partoutScaleImage = p.scaleImage;
    b.addClassicFrame = p.addClassicFrame;
    // The inner frame shares the classic layout; `true` keeps its scale flag at 0.
    classicToBlock(b.classicFrame, p.classicFrame, true);
}

// Reads every kind's settings and limits them at the end, so callers get values within the panel
// ranges whatever the block held.
void frameOptionsFromBlock(const FrameOptionsBlock& b, FrameOptions& o)
{
    // Type 0 marks a block that was never filled in. The frame is switched off and the other
    // options stay as the caller had them, instead of being overwritten with zeros.
    if (b.type == 0) {
        o.enabled = false;
        return;
    }
    o.enabled = b.enabled != 0;
    o.type = b.type;
    classicFromBlock(b.classic, o.classic, false);
    PatternFrameOptions& pt = o.pattern;
    pt.textureUrl = fromBase64Value(b.patternUrl, sizeof b.patternUrl - 1);
    pt.brightness = b.patternBrightness;
    pt.width = b.patternWidth;
    pt.flipVertical = b.patternFlipVertical != 0;
    pt.flipHorizontal = b.patternFlipHorizontal != 0;
    pt.tumble = b.patternTumble != 0;
    pt.tumbleCorners = b.patternTumbleCorners != 0;
    pt.randomTexture = b.patternRandomTexture != 0;
    pt.randomCount = b.patternRandomCount;
    pt.randomSeed = b.patternRandomSeed;
    StrokesFrameOptions& s = o.strokes;
    s.color = b.strokesColor.toColor();
    s.transparent = b.strokesTransparent != 0;
    s.width = b.strokesWidth;
    s.strokeWidth = b.strokeWidth;
    s.strokeCount = b.strokeCount;
    s.strokeLength = b.strokeLength;
    s.randomSeed = b.strokesRandomSeed;
    s.opacity = b.strokesOpacity;
    VignetteFrameOptions& v = o.vignette;
    v.color = b.vignetteColor.toColor();
    v.amount = b.vignetteAmount;
    v.midpoint = b.vignetteMidpoint;
    v.roundness = b.vignetteRoundness;
    v.feather = b.vignetteFeather;
    v.shiftX = b.vignetteShiftX;
    v.shiftY = b.vignetteShiftY;
    PassePartoutOptions& p = o.passePartout;
    p.frameColor = b.frameColor.toColor();
    p.frameWidth = b.frameWidth;
    p.shearSlope = b.shearSlope;
    p.shearWidth = b.shearWidth;
    p.shadowPlay = b.shadowPlay;
    // A shear colour with spec 0 gives the default colour. The other colours have no such case and
    // go straight through toColor().
    p.shearColor = b.shearColor.spec == 0 ? PassePartoutOptions().shearColor : b.shearColor.toColor();
    p.cornerRounded = b.cornerRounded != 0;
    p.cornerFully = b.cornerFully != 0;
    p.cornerSize = b.cornerSize;
    p.lightAzimuth = b.partoutAzimuth;
    p.lightAltitude = b.partoutAltitude;
    p.scaleImage = b.partoutScaleImage != 0;
    p.addClassicFrame = b.addClassicFrame != 0;
    classicFromBlock(b.classicFrame, p.classicFrame, true);
    // Must stay last, since the assignments above take the numbers unchecked. It also replaces
    // invalid colours.
    clampFrameOptions(o);
}

// Brings each kind's settings into range, the unused kinds included, as they may be chosen later.
// The kind itself is left alone: refreshFrame refuses an unknown one with a message, and a clamp
// would silently draw another frame.
void clampFrameOptions(FrameOptions& o)
{
    clampClassic(o.classic);
    PatternFrameOptions& pt = o.pattern;
    pt.brightness = std::clamp(pt.brightness, -100, 100);
    pt.width = std::clamp(pt.width, 1, 100);
    // A random choice needs at least two textures, so the lower limit is 2.
    pt.randomCount = std::clamp(pt.randomCount, 2, 20);
    pt.randomSeed = std::clamp(pt.randomSeed, 0, 9999);
    StrokesFrameOptions& s = o.strokes;
    s.color = opaqueOrWhite(s.color);
    s.width = std::clamp(s.width, 1, 100);
    s.strokeWidth = std::clamp(s.strokeWidth, 1, 100);
    s.strokeCount = std::clamp(s.strokeCount, 1, 300);
    s.strokeLength = std::clamp(s.strokeLength, 1, 100);
    s.randomSeed = std::clamp(s.randomSeed, 0, 9999);
    s.opacity = std::clamp(s.opacity, 1, 100);
    VignetteFrameOptions& v = o.vignette;
    v.color = opaqueOrWhite(v.color);
    // A negative amount would end up as 1 here and lose its meaning. Both the tree reader and the
    // preset reader therefore turn it into black with a positive amount before they clamp.
    v.amount = std::clamp(v.amount, 1, 100);
    v.midpoint = std::clamp(v.midpoint, 1, 100);
    v.roundness = std::clamp(v.roundness, -100, 100);
    v.feather = std::clamp(v.feather, 0, 100);
    v.shiftX = std::clamp(v.shiftX, -100, 100);
    v.shiftY = std::clamp(v.shiftY, -100, 100);
    PassePartoutOptions& p = o.passePartout;
    p.frameColor = opaqueOrWhite(p.frameColor);
    p.frameWidth = std::clamp(p.frameWidth, 1, 100);
    // The slope is a choice between two, kept as a number: any value other than 0 becomes 1.
    p.shearSlope = p.shearSlope != 0 ? 1 : 0;
    p.shearWidth = std::clamp(p.shearWidth, 0, 100);
    p.shadowPlay = std::clamp(p.shadowPlay, 1, 100);
    // Only an invalid shear colour is replaced. It does not go through opaqueOrWhite because its
    // alpha is a setting to keep.
    if (!p.shearColor.isValid())
        p.shearColor = PassePartoutOptions().shearColor;
    p.cornerSize = std::clamp(p.cornerSize, 0, 100);
    p.lightAzimuth = reducedAzimuth(p.lightAzimuth);
    p.lightAltitude = std::clamp(p.lightAltitude, 0, 90);
    // Enforced here too, so an inner frame never asks for scaling even when the options were not
    // read from a block.
    p.classicFrame.scaleImage = false;
    clampClassic(p.classicFrame);
}

namespace {

// The items of one classic frame: the outer one's keys begin with "fC", the
// passe-partout's inner one's with "fp".
bool readClassicItem(ClassicFrameBlock& c, uint32_t key, char second, const boost::property_tree::ptree& item)
{
    using namespace Pelor::Filter;
    // A key is four characters packed into 32 bits: 'f', the frame's letter, then two for the
    // field. "fCBr" is the outer frame's brightness, "fpBr" the inner one's. Case matters, as "fP"
    // begins the passe-partout's own keys.
    const uint32_t prefix = uint32_t('f') << 24 | uint32_t(uint8_t(second)) << 16;
    // False tells the caller that the key is not one of this frame's, so it can try the next
    // reader.
    if ((key & 0xFFFF0000u) != prefix)
        return false;
    const uint32_t tail = key & 0xFFFFu;
    // Takes a literal of exactly two characters; the array length of 3 includes the closing zero.
    // "Sc" is accepted for the outer frame only, so "fpSc" ends in the false below and the item is
    // ignored.
    auto is = [&](const char (&t)[3]) { return tail == (uint32_t(uint8_t(t[0])) << 8 | uint8_t(t[1])); };
    if (is("Te"))
        copyField(c.textureUrl, sizeof c.textureUrl, itemText(item));
    else if (is("Br"))
        c.brightness = itemInt(item);
    else if (is("Sz"))
        c.width = itemInt(item);
    else if (is("Ve"))
        c.flipVertical = itemBool(item);
    else if (is("Sc") && second == 'C')
        c.scaleImage = itemBool(item);
    else if (is("Mi"))
        c.mirror = itemBool(item);
    else if (is("Av"))
        c.averageBrightness = itemBool(item);
    else if (is("3D"))
        c.use3D = itemBool(item);
    else if (is("Az"))
        c.lightAzimuth = itemInt(item);
    else if (is("Al"))
        c.lightAltitude = itemInt(item);
    else if (is("Sh"))
        c.contrast = itemInt(item);
    else if (is("Cx"))
        c.convexity = itemInt(item);
    else if (is("TC"))
        c.bevelWidth = itemInt(item);
    else
        return false;
    return true;
}

// Writes the items that readClassicItem understands; the two key lists have to stay in step, or a
// setting is lost between storing and reading.
void writeClassicItems(const ClassicFrameBlock& c, char second, boost::property_tree::ptree& tree)
{
    auto key = [second](const char (&t)[3]) {
        return uint32_t('f') << 24 | uint32_t(uint8_t(second)) << 16 | uint32_t(uint8_t(t[0])) << 8 |
               uint8_t(t[1]);
    };
    // strnlen stops at the field's end, so a text that fills the field without a closing zero is
    // not read past it.
    putDescriptorText(tree, key("Te"), std::string(c.textureUrl, strnlen(c.textureUrl, sizeof c.textureUrl)));
    putDescriptorInteger(tree, key("Br"), c.brightness);
    putDescriptorInteger(tree, key("Sz"), c.width);
    putDescriptorBoolean(tree, key("Ve"), c.flipVertical != 0);
    // The inner frame has no scale item, matching the reader.
    if (second == 'C')
        putDescriptorBoolean(tree, key("Sc"), c.scaleImage != 0);
    putDescriptorBoolean(tree, key("Mi"), c.mirror != 0);
    putDescriptorBoolean(tree, key("Av"), c.averageBrightness != 0);
    putDescriptorBoolean(tree, key("3D"), c.use3D != 0);
    putDescriptorInteger(tree, key("Az"), c.lightAzimuth);
    putDescriptorInteger(tree, key("Al"), c.lightAltitude);
    putDescriptorInteger(tree, key("Sh"), c.contrast);
    putDescriptorInteger(tree, key("Cx"), c.convexity);
    putDescriptorInteger(tree, key("TC"), c.bevelWidth);
}

} // namespace

// Fills the block from a stored tree in three steps: defaults, then the items found, then limits.
// The order matters, since each step relies on the one before.
void readFrameOptionsBlock(FrameOptionsBlock& b, const boost::property_tree::ptree& tree)
{
    using namespace Pelor::Filter;
    // Starts from the defaults, so an item missing from the tree keeps its default value and
    // nothing of the block's former content survives.
    frameOptionsToBlock(b, FrameOptions());
    // Set by the first "kPap" and kept for the rest of the walk, so the spelling of later keys
    // depends on the order of the items.
    bool legacyKeys = false;
    forEachItem(tree, panelsLogCategory(), [&](uint32_t key, const boost::property_tree::ptree& item) {
        // Older trees spell the frame keys with "k" for "f", from "kPap" on.
        if (key == fourCC("kPap"))
            legacyKeys = true;
        // Only the first letter is swapped: "kOBr" becomes "fOBr". "kPap" itself is translated
        // too, because the flag is set just before this test.
        if (legacyKeys && (key >> 24) == 'k')
            key = (key & 0x00FFFFFFu) | uint32_t('f') << 24;
        // The classic items are tried first, outer then inner. A key that either takes is
        // finished; the rest goes to the switch.
        if (readClassicItem(b.classic, key, 'C', item) || readClassicItem(b.classicFrame, key, 'p', item))
            return;
        switch (key) {
        case fourCC("fPap"): b.enabled = itemBool(item); break;
        case fourCC("fPty"): b.type = itemInt(item); break;
        case fourCC("fOTe"): copyField(b.patternUrl, sizeof b.patternUrl, itemText(item)); break;
        case fourCC("fOBr"): b.patternBrightness = itemInt(item); break;
        case fourCC("fOSz"): b.patternWidth = itemInt(item); break;
        case fourCC("fOVe"): b.patternFlipVertical = itemBool(item); break;
        case fourCC("fOHo"): b.patternFlipHorizontal = itemBool(item); break;
        case fourCC("fOSd"): b.patternTumble = itemBool(item); break;
        case fourCC("fOCo"): b.patternTumbleCorners = itemBool(item); break;
        case fourCC("fORU"): b.patternRandomTexture = itemBool(item); break;
        case fourCC("fORC"): b.patternRandomCount = itemInt(item); break;
        case fourCC("fORS"): b.patternRandomSeed = itemInt(item); break;
        // The number's top byte is ignored for this colour, as for the vignette and the board.
        // Only the shear colour under "fPSC" keeps its alpha.
        case fourCC("fSFi"): b.strokesColor = StoredColor::from(opaque(itemInt(item))); break;
        case fourCC("fSAl"): b.strokesTransparent = itemBool(item); break;
        case fourCC("fSSz"): b.strokesWidth = itemInt(item); break;
        case fourCC("fSWd"): b.strokeWidth = itemInt(item); break;
        case fourCC("fSNm"): b.strokeCount = itemInt(item); break;
        case fourCC("fSLn"): b.strokeLength = itemInt(item); break;
        case fourCC("fSSd"): b.strokesRandomSeed = itemInt(item); break;
        case fourCC("fSOp"): b.strokesOpacity = itemInt(item); break;
        case fourCC("fVCo"): b.vignetteColor = StoredColor::from(opaque(itemInt(item))); break;
        case fourCC("fVAm"): b.vignetteAmount = itemInt(item); break;
        case fourCC("fVMp"): b.vignetteMidpoint = itemInt(item); break;
        case fourCC("fVRn"): b.vignetteRoundness = itemInt(item); break;
        case fourCC("fVFe"): b.vignetteFeather = itemInt(item); break;
        case fourCC("fVSH"): b.vignetteShiftX = itemInt(item); break;
        case fourCC("fVSV"): b.vignetteShiftY = itemInt(item); break;
        case fourCC("fPFC"): b.frameColor = StoredColor::from(opaque(itemInt(item))); break;
        case fourCC("fPFW"): b.frameWidth = itemInt(item); break;
        case fourCC("fPSS"): b.shearSlope = itemInt(item); break;
        case fourCC("fPSW"): b.shearWidth = itemInt(item); break;
        case fourCC("fPSP"): b.shadowPlay = itemInt(item); break;
        case fourCC("fPSC"): b.shearColor = StoredColor::from(withAlpha(itemInt(item))); break;
        case fourCC("fPCR"): b.cornerRounded = itemBool(item); break;
        case fourCC("fPCF"): b.cornerFully = itemBool(item); break;
        case fourCC("fPCS"): b.cornerSize = itemInt(item); break;
        case fourCC("fPAz"): b.partoutAzimuth = itemInt(item); break;
        case fourCC("fPAl"): b.partoutAltitude = itemInt(item); break;
        case fourCC("fPSc"): b.partoutScaleImage = itemBool(item); break;
        case fourCC("fPAd"): b.addClassicFrame = itemBool(item); break;
        // Unknown keys are passed over, so a tree with additional items can still be read.
        default: break;
        }
    });
    // Has to come before the limits below: an amount of -40 becomes black with 40, while the clamp
    // alone would turn it into 1.
    if (b.vignetteAmount < 0) {
        b.vignetteColor = StoredColor::from(Qt::black);
        b.vignetteAmount = vignetteMagnitude(b.vignetteAmount);
    }
    // The block holds what the frame is made with, each value limited to
    // its range, so that the tree stored back tells what was painted.
    if (b.type != 0) {
        // The limits exist only for FrameOptions, so the block goes there and back. Type 0 is left
        // out because frameOptionsFromBlock returns early for it, and the way back would replace
        // what was read with defaults.
        FrameOptions taken;
        frameOptionsFromBlock(b, taken);
        frameOptionsToBlock(b, taken);
    }
}

void writeFrameOptionsBlock(const FrameOptionsBlock& b, boost::property_tree::ptree& tree)
{
    // Every kind's items, whether the frame is on and whichever kind it is:
    // the host keeps this tree between runs, and a frame switched off or of
    // another kind keeps its settings for when it is chosen again. A block
    // never filled in (type 0) has none to keep.
    putDescriptorBoolean(tree, fourCC("fPap"), b.enabled != 0);
    // Only the on/off item has been written at this point. When the frame is on, the 0 is stored
    // as well, since a tree without "fPty" would be read back with the default kind.
    if (b.type == 0) {
        if (b.enabled == 1)
            putDescriptorInteger(tree, fourCC("fPty"), 0);
        return;
    }
    putDescriptorInteger(tree, fourCC("fPty"), b.type);
    // The same bounded read as in writeClassicItems, for the pattern's 1024-byte field.
    auto text = [](const char* field) { return std::string(field, strnlen(field, 1024)); };
    writeClassicItems(b.classic, 'C', tree);
    putDescriptorText(tree, fourCC("fOTe"), text(b.patternUrl));
    putDescriptorInteger(tree, fourCC("fOBr"), b.patternBrightness);
    putDescriptorInteger(tree, fourCC("fOSz"), b.patternWidth);
    putDescriptorBoolean(tree, fourCC("fOVe"), b.patternFlipVertical != 0);
    putDescriptorBoolean(tree, fourCC("fOHo"), b.patternFlipHorizontal != 0);
    putDescriptorBoolean(tree, fourCC("fOSd"), b.patternTumble != 0);
    putDescriptorBoolean(tree, fourCC("fOCo"), b.patternTumbleCorners != 0);
    putDescriptorBoolean(tree, fourCC("fORU"), b.patternRandomTexture != 0);
    putDescriptorInteger(tree, fourCC("fORC"), b.patternRandomCount);
    putDescriptorInteger(tree, fourCC("fORS"), b.patternRandomSeed);
    // Colours are stored as signed numbers with a full top byte, so most of them look negative in
    // the tree: black is 0xFF000000, or -16777216.
    putDescriptorInteger(tree, fourCC("fSFi"), rgbValue(b.strokesColor));
    putDescriptorBoolean(tree, fourCC("fSAl"), b.strokesTransparent != 0);
    putDescriptorInteger(tree, fourCC("fSSz"), b.strokesWidth);
    putDescriptorInteger(tree, fourCC("fSWd"), b.strokeWidth);
    putDescriptorInteger(tree, fourCC("fSNm"), b.strokeCount);
    putDescriptorInteger(tree, fourCC("fSLn"), b.strokeLength);
    putDescriptorInteger(tree, fourCC("fSSd"), b.strokesRandomSeed);
    putDescriptorInteger(tree, fourCC("fSOp"), b.strokesOpacity);
    putDescriptorInteger(tree, fourCC("fVCo"), rgbValue(b.vignetteColor));
    putDescriptorInteger(tree, fourCC("fVAm"), b.vignetteAmount);
    putDescriptorInteger(tree, fourCC("fVMp"), b.vignetteMidpoint);
    putDescriptorInteger(tree, fourCC("fVRn"), b.vignetteRoundness);
    putDescriptorInteger(tree, fourCC("fVFe"), b.vignetteFeather);
    putDescriptorInteger(tree, fourCC("fVSH"), b.vignetteShiftX);
    putDescriptorInteger(tree, fourCC("fVSV"), b.vignetteShiftY);
    putDescriptorInteger(tree, fourCC("fPFC"), rgbValue(b.frameColor));
    putDescriptorInteger(tree, fourCC("fPFW"), b.frameWidth);
    putDescriptorInteger(tree, fourCC("fPSS"), b.shearSlope);
    putDescriptorInteger(tree, fourCC("fPSW"), b.shearWidth);
    putDescriptorInteger(tree, fourCC("fPSP"), b.shadowPlay);
    // Written with its real alpha, because the reader takes the top byte of this one at its word.
    putDescriptorInteger(tree, fourCC("fPSC"), rgbaValue(b.shearColor));
    putDescriptorBoolean(tree, fourCC("fPCR"), b.cornerRounded != 0);
    putDescriptorBoolean(tree, fourCC("fPCF"), b.cornerFully != 0);
    putDescriptorInteger(tree, fourCC("fPCS"), b.cornerSize);
    putDescriptorInteger(tree, fourCC("fPAz"), b.partoutAzimuth);
    putDescriptorInteger(tree, fourCC("fPAl"), b.partoutAltitude);
    putDescriptorBoolean(tree, fourCC("fPSc"), b.partoutScaleImage != 0);
    putDescriptorBoolean(tree, fourCC("fPAd"), b.addClassicFrame != 0);
    // The inner frame's items are written even when "fPAd" is off, so its settings are there when
    // it is added again.
    writeClassicItems(b.classicFrame, 'p', tree);
}

namespace {

// The preset codes in their written order with the field each one holds.
// Colours are numbers in presets: `Rgb` opaque, `Rgba` with alpha.
enum class ColorForm { Rgb, Rgba };

// One list of codes serves both writing and reading. The visitor gets a reference to each field
// and either stores it or replaces it, so the two directions cannot drift apart. The order of the
// calls is the order in which presets are written.
template <class Visitor>
void classicPresetFields(ClassicFrameOptions& c, char second, Visitor&& visit)
{
    // Builds the same codes as writeClassicItems, for example "fCSz" for the outer width and
    // "fpSz" for the inner one.
    auto code = [second](const char (&t)[3]) {
        return uint32_t('f') << 24 | uint32_t(uint8_t(second)) << 16 | uint32_t(uint8_t(t[0])) << 8 |
               uint8_t(t[1]);
    };
    visit(code("Te"), c.textureUrl);
    visit(code("Br"), c.brightness);
    visit(code("Sz"), c.width);
    visit(code("Ve"), c.flipVertical);
    if (second == 'C')
        visit(code("Sc"), c.scaleImage);
    visit(code("Mi"), c.mirror);
    visit(code("Av"), c.averageBrightness);
    visit(code("3D"), c.use3D);
    visit(code("Az"), c.lightAzimuth);
    visit(code("Al"), c.lightAltitude);
    visit(code("Sh"), c.contrast);
    visit(code("Cx"), c.convexity);
    visit(code("TC"), c.bevelWidth);
}

// The complete list of a frame preset, for all kinds. The field's type selects the visitor's
// overload, so changing a field from bool to int32_t also changes how its preset value is stored.
template <class Visitor>
void framePresetFields(FrameOptions& o, Visitor&& visit)
{
    visit(fourCC("fPap"), o.enabled);
    visit(fourCC("fPty"), o.type);
    // The visitor is handed on as an lvalue, because it is used again for the fields after this
    // and for the inner frame.
    classicPresetFields(o.classic, 'C', visit);
    PatternFrameOptions& pt = o.pattern;
    visit(fourCC("fOTe"), pt.textureUrl);
    visit(fourCC("fOBr"), pt.brightness);
    visit(fourCC("fOSz"), pt.width);
    visit(fourCC("fOVe"), pt.flipVertical);
    visit(fourCC("fOHo"), pt.flipHorizontal);
    visit(fourCC("fOSd"), pt.tumble);
    visit(fourCC("fOCo"), pt.tumbleCorners);
    visit(fourCC("fORU"), pt.randomTexture);
    visit(fourCC("fORC"), pt.randomCount);
    visit(fourCC("fORS"), pt.randomSeed);
    StrokesFrameOptions& st = o.strokes;
    // Colours carry a form because the type alone does not tell whether the alpha is part of the
    // setting.
    visit(fourCC("fSFi"), st.color, ColorForm::Rgb);
    visit(fourCC("fSAl"), st.transparent);
    visit(fourCC("fSSz"), st.width);
    visit(fourCC("fSWd"), st.strokeWidth);
    visit(fourCC("fSNm"), st.strokeCount);
    visit(fourCC("fSLn"), st.strokeLength);
    visit(fourCC("fSSd"), st.randomSeed);
    visit(fourCC("fSOp"), st.opacity);
    VignetteFrameOptions& v = o.vignette;
    visit(fourCC("fVCo"), v.color, ColorForm::Rgb);
    visit(fourCC("fVAm"), v.amount);
    visit(fourCC("fVMp"), v.midpoint);
    visit(fourCC("fVRn"), v.roundness);
    visit(fourCC("fVFe"), v.feather);
    visit(fourCC("fVSH"), v.shiftX);
    visit(fourCC("fVSV"), v.shiftY);
    PassePartoutOptions& p = o.passePartout;
    visit(fourCC("fPFC"), p.frameColor, ColorForm::Rgb);
    visit(fourCC("fPFW"), p.frameWidth);
    visit(fourCC("fPSS"), p.shearSlope);
    visit(fourCC("fPSW"), p.shearWidth);
    visit(fourCC("fPSP"), p.shadowPlay);
    // The only colour in the list with alpha.
    visit(fourCC("fPSC"), p.shearColor, ColorForm::Rgba);
    visit(fourCC("fPCR"), p.cornerRounded);
    visit(fourCC("fPCF"), p.cornerFully);
    visit(fourCC("fPCS"), p.cornerSize);
    visit(fourCC("fPAz"), p.lightAzimuth);
    visit(fourCC("fPAl"), p.lightAltitude);
    visit(fourCC("fPSc"), p.scaleImage);
    visit(fourCC("fPAd"), p.addClassicFrame);
    classicPresetFields(p.classicFrame, 'p', visit);
}

// Takes the fields by non-const reference although it changes none, because it is called from the
// same list as PresetReader.
struct PresetWriter {
    PresetValues& preset;
    void operator()(uint32_t code, bool& v) const { setPresetBool(preset, code, v); }
    void operator()(uint32_t code, int32_t& v) const { setPresetInt(preset, code, v); }
    void operator()(uint32_t code, QString& v) const
    {
        // A location the preset text form cannot hold is left out: the
        // chooser then shows its default picture rather than another file.
        setPresetString(preset, code, isPresetText(v) ? v : QString());
    }
    void operator()(uint32_t code, QColor& v, ColorForm form) const
    {
        // With Rgb the top byte is 255 whatever alpha the colour has, and PresetReader masks it
        // off again.
        setPresetUInt(preset, code, form == ColorForm::Rgb ? v.rgb() : v.rgba());
    }
};

// Passes each field's present value as the fallback, so a code missing from the preset leaves the
// field unchanged. The options must therefore hold sensible defaults before the list is walked.
struct PresetReader {
    const PresetValues& preset;
    void operator()(uint32_t code, bool& v) const { v = getPresetBool(preset, code, v); }
    void operator()(uint32_t code, int32_t& v) const { v = getPresetInt(preset, code, v); }
    void operator()(uint32_t code, QString& v) const { v = getPresetString(preset, code, v); }
    void operator()(uint32_t code, QColor& v, ColorForm form) const
    {
        // The fallback is in the same number form as the stored value, so a missing colour passes
        // through the conversion below and comes out the same, apart from any alpha in the Rgb
        // form.
        const unsigned value = getPresetUInt(preset, code, form == ColorForm::Rgb ? v.rgb() : v.rgba());
        if (form == ColorForm::Rgb)
            v = QColor(QRgb(value & 0xFFFFFFu));
        else
            v.setRgba(QRgb(value));
    }
};

} // namespace

void writeFramePreset(PresetValues& preset, const FrameOptions& options)
{
    // The field list needs an object it may change, so a copy is visited and the caller's options
    // stay const.
    FrameOptions o = options;
    framePresetFields(o, PresetWriter{preset});
}

// Writes the switch alone. The frame's other settings are not added to the preset, and
// readFramePreset gives the missing ones their defaults.
void writeFrameOff(PresetValues& preset)
{
    setPresetBool(preset, fourCC("fPap"), false);
}

void readFramePreset(const PresetValues& preset, FrameOptions& o)
{
    // Older presets spell the frame codes with "k" for "f", from "kPap" on.
    const bool legacy = getPresetString(preset, fourCC("fPap"), "none") == QLatin1String("none") &&
                        getPresetString(preset, fourCC("kPap"), "none") != QLatin1String("none") &&
                        getPresetString(preset, fourCC("kPSc"), "none") != QLatin1String("none");
    // The renaming is done in a copy, since the caller's preset is const. It stays empty for
    // presets in the present spelling.
    PresetValues mapped;
    if (legacy) {
        mapped = preset;
        // Renames the codes from "kPap" to "kPSc", which is why the test above wants both ends to
        // be there: "kOSz" becomes "fOSz". Codes that do not begin with 'k' are left as they are.
        visitPresetValues(mapped, fourCC("kPap"), fourCC("kPSc"), [](quint64& code, QString&) {
            if ((code >> 24) == 'k')
                code = (code & 0x00FFFFFFu) | quint64('f') << 24;
        });
    }
    const PresetValues& values = legacy ? mapped : preset;

    // Settings from the previous frame must not leak into the new one, so everything starts from
    // the defaults. The three texture locations are the exception: if the preset names none, the
    // present picture is kept.
    FrameOptions defaults;
    defaults.classic.textureUrl = o.classic.textureUrl;
    defaults.pattern.textureUrl = o.pattern.textureUrl;
    defaults.passePartout.classicFrame.textureUrl = o.passePartout.classicFrame.textureUrl;
    // Has to come before the list is walked, because PresetReader falls back on whatever `o`
    // holds.
    o = defaults;
    framePresetFields(o, PresetReader{values});
    // The inner frame has no scale code in the list; this keeps the flag off whatever the defaults
    // say.
    o.passePartout.classicFrame.scaleImage = false;
    // The same conversion as in readFrameOptionsBlock, and again ahead of the clamp: -25 becomes
    // black with 25.
    if (o.vignette.amount < 0) {
        o.vignette.color = QColor(Qt::black);
        o.vignette.amount = vignetteMagnitude(o.vignette.amount);
    }
    // Preset numbers are unchecked until this point, so the clamp closes the function.
    clampFrameOptions(o);
}
