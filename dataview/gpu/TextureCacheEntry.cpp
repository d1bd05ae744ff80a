/*
 * Turns the pixels of a data pyramid into texture bytes for one choice of visible channels and one
 * monitor profile. Setup works out the layouts, the colour transform and the fetch mode, and
 * GetData later branches on that mode. Direct reads go to the level or through channelCopy,
 * palette reads use a private palette prepared by refreshPalette, and converted reads go through
 * fetchConverted, which keeps its results in a second pyramid. SetStamp links changes in the
 * source to that second pyramid by marking areas outdated, and the conversion itself waits for the
 * next GetData. Hidden channels are recognised throughout by comparing levelFormat with
 * fetchFormat.
 */
#include "dataview/gpu/TextureCacheEntry.h"

#include "app/PixelFill.h"
#include "cmm/manager/ManagerProfile.h"
#include "cmm/processing/CMMProcessing.h"
#include "cmm/profile/ProfileMatch.h"
#include "cmm/values/ColorExchange.h"
#include "dataview/DataViewLog.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/conversions/ConvertMemory.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "datastorage/pyramids/DataPyramid.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Pelor::GPU {

namespace TextureCacheEntryDetail {
namespace {

using namespace Pelor::DataStorage;

constexpr int kTile = DataChannel::kTileSize;
// Colour channel ids (1..12) and alpha-like ids (13..17) as sets.
constexpr uint32_t kColorBits = 0x1FFEu;
constexpr uint32_t kAlphaLikeBits = 0x3E000u;
// Ink channels, ids 5..8.
constexpr uint32_t kInkBits = 0x1E0u;
const ChannelSet kGraySet = ChannelSet::of({ChannelId::Gray});
const ChannelSet kLabSet = ChannelSet::of({ChannelId::L, ChannelId::A, ChannelId::B});
const ChannelSet kIndexedSet = ChannelSet::of({ChannelId::Indexed});

// Alpha-like ids are masked away, so the result can be compared with a plain colour set whether or
// not the image has alpha.
ChannelSet colorChannelsOf(const PixelFormat& format)
{
    return ChannelSet(format.channelSet().bits() & kColorBits);
}

bool isInk(int id)
{
    // Relies on the ink ids being contiguous, in step with kInkBits.
    return id >= ChannelId::Cyan && id <= ChannelId::Black;
}

int lowestId(ChannelSet set)
{
    for (int id = 1; id < 32; ++id)
        if (set.contains(id))
            return id;
    // Id 0 is never tested above, so 0 can mean that the set is empty.
    return 0;
}

// Floating samples as the converters expect them: within 0..1, NaN as 0.
void sanitizeFloats(void* data, const PixelFormat& format, int count)
{
    // Other sample types, double included, pass through unchanged.
    if (format.commonType() != ElementType::Float)
        return;
    auto* p = static_cast<float*>(data);
    // Counts every float slot of a pixel, blank slots included, because the loop treats the pixels
    // as one flat array.
    const int n = count * (format.pixelSize() / int(sizeof(float)));
    for (int i = 0; i < n; ++i) {
        const float v = p[i];
        // The order of the comparisons matters: NaN fails v > 0 and falls to 0. For example 1.7
        // becomes 1, and -0.2 becomes 0.
        p[i] = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
    }
}

// The tile numbers and parts of the tiles of a level that a rectangle covers.
template <class F>
void forEachTilePart(const IRect& rect, int tilesPerRow, F&& f)
{
    // Expects coordinates that are not negative, since the division truncates toward zero; both
    // callers clip to the level first. With 64-pixel tiles, a span from 60 to 130 visits columns
    // 0, 1 and 2 as 60..64, 64..128 and 128..130.
    for (int ty = rect.top / kTile; ty * kTile < rect.bottom; ++ty)
        for (int tx = rect.left / kTile; tx * kTile < rect.right; ++tx) {
            const IRect tile(tx * kTile, ty * kTile, tx * kTile + kTile, ty * kTile + kTile);
            const IRect piece = tile.intersected(rect);
            if (!piece.isEmpty())
                f(ty * tilesPerRow + tx, piece);
        }
}

// Steps and strides are in bytes for both sides, so the source is walked through a byte pointer
// and not as an array of T.
template <class T, class Ink>
void copyInk(uint8_t* dst, const T* src, int width, int height, int dstStep, int srcStep, int dstStride,
             int srcStride, Ink ink)
{
    if (width <= 0 || height <= 0)
        return;
    const auto* s = reinterpret_cast<const uint8_t*>(src);
    const int rowBytes = width * int(sizeof(T));
    // Rows that follow each other without a gap merge into one run.
    if (dstStep == 1 && srcStep == int(sizeof(T)) && dstStride == width && srcStride == rowBytes) {
        // A merge needs both sides packed. A 64 x 10 block of 16-bit samples with strides 64 and
        // 128 becomes one run of 640 samples, while a narrower piece of a tile keeps its rows
        // apart.
        width *= height;
        height = 1;
    }
    for (int y = 0; y < height; ++y) {
        uint8_t* d = dst + size_t(y) * size_t(dstStride);
        const uint8_t* r = s + size_t(y) * size_t(srcStride);
        if (dstStep == 1 && srcStep == int(sizeof(T))) {
            const T* in = reinterpret_cast<const T*>(r);
            for (int x = 0; x < width; ++x)
                d[x] = ink(in[x]);
        } else {
            for (int x = 0; x < width; ++x) {
                T v;
                // With an arbitrary byte step a sample may not be aligned for T, so it is copied
                // out and not read through a T pointer.
                std::memcpy(&v, r + size_t(x) * size_t(srcStep), sizeof(T));
                d[size_t(x) * size_t(dstStep)] = ink(v);
            }
        }
    }
}

template <class T>
uint8_t inkFromFloating(T v)
{
    // NaN fails the first comparison and counts as no ink, which gives 255.
    const T c = v > T(0) ? (v < T(1) ? v : T(1)) : T(0);
    // Adding 0.5 before the truncation rounds to nearest: 0.25 gives 191.25 + 0.5 and is stored as
    // 191.
    return uint8_t((T(1) - c) * T(255) + T(0.5));
}

// The neutral Lab colour (L 50, a 0, b 0) as the first three samples of a
// pixel of the level's Lab format, in the profile's encoding.
void neutralLabPixel(const PixelFormat& format, const CMM::cProfile::ptr_t& profile, uint8_t* pixel)
{
    // The type of the first sample stands for all three Lab samples, so the format is expected to
    // use one type for them.
    const int type = format.type(0);
    const PixelFormat lab({ChannelId::L, ChannelId::A, ChannelId::B}, type);
    // Sized for the widest sample type, double, so that narrower types fit too.
    uint8_t values[3 * sizeof(double)] = {};
    ColorExchange neutral = ColorExchange::fromLab(CMM::sCIELab{50.0f, 0.0f, 0.0f});
    neutral.convertTo(lab, profile, values, sXFormOptions());
    for (int k = 0; k < format.count(); ++k) {
        // Samples are matched by channel id and not by position, so the format may order them
        // differently. Channels other than L, a and b keep the bytes the caller put there.
        const int at = lab.indexOf(format.id(k));
        if (at >= 0)
            std::memcpy(pixel + format.offset(k), values + lab.offset(at), size_t(lab.elementSize(at)));
    }
}

CMM::cProfile::ptr_t profileByName(const QString& name)
{
    cManagerCMM_Profile* m = cManagerCMM_Profile::Instance();
    // Without a manager the result is an empty pointer, so callers test it before use.
    return m ? m->GetProfile(name) : CMM::cProfile::ptr_t();
}

} // namespace
} // namespace TextureCacheEntryDetail


// ---------------------------------------------------------------------------
// Converter choice

CMM::cProcessing::ptr_t makeTextureConverter(const CMM::cXForm::ptr_t& transform)
{
    if (!transform || !transform->IsUsable())
        return {};
    // The colour model sits in bits 16 to 20 of the source word. A model outside the four tested
    // below gives an empty pointer, upon which Setup drops the transform as well.
    const uint32_t model = (transform->inputFormat >> 16) & 0x1F;
    if (model != 4 && model != 5 && model != 6 && model != 8)
        return {};
    return createTextureConverter(transform->inputFormat, transform);
}

// ---------------------------------------------------------------------------
// Ink copies

void copyInkToU8(uint8_t* dst, const uint8_t* src, int width, int height, int dstStep, int srcStep, int dstStride,
                 int srcStride)
{
    using namespace TextureCacheEntryDetail;
    using namespace DataStorage;
    copyInk(dst, src, width, height, dstStep, srcStep, dstStride, srcStride,
            [](uint8_t v) { return uint8_t(255 - v); });
}

void copyInkToU8(uint8_t* dst, const uint16_t* src, int width, int height, int dstStep, int srcStep, int dstStride,
                 int srcStride)
{
    using namespace TextureCacheEntryDetail;
    using namespace DataStorage;
    // 65535 is 255 x 257, so dividing by 257 maps the full range exactly, and the added 128 rounds
    // to nearest. 0 gives 65663 / 257 = 255, 32768 gives 32895 / 257 = 127, and 65535 gives 128 /
    // 257 = 0.
    copyInk(dst, src, width, height, dstStep, srcStep, dstStride, srcStride,
            [](uint16_t v) { return uint8_t(((65535u - v) + 128u) / 257u); });
}

void copyInkToU8(uint8_t* dst, const float* src, int width, int height, int dstStep, int srcStep, int dstStride,
                 int srcStride)
{
    using namespace TextureCacheEntryDetail;
    using namespace DataStorage;
    copyInk(dst, src, width, height, dstStep, srcStep, dstStride, srcStride, inkFromFloating<float>);
}

void copyInkToU8(uint8_t* dst, const double* src, int width, int height, int dstStep, int srcStep, int dstStride,
                 int srcStride)
{
    using namespace TextureCacheEntryDetail;
    using namespace DataStorage;
    copyInk(dst, src, width, height, dstStep, srcStep, dstStride, srcStride, inkFromFloating<double>);
}

// ---------------------------------------------------------------------------
// Entry

cTextureGrid::sCacheEntry::sCacheEntry(DataStorage::DataPyramid* pyramid_, DataStorage::ChannelSet channels_,
                                       const CMM::cProfile::ptr_t& monitorProfile)
    : pyramid(pyramid_)
    , copy()
{
    // The entry is configured on construction. An image that cannot be shown does not make
    // construction fail; it leaves textureFormat at 8, and GetData then returns false.
    Setup(0, channels_, monitorProfile);
}

cTextureGrid::sCacheEntry::~sCacheEntry()
{
    // The pyramid is held as a plain pointer and is not deleted here, so its lifetime is the
    // business of whoever supplied it.
    copy.clear();
    releaseTransform();
}

void cTextureGrid::sCacheEntry::releaseTransform()
{
    // The converter is built around the transform, so it is let go first.
    converter.reset();
    transform.reset();
    fallbackTransform = false;
}

// May run again on a live entry. The previous transform, converter, copy and fetchMode are still
// in place while the new choice is made, and they decide what can be kept.
void cTextureGrid::sCacheEntry::Setup(int stamp_, DataStorage::ChannelSet channels_,
                                      const CMM::cProfile::ptr_t& monitorProfile)
{
    using namespace TextureCacheEntryDetail;
    using namespace DataStorage;
    stamp = stamp_;
    channels = channels_;
    // Cleared up front because a single branch near the end sets it, and the early returns must
    // not leave an old value behind.
    hideChannels = false;

    PixelFormat L;
    // Level 0 stands for all levels. Without a pyramid, or with an empty one, L stays empty, no
    // case below matches and the format remains 8.
    if (pyramid && !pyramid->isEmpty())
        L = pyramid->level(0).pixelFormat(ChannelSet(0x3FFFEu));

    // One alpha-like channel at most: the lowest id.
    const ChannelSet alphaLike(L.channelSet().bits() & kAlphaLikeBits);
    if (alphaLike.count() >= 2) {
        const int keep = lowestId(alphaLike);
        for (int id = keep + 1; id <= ChannelId::VMask; ++id)
            if (alphaLike.contains(id))
                L.removeChannel(id);
    }
    const ChannelSet colors = colorChannelsOf(L);
    const bool hasAlpha = L.hasChannel(ChannelId::Alpha);
    const bool threeOrFour = colors == kRgbChannels || colors == kCmykChannels || colors == kLabSet;
    // A colour image passes its colour channels and Alpha through the colour
    // layouts: another alpha-like channel (Mask, Selection...) is not shown
    // and would not fit them.
    if (threeOrFour && !hasAlpha) {
        // At most one alpha-like channel is left at this point, so removing the one found leaves
        // just the colours.
        const int other = lowestId(ChannelSet(L.channelSet().bits() & kAlphaLikeBits));
        if (other != 0)
            L.removeChannel(other);
    }
    // Records the channels before visibility is applied; a channel present here but absent from
    // fetchFormat is a hidden one.
    levelFormat = L;

    // Only colour channels can be hidden: alpha is outside colors, so leaving it out of the
    // requested set has no effect. Blanked slots carry id 0, which the loops over formats skip.
    const ChannelSet hidden(colors.bits() & ~channels_.bits());
    fetchFormat = hidden.isEmpty() ? L : L.blanked(hidden);
    const bool someHidden = !hidden.isEmpty();

    const PixelFormat bgra8 = pixelFormatFromCMMFormat(TextureWordBGRA8);
    int format = 8;
    uint32_t source = 0, target = 0;
    PixelFormat display;
    // A layout that has no colour engine word yields 0, which closes both colour branches below
    // and ends as unsupported.
    const uint32_t word = threeOrFour ? cmmFormatFromPixelFormat(L) : 0;
    // This is the requested set and may name channels the image lacks.
    const ChannelSet shown(channels_.bits() & kColorBits);

    if (colors == kGraySet) {
        format = hasAlpha ? 2 : 1;
        display = hasAlpha ? PixelFormat({ChannelId::Gray, ChannelId::Alpha}, ElementType::UInt8)
                           : PixelFormat({ChannelId::Gray}, ElementType::UInt8);
    } else if (threeOrFour && word != 0 && shown.count() == 1) {
        const int id = lowestId(shown);
        // A single requested channel that the image does not have leaves format at 8. Otherwise it
        // is shown as one 8-bit channel, and source stays 0 so that no transform is looked up.
        if (colors.contains(id)) {
            format = hasAlpha ? 2 : 1;
            display = hasAlpha ? PixelFormat({id, ChannelId::Alpha}, ElementType::UInt8)
                               : PixelFormat({id}, ElementType::UInt8);
        }
    } else if (threeOrFour && word != 0) {
        format = hasAlpha ? 7 : 6;
        source = word;
        target = hasAlpha ? TextureWordBGRA8 : TextureWordBGR8;
        // Without alpha the texture pixel still has the BGRA layout with its alpha slot blanked,
        // while the transform writes the three-byte BGR word.
        display = hasAlpha ? bgra8 : bgra8.blanked(ChannelSet::of({ChannelId::Alpha}));
    } else if (colors == kIndexedSet && pyramid && pyramid->palette()) {
        format = 7;
        // Both words describe palette entries, because an indexed image has its colours converted
        // and not its pixel indices.
        source = target = TextureWordBGRA8;
        display = L;
    } else if (colors.isEmpty() && L.count() == 1 && L.id(0) >= ChannelId::Alpha && L.id(0) <= ChannelId::Extra) {
        format = 0;
        display = PixelFormat({L.id(0)}, ElementType::UInt8);
    }

    if (format == 8) {
        // Everything an earlier Setup may have left is reset, so a reused entry does not keep a
        // copy or transform from its former channels.
        textureFormat = 8;
        fetchMode = FetchDirect;
        copy.clear();
        cmmSource = cmmTarget = 0;
        displayFormat.clear();
        releaseTransform();
        qCCritical(dataViewLog, "Unsupported channel set format\n");
        return;
    }
    textureFormat = format;
    displayFormat = display;
    cmmSource = source;
    cmmTarget = target;
    // For the converted copy this is the layout the converter writes. The palette and direct
    // branches below replace it.
    if (format == 6)
        copyFormat = pixelFormatFromCMMFormat(TextureWordBGR8);
    else if (format == 7)
        copyFormat = displayFormat;

    // The colour transform from the image to the monitor.
    const CMM::cProfile::ptr_t imageProfile = pyramid ? CMM::profileOf(pyramid->profile()) : CMM::cProfile::ptr_t();
    CMM::cXForm::ptr_t wanted;
    bool fallback = false;
    // Gray, single-channel and alpha-like content never meets the colour
    // engine.
    cManagerCMM_Profile* manager = source != 0 ? cManagerCMM_Profile::Instance() : nullptr;
    // With equal profiles, or with one of them missing, no transform is requested, and RGB pixels
    // are then read directly.
    if (source != 0 && imageProfile && monitorProfile && !CMM::SameProfile(imageProfile.get(), monitorProfile.get()) &&
        manager)
        wanted = manager->XFormManager()->GetXForm(imageProfile, source, monitorProfile, target, sXFormOptions());
    // CMYK and Lab pixels have no blue, green and red to read directly: without
    // a transform of their own they are shown through one to sRGB (or to the
    // monitor), from their own profile or the default one of their kind.
    if ((!wanted || !wanted->IsUsable()) && source != 0 && (colors == kCmykChannels || colors == kLabSet) &&
        manager) {
        const int kind = colors == kLabSet ? ColorSpace_LAB : ColorSpace_CMYK;
        CMM::cProfile::ptr_t from = imageProfile;
        // A missing profile, or one whose colour model does not match the pixels, cannot describe
        // them, so the default for that model takes its place.
        if (!from || colorModelOf(from->colorSpace) != kind)
            from = profileByName(cManagerCMM_Profile::DefaultProfileName(kind));
        CMM::cProfile::ptr_t to = monitorProfile;
        // The target word is a BGR layout, so the destination must be an RGB profile. A CMYK
        // monitor profile, or one that is the image's own, is replaced by the default RGB one.
        if (!to || to.get() == from.get() || colorModelOf(to->colorSpace) != ColorSpace_RGB)
            to = profileByName(cManagerCMM_Profile::DefaultProfileName(ColorSpace_RGB));
        if (from && to)
            wanted = manager->XFormManager()->GetXForm(from, source, to, target, sXFormOptions());
        // Set even if no transform was found, so that the check further down can tell that these
        // pixels needed one.
        fallback = true;
    }
    if (wanted && wanted->IsUsable()) {
        // The same transform object keeps its existing converter; a different one, or a missing
        // converter, causes a rebuild.
        if (wanted.get() != transform.get() || !converter) {
            transform = wanted;
            converter = makeTextureConverter(transform);
            // Transform and converter are kept together: either both are set or both are empty.
            if (!converter)
                transform.reset();
        }
        fallbackTransform = fallback && converter;
    } else {
        releaseTransform();
    }
    if (fallback && !converter) {
        // Nothing can turn these pixels into colours: show nothing rather than
        // undefined bytes.
        textureFormat = 8;
        fetchMode = FetchDirect;
        copy.clear();
        cmmSource = cmmTarget = 0;
        displayFormat.clear();
        qCCritical(dataViewLog, "Unsupported channel set format\n");
        return;
    }

    const bool hasPalette = pyramid && pyramid->palette();
    if (converter && hasPalette) {
        fetchMode = FetchPalette;
        // The palette is converted on the first GetData, not here.
        paletteDirty = true;
        copy.clear();
        copyFormat = L;
    } else if (converter) {
        // The copy stores real channels only, so an image without alpha gets three planes although
        // its texture pixel has four slots.
        const PixelFormat planeFormat = displayFormat.withoutBlanks();
        // fetchMode still holds the mode of the previous Setup here, so this test has to come
        // before the assignment below.
        const bool reusable = !copy.isEmpty() && pyramid && copy.size() == pyramid->size() &&
                              copy.level(0).plane().presentChannels(planeFormat.channelSet()) ==
                                  planeFormat.channelSet() &&
                              fetchMode == FetchConvertedCopy;
        if (reusable) {
            // The old pixels may come from another transform or another choice of hidden channels,
            // so all are outdated even though the storage is kept. Marking the first channel is
            // enough, because fetchConverted reads the outdated region of that one alone.
            copy.invalidateAll(ChannelSet::of({planeFormat.id(0)}));
        } else {
            fetchMode = FetchConvertedCopy;
            paletteDirty = false;
            // The pyramid cannot be null here: a converter needs a source word, and that depends
            // on channels read from the pyramid.
            copy.reset(pyramid->size(), planeFormat, PlanePyramid::ProfilePtr(), -1);
        }
    } else {
        fetchMode = FetchDirect;
        // Blanking at read time is needed for RGB only in the full-colour formats; a single
        // visible channel was already given a one-channel layout above.
        hideChannels = someHidden && colors == kRgbChannels && (format == 6 || format == 7);
        paletteDirty = hasPalette;
        copy.clear();
        copyFormat = displayFormat;
    }
}

void cTextureGrid::sCacheEntry::SetStamp(int stamp_)
{
    using namespace TextureCacheEntryDetail;
    using namespace DataStorage;
    if (stamp_ == stamp)
        return;
    stamp = stamp_;
    // The other modes keep no converted pixels, so there is nothing to mark.
    if (fetchMode != FetchConvertedCopy || !pyramid || copy.isEmpty())
        return;
    const PixelFormat planeFormat = displayFormat.withoutBlanks();
    // Uses the same first channel as Setup and fetchConverted; marking a different one would go
    // unnoticed and leave old pixels on screen.
    copy.invalidate(pyramid->dirtyRegion(), ChannelSet::of({planeFormat.id(0)}));
}

// Works on the entry's own copy, so the palette of the pyramid stays as it is. Palette mode asks
// for conversion, and direct mode with hidden channels asks for blanking.
void cTextureGrid::sCacheEntry::refreshPalette(bool convert, bool blankHidden)
{
    using namespace TextureCacheEntryDetail;
    using namespace DataStorage;
    const DataPalette* source = pyramid ? pyramid->palette().get() : nullptr;
    palette = DataPalette();
    if (source) {
        // The count is limited to the array size because it sets how many colours the converter
        // reads and writes.
        palette.count = std::clamp<int64_t>(source->count, 0, DataPalette::kMaxColors);
        palette.flag = source->flag;
        std::memcpy(palette.colors, source->colors, sizeof(palette.colors));
    }
    // Converts in place, which works because source and target entries are words of the same size.
    if (convert && converter && palette.count > 0)
        converter->transform(palette.colors, palette.colors, int(palette.count));
    if (blankHidden) {
        // Bytes B, G, R of each colour word.
        const int ids[3] = {ChannelId::Blue, ChannelId::Green, ChannelId::Red};
        for (int c = 0; c < 3; ++c) {
            // Skips channels that are visible and channels the level never had; what remains is
            // hidden and has its byte cleared in all entries, beyond palette.count too.
            if (fetchFormat.hasChannel(ids[c]) || !levelFormat.hasChannel(ids[c]))
                continue;
            for (int i = 0; i < DataPalette::kMaxColors; ++i)
                reinterpret_cast<uint8_t*>(&palette.colors[i])[c] = 0;
        }
    }
    // Later reads reuse this palette until Setup sets the flag again.
    paletteDirty = false;
}

bool cTextureGrid::sCacheEntry::GetData(int level, const IRect& rect, void* dst, int dstStride)
{
    using namespace TextureCacheEntryDetail;
    using namespace DataStorage;
    // The level is checked here, before any branch uses it as an index.
    if (textureFormat == 8 || !pyramid || level < 0 || level >= pyramid->levelCount())
        return false;
    DataPyramid::Level& lv = pyramid->level(level);
    auto* out = static_cast<uint8_t*>(dst);
    const unsigned stride = unsigned(dstStride);

    switch (fetchMode) {
    case FetchPalette:
        if (paletteDirty)
            refreshPalette(true, false);
        lv.getIndexedData(rect, dst, stride, &palette);
        return true;
    case FetchConvertedCopy:
        // The copy has its own number of levels, so it is checked separately from the pyramid.
        if (level >= copy.levelCount())
            return false;
        fetchConverted(*pyramid, level, rect, dst, dstStride);
        return true;
    default: break;
    }

    // Alpha is masked out so that it does not affect the ink test. With Cyan alone (id 5) the
    // value is 0x20, which has no bit outside kInkBits, so channelCopy inverts it; a set with no
    // colour at all takes the plain read.
    const uint32_t shown = channels.bits() & kColorBits;
    if (!hideChannels) {
        if (pyramid->palette())
            lv.getIndexedData(rect, dst, stride, pyramid->palette().get());
        else if (shown != 0 && (shown & ~kInkBits) == 0)
            channelCopy(*pyramid, level, rect, out, dstStride, false);
        else
            lv.getData(rect, dst, stride, displayFormat);
        return true;
    }
    if (pyramid->palette()) {
        // Clearing the hidden bytes once in the palette hides the channel for all pixels that look
        // it up.
        if (paletteDirty)
            refreshPalette(false, true);
        lv.getIndexedData(rect, dst, stride, &palette);
    } else {
        channelCopy(*pyramid, level, rect, out, dstStride, true);
    }
    return true;
}

void cTextureGrid::sCacheEntry::channelCopy(DataStorage::DataPyramid& pyr, int level, const IRect& rect, uint8_t* dst,
                                            int dstStride, bool hiding)
{
    using namespace TextureCacheEntryDetail;
    using namespace DataStorage;
    DataPyramid::Level& lv = pyr.level(level);
    // Pixels of the rectangle outside the level are left unwritten.
    const IRect R = rect.intersected(lv.rect());
    if (R.isEmpty())
        return;
    const int step = displayFormat.pixelSize();
    const int tilesPerRow = lv.sizeInTiles().w;
    for (int k = 0; k < displayFormat.count(); ++k) {
        const int v = displayFormat.id(k);
        // A blank slot has no channel behind it, so its byte in the destination is not touched.
        if (v == 0)
            continue;
        const int offset = displayFormat.offset(k);
        // Positions are measured from rect and not from the clipped R, so clipped pieces still
        // land in their place. With rect.left 100, piece.left 128, a step of 4 and an offset of 2,
        // the first byte is 28 x 4 + 2 = 114 into its row.
        auto at = [&](const IRect& piece) {
            return dst + size_t(piece.top - rect.top) * size_t(dstStride) +
                   size_t(piece.left - rect.left) * size_t(step) + size_t(offset);
        };
        if (hiding && levelFormat.hasChannel(v) && !fetchFormat.hasChannel(v)) {
            const uint8_t zero = 0;
            fillPixelChannel(at(R), &zero, 1, R.width(), R.height(), step, dstStride);
            continue;
        }
        // A missing alpha becomes opaque; another missing channel leaves the destination bytes as
        // they were.
        if (!lv.hasChannel(v)) {
            if (v == ChannelId::Alpha) {
                const uint8_t opaque = 255;
                fillPixelChannel(at(R), &opaque, 1, R.width(), R.height(), step, dstStride);
            }
            continue;
        }
        const DataChannel* ch = lv.channel(R, v);
        if (!ch)
            continue;
        const int type = lv.channelType(v);
        const int elementSize = elementTypeSize(type);
        const bool ink = isInk(v);
        DataChannel::TileReadOnly reader(ch);
        forEachTilePart(R, tilesPerRow, [&](int tileNum, const IRect& piece) {
            uint8_t* d = at(piece);
            if (ch->isTileUniform(tileNum)) {
                // Eight bytes hold the widest sample type, a double.
                uint8_t value[8] = {};
                uint8_t byte = 0;
                ch->tileValue(tileNum, value);
                if (!convertMemory(&byte, value, ElementType::UInt8, type, 1))
                    return;
                // The inversion follows the conversion to 8 bits, so a full-ink 16-bit value goes
                // from 65535 to 255 and then to 0.
                if (ink)
                    byte = uint8_t(255 - byte);
                fillPixelChannel(d, &byte, 1, piece.width(), piece.height(), step, dstStride);
                return;
            }
            // Reached only for tiles with varying content; uniform ones were filled from their
            // single value without opening the tile.
            reader.switchTo(tileNum);
            const auto* tile = static_cast<const uint8_t*>(reader.data());
            if (!tile)
                return;
            // Finds the first sample inside the tile: for a piece at left 130, top 65, that is row
            // 1, column 2, so sample 1 x 64 + 2 = 66, or byte 132 for 16-bit data.
            const uint8_t* s = tile + (size_t(piece.top % kTile) * kTile + size_t(piece.left % kTile)) * elementSize;
            // Source rows span the whole tile even when the piece is narrower.
            const int srcStride = kTile * elementSize;
            if (!ink) {
                convertMemory2D(d, s, ElementType::UInt8, type, piece.width(), piece.height(), step, elementSize,
                                dstStride, srcStride);
                return;
            }
            switch (type) {
            case ElementType::UInt8:
                copyInkToU8(d, s, piece.width(), piece.height(), step, elementSize, dstStride, srcStride);
                break;
            case ElementType::UInt16:
                copyInkToU8(d, reinterpret_cast<const uint16_t*>(s), piece.width(), piece.height(), step, elementSize,
                            dstStride, srcStride);
                break;
            case ElementType::Float:
                copyInkToU8(d, reinterpret_cast<const float*>(s), piece.width(), piece.height(), step, elementSize,
                            dstStride, srcStride);
                break;
            case ElementType::Double:
                copyInkToU8(d, reinterpret_cast<const double*>(s), piece.width(), piece.height(), step, elementSize,
                            dstStride, srcStride);
                break;
            default:
                // The bytes of this tile stay unwritten, and the loop goes on with the next one.
                qCCritical(dataViewLog, "can't convert memory for src type: %d, dst type: %d\n", type, -1);
                break;
            }
        });
    }
}

void cTextureGrid::sCacheEntry::fetchConverted(DataStorage::DataPyramid& pyr, int level, const IRect& rect, void* dst,
                                               int dstStride)
{
    using namespace TextureCacheEntryDetail;
    using namespace DataStorage;
    PlanePyramid::Level& cl = copy.level(level);
    PixelPlane& plane = cl.plane();
    const PixelFormat planeFormat = plane.pixelFormat(ChannelSet(0x3FFFEu));
    const int first = planeFormat.isEmpty() ? 0 : planeFormat.id(0);
    // Limits the work to what is both outdated and requested; an area converted earlier is read
    // straight from the copy.
    const Region G = Region::intersected(cl.regions().region(first), rect);
    if (!G.isEmpty() && converter) {
        DataPyramid::Level& lv = pyr.level(level);
        const int inSize = fetchFormat.pixelSize();
        const int outSize = copyFormat.pixelSize();
        // A piece never exceeds one tile, so one tile of pixels is enough for both buffers. They
        // must be two separate buffers because input and output are in use together.
        const int n = kTile * kTile;
        auto* in = static_cast<uint8_t*>(threadLocalBuffer(size_t(n) * size_t(inSize), false));
        auto* outBuf = static_cast<uint8_t*>(threadLocalBuffer2(size_t(n) * size_t(outSize), false));
        // A hidden channel reaches the converter as neutral grey (Lab) or 0.
        const bool someHidden = !(fetchFormat == levelFormat);
        // The fill is done once for all tiles. Pieces are packed at the same pixel size whatever
        // their width, so a hidden sample stays at the same offset in each pixel and keeps its
        // fill while the visible ones are overwritten.
        if (someHidden) {
            std::memset(in, 0, size_t(n) * size_t(inSize));
            if (colorChannelsOf(levelFormat) == kLabSet) {
                std::vector<uint8_t> pixel(size_t(inSize), 0);
                CMM::cProfile::ptr_t labProfile = CMM::profileOf(pyr.profile());
                // The neutral value has to be encoded by a Lab profile, so a missing or different
                // kind of profile is replaced by the default Lab one.
                if (!labProfile || colorModelOf(labProfile->colorSpace) != ColorSpace_LAB)
                    labProfile = profileByName(cManagerCMM_Profile::DefaultProfileName(ColorSpace_LAB));
                neutralLabPixel(levelFormat, labProfile, pixel.data());
                fillPixelRow(in, pixel.data(), inSize, n);
            }
        }
        const int tilesPerRow = lv.sizeInTiles().w;
        // The source channels, brought up to date over the area.
        std::vector<int> sourceIds;
        for (int k = 0; k < fetchFormat.count(); ++k)
            if (fetchFormat.id(k) != 0)
                sourceIds.push_back(fetchFormat.id(k));
        for (const IRect& outdated : G.rects()) {
            const IRect clipped = outdated.intersected(rect).intersected(lv.rect());
            if (clipped.isEmpty())
                continue;
            std::vector<const DataChannel*> sources;
            // Null entries are kept so that sources and sourceIds share their indices.
            for (int id : sourceIds)
                sources.push_back(lv.channel(clipped, id));
            forEachTilePart(clipped, tilesPerRow, [&](int tileNum, const IRect& piece) {
                bool uniform = true;
                for (const DataChannel* c : sources)
                    if (c && !c->isTileUniform(tileNum))
                        uniform = false;
                // One converted pixel then stands for the whole tile, in place of up to 64 x 64 =
                // 4096.
                if (uniform) {
                    for (size_t i = 0; i < sourceIds.size(); ++i) {
                        const int k = fetchFormat.indexOf(sourceIds[i]);
                        if (sources[i])
                            sources[i]->tileValue(tileNum, in + fetchFormat.offset(k));
                    }
                    sanitizeFloats(in, fetchFormat, 1);
                    converter->transform(in, outBuf, 1);
                    for (int k = 0; k < copyFormat.count(); ++k) {
                        DataChannel* c = plane.channelForWrite(copyFormat.id(k));
                        // Fills the entire tile even if the piece covers part of it, which fits
                        // because the source has one value throughout.
                        if (c)
                            c->fillTile(tileNum, outBuf + copyFormat.offset(k));
                    }
                    return;
                }
                // Rows are packed without gaps, so the piece can go to the converter as a single
                // run of width x height pixels.
                const unsigned inStride = unsigned(piece.width() * inSize);
                lv.getData(piece, in, inStride, fetchFormat);
                const int count = piece.width() * piece.height();
                sanitizeFloats(in, fetchFormat, count);
                converter->transform(in, outBuf, count);
                setData(plane, piece, outBuf, unsigned(piece.width() * outSize), copyFormat);
            });
        }
        // Done after the loop, once the new pixels are in the planes. Skipping it would convert
        // the same area again on each read.
        cl.regions().subtract(planeFormat.channelSet(), rect);
    }
    // Runs even when nothing was outdated, and arranges the separate planes into the texture pixel
    // layout.
    getData(plane, rect, dst, unsigned(dstStride), displayFormat);
}

} // namespace Pelor::GPU
