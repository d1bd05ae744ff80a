#include "tests/cmm/common/TestProfiles.h"

#include "tests/cmm/common/Lcms.h"

#include <algorithm>
#include <cmath>

namespace Pelor::CMM::Test {

QByteArray saveLcms(void* h)
{
    cmsUInt32Number n = 0;
    cmsSaveProfileToMem(h, nullptr, &n);
    QByteArray bytes(int(n), '\0');
    cmsSaveProfileToMem(h, bytes.data(), &n);
    return bytes;
}

namespace {

double srgbEncode(double v)
{
    v = std::clamp(v, 0.0, 1.0);
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

double srgbDecode(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// CMYK ink to Lab: C, M, Y absorb their complements, K darkens with a
// slightly non-linear curve; through sRGB primaries (D50 adapted).
void cmykToLab(const double cmyk[4], cmsCIELab& lab)
{
    const double k = 1 - std::pow(cmyk[3], 1.2) * 0.92;
    const double rgb[3] = {(1 - cmyk[0] * 0.95) * k, (1 - cmyk[1] * 0.93) * k, (1 - cmyk[2] * 0.9) * k};
    double lin[3];
    for (int i = 0; i < 3; ++i)
        lin[i] = srgbDecode(rgb[i]);
    cmsCIEXYZ xyz;
    xyz.X = 0.4360747 * lin[0] + 0.3850649 * lin[1] + 0.1430804 * lin[2];
    xyz.Y = 0.2225045 * lin[0] + 0.7168786 * lin[1] + 0.0606169 * lin[2];
    xyz.Z = 0.0139322 * lin[0] + 0.0971045 * lin[1] + 0.7141733 * lin[2];
    cmsXYZ2Lab(cmsD50_XYZ(), &lab, &xyz);
}

// Lab as 16-bit values in the encoding of the profile version: version 2
// (L 100 at 0xFF00, a and b 0 at 0x8000) or version 4 (0xFFFF, 0x8080).
void encodeLab(const cmsCIELab& lab, bool v4, cmsUInt16Number out[3])
{
    const double L = std::clamp(lab.L, 0.0, 100.0), a = std::clamp(lab.a, -128.0, 127.0),
                 b = std::clamp(lab.b, -128.0, 127.0);
    if (v4) {
        out[0] = cmsUInt16Number(std::lround(L * 655.35));
        out[1] = cmsUInt16Number(std::lround((a + 128) * 257));
        out[2] = cmsUInt16Number(std::lround((b + 128) * 257));
    } else {
        out[0] = cmsUInt16Number(std::lround(L * 652.8));
        out[1] = cmsUInt16Number(std::lround((a + 128) * 256));
        out[2] = cmsUInt16Number(std::lround((b + 128) * 256));
    }
}

cmsCIELab decodeLab(const cmsUInt16Number in[3], bool v4)
{
    if (v4)
        return {in[0] / 655.35, in[1] / 257.0 - 128, in[2] / 257.0 - 128};
    return {in[0] / 652.8, in[1] / 256.0 - 128, in[2] / 256.0 - 128};
}

cmsInt32Number sampleAToB(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo)
{
    const double cmyk[4] = {in[0] / 65535.0, in[1] / 65535.0, in[2] / 65535.0, in[3] / 65535.0};
    cmsCIELab lab;
    cmykToLab(cmyk, lab);
    encodeLab(lab, *static_cast<const bool*>(cargo), out);
    return 1;
}

cmsInt32Number sampleBToA(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo)
{
    cmsCIELab lab = decodeLab(in, *static_cast<const bool*>(cargo));
    cmsCIEXYZ xyz;
    cmsLab2XYZ(cmsD50_XYZ(), &xyz, &lab);
    const double lin[3] = {3.1338561 * xyz.X - 1.6168667 * xyz.Y - 0.4906146 * xyz.Z,
        -0.9787684 * xyz.X + 1.9161415 * xyz.Y + 0.0334540 * xyz.Z,
        0.0719453 * xyz.X - 0.2289914 * xyz.Y + 1.4052427 * xyz.Z};
    double cmy[3];
    for (int i = 0; i < 3; ++i)
        cmy[i] = 1 - srgbEncode(lin[i]);
    const double k = std::min({cmy[0], cmy[1], cmy[2]}) * 0.6;
    for (int i = 0; i < 3; ++i)
        out[i] = cmsUInt16Number(std::lround(std::clamp((cmy[i] - k) / (1 - k + 1e-9), 0.0, 1.0) * 65535));
    out[3] = cmsUInt16Number(std::lround(k * 65535));
    return 1;
}

cmsPipeline* sampledPipeline(int inputs, int outputs, int points, cmsSAMPLER16 sampler, bool v4)
{
    cmsPipeline* p = cmsPipelineAlloc(nullptr, cmsUInt32Number(inputs), cmsUInt32Number(outputs));
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, cmsUInt32Number(points), cmsUInt32Number(inputs),
        cmsUInt32Number(outputs), nullptr);
    cmsStageSampleCLut16bit(clut, sampler, &v4, 0);
    // Identity curve sets around the grid: the A, CLUT, B layout that the
    // version 4 lutAtoB and lutBtoA types need.
    cmsPipelineInsertStage(p, cmsAT_END, cmsStageAllocToneCurves(nullptr, cmsUInt32Number(inputs), nullptr));
    cmsPipelineInsertStage(p, cmsAT_END, clut);
    cmsPipelineInsertStage(p, cmsAT_END, cmsStageAllocToneCurves(nullptr, cmsUInt32Number(outputs), nullptr));
    return p;
}

} // namespace

QByteArray systemProfileBytes(const char* name)
{
    return readAll(systemProfile(name));
}

QByteArray makeCmykProfile(double version)
{
    cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(h, version);
    cmsSetDeviceClass(h, cmsSigOutputClass);
    cmsSetColorSpace(h, cmsSigCmykData);
    cmsSetPCS(h, cmsSigLabData);
    cmsSetHeaderRenderingIntent(h, 0);
    cmsWriteTag(h, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsMLU* desc = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(desc, "en", "US", "Test CMYK");
    cmsWriteTag(h, cmsSigProfileDescriptionTag, desc);
    cmsWriteTag(h, cmsSigCopyrightTag, desc);
    cmsMLUfree(desc);
    const bool v4 = version >= 4;
    cmsPipeline* a2b = sampledPipeline(4, 3, 9, sampleAToB, v4);
    cmsPipeline* b2a = sampledPipeline(3, 4, 17, sampleBToA, v4);
    for (cmsTagSignature t : {cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag})
        cmsWriteTag(h, t, a2b);
    for (cmsTagSignature t : {cmsSigBToA0Tag, cmsSigBToA1Tag, cmsSigBToA2Tag})
        cmsWriteTag(h, t, b2a);
    cmsPipelineFree(a2b);
    cmsPipelineFree(b2a);
    const QByteArray bytes = saveLcms(h);
    cmsCloseProfile(h);
    return bytes;
}

namespace {

cmsInt32Number sampledThrough(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo)
{
    cmsHTRANSFORM t = static_cast<cmsHTRANSFORM>(cargo);
    cmsDoTransform(t, in, out, 1);
    return 1;
}

} // namespace

QByteArray makeRgbTableProfile(double version)
{
    LcmsProfile srgb(cmsCreate_sRGBProfile()), lab(cmsCreateLab4Profile(nullptr));
    LcmsTransform toLab(cmsCreateTransform(srgb.get(), TYPE_RGB_16, lab.get(), TYPE_Lab_16,
                                           INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE));
    LcmsTransform fromLab(cmsCreateTransform(lab.get(), TYPE_Lab_16, srgb.get(), TYPE_RGB_16,
                                             INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE));
    LcmsProfile p(cmsCreateProfilePlaceholder(nullptr));
    cmsSetProfileVersion(p.get(), version);
    cmsSetDeviceClass(p.get(), cmsSigDisplayClass);
    cmsSetColorSpace(p.get(), cmsSigRgbData);
    cmsSetPCS(p.get(), cmsSigLabData);
    cmsWriteTag(p.get(), cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", "Display RGB through tables");
    cmsWriteTag(p.get(), cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
    const auto write = [&](cmsTagSignature tag, int points, cmsHTRANSFORM t) {
        cmsPipeline* lut = cmsPipelineAlloc(nullptr, 3, 3);
        cmsStage* clut = cmsStageAllocCLut16bit(nullptr, cmsUInt32Number(points), 3, 3, nullptr);
        cmsStageSampleCLut16bit(clut, sampledThrough, t, 0);
        cmsPipelineInsertStage(lut, cmsAT_BEGIN, cmsStageAllocToneCurves(nullptr, 3, nullptr));
        cmsPipelineInsertStage(lut, cmsAT_END, clut);
        cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
        cmsWriteTag(p.get(), tag, lut);
        cmsPipelineFree(lut);
    };
    write(cmsSigAToB0Tag, 17, toLab.get());
    write(cmsSigBToA0Tag, 33, fromLab.get());
    return saveLcms(p.get());
}

QByteArray makeLabProfile(double version)
{
    cmsHPROFILE h = version >= 4 ? cmsCreateLab4Profile(nullptr) : cmsCreateLab2Profile(nullptr);
    const QByteArray bytes = saveLcms(h);
    cmsCloseProfile(h);
    return bytes;
}

} // namespace Pelor::CMM::Test
