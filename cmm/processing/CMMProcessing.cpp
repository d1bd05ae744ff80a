/*
 * Translates between pixel formats and the colour engine's format words, and builds processings
 * that run a transform over pixels. createCMMProcessing is the main path: it settles the two
 * profiles, turns both layouts into words, gets a transform from the manager and passes it to
 * createXFormProcessing, which picks a ready-made static processor for the exact pair of words or
 * falls back to cDefCMMProcessing. An empty pointer means either that nothing needs converting or
 * that no conversion can be made, and callers cannot tell which.
 */
#include "cmm/processing/CMMProcessing.h"

#include "cmm/core/Log.h"
#include "cmm/manager/ManagerProfile.h"
#include "cmm/pixel/FastPaths.h"
#include "cmm/pixel/RunRows.h"
#include "cmm/processing/StaticProcessing.h"
#include "cmm/profile/ProfileMatch.h"

#include <array>

namespace Pelor::DataStorage {

using CMM::cProfile;
using CMM::cXForm;

namespace Detail {
extern const std::array<StaticEntry, 128> StaticIntegerA;
extern const std::array<StaticEntry, 128> StaticIntegerB;
extern const std::array<StaticEntry, 64> StaticFloat;
extern const std::array<StaticEntry, 25> StaticReversed;

// Searches the tables in turn for an entry matching both words exactly and returns null when none
// does. The caller takes ownership of the new object.
CMM::cProcessing* CreateStaticProcessing(uint32_t in, uint32_t out, const cXForm::ptr_t& xform)
{
    auto find = [&](const auto& table) -> CMM::cProcessing* {
        for (const StaticEntry& e : table)
            if (e.in == in && e.out == out)
                return e.make(xform);
        return nullptr;
    };
    if (auto* p = find(StaticIntegerA))
        return p;
    if (auto* p = find(StaticIntegerB))
        return p;
    if (auto* p = find(StaticFloat))
        return p;
    return find(StaticReversed);
}
} // namespace Detail

namespace {

// Ties a colour kind to the model number and channel count of a format word. The order of ids is
// the order that counts as not reversed; unused places are 0.
struct KindInfo {
    int kind;
    int model;
    int colors;
    int ids[4];
};

constexpr KindInfo Kinds[] = {
    {ColorSpace_Gray, 5, 1, {ChannelId::Gray}},
    {ColorSpace_RGB, 6, 3, {ChannelId::Red, ChannelId::Green, ChannelId::Blue}},
    {ColorSpace_CMYK, 8, 4, {ChannelId::Cyan, ChannelId::Magenta, ChannelId::Yellow, ChannelId::Black}},
    {ColorSpace_LAB, 4, 3, {ChannelId::L, ChannelId::A, ChannelId::B}},
};

// Null for kinds that no format word describes, such as indexed and unknown.
const KindInfo* kindInfo(int kind)
{
    for (const KindInfo& k : Kinds)
        if (k.kind == kind)
            return &k;
    return nullptr;
}

bool isColorId(int id)
{
    return id >= 1 && id <= 12;
}

} // namespace

int colorKindOfFormat(const PixelFormat& format)
{
    // Bits 1..12 are the colour ids, so Alpha and other extras do not affect the kind. The set
    // must match exactly: Red and Green without Blue is unknown.
    const uint32_t colors = format.channelSet().bits() & 0x1FFE;
    switch (colors) {
    case 1u << ChannelId::Gray: return ColorSpace_Gray;
    case (1u << ChannelId::Red) | (1u << ChannelId::Green) | (1u << ChannelId::Blue): return ColorSpace_RGB;
    case (1u << ChannelId::Cyan) | (1u << ChannelId::Magenta) | (1u << ChannelId::Yellow) | (1u << ChannelId::Black):
        return ColorSpace_CMYK;
    case (1u << ChannelId::L) | (1u << ChannelId::A) | (1u << ChannelId::B): return ColorSpace_LAB;
    case 1u << ChannelId::Indexed: return ColorSpace_Indexed;
    default: return ColorSpace_Unknown;
    }
}

// Returns 0 for any layout a word cannot express. Colours must be adjacent, in forward or backward
// order, with the extras all before or all after them. BGRA8 gives 0x60019 for three 8-bit RGB
// channels, plus 0x400 for reversed, 0x80 for one extra and 0x800 for its place: 0x60C99.
uint32_t cmmFormatFromPixelFormat(const PixelFormat& format)
{
    if (format.isEmpty())
        return 0;
    if (format.commonType() == 0) {
        CMM::LogCritical("Not identical pixel type in Pelor pixel format not supported");
        return 0;
    }
    const KindInfo* k = kindInfo(colorKindOfFormat(format));
    if (!k)
        return 0;
    bool reversed = false;
    if (k->colors > 1) {
        int step = 0;
        for (int i = 1; i < k->colors; ++i) {
            // Neighbouring colours must lie one place apart and keep one direction. In BGRA, Red,
            // Green and Blue are at 2, 1 and 0, so each step is -1; in RBG the first step is 2 and
            // the layout is refused.
            const int d = format.indexOf(k->ids[i]) - format.indexOf(k->ids[i - 1]);
            if ((d != 1 && d != -1) || (step != 0 && d != step))
                return 0;
            step = d;
        }
        reversed = step == -1;
    }
    int size;
    switch (format.commonType()) {
    case ElementType::UInt8: size = 1; break;
    case ElementType::UInt16: size = 2; break;
    case ElementType::Float: size = 0; break;
    default: return 0;
    }
    uint32_t word = (uint32_t(k->model) << 16) | (uint32_t(k->colors) << 3) | uint32_t(size) | (reversed ? 0x400u : 0u);

    ChannelSet distinct;
    for (int c = 0; c < format.count(); ++c)
        distinct.insert(format.id(c));
    const int extras = distinct.count() - k->colors;
    if (extras <= 0)
        return word;
    const int n = format.count();
    // The last channel tells which end the extras are on; the loops then refuse layouts with
    // extras at both ends.
    if (isColorId(format.id(n - 1))) {
        for (int c = 0; c < extras; ++c)
            if (isColorId(format.id(c)))
                return 0;
        word |= (uint32_t(extras) & 7) << 7;
        // The extras-first bit describes the pixel before reversal, so extras in front set it on
        // forward colours, and extras at the end set it on reversed ones.
        if (!reversed)
            word |= 0x800;
    } else {
        for (int c = n - extras; c < n; ++c)
            if (c < 0 || isColorId(format.id(c)))
                return 0;
        word |= (uint32_t(extras) & 7) << 7;
        if (reversed)
            word |= 0x800;
    }
    return word;
}

PixelFormat pixelFormatFromCMMFormat(uint32_t word)
{
    const CMM::cColorFormat f(word);
    if (f.Flavor()) {
        CMM::LogCritical("CMM Flavor in color format not supported");
        return {};
    }
    if (f.SizeCode() >= 3)
        return {};
    const int type = f.SizeCode() == 0 ? ElementType::Float : (f.SizeCode() == 1 ? ElementType::UInt8 : ElementType::UInt16);
    std::vector<int> ids;
    for (const KindInfo& k : Kinds)
        if (k.model == f.ColorModel()) {
            // A model that is not in the table leaves ids empty, and so gives an empty format.
            ids.assign(k.ids, k.ids + k.colors);
            if (f.Extras() == 1)
                ids.push_back(ChannelId::Alpha);
        }
    if (ids.size() > 1) {
        // Rotation has to come before reversal to mirror how the word is built. For BGRA8, R G B A
        // becomes A R G B and then B G R A; the other order would give R A B G.
        if (f.ExtrasFirst())
            std::rotate(ids.begin(), ids.end() - 1, ids.end());
        if (f.Reverse())
            std::reverse(ids.begin(), ids.end());
    }
    PixelFormat format;
    for (int id : ids)
        format.append(id, type);
    return format;
}

// The transform is dereferenced for its formats at once, so it must not be null;
// createXFormProcessing checks this first.
cDefCMMProcessing::cDefCMMProcessing(const cXForm::ptr_t& transform)
    : tDynamicProcessor(transform->inputFormat, transform->outputFormat)
{
    xformHandle = transform;
}

cDefCMMProcessing::~cDefCMMProcessing() = default;

void cDefCMMProcessing::transform(const void* src, void* dst, int count)
{
    // An unusable transform or a count of 0 or less leaves dst untouched.
    const cXForm* t = xformHandle.get();
    if (!t || !t->IsUsable() || !IsRunnable() || count <= 0)
        return;
    // The accelerated runs follow the engine's Lab rules: only for words that
    // are not Lab.
    if (t->fastPath && !Input().IsLab() && !Output().IsLab() && Input().Word() == t->inputFormat
        && Output().Word() == t->outputFormat) {
        // The fast path belongs to the transform's own two formats, hence the test that this
        // processing's words still equal them.
        const CMM::Detail::sFastPath& fast = *t->fastPath;
        CMM::Detail::RunThroughRows(static_cast<const uint8_t*>(src), static_cast<uint8_t*>(dst), size_t(count),
            size_t(Input().PixelSize()), size_t(Output().PixelSize()),
            [&](const uint8_t* s, uint8_t* d, size_t n) { fast.Run(*t, s, d, n); });
        return;
    }
    Run(src, dst, count, *t);
}

ProcessingPtr createXFormProcessing(const cXForm::ptr_t& xform)
{
    if (!xform || !xform->IsUsable()) {
        CMM::LogCritical("XForm not valid");
        return {};
    }
    const CMM::cColorFormat in(xform->inputFormat), out(xform->outputFormat);
    if (in.LayoutFlag() || in.Flavor() || out.LayoutFlag() || out.Flavor()) {
        CMM::LogCritical("Pixel format not supported");
        return {};
    }
    // Static processors are looked for only with plain channel order, one of the four models of
    // the Kinds table, at most one extra and both sides integer or both float. BGRA8 is reversed,
    // so it goes to the dynamic processing.
    const bool ordered = in.Reverse() || in.ExtrasFirst() || out.Reverse() || out.ExtrasFirst();
    auto plainModel = [](int m) { return m == 4 || m == 5 || m == 6 || m == 8; };
    const bool integer = (in.SizeCode() == 1 || in.SizeCode() == 2) && (out.SizeCode() == 1 || out.SizeCode() == 2);
    const bool floats = in.SizeCode() == 0 && out.SizeCode() == 0;
    if (!ordered && (integer || floats) && plainModel(in.ColorModel()) && plainModel(out.ColorModel())
        && in.Extras() <= 1 && out.Extras() <= 1)
        if (CMM::cProcessing* p = Detail::CreateStaticProcessing(in.Word(), out.Word(), xform))
            return ProcessingPtr(p);
    return ProcessingPtr(new cDefCMMProcessing(xform));
}

// Null profiles are replaced in the caller's variables by the working profiles of their kinds, and
// stay replaced even when the result is empty.
ProcessingPtr createCMMProcessing(const PixelFormat& srcFormat, cProfile::ptr_t& srcProfile,
    const PixelFormat& dstFormat, cProfile::ptr_t& dstProfile, const sXFormOptions& options)
{
    const int srcKind = colorKindOfFormat(srcFormat), dstKind = colorKindOfFormat(dstFormat);
    // Tested before the defaults are filled in, so two null profiles of one kind return without
    // needing the manager.
    if (srcProfile == dstProfile && srcKind == dstKind)
        return {};
    cManagerCMM_Profile* manager = cManagerCMM_Profile::Instance();
    if (!manager)
        return {};
    if (!srcProfile && srcKind != ColorSpace_Unknown)
        srcProfile = manager->GetProfile(manager->WorkingProfileName(srcKind));
    if (!dstProfile && dstKind != ColorSpace_Unknown)
        dstProfile = manager->GetProfile(manager->WorkingProfileName(dstKind));
    // One profile on both sides (one object, or two of the same bytes)
    // changes no colour.
    if ((srcKind == dstKind && CMM::SameProfile(srcProfile.get(), dstProfile.get())) || !srcProfile || !dstProfile)
        return {};
    const uint32_t srcWord = cmmFormatFromPixelFormat(srcFormat), dstWord = cmmFormatFromPixelFormat(dstFormat);
    if (!srcWord || !dstWord)
        return {};
    const cXForm::ptr_t xform = manager->XFormManager()->GetXForm(srcProfile, srcWord, dstProfile, dstWord, options);
    if (!xform || !xform->IsUsable())
        return {};
    return createXFormProcessing(xform);
}

void qColorFromLab(const CMM::sCIELab& lab, QColor& color, cProfile* rgbProfile)
{
    const PixelFormat labFormat({ChannelId::L, ChannelId::A, ChannelId::B}, ElementType::Float);
    const PixelFormat rgbFormat({ChannelId::Red, ChannelId::Green, ChannelId::Blue}, ElementType::Float);
    sXFormOptions options;
    options.intent = 0;
    // The null source is replaced by the working Lab profile, and a null rgbProfile by the working
    // RGB one. Without a processing, color stays as it was.
    cProfile::ptr_t source, destination(rgbProfile);
    const ProcessingPtr p = createCMMProcessing(labFormat, source, rgbFormat, destination, options);
    if (!p)
        return;
    // Scales Lab to the 0..1 floats the transform reads. 255.99609375 is 65535 / 256, so a = 0
    // becomes 32768 / 65535, just above one half, and L = 100 becomes 1.
    const float in[3] = {lab.L / 100.0f, (lab.a + 128.0f) / 255.99609375f, (lab.b + 128.0f) / 255.99609375f};
    float out[3] = {0, 0, 0};
    p->transform(in, out, 1);
    color.setRgbF(out[0], out[1], out[2], 1.0);
}

} // namespace Pelor::DataStorage
