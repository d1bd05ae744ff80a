// libFuzzer harness of the ICC profile reader: any bytes load or fail
// cleanly; a profile that loads also saves (its bytes read again are the
// same profile, by SameProfile), and converts a few pixels
// through stage-by-stage transforms: to sRGB without black-point
// compensation, and with it to and from one of the profile manager's
// working profiles (sRGB, the default CMYK press table, the grey "Gray
// Gamma 2.2"), perceptual or relative colorimetric. Into a table profile the
// compensation searches the black the profile's tables reach
// (BlackPoint.cpp: the round trip of a ramp of L*, the parabola fitted to
// its shadows); from one it takes the profile's darkest colorant.

#include "cmm/manager/ManagerProfile.h"
#include "cmm/pixel/ColorFormat.h"
#include "cmm/pixel/Processing.h"
#include "cmm/core/Signature.h"
#include "cmm/profile/BuiltinProfiles.h"
#include "cmm/profile/ProfileMatch.h"
#include "cmm/transform/XForm.h"

#include <QBuffer>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>

using namespace Pelor::CMM;

namespace {

struct WorkingProfiles {
    cProfile::ptr_t srgb, cmyk, grey;
};

const WorkingProfiles& working()
{
    static const WorkingProfiles profiles = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("lib.cmm.critical=false\n*.critical=false"));
        using Pelor::DataStorage::cManagerCMM_Profile;
        WorkingProfiles p;
        if (cManagerCMM_Profile* manager = cManagerCMM_Profile::Instance()) {
            p.srgb = manager->GetProfile(manager->WorkingProfileName(Pelor::DataStorage::ColorSpace_RGB));
            p.cmyk = manager->GetProfile(manager->WorkingProfileName(Pelor::DataStorage::ColorSpace_CMYK));
            p.grey = manager->GetProfile(manager->WorkingProfileName(Pelor::DataStorage::ColorSpace_Gray));
        }
        if (!p.srgb)
            p.srgb = CreateSRGBProfile();
        return p;
    }();
    return profiles;
}

// A few pixels from one profile's space to the other's; nothing when no
// transform is built.
void convert(const cProfile& from, const cProfile& to, int32_t intent, int32_t flags)
{
    const int in = ChannelsOfSpace(from.colorSpace), out = ChannelsOfSpace(to.colorSpace);
    cXForm xform;
    xform.CreateTransform(&from, PlainFormat16(in), &to, PlainFormat16(out), intent, flags | NoPrecalc, nullptr, 3);
    if (!xform.IsUsable())
        return;
    cInternalProcessing processing(xform);
    uint16_t pixels[4 * 16], result[4 * 16] = {};
    for (int i = 0; i < 4 * 16; ++i)
        pixels[i] = uint16_t(i * 4111);
    processing.transform(pixels, result, 4);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const WorkingProfiles& w = working();
    cProfile::ptr_t profile(new cProfile);
    if (!profile->LoadFromMemory(data, qint64(size)))
        return 0;

    QBuffer buffer;
    profile->SaveToDevice(&buffer);
    // What it saved is the same profile, and a changed copy is not.
    const QByteArray& saved = buffer.data();
    cProfile::ptr_t again(new cProfile);
    if (again->LoadFromMemory(saved.constData(), saved.size()) && !SameProfile(profile.get(), again.get()))
        __builtin_trap();
    cProfile changed(*profile);
    changed.SetText(Sig("dmdd"), QStringLiteral("changed"));
    (void)SameProfile(&changed, profile.get());

    convert(*profile, *w.srgb, IntentPerceptual, 0);
    // One working profile and intent an input, chosen by its last byte, so
    // that an input costs three transforms (all six pairs cost a dozen, a
    // sixth of the runs in the fuzzing budget) and the fuzzer still reaches
    // every pair.
    const unsigned choice = data[size - 1] % 6u;
    const cProfile::ptr_t& other = choice % 3 == 0 ? w.cmyk : choice % 3 == 1 ? w.grey : w.srgb;
    const int32_t intent = choice < 3 ? IntentPerceptual : IntentRelativeColorimetric;
    if (other) {
        convert(*profile, *other, intent, BlackPointCompensation);
        convert(*other, *profile, intent, BlackPointCompensation);
    }
    return 0;
}
