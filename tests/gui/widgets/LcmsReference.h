#pragma once

// Little CMS over the colour engine's default profiles: the reference of the
// colour widgets' conversions.

#include "cmm/manager/ManagerProfile.h"

#include <QBuffer>

#include <lcms2.h>

namespace {

namespace DS = Pelor::DataStorage;

// The engine's default profile of a kind, opened by Little CMS.
cmsHPROFILE lcmsDefaultProfile(int kind)
{
    auto* manager = DS::cManagerCMM_Profile::Instance();
    if (!manager)
        return nullptr;
    Pelor::CMM::cProfile::ptr_t profile = manager->GetProfile(DS::cManagerCMM_Profile::DefaultProfileName(kind));
    if (!profile)
        return nullptr;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!profile->SaveToDevice(&buffer))
        return nullptr;
    const QByteArray bytes = buffer.data();
    return cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
}

struct LcmsReference {
    LcmsReference()
    {
        srgb = lcmsDefaultProfile(DS::ColorSpace_RGB);
        cmyk = lcmsDefaultProfile(DS::ColorSpace_CMYK);
        lab = cmsCreateLab4Profile(nullptr);
        if (srgb && cmyk) {
            // The engine's colour values convert perceptually with black
            // point compensation (its default intent and flags), the black
            // of a CMYK table found as Little CMS finds it.
            toCmyk = cmsCreateTransform(srgb, TYPE_RGB_DBL, cmyk, TYPE_CMYK_DBL, INTENT_PERCEPTUAL,
                                        cmsFLAGS_BLACKPOINTCOMPENSATION);
        }
        if (srgb)
            toLab = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                       cmsFLAGS_BLACKPOINTCOMPENSATION);
    }
    ~LcmsReference()
    {
        for (cmsHTRANSFORM t : {toCmyk, toLab})
            if (t)
                cmsDeleteTransform(t);
        for (cmsHPROFILE p : {srgb, cmyk, lab})
            if (p)
                cmsCloseProfile(p);
    }
    cmsHPROFILE srgb = nullptr, cmyk = nullptr, lab = nullptr;
    cmsHTRANSFORM toCmyk = nullptr, toLab = nullptr;
};

} // namespace
