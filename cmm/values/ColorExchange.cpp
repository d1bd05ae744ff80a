/*
 * Holds one colour as up to five normalised floats with a kind and an optional profile, and moves
 * it between pixels, QColor, drag-and-drop data and settings. The kind fixes the slot layout of
 * the values: colour channels first, then alpha, so each entry point only has to agree on that
 * layout. Pixels enter through fromPixel and leave through convertTo, which tries a colour-managed
 * processing first and falls back to copying channels by id. A colour of Unknown kind is a single
 * value in slot 0 that belongs to an alpha or extra channel, and most methods treat it separately.
 * Settings store no profile, so saveColor converts to Lab where one would be missed.
 */
#include "cmm/values/ColorExchange.h"

#include "app/SettingsGroup.h"
#include "cmm/manager/ManagerProfile.h"
#include "cmm/processing/CMMProcessing.h"
#include "cmm/profile/ProfileMatch.h"
#include "datastorage/conversions/ConvertMemory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Pelor::DataStorage {

using CMM::cProfile;

const char* const ColorMimeType = "application/pelor-color-drag&drop";

namespace {

// The layout of each colour kind, as a channel set (alpha included).
uint32_t layoutBits(int kind)
{
    // Bit n stands for channel id n. Bit 13 is alpha, present in each layout except the indexed
    // one: RGB is bits 2 to 4 plus 13, 0x201C. The slots of values follow these sets, so changing
    // one also changes what the settings keys and alpha slots below refer to.
    switch (kind) {
    case ColorSpace_Gray: return 0x2002;
    case ColorSpace_RGB: return 0x201C;
    case ColorSpace_CMYK: return 0x21E0;
    case ColorSpace_LAB: return 0x2E00;
    case ColorSpace_Indexed: return 0x1000;
    default: return 0;
    }
}

// The colour kind of a layout by its colour ids: any subset of one model's.
int kindOfSet(uint32_t bits)
{
    // Keeps colour ids 1 to 12 and drops alpha and higher ids. A red and alpha format, 0x2004,
    // leaves 0x4 and counts as RGB, while red with cyan, 0x24, fits no model and ends as Unknown.
    const uint32_t colors = bits & 0x1FFE;
    if (colors == 0)
        return ColorSpace_Unknown;
    if ((colors & ~0x1Cu) == 0)
        return ColorSpace_RGB;
    if ((colors & ~0xE00u) == 0)
        return ColorSpace_LAB;
    if ((colors & ~0x1E0u) == 0)
        return ColorSpace_CMYK;
    if (colors == 0x2)
        return ColorSpace_Gray;
    if (colors == 0x1000)
        return ColorSpace_Indexed;
    return ColorSpace_Unknown;
}

// A normalised value stored as an element of a standard type; false for
// other types. Saturating, NaN as 0.
bool storeElement(uint8_t* at, int type, float v)
{
    switch (type) {
    // Floats are copied bit for bit, so values outside 0..1 survive; only the integer types below
    // are clamped.
    case ElementType::Float: std::memcpy(at, &v, 4); return true;
    case ElementType::UInt16: {
        // Adding 0.5 makes the truncating cast round to nearest. The limits are tested before the
        // cast because converting an out-of-range float to an integer is undefined, and the
        // negated comparison also catches NaN.
        const float w = v * 65535.0f + 0.5f;
        const uint16_t x = !(w > 0) ? 0 : (w >= 65535.0f ? 0xFFFF : uint16_t(w));
        std::memcpy(at, &x, 2);
        return true;
    }
    case ElementType::UInt8: {
        // For example 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives 255.5, which the upper limit
        // turns into 255.
        const float w = v * 255.0f + 0.5f;
        *at = !(w > 0) ? 0 : (w >= 255.0f ? 0xFF : uint8_t(w));
        return true;
    }
    default: return false;
    }
}

float maximumOf(int type)
{
    // The result is still normalised; storeElement scales it to the type, so 1.0 becomes 255 or
    // 65535.
    return type == ElementType::Float || type == ElementType::UInt16 || type == ElementType::UInt8 ? 1.0f : 0.0f;
}

const sXFormOptions& plainOptions()
{
    static const sXFormOptions options{0, -1, cProfile::ptr_t(), -1};
    return options;
}

float readNormalised(const uint8_t* at, int type)
{
    // Reverses storeElement's scaling. The multi-byte types go through memcpy because a channel
    // inside a packed pixel need not be aligned.
    switch (type) {
    case ElementType::Float: {
        float v;
        std::memcpy(&v, at, 4);
        return v;
    }
    case ElementType::UInt16: {
        uint16_t v;
        std::memcpy(&v, at, 2);
        return float(v) * (1.0f / 65535.0f);
    }
    case ElementType::UInt8: return float(*at) * (1.0f / 255.0f);
    default: return 0;
    }
}

} // namespace

std::pair<ChannelSet, int> lowestSetBit(ChannelSet set)
{
    const uint32_t bits = set.bits();
    // An empty set keeps 32, one past the last valid bit, which callers test for. 0x6000 gives 13.
    int index = 32;
    for (int i = 0; i < 32; ++i)
        if (bits & (1u << i)) {
            index = i;
            break;
        }
    return {set, index};
}

ColorExchange::ColorExchange(int kind)
    : colorSpace(kind)
{
}

void ColorExchange::swap(ColorExchange& other) noexcept
{
    std::swap(colorSpace, other.colorSpace);
    std::swap(extraChannel, other.extraChannel);
    profile.swap(other.profile);
    std::swap(values, other.values);
}

ColorExchange ColorExchange::fromQColor(const QColor& color)
{
    ColorExchange c(ColorSpace_RGB);
    c.values[0] = float(color.redF());
    c.values[1] = float(color.greenF());
    c.values[2] = float(color.blueF());
    c.values[3] = float(color.alphaF());
    return c;
}

ColorExchange ColorExchange::fromLab(const CMM::sCIELab& lab)
{
    ColorExchange c(ColorSpace_LAB);
    c.values[0] = lab.L / 100.0f;
    // The divisor is 65535/256, so a 16-bit store of the result equals (a + 128) * 256: a neutral
    // a of 0 becomes 0.50001, or 32768. The range runs from -128 to just under 128.
    c.values[1] = (lab.a + 128.0f) / 255.99609375f;
    c.values[2] = (lab.b + 128.0f) / 255.99609375f;
    c.values[3] = 1.0f;
    return c;
}

PixelFormat ColorExchange::pixelFormat() const
{
    // An Unknown colour has no layout of its own, so its format is the one channel it was taken
    // from.
    if (colorSpace == ColorSpace_Unknown)
        return PixelFormat({extraChannel}, ElementType::Float);
    return PixelFormat(ChannelSet(layoutBits(colorSpace)), ElementType::Float);
}

ColorExchange ColorExchange::fromPixel(const PixelFormat& format, const cProfile::ptr_t& profile, const void* pixel)
{
    const uint32_t bits = format.channelSet().bits();
    ColorExchange c(kindOfSet(bits));
    const auto* bytes = static_cast<const uint8_t*>(pixel);
    if (c.colorSpace == ColorSpace_Unknown) {
        // Only ids 13 to 17 qualify, and the lowest wins. With none present the channel becomes 32
        // and no pixel data is read. The given profile is not kept, since a lone alpha or extra
        // value has no colour space.
        c.extraChannel = lowestSetBit(ChannelSet(bits & 0x3E000)).second;
        c.values[0] = 0, c.values[1] = 1, c.values[2] = 0, c.values[3] = 0, c.values[4] = 0;
        if (bytes && c.extraChannel < 32) {
            const int k = format.indexOf(c.extraChannel);
            c.values[0] = readNormalised(bytes + format.offset(k), format.type(k));
        }
        return c;
    }
    c.profile = profile;
    // A null pixel is allowed and yields a colour of the right kind and profile; saveColor uses
    // this to get an empty Lab target.
    if (!bytes)
        return c;
    const PixelFormat layout = c.pixelFormat();
    bool filled[5] = {};
    int count = 0;
    for (int k = 0; k < format.count(); ++k) {
        const int slot = layout.indexOf(format.id(k));
        if (slot < 0 || slot >= 5)
            continue;
        float v = 0;
        convertMemory(&v, bytes + format.offset(k), ElementType::Float, format.type(k), 1);
        c.values[slot] = v;
        // Counts each slot once even if the format lists an id twice; the last value read then
        // stays.
        if (!filled[slot])
            filled[slot] = true, ++count;
    }
    // Channels the format lacks get 0 for colour and 1 for alpha. An RGB pixel without alpha fills
    // three of four slots, so slot 3 becomes opaque.
    for (int slot = 0; slot < layout.count() && count < layout.count(); ++slot)
        if (!filled[slot]) {
            c.values[slot] = layout.id(slot) < ChannelId::Alpha ? 0.0f : 1.0f;
            ++count;
        }
    return c;
}

void ColorExchange::convertTo(const PixelFormat& dstFormat, const cProfile::ptr_t& dstProfile, void* dst,
    const sXFormOptions& options) const
{
    auto* out = static_cast<uint8_t*>(dst);
    const int type = dstFormat.commonType();
    if (colorSpace != ColorSpace_Unknown) {
        // The processing gets local copies of the pointers, so this colour's profile and the
        // caller's stay as they are.
        cProfile::ptr_t source = profile, destination = dstProfile;
        if (const ProcessingPtr p = createCMMProcessing(pixelFormat(), source, dstFormat, destination, options)) {
            p->transform(values, dst, 1);
            return;
        }
        // Without a processing, channels are matched by id and copied unconverted, then the rest
        // are filled: colour with 0, alpha and above with full. RGB to CMYK thus keeps only a
        // shared alpha and sets the inks to 0.
        const PixelFormat layout = pixelFormat();
        int written = 0;
        for (int k = 0; k < dstFormat.count(); ++k) {
            const int slot = layout.indexOf(dstFormat.id(k));
            if (slot >= 0 && storeElement(out + dstFormat.offset(k), type, values[slot]))
                ++written;
        }
        for (int k = 0; k < dstFormat.count() && written < dstFormat.count(); ++k)
            if (layout.indexOf(dstFormat.id(k)) < 0) {
                const float v = dstFormat.id(k) < ChannelId::Alpha ? 0.0f : maximumOf(type);
                if (storeElement(out + dstFormat.offset(k), type, v))
                    ++written;
            }
        return;
    }

    const uint32_t bits = dstFormat.channelSet().bits();
    const uint32_t colors = bits & 0x1FFE;
    const bool standard = type == ElementType::Float || type == ElementType::UInt16 || type == ElementType::UInt8;
    // A grey target takes the single value directly, with alpha and mask channels opaque. Other
    // element types go on to the processing below, as storeElement would write nothing for them.
    if (colors == 0x2 && standard) {
        for (int k = 0; k < dstFormat.count(); ++k) {
            const int id = dstFormat.id(k);
            if (id == ChannelId::Gray)
                storeElement(out + dstFormat.offset(k), type, values[0]);
            else if (id >= ChannelId::Alpha && id <= ChannelId::VMask)
                storeElement(out + dstFormat.offset(k), type, maximumOf(type));
        }
        return;
    }
    // With no colour channels in the target, the value goes into each alpha or mask channel,
    // stored in that channel's own type.
    if (colors == 0) {
        for (int k = 0; k < dstFormat.count(); ++k)
            if (dstFormat.id(k) >= ChannelId::Alpha && dstFormat.id(k) <= ChannelId::VMask)
                storeElement(out + dstFormat.offset(k), dstFormat.type(k), values[0]);
        return;
    }
    // For other targets the value is treated as a grey level. If no processing is available, dst
    // is left untouched.
    const PixelFormat gray({ChannelId::Gray}, ElementType::Float);
    cProfile::ptr_t source = profile, destination = dstProfile;
    if (const ProcessingPtr p = createCMMProcessing(gray, source, dstFormat, destination, options))
        p->transform(values, dst, 1);
}

void ColorExchange::convertToSpaceOf(ColorExchange& target) const
{
    if (colorSpace == ColorSpace_Unknown && target.colorSpace == ColorSpace_Unknown) {
        target.values[0] = values[0];
        return;
    }
    // The target's kind, extra channel and profile decide the conversion and stay unchanged; only
    // its values are overwritten.
    convertTo(target.pixelFormat(), target.profile, target.values, plainOptions());
}

QColor ColorExchange::toQColor(const cProfile::ptr_t& dstProfile) const
{
    QColor color;
    // QColor accepts components from 0 to 1 only, and converted colours may lie outside; NaN
    // becomes 0.
    auto unit = [](float v) { return !(v > 0) ? 0.0 : (v >= 1 ? 1.0 : double(v)); };
    if (colorSpace == ColorSpace_Unknown) {
        color.setRgbF(unit(values[0]), unit(values[0]), unit(values[0]), 1.0);
        return color;
    }
    // With no profile on either side there is nothing to convert between, so grey is repeated in
    // all three components and slot 1 supplies alpha.
    if (colorSpace == ColorSpace_Gray && !dstProfile && !profile) {
        color.setRgbF(unit(values[0]), unit(values[0]), unit(values[0]), unit(values[1]));
        return color;
    }
    // Starts as opaque black, which is what remains if the conversion writes nothing.
    float rgba[4] = {0, 0, 0, 1};
    convertTo(PixelFormat(ChannelSet(0x201C), ElementType::Float), dstProfile, rgba, plainOptions());
    color.setRgbF(unit(rgba[0]), unit(rgba[1]), unit(rgba[2]), unit(rgba[3]));
    return color;
}

bool ColorExchange::isEqual(const ColorExchange& other, bool ignoreAlpha) const
{
    // Kinds numbered above Lab never compare equal, not even to themselves.
    if (colorSpace != other.colorSpace || extraChannel != other.extraChannel || colorSpace > ColorSpace_LAB)
        return false;
    // Alpha is the last slot of each layout, so ignoring it just shortens the comparison by one.
    int n;
    switch (colorSpace) {
    case ColorSpace_Unknown: n = 1; break;
    case ColorSpace_Gray: n = ignoreAlpha ? 1 : 2; break;
    case ColorSpace_CMYK: n = ignoreAlpha ? 4 : 5; break;
    default: n = ignoreAlpha ? 3 : 4; break;
    }
    // Values must match exactly, without tolerance, and a NaN makes the colours unequal.
    for (int i = 0; i < n; ++i)
        if (!(values[i] == other.values[i]))
            return false;
    if (CMM::SameProfile(profile.get(), other.profile.get()))
        return true;
    if (profile && other.profile)
        return false;
    cManagerCMM_Profile* m = cManagerCMM_Profile::Instance();
    if (!m)
        return false;
    // A colour without a profile counts as being in the working profile of its kind, so it can
    // equal one that names that profile explicitly.
    const cProfile::ptr_t working = m->GetProfile(m->WorkingProfileName(colorSpace));
    return CMM::SameProfile((profile ? profile : other.profile).get(), working.get());
}

DragAndDropColorExchange::DragAndDropColorExchange(const ColorExchange& value)
    : ColorExchange(value)
{
}

DragAndDropColorExchange::~DragAndDropColorExchange() = default;

bool DragAndDropColorExchange::hasFormat(const QString& mimeType) const
{
    return mimeType == QLatin1String(ColorMimeType) || QMimeData::hasFormat(mimeType);
}

QStringList DragAndDropColorExchange::formats() const
{
    return QMimeData::formats() << QString::fromLatin1(ColorMimeType);
}

const ColorExchange* colorExchangeFromMimeData(const QMimeData* data)
{
    // The colour travels as the object itself, so a drag from another process, or null, gives
    // null. The result points into data and lives only as long as it does.
    const auto* d = qobject_cast<const DragAndDropColorExchange*>(data);
    return d ? static_cast<const ColorExchange*>(d) : nullptr;
}

namespace {

// Ties a kind to its settings keys, in slot order; alphaSlot is the index of alpha in values.
struct KindKeys {
    int kind;
    const char* keys[4];
    int channels;
    int alphaSlot;
};

constexpr KindKeys Keys[] = {
    {ColorSpace_Gray, {"L"}, 1, 1},
    {ColorSpace_RGB, {"R", "G", "B"}, 3, 3},
    {ColorSpace_CMYK, {"C", "M", "Y", "K"}, 4, 4},
    {ColorSpace_LAB, {"L", "a", "b"}, 3, 3},
};

const KindKeys* keysOf(int kind)
{
    for (const KindKeys& k : Keys)
        if (k.kind == kind)
            return &k;
    return nullptr;
}

} // namespace

void saveColor(const Pelor::SettingsGroupRO& parent, const char* name, const ColorExchange& value)
{
    Pelor::SettingsGroupRW group(parent, QString::fromUtf8(name));
    // Old entries must go first: T is written only when alpha is not 1, so a leftover T would make
    // an opaque colour load as transparent.
    group.remove(QString());
    ColorExchange stored = value;
    if (value.colorSpace != ColorSpace_Unknown && value.profile) {
        cManagerCMM_Profile* m = cManagerCMM_Profile::Instance();
        // The profile itself is not saved. A colour in any profile but its kind's default is
        // therefore stored as Lab, whose numbers need no device profile to be understood.
        if (m && !CMM::SameProfile(value.profile.get(),
                                   m->GetProfile(cManagerCMM_Profile::DefaultProfileName(value.colorSpace)).get())) {
            const PixelFormat lab(ChannelSet(0x2E00), ElementType::Float);
            ColorExchange converted = ColorExchange::fromPixel(lab, cProfile::ptr_t(), nullptr);
            value.convertTo(converted.pixelFormat(), cProfile::ptr_t(), converted.values, plainOptions());
            stored = converted;
        }
    }
    group.setValue(QStringLiteral("colorSpace"), stored.colorSpace);
    if (const KindKeys* k = keysOf(stored.colorSpace)) {
        for (int i = 0; i < k->channels; ++i)
            group.setValue(QString::fromLatin1(k->keys[i]), double(stored.values[i]));
        if (stored.values[k->alphaSlot] != 1.0f)
            group.setValue(QStringLiteral("T"), double(stored.values[k->alphaSlot]));
    } else {
        group.setValue(QStringLiteral("Extra"), stored.extraChannel);
        group.setValue(QStringLiteral("L"), double(stored.values[0]));
    }
}

ColorExchange loadColor(const Pelor::SettingsGroupRO& parent, const char* name, const ColorExchange& defaultValue)
{
    const Pelor::SettingsGroupRO group(parent, QString::fromUtf8(name));
    float channelValues[5] = {0, 0, 0, 0, 0};
    const int kind = group.value(QStringLiteral("colorSpace"), 0).toInt();
    if (kind == ColorSpace_Unknown) {
        const int extra = group.value(QStringLiteral("Extra"), 0).toInt();
        // A missing Extra reads as 0, which is below Alpha, so an absent or incomplete entry gives
        // the default.
        if (extra < ChannelId::Alpha || extra > ChannelId::Extra)
            return defaultValue;
        channelValues[0] = group.value(QStringLiteral("L"), 0).toFloat();
        return ColorExchange::fromPixel(PixelFormat({extra}, ElementType::Float), cProfile::ptr_t(), channelValues);
    }
    const KindKeys* k = keysOf(kind);
    // Indexed and unrecognised kinds have no keys and also give the default.
    if (!k)
        return defaultValue;
    for (int i = 0; i < k->channels; ++i)
        channelValues[i] = group.value(QString::fromLatin1(k->keys[i]), 0).toFloat();
    // A missing T means opaque, matching what saveColor leaves out.
    channelValues[k->alphaSlot] = group.value(QStringLiteral("T"), 1.0).toFloat();
    // The array is laid out like a float pixel of this kind, so fromPixel copies it slot by slot;
    // the loaded colour has no profile.
    return ColorExchange::fromPixel(PixelFormat(ChannelSet(layoutBits(kind)), ElementType::Float), cProfile::ptr_t(),
        channelValues);
}

} // namespace Pelor::DataStorage
