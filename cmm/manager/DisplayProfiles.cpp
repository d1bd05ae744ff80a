// One profile entry per active display: "*SCREEN<n>" holds the profile the
// platform assigns to display n, or the built-in sRGB profile.

#include "cmm/manager/ManagerProfile.h"

#include "app/VisibleText.h"
#include "cmm/core/Signature.h"
#include "cmm/pixel/ColorFormat.h"
#include "cmm/platform/DisplayList.h"
#include "cmm/profile/BuiltinProfiles.h"
#include "cmm/profile/Profile.h"
#include "cmm/profile/TagTypes.h"
#include "cmm/transform/ProfileUse.h"
#include "cmm/transform/XForm.h"

#include <QtGlobal>

namespace Pelor::DataStorage {

namespace {

// Why the profile cannot stand for a screen, in words; empty when it can.
// The view and the colour widgets convert RGB colours into it, so it must
// describe an RGB device (a grey, CMYK, Lab or XYZ profile, abstract ones
// among them, would turn them into values the screen does not show), read
// as the picture profiles are (a device link, a named colour profile or one
// without the tags of its conversion is refused in those words), and
// convert colours into its device values: a profile with a table into the
// connection space only (A2B0 without B2A0 or colorants) has none to show
// them through.
QString screenProblem(const CMM::cProfile& profile)
{
    if (profile.colorSpace != CMM::Sig("RGB "))
        return QStringLiteral("its colour space is '%1', not the RGB of a screen")
            .arg(CMM::SignatureText(profile.colorSpace).trimmed());
    const QString problem = CMM::InputProblem(profile);
    if (!problem.isEmpty())
        return problem;
    const CMM::cProfile::ptr_t srgb = CMM::CreateSRGBProfile();
    if (!srgb)
        return {};
    CMM::cXForm xform;
    xform.CreateTransform(srgb.get(), CMM::PlainFormat16(3), &profile, CMM::PlainFormat16(3), CMM::IntentPerceptual,
        CMM::NoPrecalc, nullptr, CMM::IntentAbsoluteColorimetric);
    if (xform.IsUsable())
        return {};
    if (!CMM::ListsTag(profile, CMM::Sig("B2A0")) && !profile.HasTag(CMM::Sig("rXYZ")))
        return QStringLiteral("it has no table from the connection space into its colours (B2A0) and no colorants "
                              "to show colours through");
    return QStringLiteral("the colour engine builds no transform from colours into it");
}

} // namespace

void cManagerCMM_Profile::LoadDisplayProfiles()
{
    const int displays = Platform::ActiveDisplayCount();
    for (int i = 0; i < displays; ++i) {
        const Platform::DisplayProfileSource source = Platform::CurrentDisplayProfile(i);
        CMM::cProfile::ptr_t profile;
        if (!source.path.isEmpty() || !source.bytes.isEmpty()) {
            profile = new CMM::cProfile;
            const bool loaded = source.path.isEmpty()
                ? profile->LoadFromMemory(source.bytes.constData(), source.bytes.size())
                : profile->LoadFromFile(source.path);
            // A profile that loads but cannot show colours on a screen is of
            // no use either: the display falls back as without one.
            const QString problem = loaded ? screenProblem(*profile) : QString();
            if (!loaded || !problem.isEmpty()) {
                const QString where = source.path.isEmpty() ? QStringLiteral("_ICC_PROFILE") : source.path;
                QString message = QStringLiteral("Error load profile: '%2' for screen: %1")
                                      .arg(i)
                                      .arg(visibleText(where));
                if (!problem.isEmpty())
                    message += QStringLiteral(" (%1; the built-in sRGB profile is used)").arg(problem);
                qWarning("%s", qPrintable(message));
                profile.reset();
            }
        }
        if (!profile)
            profile = GetProfile(DefaultProfileName(ColorSpace_RGB));
        AddProfile(QStringLiteral("*SCREEN%1").arg(i), profile);
    }
}

} // namespace Pelor::DataStorage
