#include "RPC/HostPlane.h"

#include "RPC/GlueAPI.h"
#include "RPC/HostCalls.h"
#include "RPC/HostInterface.h"
#include "cmm/core/Signature.h"
#include "cmm/manager/ManagerProfile.h"
#include "cmm/planes/PlaneConversion.h"
#include "cmm/profile/ProfileMatch.h"
#include "cmm/transform/ProfileUse.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/conversions/SampleConversion.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/simd/ConvertRow.h"
#include "datastorage/simd/SimdLevel.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace Pelor::Glue {

using namespace Pelor::DataStorage;

namespace {

struct ModeInfo {
    int16_t mode;
    int channels[4];
    int colourPlanes;
    int type;
    int bits;
    int profileKind; // ColorSpace_*; Unknown: the document has no profile kind
};

// The host image modes the transfer supports.
constexpr ModeInfo modes[] = {
    {plugInModeGrayScale, {ChannelId::Gray}, 1, ElementType::UInt8, 8, ColorSpace_Gray},
    {plugInModeRGBColor, {ChannelId::Red, ChannelId::Green, ChannelId::Blue}, 3, ElementType::UInt8, 8,
     ColorSpace_RGB},
    {plugInModeCMYKColor, {ChannelId::Cyan, ChannelId::Magenta, ChannelId::Yellow, ChannelId::Black}, 4,
     ElementType::UInt8, 8, ColorSpace_CMYK},
    {plugInModeLabColor, {ChannelId::L, ChannelId::A, ChannelId::B}, 3, ElementType::UInt8, 8, ColorSpace_LAB},
    {plugInModeGray16, {ChannelId::Gray}, 1, ElementType::UInt16, 16, ColorSpace_Gray},
    {plugInModeRGB48, {ChannelId::Red, ChannelId::Green, ChannelId::Blue}, 3, ElementType::UInt16, 16,
     ColorSpace_RGB},
    {plugInModeLab48, {ChannelId::L, ChannelId::A, ChannelId::B}, 3, ElementType::UInt16, 16, ColorSpace_LAB},
    {plugInModeCMYK64, {ChannelId::Cyan, ChannelId::Magenta, ChannelId::Yellow, ChannelId::Black}, 4,
     ElementType::UInt16, 16, ColorSpace_CMYK},
    {plugInModeRGB96, {ChannelId::Red, ChannelId::Green, ChannelId::Blue}, 3, ElementType::Float, 32,
     ColorSpace_Unknown},
    {plugInModeGray32, {ChannelId::Gray}, 1, ElementType::Float, 32, ColorSpace_Unknown},
};

const ModeInfo* modeInfo(int16_t mode)
{
    for (const ModeInfo& m : modes)
        if (m.mode == mode)
            return &m;
    return nullptr;
}

int bitsOf(int16_t mode)
{
    const ModeInfo* m = modeInfo(mode);
    return m ? m->bits : -1;
}

bool isCmyk(int id) { return id >= ChannelId::Cyan && id <= ChannelId::Black; }

// Float to integer: integer part of v x full + 0.5, saturated, NaN as 0.
template <class T>
T roundedFromFloat(float v, float full)
{
    const float x = v * full + 0.5f;
    if (!(x >= 0.0f))
        return 0;
    if (x >= full)
        return T(full);
    return T(x);
}

// The record's request rectangles: the 32-bit record of large images,
// otherwise the 16-bit fields.
void setRequestRect(FilterRecord& f, bool input, const IRect& r)
{
    if (f.bigDocumentData) {
        (input ? f.bigDocumentData->inRect : f.bigDocumentData->outRect) = {r.top, r.left, r.bottom, r.right};
        return;
    }
    (input ? f.inRect : f.outRect) = {int16_t(r.top), int16_t(r.left), int16_t(r.bottom), int16_t(r.right)};
}

void clearRect(FilterRecord& f, Rect16 FilterRecord::*small, Rect32 BigDocumentRecord::*big)
{
    f.*small = Rect16{};
    if (f.bigDocumentData)
        f.bigDocumentData->*big = Rect32{};
}

IRect clipped(IRect r, const IRect& image)
{
    if (!r.isEmpty()) {
        r.left = std::max(r.left, image.left);
        r.top = std::max(r.top, image.top);
        r.right = std::min(r.right, image.right);
        r.bottom = std::min(r.bottom, image.bottom);
    }
    return r;
}

} // namespace

const QLoggingCategory& hostPluginLogCategory()
{
    static const QLoggingCategory* category = new QLoggingCategory("lib.adobeplugin");
    return *category;
}

IRect hostImageRect()
{
    const FilterRecord* f = currentFilterRecord();
    if (!f)
        return IRect();
    if (f->bigDocumentData)
        return IRect(0, 0, f->bigDocumentData->wholeSize.h, f->bigDocumentData->wholeSize.v);
    return IRect(0, 0, f->wholeSize.h, f->wholeSize.v);
}

PixelFormat hostPixelFormat(bool withAlpha)
{
    const FilterRecord* f = currentFilterRecord();
    const ModeInfo* m = f ? modeInfo(f->imageMode) : nullptr;
    if (!m) {
        qCritical("Unknown host bit depth: %d\n", f ? bitsOf(f->imageMode) : -1);
        return PixelFormat();
    }
    ChannelSet set;
    for (int i = 0; i < m->colourPlanes; ++i)
        set.insert(m->channels[i]);
    if (withAlpha || f->inTransparencyMask != 0)
        set.insert(ChannelId::Alpha);
    return PixelFormat(set, m->type);
}

namespace {

// The document profile of the current start call.
struct DocumentProfile {
    std::mutex mutex;
    CMM::cProfile::ptr_t profile;
};

DocumentProfile& documentProfile()
{
    static DocumentProfile cache;
    return cache;
}

// The profile the host embeds in the document, null when there is none or it
// does not parse. The handle is read with the smaller of the record's size
// and the handle's own: the locked copy holds only the handle's bytes.
CMM::cProfile::ptr_t embeddedProfile(const FilterRecord& f)
{
    const PIHandle h = f.iCCprofileData;
    if (!h || f.iCCprofileSize <= 0)
        return {};
    const int32_t handleSize = hostGetHandleSize(h);
    int32_t size = std::min(f.iCCprofileSize, handleSize);
    if (size != f.iCCprofileSize)
        qCWarning(hostPluginLogCategory(), "ICC profile of %d bytes in a handle of %d bytes\n", f.iCCprofileSize,
                  handleSize);
    if (size <= 0)
        return {};
    int32_t locked = 0;
    const char* bytes = hostLockHandle(h, false, &locked);
    if (!bytes)
        return {};
    size = std::min(size, locked);
    CMM::cProfile::ptr_t profile(new CMM::cProfile);
    if (!profile->LoadFromMemory(bytes, size)) {
        qCCritical(hostPluginLogCategory(), "The document's profile of %d bytes does not read: it is not used\n", size);
        profile.reset();
    }
    hostUnlockHandle(h);
    return profile;
}

CMM::cProfile::ptr_t workingProfile(int kind)
{
    cManagerCMM_Profile* manager = cManagerCMM_Profile::Instance();
    return manager ? manager->GetProfile(manager->WorkingProfileName(kind)) : CMM::cProfile::ptr_t();
}

// Profiles that stand for "no particular profile" in the host: replaced by
// the working profile of the kind. A profile of another colour space is one;
// a profile described as a placeholder is one only when it holds the working
// profile's colours (ProfileMatch.h: its curves and colorants, or what its
// tables give on a grid), so that the replacement changes no colour: a
// linear "sRGB linear" space, or a CMYK profile described "CMYK virtual
// profile" over tables of its own, is a profile of its own. The colours
// are the working profile's as the document's samples (`elementType`)
// see them: 16-bit and float ones only where the two are one profile.
bool isPlaceholder(const CMM::cProfile& p, int kind, int elementType)
{
    const QString* text = p.Tag<QString>(CMM::Sig("desc"));
    const QString description = text ? *text : QString();
    uint32_t space = 0;
    bool named = false;
    switch (kind) {
    case ColorSpace_Gray:
        space = CMM::Sig("GRAY");
        named = description == QLatin1String("Gray D50 virtual profile");
        break;
    case ColorSpace_RGB:
        space = CMM::Sig("RGB ");
        named = description.left(4) == QLatin1String("sRGB");
        break;
    case ColorSpace_CMYK:
        space = CMM::Sig("CMYK");
        named = description == QLatin1String("CMYK virtual profile");
        break;
    case ColorSpace_LAB:
        space = CMM::Sig("Lab ");
        named = description == QLatin1String("Lab D50 identity");
        break;
    default:
        return false;
    }
    if (p.colorSpace != space)
        return true;
    const CMM::cProfile::ptr_t working = named ? workingProfile(kind) : CMM::cProfile::ptr_t();
    return working && CMM::SameColors(p, *working, elementType);
}

// Whether the run can use the profile in both directions: host colours into
// 8-bit RGB in the working profile, and back. A profile that builds only one
// of the two (a zeroed colourant, a missing output table, a table of the
// wrong channel count) would wreck the image either way. The working RGB
// profile itself (another object of it: the host's copy of the profile the
// settings read from a file) needs no conversion either way.
bool usableBothWays(const CMM::cProfile::ptr_t& profile, const ModeInfo& mode)
{
    const CMM::cProfile::ptr_t working = workingProfile(ColorSpace_RGB);
    if (!working)
        return false;
    if (colorModelOf(profile->colorSpace) == ColorSpace_RGB && CMM::SameProfile(profile.get(), working.get()))
        return true;
    ChannelSet colour;
    for (int i = 0; i < mode.colourPlanes; ++i)
        colour.insert(mode.channels[i]);
    const PixelPlane host(PixelFormat(colour, mode.type), ISize(1, 1), profile);
    const PixelPlane rgb(ChannelSet::of({ChannelId::Red, ChannelId::Green, ChannelId::Blue}), ElementType::UInt8,
                         ISize(1, 1), working);
    return makeColorConversion(host, rgb) && makeColorConversion(rgb, host);
}

} // namespace

CMM::cProfile::ptr_t documentProfileOfMode(CMM::cProfile::ptr_t profile, int16_t imageMode, QString* refusal)
{
    const ModeInfo* m = modeInfo(imageMode);
    const int kind = m ? m->profileKind : ColorSpace_Unknown;
    // A profile the run cannot use both ways counts as none, for loading and
    // saving alike.
    if (profile && kind != ColorSpace_Unknown && colorModelOf(profile->colorSpace) != kind) {
        if (refusal)
            *refusal = QStringLiteral("describes another colour model than the document's");
        profile.reset();
    }
    if (profile && m && !isPlaceholder(*profile, kind, m->type) && !usableBothWays(profile, *m)) {
        if (refusal)
            *refusal = QStringLiteral("cannot convert its colours both ways");
        profile.reset();
    }
    // A profile that describes no picture's colours (a device link, a named
    // colour profile, one with no table from its colours to the connection
    // space, a damaged one) is refused as the file readers refuse it, also
    // where the colour engine builds conversions through its tags: their
    // colours mean nothing (a matrix and curves under 'Lab ' took Lab as RGB).
    if (profile) {
        const QString problem = CMM::InputProblem(*profile);
        if (!problem.isEmpty()) {
            if (refusal)
                *refusal = QStringLiteral("cannot be used: %1").arg(problem);
            profile.reset();
        }
    }
    // An RGB document without a profile is taken as it is.
    if (kind == ColorSpace_RGB && !profile)
        return {};
    if (!profile) {
        profile = workingProfile(kind);
        if (!profile)
            return {};
    }
    if (isPlaceholder(*profile, kind, m ? m->type : ElementType::UInt8))
        profile = workingProfile(kind);
    return profile;
}

CMM::cProfile::ptr_t hostDocumentProfile()
{
    DocumentProfile& cache = documentProfile();
    std::lock_guard<std::mutex> lock(cache.mutex);
    if (cache.profile)
        return cache.profile;
    const FilterRecord* f = currentFilterRecord();
    if (!f)
        return {};
    // The result is cached for the whole start; an RGB document without a
    // profile is asked again next time.
    QString refusal;
    cache.profile = documentProfileOfMode(embeddedProfile(*f), f->imageMode, &refusal);
    if (!refusal.isEmpty())
        qCCritical(hostPluginLogCategory(), "The document's profile %s: it is not used\n", qUtf8Printable(refusal));
    return cache.profile;
}

void forgetHostDocumentProfile()
{
    DocumentProfile& cache = documentProfile();
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.profile.reset();
}

QString hostDocumentTitle()
{
    const FilterRecord* f = currentFilterRecord();
    if (!f || !f->propertyProcs || !f->propertyProcs->getProperty)
        return QString();
    PIHandle handle = 0;
    {
        // The property call uses the channel like every other host call.
        std::lock_guard<std::mutex> lock(hostCallMutex());
        f->propertyProcs->getProperty(fourCC("8BIM"), fourCC("titl"), 0, nullptr, &handle);
    }
    QString title;
    if (handle) {
        const int32_t size = hostGetHandleSize(handle);
        int32_t locked = 0;
        if (size > 0) {
            if (const char* bytes = hostLockHandle(handle, false, &locked)) {
                title = QString::fromUtf8(bytes, std::min(size, locked));
                hostUnlockHandle(handle);
            }
        }
        hostDisposeHandle(handle);
    }
    return title;
}

int hostPlaneIndex(int channelId, bool forLoading)
{
    const FilterRecord* f = currentFilterRecord();
    const ModeInfo* m = f ? modeInfo(f->imageMode) : nullptr;
    const int colourPlanes = m ? m->colourPlanes : 0;
    switch (channelId) {
    case ChannelId::Gray:
    case ChannelId::Red:
    case ChannelId::Cyan:
    case ChannelId::L:
        return 0;
    case ChannelId::Green:
    case ChannelId::Magenta:
    case ChannelId::A:
        return 1;
    case ChannelId::Blue:
    case ChannelId::Yellow:
    case ChannelId::B:
        return 2;
    case ChannelId::Black:
        return 3;
    case ChannelId::Alpha:
        return colourPlanes;
    case ChannelId::Mask: {
        const int transparency = f ? (forLoading ? f->inTransparencyMask : f->outTransparencyMask) : 0;
        return colourPlanes + (transparency != 0 ? 1 : 0);
    }
    default: {
        char text[64];
        std::snprintf(text, sizeof text, "Unsupported channel: %d for host plane\n", channelId);
        throw std::logic_error(text);
    }
    }
}

bool hostToProgramRow(void* dst, const void* src, int programType, int hostType, int count)
{
    int done = 0;
    const bool simd = Simd::level() > 0;
    auto* d8 = static_cast<uint8_t*>(dst);
    auto* d16 = static_cast<uint16_t*>(dst);
    auto* df = static_cast<float*>(dst);
    switch (hostType) {
    case ElementType::UInt8: {
        const auto* s = static_cast<const uint8_t*>(src);
        switch (programType) {
        case ElementType::UInt8:
            std::memcpy(dst, src, size_t(count));
            return true;
        case ElementType::UInt16:
            done = simd ? Simd::convertRow<ElementType::UInt16, ElementType::UInt8>(count, dst, src) : 0;
            for (int i = done; i < count; ++i)
                d16[i] = convertSample<ElementType::UInt16, ElementType::UInt8>(s[i]);
            return true;
        case ElementType::Float:
            done = simd ? Simd::convertRow<ElementType::Float, ElementType::UInt8>(count, dst, src) : 0;
            for (int i = done; i < count; ++i)
                df[i] = convertSample<ElementType::Float, ElementType::UInt8>(s[i]);
            return true;
        default:
            break;
        }
        break;
    }
    case ElementType::UInt16: {
        const auto* s = static_cast<const uint16_t*>(src);
        switch (programType) {
        // The host's 0..32768 scale and the program's meet at the nearest
        // sample both ways (halves up), so that every host sample comes back
        // as it went (rounded down both ways, each one but 0 and 32768 came
        // back one lower).
        case ElementType::UInt8:
            for (int i = 0; i < count; ++i)
                d8[i] = uint8_t((uint32_t(std::min<uint16_t>(s[i], 32768)) * 255 + 16384) / 32768);
            return true;
        case ElementType::UInt16:
            for (int i = 0; i < count; ++i)
                d16[i] = uint16_t((uint32_t(std::min<uint16_t>(s[i], 32768)) * 65535 + 16384) / 32768);
            return true;
        case ElementType::Float:
            for (int i = 0; i < count; ++i)
                df[i] = float(std::min<uint16_t>(s[i], 32768)) / 32768.0f;
            return true;
        default:
            break;
        }
        break;
    }
    case ElementType::Float: {
        const auto* s = static_cast<const float*>(src);
        switch (programType) {
        case ElementType::UInt8:
            done = simd ? Simd::convertRow<ElementType::UInt8, ElementType::Float>(count, dst, src) : 0;
            for (int i = done; i < count; ++i)
                d8[i] = roundedFromFloat<uint8_t>(s[i], 255.0f);
            return true;
        case ElementType::UInt16:
            done = simd ? Simd::convertRow<ElementType::UInt16, ElementType::Float>(count, dst, src) : 0;
            for (int i = done; i < count; ++i)
                d16[i] = roundedFromFloat<uint16_t>(s[i], 65535.0f);
            return true;
        case ElementType::Float:
            std::memcpy(dst, src, size_t(count) * 4);
            return true;
        default:
            break;
        }
        break;
    }
    default:
        qCCritical(hostPluginLogCategory(), "Unknown host channel type: %d", hostType);
        return false;
    }
    qCCritical(hostPluginLogCategory(), "Unknown pelor channel type: %d", programType);
    return false;
}

bool programToHostRow(void* dst, const void* src, int hostType, int programType, int count)
{
    int done = 0;
    const bool simd = Simd::level() > 0;
    switch (hostType) {
    case ElementType::UInt8: {
        auto* d = static_cast<uint8_t*>(dst);
        switch (programType) {
        case ElementType::UInt8:
            std::memcpy(dst, src, size_t(count));
            return true;
        case ElementType::UInt16: {
            const auto* s = static_cast<const uint16_t*>(src);
            done = simd ? Simd::convertRow<ElementType::UInt8, ElementType::UInt16>(count, dst, src) : 0;
            for (int i = done; i < count; ++i)
                d[i] = convertSample<ElementType::UInt8, ElementType::UInt16>(s[i]);
            return true;
        }
        case ElementType::Float: {
            const auto* s = static_cast<const float*>(src);
            done = simd ? Simd::convertRow<ElementType::UInt8, ElementType::Float>(count, dst, src) : 0;
            for (int i = done; i < count; ++i)
                d[i] = roundedFromFloat<uint8_t>(s[i], 255.0f);
            return true;
        }
        default:
            break;
        }
        break;
    }
    case ElementType::UInt16: {
        auto* d = static_cast<uint16_t*>(dst);
        switch (programType) {
        case ElementType::UInt8: {
            const auto* s = static_cast<const uint8_t*>(src);
            for (int i = 0; i < count; ++i)
                d[i] = uint16_t((uint32_t(s[i]) * 32768 + 127) / 255);
            return true;
        }
        case ElementType::UInt16: {
            const auto* s = static_cast<const uint16_t*>(src);
            for (int i = 0; i < count; ++i)
                d[i] = uint16_t((uint32_t(s[i]) * 32768 + 32767) / 65535);
            return true;
        }
        case ElementType::Float: {
            const auto* s = static_cast<const float*>(src);
            for (int i = 0; i < count; ++i) {
                const float v = s[i] == s[i] ? std::min(std::max(s[i], 0.0f), 1.0f) : 0.0f;
                d[i] = uint16_t(v * 32768.0f + 0.5f);
            }
            return true;
        }
        default:
            break;
        }
        break;
    }
    case ElementType::Float: {
        auto* d = static_cast<float*>(dst);
        switch (programType) {
        case ElementType::UInt8: {
            const auto* s = static_cast<const uint8_t*>(src);
            done = simd ? Simd::convertRow<ElementType::Float, ElementType::UInt8>(count, dst, src) : 0;
            for (int i = done; i < count; ++i)
                d[i] = convertSample<ElementType::Float, ElementType::UInt8>(s[i]);
            return true;
        }
        case ElementType::UInt16: {
            const auto* s = static_cast<const uint16_t*>(src);
            done = simd ? Simd::convertRow<ElementType::Float, ElementType::UInt16>(count, dst, src) : 0;
            for (int i = done; i < count; ++i)
                d[i] = convertSample<ElementType::Float, ElementType::UInt16>(s[i]);
            return true;
        }
        case ElementType::Float:
            std::memcpy(dst, src, size_t(count) * 4);
            return true;
        default:
            break;
        }
        break;
    }
    default:
        qCCritical(hostPluginLogCategory(), "Unknown host channel type: %d", hostType);
        return false;
    }
    qCCritical(hostPluginLogCategory(), "Unknown pelor channel type: %d", programType);
    return false;
}

namespace {

// Inverts count samples of an element type in place; 16-bit samples are
// inverted against full16, stored values above it counting as full16.
bool invertSamples(void* row, int type, int count, uint16_t full16)
{
    switch (type) {
    case ElementType::UInt8:
        for (auto* p = static_cast<uint8_t*>(row); count-- > 0; ++p)
            *p = uint8_t(255 - *p);
        return true;
    case ElementType::UInt16:
        for (auto* p = static_cast<uint16_t*>(row); count-- > 0; ++p)
            *p = uint16_t(full16 - std::min(*p, full16));
        return true;
    case ElementType::Float:
        for (auto* p = static_cast<float*>(row); count-- > 0; ++p)
            *p = 1.0f - *p;
        return true;
    default:
        qCCritical(hostPluginLogCategory(), "Unknown pelor channel type: %d", type);
        return false;
    }
}

} // namespace

bool invertProgramSamples(void* row, int programType, int count)
{
    return invertSamples(row, programType, count, 65535);
}

bool invertHostSamples(void* row, int hostType, int count)
{
    // The host's 16-bit samples run 0..32768.
    return invertSamples(row, hostType, count, 32768);
}

bool loadPlane(DataChannel& target, int channelId, IRect rect)
{
    FilterRecord* f = currentFilterRecord();
    const ModeInfo* m = f ? modeInfo(f->imageMode) : nullptr;
    if (!m) {
        qCCritical(hostPluginLogCategory(), "Unknown host channel type: %d bits\n", f ? bitsOf(f->imageMode) : -1);
        return false;
    }
    const int hostType = m->type;
    clearRect(*f, &FilterRecord::outRect, &BigDocumentRecord::outRect);
    clearRect(*f, &FilterRecord::maskRect, &BigDocumentRecord::maskRect);
    const int plane = hostPlaneIndex(channelId, true);
    f->inLoPlane = f->inHiPlane = int16_t(plane);

    rect = clipped(rect, hostImageRect());
    const int width = rect.width(), height = rect.height();
    if (width <= 0 || height <= 0)
        return false;

    DataChannel loaded(ISize(width, height), target.elementType());
    if (!hostHasPlane(channelId)) {
        loaded.fillRectMax(loaded.rect());
    } else {
        const int programType = target.elementType();
        const int elementSize = loaded.elementSize();
        for (int i = 0; i * 64 < height; ++i) {
            for (int j = 0; j * 64 < width; ++j) {
                const IRect request(rect.left + 64 * j, rect.top + 64 * i, rect.left + std::min(width, 64 * j + 64),
                                    rect.top + std::min(height, 64 * i + 64));
                setRequestRect(*f, true, request);
                if (hostAdvanceState() != noErr)
                    return false;
                DataChannel::TileReadWrite tile(&loaded, loaded.tileNumber(j, i), 0);
                auto* out = static_cast<uint8_t*>(tile.data());
                const auto* in = static_cast<const uint8_t*>(f->inData);
                for (int k = 0; k < request.height(); ++k) {
                    uint8_t* row = out + size_t(k) * 64 * size_t(elementSize);
                    if (!hostToProgramRow(row, in + ptrdiff_t(k) * f->inRowBytes, programType, hostType,
                                          request.width()))
                        return false;
                    if (isCmyk(channelId))
                        invertProgramSamples(row, programType, request.width());
                }
            }
        }
    }
    target.swap(loaded);
    qCDebug(hostPluginLogCategory(), "loadPlane: done\n");
    return true;
}

bool hostHasPlane(int channelId)
{
    const FilterRecord* f = currentFilterRecord();
    if (channelId == ChannelId::Mask)
        return f && f->inLayerMasks != 0;
    if (channelId == ChannelId::Alpha)
        return f && f->inTransparencyMask != 0;
    return true;
}

bool putChannel(const DataChannel& source, int channelId, IRect rect)
{
    FilterRecord* f = currentFilterRecord();
    if (!f)
        return false;
    if ((channelId == ChannelId::Mask && f->outLayerMasks == 0) ||
        (channelId == ChannelId::Alpha && f->outTransparencyMask == 0))
        return true;
    const ModeInfo* m = modeInfo(f->imageMode);
    if (!m) {
        qCCritical(hostPluginLogCategory(), "Unknown host bit depth: %d", bitsOf(f->imageMode));
        return false;
    }
    const int hostType = m->type;
    clearRect(*f, &FilterRecord::maskRect, &BigDocumentRecord::maskRect);
    clearRect(*f, &FilterRecord::inRect, &BigDocumentRecord::inRect);
    const int plane = hostPlaneIndex(channelId, false);
    f->outLoPlane = f->outHiPlane = int16_t(plane);

    rect = clipped(rect, hostImageRect());
    int width = rect.width(), height = rect.height();
    if (width > 0 && height > 0) {
        width = std::min(width, source.width());
        height = std::min(height, source.height());
    }
    if (width <= 0 || height <= 0)
        return false;

    const int programType = source.elementType();
    const int elementSize = source.elementSize();
    // Every pixel of the rectangle is written below, tile row after tile
    // row: the host's pixels there need not come first.
    OutputFilledWhole filled(rect.left, rect.top, rect.left + width, rect.top + height);
    for (int i = 0; i * 64 < height; ++i) {
        for (int j = 0; j * 64 < width; ++j) {
            const IRect request(rect.left + 64 * j, rect.top + 64 * i, rect.left + std::min(width, 64 * j + 64),
                                rect.top + std::min(height, 64 * i + 64));
            setRequestRect(*f, false, request);
            if (hostAdvanceState() != noErr)
                return false;
            DataChannel::TileReadOnly tile(&source, source.tileNumber(j, i));
            const auto* in = static_cast<const uint8_t*>(tile.data());
            auto* out = static_cast<uint8_t*>(f->outData);
            for (int k = 0; k < request.height(); ++k) {
                uint8_t* hostRow = out + ptrdiff_t(k) * f->outRowBytes;
                if (!programToHostRow(hostRow, in + size_t(k) * 64 * size_t(elementSize), hostType, programType,
                                      request.width()))
                    return false;
                if (isCmyk(channelId))
                    invertHostSamples(hostRow, hostType, request.width());
            }
        }
    }
    filled.filled();
    qDebug("putChannel: done\n");
    return true;
}

} // namespace Pelor::Glue
