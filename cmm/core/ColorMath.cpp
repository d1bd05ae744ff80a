/*
 * Converts between CIE colour values and does the small matrix and table work around them. Lab and
 * XYZ pass through a file-local pair of companding functions, and the 16-bit encoders limit each
 * component before it is rounded to an integer. The functions share no state beyond constant
 * tables, so calls need no particular order. Failure shows as a false return, a zero count or a
 * sentinel distance, while components that cannot be encoded become zero.
 */
#include "cmm/core/ColorMath.h"

#include "cmm/core/Log.h"
#include "cmm/core/Numeric.h"
#include "cmm/core/Signature.h"

#include <cmath>

namespace Pelor::CMM {

sMat3 sMat3::Identity()
{
    return Diagonal(1, 1, 1);
}

sMat3 sMat3::Diagonal(float a, float b, float c)
{
    sMat3 r;
    r.m[0][0] = a;
    r.m[1][1] = b;
    r.m[2][2] = c;
    return r;
}

sMat3 operator*(const sMat3& a, const sMat3& b)
{
    sMat3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    return r;
}

sCIEXYZ operator*(const sMat3& m, const sCIEXYZ& v)
{
    return {m.m[0][0] * v.X + m.m[0][1] * v.Y + m.m[0][2] * v.Z, m.m[1][0] * v.X + m.m[1][1] * v.Y + m.m[1][2] * v.Z,
        m.m[2][0] * v.X + m.m[2][1] * v.Y + m.m[2][2] * v.Z};
}

namespace {

// Inverse of the Lab companding: t^3 above 6/29, the linear segment below.
float labInverse(float t)
{
    if (t > 0.20689656f)
        return t * t * t;
    // The line crosses zero at t = 4/29 (0.13793103); the clamp below keeps a smaller t from
    // giving negative XYZ.
    const float v = (t - 0.13793103f) * 0.12841855f;
    return v > 0 ? v : 0.0f;
}

float labForward(float t)
{
    // The branches meet at (6/29)^3: 0.008856452 * 7.787037 + 0.13793103 is about 0.2069, which is
    // also the cube root. Zero and negative input takes the line.
    if (t <= 0.008856452f)
        return t * 7.787037f + 0.13793103f;
    return std::cbrt(t);
}

uint16_t roundedWord(float v)
{
    // Values reaching here are already limited to 0..65535.
    return uint16_t(int32_t(v + 0.5f));
}

} // namespace

void LabToXYZ(const sCIELab& lab, sCIEXYZ& out)
{
    // Negative L counts as black, whatever a and b hold.
    if (lab.L < 0) {
        out = {0, 0, 0};
        return;
    }
    const float fy = (lab.L + 16.0f) / 116.0f;
    // 0.002 and 0.005 undo the factors 500 and 200 of XYZToLab.
    const float fx = fy + lab.a * 0.002f;
    const float fz = fy - lab.b * 0.005f;
    out.X = labInverse(fx) * 0.9642f;
    out.Y = labInverse(fy);
    out.Z = labInverse(fz) * 0.8249f;
}

void XYZToLab(const sCIEXYZ& xyz, sCIELab& out)
{
    // Near-black snaps to exact zeros, so rounding in the companding leaves no stray L, a or b.
    if (std::fabs(xyz.X) <= 1e-6f && std::fabs(xyz.Y) <= 1e-6f && std::fabs(xyz.Z) <= 1e-6f) {
        out = {0, 0, 0};
        return;
    }
    const float hx = labForward(xyz.X / 0.9642f);
    const float hy = labForward(xyz.Y);
    const float hz = labForward(xyz.Z / 0.8249f);
    out.L = 116.0f * hy - 16.0f;
    out.a = 500.0f * (hx - hy);
    out.b = 200.0f * (hy - hz);
}

void xyYToXYZ(const sCIExyY& v, sCIEXYZ& out)
{
    // Needs v.y above zero, which IsValidChromaticity tests.
    out.X = v.x / v.y * v.Y;
    out.Y = v.Y;
    out.Z = (1.0f - v.x - v.y) / v.y * v.Y;
}

void XYZToxyY(const sCIEXYZ& v, sCIExyY& out)
{
    // The sum must not be zero: black has no chromaticity, and 0 / 0 gives NaN.
    const float s = (v.Y + v.X) + v.Z;
    out.x = v.X / s;
    out.y = v.Y / s;
    out.Y = v.Y;
}

void DecodeXYZ16(const uint16_t in[3], sCIEXYZ& out)
{
    // 0x8000 decodes to 1.0 and 0xFFFF to just under 2.
    out.X = float(in[0]) * 2.0f / 65536.0f;
    out.Y = float(in[1]) * 2.0f / 65536.0f;
    out.Z = float(in[2]) * 2.0f / 65536.0f;
}

void EncodeXYZ16(const sCIEXYZ& xyz, uint16_t out[3])
{
    // A negative or NaN Y turns the whole colour to zero, not just its own component.
    if (xyz.Y < 0 || !(xyz.Y == xyz.Y)) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    const float c[3] = {xyz.X, xyz.Y, xyz.Z};
    for (int i = 0; i < 3; ++i) {
        const float v = c[i];
        // The limit keeps the rounded result in 16 bits: 1.99996 * 32768 + 0.5 is about 65535.2,
        // which truncates to 0xFFFF. A NaN X or Z fails the comparison and becomes 0.
        out[i] = v > 0 ? roundedWord(std::fmin(v, 1.99996f) * 32768.0f) : 0;
    }
}

void DecodeLab16(const uint16_t in[3], sCIELab& out)
{
    out.L = float(in[0]) * 0.0015318628f;
    out.a = float(in[1]) / 256.0f - 128.0f;
    out.b = float(in[2]) / 256.0f - 128.0f;
}

void EncodeLab16(const sCIELab& lab, uint16_t out[3])
{
    // L = 100 encodes to 65280 (0xFF00), not 0xFFFF; larger values stop there.
    out[0] = lab.L > 0 ? roundedWord(std::fmin(lab.L, 100.0f) * 652.8f) : 0;
    const float ab[2] = {lab.a, lab.b};
    for (int i = 0; i < 2; ++i) {
        const float v = ab[i];
        // Neutral 0 encodes to 0x8000. The upper limit gives (127.9961 + 128) * 256, about 65535,
        // and anything below -128 or NaN gives 0.
        out[i + 1] = v >= -128.0f ? roundedWord((std::fmin(v, 127.9961f) + 128.0f) * 256.0f) : 0;
    }
}

float DeltaE(const sCIELab& p, const sCIELab& q)
{
    // The sentinel is far above any distance between accepted colours, so a threshold test treats
    // it as no match. An a or b of exactly 200 is still accepted.
    if (p.L < 0 || q.L < 0)
        return 65536.0f;
    if (std::fabs(p.a) > 200 || std::fabs(p.b) > 200 || std::fabs(q.a) > 200 || std::fabs(q.b) > 200)
        return 65536.0f;
    const float da = p.a - q.a, dL = p.L - q.L, db = p.b - q.b;
    return std::sqrt(da * da + dL * dL + db * db);
}

bool WhitePointFromTemp(int32_t kelvin, sCIExyY& out)
{
    const double T = kelvin;
    const double T2 = T * T, T3 = T2 * T;
    double x;
    // Whole kelvins leave no gap between 7000 and 7001. For 5000 K the sum is -0.036856 + 0.118712
    // + 0.019822 + 0.244063, so x is about 0.3457 and y below about 0.3587.
    if (kelvin >= 4000 && kelvin <= 7000) {
        x = -4.6070 * (1e9 / T3) + 2.9678 * (1e6 / T2) + 0.09911 * (1e3 / T) + 0.244063;
    } else if (kelvin >= 7001 && kelvin <= 25000) {
        x = -2.0064 * (1e9 / T3) + 1.9018 * (1e6 / T2) + 0.24748 * (1e3 / T) + 0.23704;
    } else {
        LogCritical("WhitePointFromTemp: invalid temperature");
        return false;
    }
    const float xf = float(x);
    const float x2 = xf * xf;
    const double y = -3.0 * double(x2) + 2.87 * double(xf) - 0.275;
    out.x = xf;
    out.y = float(y);
    out.Y = 1.0f;
    return true;
}

// Row operations that reduce a copy of the input to the identity turn the identity in out into the
// inverse. Working on a copy lets in and out be the same matrix. After a false return out holds a
// half-finished result, so callers must not use it.
bool InvertMatrix(const sMat3& in, sMat3& out)
{
    sMat3 a = in;
    out = sMat3::Identity();
    for (int j = 0; j < 3; ++j) {
        // The largest remaining entry of the column becomes the pivot, which limits rounding error
        // and lets a matrix with a zero on its diagonal still be inverted.
        int p = j;
        for (int r = j + 1; r < 3; ++r)
            if (std::fabs(a.m[r][j]) > std::fabs(a.m[p][j]))
                p = r;
        if (p != j)
            for (int c = 0; c < 3; ++c) {
                std::swap(a.m[j][c], a.m[p][c]);
                std::swap(out.m[j][c], out.m[p][c]);
            }
        // Also refuses NaN pivots.
        if (!(std::fabs(a.m[j][j]) > 1e-6f))
            return false;
        const float s = 1.0f / a.m[j][j];
        for (int c = 0; c < 3; ++c) {
            a.m[j][c] *= s;
            out.m[j][c] *= s;
        }
        for (int i = 0; i < 3; ++i) {
            if (i == j)
                continue;
            // Saved first because the loop sets a.m[i][j] to zero at c == j, and later columns
            // still need the factor.
            const float f = a.m[i][j];
            for (int c = 0; c < 3; ++c) {
                a.m[i][c] -= f * a.m[j][c];
                out.m[i][c] -= f * out.m[j][c];
            }
        }
    }
    return true;
}

// The returned pointers refer to static arrays, so they stay valid and must not be freed. Either
// argument may be null when only the other value or the count is wanted.
int EndPointsBySpace(uint32_t space, const uint16_t** white, const uint16_t** black)
{
    static const uint16_t grayWhite[] = {0xFFFF}, grayBlack[] = {0};
    static const uint16_t rgbWhite[] = {0xFFFF, 0xFFFF, 0xFFFF}, rgbBlack[] = {0, 0, 0};
    // Ink spaces run the other way from GRAY and RGB: white is no ink, black is full ink.
    static const uint16_t cmykWhite[] = {0, 0, 0, 0}, cmykBlack[] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    static const uint16_t cmyWhite[] = {0, 0, 0}, cmyBlack[] = {0xFFFF, 0xFFFF, 0xFFFF};
    // These match EncodeLab16: L = 100 is 0xFF00 and a neutral a or b is 0x8000.
    static const uint16_t labWhite[] = {0xFF00, 0x8000, 0x8000}, labBlack[] = {0, 0x8000, 0x8000};
    const uint16_t *w, *b;
    int n;
    switch (space) {
    case Sig("GRAY"): w = grayWhite, b = grayBlack, n = 1; break;
    case Sig("RGB "): w = rgbWhite, b = rgbBlack, n = 3; break;
    case Sig("CMYK"): w = cmykWhite, b = cmykBlack, n = 4; break;
    case Sig("CMY "): w = cmyWhite, b = cmyBlack, n = 3; break;
    case Sig("Lab "): w = labWhite, b = labBlack, n = 3; break;
    default: return 0;
    }
    if (white)
        *white = w;
    if (black)
        *black = b;
    return n;
}

namespace {

// 'nCLR' for n = 2..15 (hex digit) and 'MCHn' for n = 5..15.
int multiColorChannels(uint32_t space)
{
    auto hexDigit = [](uint32_t c) -> int {
        if (c >= '0' && c <= '9')
            return int(c - '0');
        if (c >= 'A' && c <= 'F')
            return int(c - 'A' + 10);
        return -1;
    };
    // The first character is the count: '6CLR' gives 6, 'ACLR' gives 10, and '1CLR' falls through
    // to 0. Lowercase hex digits are not accepted.
    if ((space & 0x00FFFFFF) == (Sig("xCLR") & 0x00FFFFFF)) {
        const int n = hexDigit(space >> 24);
        if (n >= 2 && n <= 15)
            return n;
    }
    if ((space & 0xFFFFFF00) == (Sig("MCHx") & 0xFFFFFF00)) {
        const int n = hexDigit(space & 0xFF);
        if (n >= 5 && n <= 15)
            return n;
    }
    return 0;
}

} // namespace

int ChannelsOfSpace(uint32_t space)
{
    switch (space) {
    case Sig("GRAY"): return 1;
    case Sig("CMYK"):
    case Sig("LuvK"): return 4;
    default: break;
    }
    // 0 means no multicolour signature; it and a count of 3 both end at the final return.
    const int n = multiColorChannels(space);
    if (n != 0 && n != 3)
        return n;
    return 3;
}

int ColorModelFromSpace(uint32_t space)
{
    switch (space) {
    case Sig("XYZ "): return 3;
    case Sig("Lab "): return 4;
    case Sig("GRAY"): return 5;
    case Sig("RGB "): return 6;
    case Sig("CMY "): return 7;
    case Sig("CMYK"): return 8;
    case Sig("YCbr"): return 9;
    case Sig("Luv "): return 10;
    case Sig("LuvK"): return 11;
    case Sig("HSV "): return 12;
    case Sig("HLS "): return 13;
    case Sig("Yxy "): return 14;
    default: break;
    }
    const int n = multiColorChannels(space);
    // Continues the codes above: 6 channels give 15 and 15 channels give 24. Counts of 2 to 5 have
    // no code here and give 0.
    return n >= 6 ? n + 9 : 0;
}

bool IsValidChromaticity(const sCIExyY& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.Y) && v.y > 0;
}

} // namespace Pelor::CMM
