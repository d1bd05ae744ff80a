/*
 * Builds ICC profiles in memory by filling tags on an empty profile, and loads the CMYK one from a
 * resource. RGB profiles go through validation, a primaries matrix scaled to the white, and
 * adaptation of that matrix to D50 before the colorant tags are written. The XYZ and Lab profiles
 * start from the RGB builder without primaries or curves, then replace its class, spaces and texts
 * and add identity tables. The sRGB profiles feed a shared curve and white to the RGB and gray
 * builders.
 */
#include "cmm/profile/BuiltinProfiles.h"

#include "cmm/core/Adaptation.h"
#include "cmm/core/IlluminantName.h"
#include "cmm/core/Log.h"
#include "cmm/pipeline/LUT.h"

#include <QDateTime>

namespace Pelor::CMM {

const char* const BuiltinCopyright = "https://www.canvora.example";

namespace {

// "%1" of the descriptions: the white point's name and a blank, or nothing.
QString whiteName(const sCIExyY* white)
{
    if (!white)
        return QString();
    const QString name = IlluminantName(white->x, white->y);
    // The blank travels with the name, so a description without one still reads "RGB virtual
    // profile" with single spacing.
    return name.isEmpty() ? QString() : name + QLatin1Char(' ');
}

// A null pointer passes, because white and primaries are both optional; a non-null primaries must
// point at three values.
bool validChromaticities(const sCIExyY* white, const sCIExyY* primaries)
{
    if (white && !IsValidChromaticity(*white))
        return false;
    if (primaries)
        for (int i = 0; i < 3; ++i)
            if (!IsValidChromaticity(primaries[i]))
                return false;
    return true;
}

cProfile::ptr_t refuseChromaticities()
{
    LogCritical("Invalid white point or primaries");
    return {};
}

cLUT identityLUT()
{
    // With 0 grid points there is no grid to sample. The lut8 and lut16 readers accept such a
    // table just where colour space and PCS are the same and the channel counts match, as in the
    // XYZ and Lab profiles here.
    return cLUT(0, 3, 3, false);
}

// A profile made in memory is a constant of what it is made from: its
// header carries one fixed creation date, never the time it was made, so
// that every file written with it holds the same profile bytes.
cProfile::ptr_t newMadeProfile()
{
    cProfile::ptr_t profile(new cProfile);
    profile->creationDate = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    return profile;
}

} // namespace

// Finds the scale of each primary that makes RGB (1, 1, 1) land on the white: the columns of P are
// the primaries, and S solves P * S = W. white.y must not be 0, since W divides by it;
// CreateVirtualRGBProfile checks that beforehand. On failure out is left untouched.
bool PrimariesToXYZMatrix(sMat3& out, const sCIExyY& white, const sCIExyY* p)
{
    sMat3 P;
    for (int j = 0; j < 3; ++j) {
        P[0][j] = p[j].x;
        P[1][j] = p[j].y;
        // x, y and z sum to 1, so a red of (0.64, 0.33) has z = 0.03.
        P[2][j] = 1.0f - p[j].x - p[j].y;
    }
    sMat3 inverse;
    if (!InvertMatrix(P, inverse))
        return false;
    // The white is scaled to Y = 1: (0.3127, 0.3290) becomes about (0.950, 1, 1.089).
    const sCIEXYZ W{white.x / white.y, 1.0f, (1.0f - white.x - white.y) / white.y};
    const sCIEXYZ S = inverse * W;
    const float s[3] = {S.X, S.Y, S.Z};
    for (int j = 0; j < 3; ++j) {
        out[0][j] = P[0][j] * s[j];
        out[1][j] = P[1][j] * s[j];
        out[2][j] = float(double(P[2][j]) * double(s[j]));
    }
    return true;
}

void AdaptMatrixToD50(sMat3& m, const sCIExyY& whitePoint)
{
    sCIEXYZ white;
    xyYToXYZ(whitePoint, white);
    sMat3 adaptation;
    // The adaptation multiplies from the left because m yields XYZ: a colour passes through m
    // first and is then moved to D50.
    if (ChromaticAdaptationMatrix(adaptation, white, D50XYZ))
        m = adaptation * m;
}

cProfile::ptr_t CreateVirtualRGBProfile(const sCIExyY* white, const sCIExyY* primaries, const cToneCurve* curves)
{
    // Checked before any arithmetic, as the conversions below divide by y.
    if (!validChromaticities(white, primaries))
        return refuseChromaticities();
    cProfile::ptr_t profile = newMadeProfile();
    profile->deviceClass = Sig("mntr");
    profile->colorSpace = Sig("RGB ");
    profile->pcs = Sig("XYZ ");
    profile->SetText(Sig("desc"), QStringLiteral("RGB %1virtual profile").arg(whiteName(white)));
    profile->SetText(Sig("dmdd"), QStringLiteral("RGB built-in"));
    profile->SetText(Sig("cprt"), QString::fromLatin1(BuiltinCopyright));
    // Colorant tags need both white and primaries, since the matrix depends on the two together.
    // Primaries without a white reach just the 'chrm' tag further down.
    if (white) {
        sCIEXYZ w;
        xyYToXYZ(*white, w);
        // 'wtpt' keeps the given white unadapted, while the colorants below are relative to D50.
        profile->SetXYZ(Sig("wtpt"), w);
        if (primaries) {
            sMat3 m;
            if (!PrimariesToXYZMatrix(m, *white, primaries))
                return {};
            AdaptMatrixToD50(m, *white);
            // Each colorant is a column of m, the XYZ of one channel at full value, so the row
            // index runs within a tag.
            profile->SetXYZ(Sig("rXYZ"), {m[0][0], m[1][0], m[2][0]});
            profile->SetXYZ(Sig("gXYZ"), {m[0][1], m[1][1], m[2][1]});
            profile->SetXYZ(Sig("bXYZ"), {m[0][2], m[1][2], m[2][2]});
        }
    }
    if (curves) {
        profile->SetCurve(Sig("rTRC"), curves[0]);
        profile->SetCurve(Sig("gTRC"), curves[1]);
        profile->SetCurve(Sig("bTRC"), curves[2]);
    }
    if (primaries)
        profile->SetChromaticity(Sig("chrm"), primaries[0], primaries[1], primaries[2]);
    return profile;
}

cProfile::ptr_t CreateXYZProfile()
{
    sCIExyY d50;
    XYZToxyY(D50XYZ, d50);
    // With a white but no primaries or curves, the builder writes no colorant or curve tags,
    // leaving the conversion to the identity tables set below.
    cProfile::ptr_t profile = CreateVirtualRGBProfile(&d50, nullptr, nullptr);
    profile->deviceClass = Sig("abst");
    profile->colorSpace = Sig("XYZ ");
    profile->pcs = Sig("XYZ ");
    profile->SetText(Sig("desc"), QStringLiteral("XYZ identity"));
    profile->SetText(Sig("dmdd"), QStringLiteral("XYZ built-in"));
    profile->SetText(Sig("cprt"), QString::fromLatin1(BuiltinCopyright));
    const cLUT identity = identityLUT();
    profile->SetLUT(Sig("A2B0"), identity);
    profile->SetLUT(Sig("B2A0"), identity);
    profile->SetLUT(Sig("pre0"), identity);
    return profile;
}

cProfile::ptr_t CreateLabProfile(const sCIExyY* white)
{
    cProfile::ptr_t profile = CreateVirtualRGBProfile(white, nullptr, nullptr);
    // An invalid white comes back as an empty pointer and must be caught before the fields are
    // changed. A null white is allowed and leaves out 'wtpt'.
    if (!profile)
        return {};
    profile->deviceClass = Sig("abst");
    profile->colorSpace = Sig("Lab ");
    profile->pcs = Sig("Lab ");
    profile->SetText(Sig("desc"), QStringLiteral("Lab %1identity").arg(whiteName(white)));
    profile->SetText(Sig("dmdd"), QStringLiteral("Lab built-in"));
    profile->SetText(Sig("cprt"), QString::fromLatin1(BuiltinCopyright));
    const cLUT identity = identityLUT();
    profile->SetLUT(Sig("A2B0"), identity);
    profile->SetLUT(Sig("B2A0"), identity);
    return profile;
}

// White and curve are independent: a null one simply leaves its tag out, so the result may have
// neither 'wtpt' nor 'kTRC'.
cProfile::ptr_t CreateGrayProfile(const sCIExyY* white, const cToneCurve* curve)
{
    if (!validChromaticities(white, nullptr))
        return refuseChromaticities();
    cProfile::ptr_t profile = newMadeProfile();
    profile->deviceClass = Sig("mntr");
    profile->colorSpace = Sig("GRAY");
    profile->pcs = Sig("XYZ ");
    profile->SetText(Sig("desc"), QStringLiteral("Gray %1virtual profile").arg(whiteName(white)));
    profile->SetText(Sig("dmdd"), QStringLiteral("Gray built-in"));
    profile->SetText(Sig("cprt"), QString::fromLatin1(BuiltinCopyright));
    if (white) {
        sCIEXYZ w;
        xyYToXYZ(*white, w);
        profile->SetXYZ(Sig("wtpt"), w);
    }
    if (curve)
        profile->SetCurve(Sig("kTRC"), *curve);
    return profile;
}

namespace {

// sRGB's tone curve (IEC 61966-2.1) and white.
cToneCurve srgbCurve()
{
    // In order: the exponent, 1/1.055, 0.055/1.055, 1/12.92 and the break point. Above the break
    // the curve is (a * x + b)^2.4, below it c * x; at 0.04045 both give about 0.00313, so the
    // pieces meet.
    const float params[5] = {2.4f, 0.947867334f, 0.0521327034f, 0.0773993805f, 0.04045f};
    cToneCurve curve;
    BuildParametricCurve(curve, 1024, 4, params);
    return curve;
}

sCIExyY srgbWhite()
{
    sCIExyY white;
    // 6504 K is the correlated colour temperature of D65, sRGB's white.
    WhitePointFromTemp(6504, white);
    return white;
}

} // namespace

cProfile::ptr_t CreateSRGBGreyProfile()
{
    const sCIExyY white = srgbWhite();
    const cToneCurve curve = srgbCurve();
    cProfile::ptr_t profile = CreateGrayProfile(&white, &curve);
    // Replaces the generic gray description; the device text stays "Gray built-in".
    if (profile)
        profile->SetText(Sig("desc"), QStringLiteral("sRGB greys"));
    return profile;
}

cProfile::ptr_t CreateSRGBProfile()
{
    // Red, green and blue as x, y, Y; the matrix takes x and y alone and derives each primary's
    // brightness from the white.
    const sCIExyY primaries[3] = {{0.64f, 0.33f, 1.0f}, {0.30f, 0.60f, 1.0f}, {0.15f, 0.06f, 1.0f}};
    const sCIExyY white = srgbWhite();
    const cToneCurve curve = srgbCurve();
    // Equal curves keep R = G = B neutral through the matrix.
    const cToneCurve curves[3] = {curve, curve, curve};
    cProfile::ptr_t profile = CreateVirtualRGBProfile(&white, primaries, curves);
    profile->SetText(Sig("desc"), QStringLiteral("sRGB IEC61966-2.1"));
    profile->SetText(Sig("dmdd"), QStringLiteral("sRGB built-in"));
    return profile;
}

cProfile::ptr_t CreateDefaultCMYKProfile()
{
    cProfile::ptr_t profile(new cProfile);
    // A failed load gives an empty pointer, so callers must test the result.
    if (!profile->LoadFromFile(QStringLiteral(":/profiles/cmyk.icc")))
        return {};
    // Texts are filled in just where the file has none, so its own descriptions are kept.
    if (!profile->HasTag(Sig("desc")))
        profile->SetText(Sig("desc"), QStringLiteral("CMYK virtual profile"));
    if (!profile->HasTag(Sig("dmdd")))
        profile->SetText(Sig("dmdd"), QStringLiteral("CMYK built-in"));
    return profile;
}

} // namespace Pelor::CMM
