#include "cmm/profile/ProfileMatch.h"

#include "cmm/core/ColorMath.h"
#include "cmm/core/ToneCurve.h"
#include "cmm/pixel/ColorFormat.h"
#include "cmm/pixel/Processing.h"
#include "cmm/profile/BuiltinProfiles.h"
#include "cmm/profile/Profile.h"
#include "cmm/transform/XForm.h"
#include "cmm/transform/XFormInternal.h"

#include <QByteArray>
#include <QtEndian>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace Pelor::CMM {

namespace {

constexpr float kXYZTolerance = 0.002f;
constexpr int kCurveTolerance = 131; // 0.002 of 65535

bool hasTables(const cProfile& p)
{
    for (const uint32_t tag : {Sig("A2B0"), Sig("A2B1"), Sig("A2B2"), Sig("B2A0"), Sig("B2A1"), Sig("B2A2")})
        if (p.HasTag(tag))
            return true;
    return false;
}

bool nearXYZ(const sCIEXYZ& a, const sCIEXYZ& b)
{
    return std::fabs(a.X - b.X) <= kXYZTolerance && std::fabs(a.Y - b.Y) <= kXYZTolerance &&
           std::fabs(a.Z - b.Z) <= kXYZTolerance;
}

// The white the colours were measured under: the media white, brought back
// through the adaptation matrix when the profile stores it adapted.
sCIEXYZ sourceWhite(const cProfile& p)
{
    const sCIEXYZ* stored = p.Tag<sCIEXYZ>(Sig("wtpt"));
    sCIEXYZ white = stored ? *stored : D50XYZ;
    sMat3 inverse;
    if (const sMat3* chad = p.Tag<sMat3>(Sig("chad")); chad && InvertMatrix(*chad, inverse))
        white = inverse * white;
    return white;
}

bool sameXYZTag(const cProfile& a, const cProfile& b, uint32_t signature)
{
    const sCIEXYZ* x = a.Tag<sCIEXYZ>(signature);
    const sCIEXYZ* y = b.Tag<sCIEXYZ>(signature);
    return x && y && nearXYZ(*x, *y);
}

bool sameCurveTag(const cProfile& a, const cProfile& b, uint32_t signature)
{
    const cToneCurve* x = a.Tag<cToneCurve>(signature);
    const cToneCurve* y = b.Tag<cToneCurve>(signature);
    if (!x || !y)
        return false;
    for (uint32_t v = 0; v <= 0xFFFF; v += 16) {
        const uint16_t in = uint16_t(v);
        if (std::abs(int(x->Eval(in)) - int(y->Eval(in))) > kCurveTolerance)
            return false;
    }
    return std::abs(int(x->Eval(0xFFFF)) - int(y->Eval(0xFFFF))) <= kCurveTolerance;
}

// --- Matrix-shapers of one colour in other words ------------------------------

// Within the rounding of the tags' own numbers: two steps of the XYZ
// numbers' 1/65536, three 16-bit steps of a curve. Little CMS's 16-bit
// conversion between two such profiles moves no sample by more than a few
// steps; the sRGB profiles of makers whose numbers differ (Little CMS's own
// against the sRGB.icc of the colour packages, 0.0002 apart in a colorant)
// move samples by 86 to 350.
constexpr float kSameXYZ = 3.0e-5f;
constexpr int kSameCurve = 3;

bool withinXYZ(const sCIEXYZ& a, const sCIEXYZ& b, float tolerance)
{
    return std::fabs(a.X - b.X) <= tolerance && std::fabs(a.Y - b.Y) <= tolerance && std::fabs(a.Z - b.Z) <= tolerance;
}

// Two curves within `tolerance` at every 16th input, the last, and the
// input of every entry of a table of either (so that one entry changed is
// seen wherever it stands).
bool curvesWithin(const cToneCurve& x, const cToneCurve& y, int tolerance)
{
    const auto near = [&](uint16_t in) { return std::abs(int(x.Eval(in)) - int(y.Eval(in))) <= tolerance; };
    for (uint32_t v = 0; v <= 0xFFFF; v += 16)
        if (!near(uint16_t(v)))
            return false;
    for (const cToneCurve* curve : {&x, &y}) {
        const size_t n = curve->table.size();
        for (size_t i = 0; n > 1 && i < n; ++i)
            if (!near(uint16_t((i * 0xFFFFu + (n - 1) / 2) / (n - 1))))
                return false;
    }
    return near(0xFFFF);
}

// Matrix-shaper profiles (no tables in either) of the same colours whatever
// their bytes: their colorants, the white they were measured under and their
// curves, each within the rounding of its numbers. So are an sRGB profile
// of another maker and the built-in one, or a version 2 profile and its
// version 4 form, one profile.
bool sameShaperContent(const cProfile& a, const cProfile& b)
{
    if (hasTables(a) || hasTables(b) || !HasMatrixShaperTags(a) || !HasMatrixShaperTags(b))
        return false;
    if (!withinXYZ(sourceWhite(a), sourceWhite(b), kSameXYZ))
        return false;
    const bool gray = a.colorSpace == Sig("GRAY");
    if (!gray)
        for (const uint32_t colorant : {Sig("rXYZ"), Sig("gXYZ"), Sig("bXYZ")}) {
            const sCIEXYZ* x = a.Tag<sCIEXYZ>(colorant);
            const sCIEXYZ* y = b.Tag<sCIEXYZ>(colorant);
            if (!x || !y || !withinXYZ(*x, *y, kSameXYZ))
                return false;
        }
    const uint32_t curves[3] = {gray ? Sig("kTRC") : Sig("rTRC"), Sig("gTRC"), Sig("bTRC")};
    for (int c = 0; c < (gray ? 1 : 3); ++c) {
        const cToneCurve* x = a.Tag<cToneCurve>(curves[c]);
        const cToneCurve* y = b.Tag<cToneCurve>(curves[c]);
        if (!x || !y || !curvesWithin(*x, *y, kSameCurve))
            return false;
    }
    return true;
}

// --- Profiles with tables, compared by what their conversions give ----------

constexpr float kTableDeltaE = 0.5f;   // CIE76, at every point of the grid
constexpr int kTableDeviceStep = 257; // one 8-bit step, in 16-bit device values


// Every point of a grid over the device values of `channels` channels, 16-bit:
// 17 a side for up to three channels, 9 for four.
std::vector<uint16_t> deviceGrid(int channels)
{
    const int steps = channels <= 3 ? 17 : 9;
    int count = 1;
    for (int c = 0; c < channels; ++c)
        count *= steps;
    std::vector<uint16_t> grid(size_t(count) * size_t(channels));
    for (int i = 0; i < count; ++i)
        for (int c = channels - 1, rest = i; c >= 0; --c, rest /= steps)
            grid[size_t(i) * size_t(channels) + size_t(c)] = uint16_t(rest % steps * 65535 / (steps - 1));
    return grid;
}

// A grid over Lab (float, L 0 to 100 by 10, a and b -96 to 96 by 24).
std::vector<float> labGrid()
{
    std::vector<float> grid;
    for (int L = 0; L <= 100; L += 10)
        for (int a = -96; a <= 96; a += 24)
            for (int b = -96; b <= 96; b += 24)
                grid.insert(grid.end(), {float(L), float(a), float(b)});
    return grid;
}

// The colours through `from` into `to` for one intent; empty when the engine
// builds no transform.
template <class In, class Out>
std::vector<Out> converted(const cProfile& from, uint32_t inFormat, const cProfile& to, uint32_t outFormat, int intent,
                           const std::vector<In>& in, int count, int outValues)
{
    cXForm xform;
    xform.CreateTransform(&from, inFormat, &to, outFormat, intent, NoPrecalc, nullptr, IntentAbsoluteColorimetric);
    if (!xform.IsUsable())
        return {};
    std::vector<Out> out(size_t(count) * size_t(outValues));
    cInternalProcessing(xform).transform(in.data(), out.data(), count);
    return out;
}

// The perceptual, relative colorimetric and saturation conversions of two
// profiles of one colour space, both ways: their colours from a grid of the
// space within kTableDeltaE of each other, and their values from a Lab grid
// within one 8-bit step (where either profile converts into its space, both
// must); the media whites as the colorimetric conversions. Lab values go in
// and out as floats, so that the 16-bit encodings of versions 2 and 4 mean
// the same colours.
bool sameConversions(const cProfile& a, const cProfile& b)
{
    const int channels = ChannelsOfSpace(a.colorSpace);
    if (channels < 1 || channels > 4 || !nearXYZ(a.mediaWhitePoint, b.mediaWhitePoint))
        return false;
    const cProfile::ptr_t lab = CreateD50LabProfile();
    if (!lab)
        return false;
    const uint32_t labFloat = MakeColorFormat(Model_Lab, 0, 3);
    const std::vector<float> labs = labGrid();
    const int labCount = int(labs.size()) / 3;
    const bool labSpace = a.colorSpace == Sig("Lab ");
    for (int intent = IntentPerceptual; intent <= 2; ++intent) {
        if (labSpace) {
            const auto x = converted<float, float>(a, labFloat, *lab, labFloat, intent, labs, labCount, 3);
            const auto y = converted<float, float>(b, labFloat, *lab, labFloat, intent, labs, labCount, 3);
            const auto u = converted<float, float>(*lab, labFloat, a, labFloat, intent, labs, labCount, 3);
            const auto v = converted<float, float>(*lab, labFloat, b, labFloat, intent, labs, labCount, 3);
            if (x.empty() || y.size() != x.size() || u.size() != v.size())
                return false;
            for (const auto* pair : {&x, &u}) {
                const std::vector<float>& p = *pair;
                const std::vector<float>& q = pair == &x ? y : v;
                for (size_t i = 0; i < p.size(); i += 3)
                    if (DeltaE({p[i], p[i + 1], p[i + 2]}, {q[i], q[i + 1], q[i + 2]}) > kTableDeltaE)
                        return false;
            }
            continue;
        }
        const uint32_t device = PlainFormat16(channels);
        const std::vector<uint16_t> devices = deviceGrid(channels);
        const int deviceCount = int(devices.size()) / channels;
        const auto x = converted<uint16_t, float>(a, device, *lab, labFloat, intent, devices, deviceCount, 3);
        const auto y = converted<uint16_t, float>(b, device, *lab, labFloat, intent, devices, deviceCount, 3);
        if (x.empty() || y.size() != x.size())
            return false;
        for (size_t i = 0; i < x.size(); i += 3)
            if (DeltaE({x[i], x[i + 1], x[i + 2]}, {y[i], y[i + 1], y[i + 2]}) > kTableDeltaE)
                return false;
        const auto u = converted<float, uint16_t>(*lab, labFloat, a, device, intent, labs, labCount, channels);
        const auto v = converted<float, uint16_t>(*lab, labFloat, b, device, intent, labs, labCount, channels);
        if (u.size() != v.size())
            return false;
        for (size_t i = 0; i < u.size(); ++i)
            if (std::abs(int(u[i]) - int(v[i])) > kTableDeviceStep)
                return false;
    }
    return true;
}

// Whether the 8-bit colours of a grid (17 a side) converted from the one
// matrix-shaper into the other come out within one step of themselves: a
// colorant 0.0015 off lies within the tolerances above, yet moves samples
// by up to 7 (green 15 of a magenta to 8), as Little CMS moves them too.
bool movesNoSampleOverAStep(const cProfile& a, const cProfile& b)
{
    const int channels = a.colorSpace == Sig("GRAY") ? 1 : 3;
    std::vector<uint8_t> grid;
    for (const uint16_t v : deviceGrid(channels))
        grid.push_back(uint8_t((v * 255u + 32767u) / 65535u));
    const uint32_t format = MakeColorFormat(channels == 1 ? Model_Gray : Model_RGB, 1, channels);
    const int count = int(grid.size()) / channels;
    const auto shown = converted<uint8_t, uint8_t>(a, format, b, format, IntentPerceptual, grid, count, channels);
    if (shown.size() != grid.size())
        return false;
    for (size_t i = 0; i < grid.size(); ++i)
        if (std::abs(int(shown[i]) - int(grid[i])) > 1)
            return false;
    return true;
}

// The ICC bytes of two profiles equal but for the header's flags (44 to
// 47), rendering intent (64 to 67) and profile identifier (84 to 99), the
// fields the identifier's digest leaves out.
bool sameIdentifiedBytes(const QByteArray& a, const QByteArray& b)
{
    constexpr int kFlags = 44, kIntent = 64, kIdentifier = 84, kHeader = 128;
    if (a.size() != b.size() || a.size() < kHeader)
        return false;
    const char* x = a.constData();
    const char* y = b.constData();
    return std::memcmp(x, y, kFlags) == 0 && std::memcmp(x + kFlags + 4, y + kFlags + 4, kIntent - kFlags - 4) == 0 &&
           std::memcmp(x + kIntent + 4, y + kIntent + 4, kIdentifier - kIntent - 4) == 0 &&
           std::memcmp(x + kIdentifier + 16, y + kIdentifier + 16, size_t(a.size() - kIdentifier - 16)) == 0;
}

// The data of each tag of ICC bytes, by signature (a later entry of a
// signature replaces an earlier one, as the reader takes them); false when
// the directory or an entry reaches past the bytes.
bool tagData(const QByteArray& bytes, std::map<uint32_t, QByteArray>& tags)
{
    constexpr int kDirectory = 128;
    if (bytes.size() < kDirectory + 4)
        return false;
    const auto word = [&](qint64 at) { return qFromBigEndian<quint32>(bytes.constData() + at); };
    const quint32 count = word(kDirectory);
    if (count > quint32(bytes.size() - kDirectory - 4) / 12)
        return false;
    for (quint32 i = 0; i < count; ++i) {
        const qint64 entry = kDirectory + 4 + 12 * qint64(i);
        const quint32 offset = word(entry + 4), size = word(entry + 8);
        if (offset > quint32(bytes.size()) || size > quint32(bytes.size()) - offset)
            return false;
        tags[word(entry)] = QByteArray::fromRawData(bytes.constData() + offset, int(size));
    }
    return true;
}

// Whether two profiles' ICC bytes convert colours alike: the same major
// version, class, colour space, connection space and illuminant in the
// header, and the same bytes in every tag but the texts that name the
// profile, its maker, its device and its rights. The minor version (2.1 or
// 2.4, 4.2 or 4.4) changes no conversion, here or in Little CMS, which ask
// only whether a profile is of version 4.
bool sameColourContent(const QByteArray& a, const QByteArray& b)
{
    constexpr int kVersion = 8, kClass = 12, kIlluminant = 68;
    std::map<uint32_t, QByteArray> x, y;
    if (!tagData(a, x) || !tagData(b, y))
        return false;
    if (a.at(kVersion) != b.at(kVersion) || std::memcmp(a.constData() + kClass, b.constData() + kClass, 12) != 0 ||
        std::memcmp(a.constData() + kIlluminant, b.constData() + kIlluminant, 12) != 0)
        return false;
    for (const uint32_t text : {Sig("desc"), Sig("cprt"), Sig("dmnd"), Sig("dmdd")}) {
        x.erase(text);
        y.erase(text);
    }
    return x == y;
}

} // namespace

bool SameProfile(const cProfile* a, const cProfile* b)
{
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    // What the header says first: most profiles differ there already.
    if (a->colorSpace != b->colorSpace || a->pcs != b->pcs || a->deviceClass != b->deviceClass)
        return false;
    // By content, whatever the identifiers say: a program that changes a
    // profile may leave the identifier of what it was in its header (Little
    // CMS saves the one it read), and one that saves it again unchanged
    // gives it another date, creator or maker, and a version 4 identifier of
    // its own.
    if (a->version >> 24 == b->version >> 24) {
        const QByteArray x = a->Serialized(), y = b->Serialized();
        if (sameIdentifiedBytes(x, y) || sameColourContent(x, y))
            return true;
    }
    // The same colorants, white and curves in other numbers or tag types
    // (another maker's sRGB, a version 4 form of a version 2 profile).
    return sameShaperContent(*a, *b);
}

bool SameProfile(const DataStorage::ColorProfileBase* a, const DataStorage::ColorProfileBase* b)
{
    return SameProfile(static_cast<const cProfile*>(a), static_cast<const cProfile*>(b));
}

bool SameColors(const cProfile& a, const cProfile& b, int elementType)
{
    if (SameProfile(&a, &b))
        return true;
    if (elementType != DataStorage::ElementType::UInt8)
        return false;
    if (a.colorSpace != b.colorSpace)
        return false;
    if (hasTables(a) || hasTables(b) || !HasMatrixShaperTags(a) || !HasMatrixShaperTags(b))
        return sameConversions(a, b);
    if (a.pcs != b.pcs || !nearXYZ(sourceWhite(a), sourceWhite(b)))
        return false;
    if (a.colorSpace == Sig("GRAY"))
        return sameCurveTag(a, b, Sig("kTRC")) && movesNoSampleOverAStep(a, b);
    for (const uint32_t colorant : {Sig("rXYZ"), Sig("gXYZ"), Sig("bXYZ")})
        if (!sameXYZTag(a, b, colorant))
            return false;
    for (const uint32_t curve : {Sig("rTRC"), Sig("gTRC"), Sig("bTRC")})
        if (!sameCurveTag(a, b, curve))
            return false;
    return movesNoSampleOverAStep(a, b);
}

bool ShowsGreysOf(const cProfile& grey, const cProfile& rgb)
{
    if (grey.colorSpace != Sig("GRAY") || rgb.colorSpace != Sig("RGB "))
        return false;
    std::vector<uint8_t> greys(256);
    for (int g = 0; g < 256; ++g)
        greys[size_t(g)] = uint8_t(g);
    cXForm xform;
    xform.CreateTransform(&grey, MakeColorFormat(Model_Gray, 1, 1), &rgb, MakeColorFormat(Model_RGB, 1, 3),
                          IntentPerceptual, BlackPointCompensation | NoPrecalc, nullptr, IntentAbsoluteColorimetric);
    if (!xform.IsUsable())
        return false;
    std::vector<uint8_t> shown(greys.size() * 3);
    cInternalProcessing(xform).transform(greys.data(), shown.data(), int(greys.size()));
    for (size_t i = 0; i < shown.size(); ++i)
        if (std::abs(int(shown[i]) - int(i / 3)) > 1)
            return false;
    return true;
}

bool MatchesSRGB(const cProfile& profile)
{
    static const cProfile::ptr_t reference = CreateSRGBProfile();
    return reference && SameColors(profile, *reference);
}

} // namespace Pelor::CMM
