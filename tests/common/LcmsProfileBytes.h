#pragma once

// Little CMS as the tests' reference (they link it): the ICC bytes of a
// profile it made, the tone curve of a gamma, 8-bit samples through a
// profile into sRGB.

#include <QByteArray>

#include <lcms2.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Pelor::Test {

// The bytes of the profile; the profile is closed.
inline QByteArray lcmsProfileBytes(cmsHPROFILE profile)
{
    cmsUInt32Number n = 0;
    cmsSaveProfileToMem(profile, nullptr, &n);
    QByteArray bytes(int(n), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &n);
    cmsCloseProfile(profile);
    return bytes;
}

// The curve of a gamma as PNG's gAMA gives it (the encoding exponent:
// 1 / 2.2 for the power 2.2), or sRGB's own curve for 0 and below. The
// caller frees it.
inline cmsToneCurve* lcmsGammaCurve(double gamma)
{
    if (gamma > 0.0)
        return cmsBuildGamma(nullptr, 1.0 / gamma);
    const double srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    return cmsBuildParametricToneCurve(nullptr, 4, srgb);
}

// 8-bit grey or RGB samples through a profile into sRGB, relative
// colorimetric, unoptimised; zeros where Little CMS makes no transform.
inline std::vector<uint8_t> lcmsToSrgb(cmsHPROFILE in, bool gray, const std::vector<uint8_t>& samples)
{
    cmsHPROFILE out = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(in, gray ? TYPE_GRAY_8 : TYPE_RGB_8, out, TYPE_RGB_8,
                                         INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    const size_t pixels = samples.size() / (gray ? 1 : 3);
    std::vector<uint8_t> result(pixels * 3, 0);
    if (t) {
        cmsDoTransform(t, samples.data(), result.data(), cmsUInt32Number(pixels));
        cmsDeleteTransform(t);
    }
    cmsCloseProfile(out);
    return result;
}

} // namespace Pelor::Test
