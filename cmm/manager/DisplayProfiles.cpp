// One profile entry per active display: "*SCREEN<n>" holds the profile the
// platform assigns to display n, or the built-in sRGB profile.

#include "cmm/manager/ManagerProfile.h"

#include "app/VisibleText.h"
#include "cmm/platform/DisplayList.h"
#include "cmm/transform/ProfileUse.h"

#include <QtGlobal>

namespace Pelor::DataStorage {

void cManagerCMM_Profile::LoadDisplayProfiles()
{
    const int displays = Platform::ActiveDisplayCount();
    for (int i = 0; i < displays; ++i) {
        const Platform::DisplayProfileSource source = Platform::CurrentDisplayProfile(i);
        CMM::cProfile::ptr_t profile;
        if (!source.path.isEmpty() || !source.bytes.isEmpty()) {
            profile = new CMM::cProfile;
            // A profile that loads without a tag its conversions need is of
            // no use either.
            const bool ok = (source.path.isEmpty() ? profile->LoadFromMemory(source.bytes.constData(), source.bytes.size())
                                                   : profile->LoadFromFile(source.path)) &&
                            CMM::InputProblem(*profile).isEmpty();
            if (!ok) {
                const QString where = source.path.isEmpty() ? QStringLiteral("_ICC_PROFILE") : source.path;
                qWarning("%s", qPrintable(QStringLiteral("Error load profile: '%2' for screen: %1")
                                              .arg(i)
                                              .arg(visibleText(where))));
                profile.reset();
            }
        }
        if (!profile)
            profile = GetProfile(DefaultProfileName(ColorSpace_RGB));
        AddProfile(QStringLiteral("*SCREEN%1").arg(i), profile);
    }
}

} // namespace Pelor::DataStorage
