#pragma once

// Little CMS as the tests' reference (they link it): the ICC bytes of a
// profile it made, the tone curve of a gamma, 8-bit samples through a
// profile into sRGB, how far a conversion between two RGB profiles moves
// samples of each depth.

#include <QByteArray>

#include <lcms2.h>

#include <algorithm>
#include <cmath>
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

// The largest move (lcmsLargestMove) by which a conversion between two
// profiles changes nothing in a picture of `bits`: a step of an 8-bit
// picture; 8 16-bit steps of a 16-bit or float one (0.012 %: what Little
// CMS gives between two profiles of one content, never more).
inline double lcmsMoveOfNone(int bits)
{
    return bits == 8 ? 1.0 : 8.0;
}

// The largest move Little CMS's conversion of a 17-point grid of RGB
// samples of `bits` (8, 16, or 32 for float) from the profile `from` into
// `to` makes beside its conversion from `from` into itself (perceptual,
// black-point compensation, unoptimised), in steps of the depth: 8-bit
// steps, 16-bit steps, and 1/65535 for float. -1 where it makes no
// transform.
inline double lcmsLargestMove(const QByteArray& from, const QByteArray& to, int bits)
{
    std::vector<double> grid;
    for (int r = 0; r < 17; ++r)
        for (int g = 0; g < 17; ++g)
            for (int b = 0; b < 17; ++b)
                for (const int v : {r, g, b})
                    grid.push_back(std::min(1.0, v / 16.0 * 256.0 / 255.0));
    const cmsUInt32Number format = bits == 8 ? TYPE_RGB_8 : bits == 16 ? TYPE_RGB_16 : TYPE_RGB_FLT;
    const auto converted = [&](const QByteArray& into) {
        std::vector<double> out;
        cmsHPROFILE a = cmsOpenProfileFromMem(from.constData(), cmsUInt32Number(from.size()));
        cmsHPROFILE b = cmsOpenProfileFromMem(into.constData(), cmsUInt32Number(into.size()));
        cmsHTRANSFORM t = a && b ? cmsCreateTransform(a, format, b, format, INTENT_PERCEPTUAL,
                                                      cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOOPTIMIZE |
                                                          cmsFLAGS_NOCACHE)
                                 : nullptr;
        const cmsUInt32Number pixels = cmsUInt32Number(grid.size() / 3);
        if (t && bits == 8) {
            std::vector<uint8_t> in(grid.size()), result(grid.size());
            std::transform(grid.begin(), grid.end(), in.begin(), [](double v) { return uint8_t(std::lround(v * 255)); });
            cmsDoTransform(t, in.data(), result.data(), pixels);
            out.assign(result.begin(), result.end());
        } else if (t && bits == 16) {
            std::vector<uint16_t> in(grid.size()), result(grid.size());
            std::transform(grid.begin(), grid.end(), in.begin(), [](double v) { return uint16_t(std::lround(v * 65535)); });
            cmsDoTransform(t, in.data(), result.data(), pixels);
            out.assign(result.begin(), result.end());
        } else if (t) {
            std::vector<float> in(grid.begin(), grid.end()), result(grid.size());
            cmsDoTransform(t, in.data(), result.data(), pixels);
            for (const float v : result)
                out.push_back(double(v) * 65535.0);
        }
        if (t)
            cmsDeleteTransform(t);
        if (a)
            cmsCloseProfile(a);
        if (b)
            cmsCloseProfile(b);
        return out;
    };
    const std::vector<double> itself = converted(from), other = converted(to);
    if (itself.empty() || other.size() != itself.size())
        return -1;
    double worst = 0;
    for (size_t i = 0; i < itself.size(); ++i)
        worst = std::max(worst, std::fabs(itself[i] - other[i]));
    return worst;
}

} // namespace Pelor::Test
