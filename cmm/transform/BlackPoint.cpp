// Black-point detection and the choice of the PCS conversions of a transform
// (with or without black-point compensation, with or without proofing).

#include "cmm/core/Adaptation.h"
#include "cmm/pixel/ColorFormat.h"
#include "cmm/pixel/Processing.h"
#include "cmm/transform/XForm.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Pelor::CMM {

namespace {

// The version 4 perceptual reference black.
constexpr sCIEXYZ PerceptualBlack{0.00336f, 0.0034731f, 0.00287f};

// Pixel layout for the Lab end of the scratch transforms below; the buffers passed with it are
// plain floats, three per pixel in the order L*, a*, b*.
constexpr uint32_t LabFloat = MakeColorFormat(Model_Lab, 0, 3);

// The colorimetric data of one profile as SetupPCSStage takes it. The black starts as the
// profile's own media black and is replaced by a detected one only when compensation is on. The
// detectors write zero on failure, so after a failed detection the profile's value is gone too.
struct ProfileSide {
    sCIEXYZ illuminant, white, black;
    sMat3 adaptation;

    explicit ProfileSide(const cProfile& p)
        : illuminant(p.illuminant)
        , white(p.mediaWhitePoint)
        , black(p.mediaBlackPoint)
    {
        p.GetAdaptationMatrix(adaptation);
    }
};

// Carries a D50-relative value over to the profile's media white. When no adaptation matrix can be
// made, black is not written, so it keeps whatever the caller had in it.
void adaptToMediaWhite(sCIEXYZ& black, const sCIEXYZ& value, const cProfile& profile)
{
    sMat3 m;
    if (ChromaticAdaptationMatrix(m, D50XYZ, profile.mediaWhitePoint))
        black = m * value;
}

// Runs one pixel through a scratch transform; false when it is unusable.
bool runOne(cXForm& xform, const void* in, void* out)
{
    if (!xform.IsUsable())
        return false;
    cInternalProcessing processing(xform);
    if (!processing.IsRunnable())
        return false;
    processing.Run(in, out, 1, xform);
    return true;
}

// Runs count pixels through a scratch transform; false when it is unusable.
bool runMany(cXForm& xform, const void* in, void* out, int count)
{
    if (!xform.IsUsable())
        return false;
    cInternalProcessing processing(xform);
    if (!processing.IsRunnable())
        return false;
    processing.Run(in, out, count, xform);
    return true;
}

// Written as negated equalities so that a NaN component counts as a difference. The comparison is
// exact: the slightest deviation between two blacks turns compensation on.
bool differs(const sCIEXYZ& a, const sCIEXYZ& b)
{
    return !(a.X == b.X) || !(a.Y == b.Y) || !(a.Z == b.Z);
}

// Treats a measured black as neutral and no lighter than L* 50, so that a colour cast or a pale
// darkest colorant cannot distort the black point. For example, Lab (62, 5, -3) becomes (50, 0,
// 0), which has a Y of about 0.184.
sCIEXYZ limitedLabToXYZ(const float lab[3])
{
    const sCIELab limited{std::min(lab[0], 50.0f), 0, 0};
    sCIEXYZ xyz;
    LabToXYZ(limited, xyz);
    return xyz;
}

// The black point as the PCS stage takes it (brought to the media white, as
// DetectBlackPoint gives it) from its D50-relative value, and back.
sCIEXYZ atMediaWhite(const sCIEXYZ& relative, const cProfile& profile)
{
    // Starts from the unadapted value, since adaptToMediaWhite writes nothing when it finds no
    // matrix.
    sCIEXYZ out = relative;
    adaptToMediaWhite(out, relative, profile);
    return out;
}

// Undoes the step to the media white, going from there to the profile's illuminant. The
// destination detection needs this before XYZToLab, because its L* ramp runs through transforms
// whose Lab side is D50-relative.
sCIEXYZ relativeToD50(const sCIEXYZ& black, const cProfile& profile)
{
    sCIEXYZ out = black;
    AdaptXYZ(out, profile.mediaWhitePoint, profile.illuminant, black);
    return out;
}

// The L* where the least-squares parabola through the points (x, y)
// reaches 0, within 0 to 50; 0 when the fit gives none.
double parabolaRoot(const std::vector<double>& x, const std::vector<double>& y)
{
    // x and y must have the same length, as y is indexed by the size of x.
    const size_t n = x.size();
    if (n < 4)
        return 0;
    double sx = 0, sx2 = 0, sx3 = 0, sx4 = 0, sy = 0, syx = 0, syx2 = 0;
    for (size_t i = 0; i < n; ++i) {
        const double xi = x[i], x2 = xi * xi;
        sx += xi;
        sx2 += x2;
        sx3 += x2 * xi;
        sx4 += x2 * x2;
        sy += y[i];
        syx += y[i] * xi;
        syx2 += y[i] * x2;
    }
    // The normal equations of c + b x + a x^2, by Cramer's rule.
    const double m[3][3] = {{double(n), sx, sx2}, {sx, sx2, sx3}, {sx2, sx3, sx4}};
    const double v[3] = {sy, syx, syx2};
    // Determinant of a 3x3 matrix by expansion along its first row.
    const auto det = [](const double (&k)[3][3]) {
        return k[0][0] * (k[1][1] * k[2][2] - k[1][2] * k[2][1]) - k[0][1] * (k[1][0] * k[2][2] - k[1][2] * k[2][0])
               + k[0][2] * (k[1][0] * k[2][1] - k[1][1] * k[2][0]);
    };
    const double d = det(m);
    // A determinant this small means the points do not settle a parabola, for instance when nearly
    // all share one x; dividing by it would blow up the coefficients.
    if (std::fabs(d) < 1e-4)
        return 0;
    double coefficient[3];
    // Cramer's rule: coefficient c is the determinant with column c replaced by the right-hand
    // side, over d. The order is constant, linear, quadratic.
    for (int c = 0; c < 3; ++c) {
        double k[3][3];
        for (int r = 0; r < 3; ++r)
            for (int j = 0; j < 3; ++j)
                k[r][j] = j == c ? v[r] : m[r][j];
        coefficient[c] = det(k) / d;
    }
    const double c0 = coefficient[0], b = coefficient[1], a = coefficient[2];
    // Without a quadratic term the root is that of a line: 0.02x - 0.1 gives 5. A flat line has no
    // root.
    if (std::fabs(a) < 1e-10) {
        if (std::fabs(b) < 1e-10)
            return 0;
        return std::clamp(-c0 / b, 0.0, 50.0);
    }
    const double discriminant = b * b - 4 * a * c0;
    if (discriminant <= 0)
        return 0;
    // Adding the square root picks the crossing where the curve rises, whatever the sign of a,
    // since the slope there equals that square root. With a = 0.001, b = 0.01 and c0 = -0.2 the
    // discriminant is 0.0009, and the root is (-0.01 + 0.03) / 0.002 = 10.
    return std::clamp((-b + std::sqrt(discriminant)) / (2 * a), 0.0, 50.0);
}

} // namespace

// Sends the colour space's black end point through the profile to Lab and takes the neutral,
// limited result as the black. An intent the profile does not support as input leaves n at 0 and
// ends like a space without end points: zero black and false.
bool DarkestColorantBlackPoint(sCIEXYZ& out, const cProfile& profile, int32_t intent, const cProfile& lab)
{
    const uint16_t* black = nullptr;
    const int n = SupportsIntent(profile, intent, DirectionInput) ? EndPointsBySpace(profile.colorSpace, nullptr, &black)
                                                                   : 0;
    if (n == 0) {
        out = {0, 0, 0};
        return false;
    }
    cXForm xform;
    xform.CreateTransform(&profile, PlainFormat16(n), &lab, LabFloat, intent, NoPrecalc, nullptr, 3);
    float result[3] = {};
    if (!runOne(xform, black, result)) {
        out = {0, 0, 0};
        return false;
    }
    const sCIEXYZ xyz = limitedLabToXYZ(result);
    // Absolute colorimetric keeps the value as computed; the other intents expect a black brought
    // to the media white.
    if (intent == IntentAbsoluteColorimetric)
        out = xyz;
    else
        adaptToMediaWhite(out, xyz, profile);
    return true;
}

// Chooses between three sources: the fixed reference black, a round trip through a CMYK printer,
// and the darkest colorant. A false return comes with a zero black, so callers may ignore the
// result and still hold a defined value.
bool DetectBlackPoint(sCIEXYZ& out, const cProfile& profile, int32_t intent, const cProfile& lab)
{
    // A device link, an abstract profile (a Lab or XYZ identity among them)
    // or a named-colour list has no black of its own to compensate.
    const uint32_t deviceClass = profile.deviceClass;
    if (deviceClass == Sig("link") || deviceClass == Sig("abst") || deviceClass == Sig("nmcl")) {
        out = {0, 0, 0};
        return false;
    }
    // Version 4 perceptual and saturation tables share one reference black, so nothing is
    // measured. A matrix profile has no such tables; its black is measured with relative
    // colorimetric instead.
    if (profile.IsVersion4() && (intent == IntentPerceptual || intent == IntentSaturation)) {
        if (HasMatrixShaperTags(profile))
            return DarkestColorantBlackPoint(out, profile, IntentRelativeColorimetric, lab);
        adaptToMediaWhite(out, PerceptualBlack, profile);
        return true;
    }
    // For a CMYK printer the black is what its own perceptual separation prints for Lab black, not
    // the end point of the colour space, which may be an ink mix the separation never uses.
    if (intent == IntentRelativeColorimetric && profile.deviceClass == Sig("prtr")
        && profile.colorSpace == Sig("CMYK")) {
        if (!SupportsIntent(profile, IntentPerceptual, DirectionInput)) {
            out = {0, 0, 0};
            return false;
        }
        // Lab black to the printer (perceptual) and back (relative).
        cXForm toPrinter, back;
        toPrinter.CreateTransform(&lab, LabFloat, &profile, PlainFormat16(4), IntentPerceptual, NoPrecalc, nullptr, 3);
        back.CreateTransform(&profile, PlainFormat16(4), &lab, LabFloat, IntentRelativeColorimetric, NoPrecalc,
            nullptr, 3);
        const float black[3] = {0, 0, 0};
        uint16_t cmyk[4] = {};
        float result[3] = {};
        if (!runOne(toPrinter, black, cmyk) || !runOne(back, cmyk, result)) {
            out = {0, 0, 0};
            return false;
        }
        adaptToMediaWhite(out, limitedLabToXYZ(result), profile);
        return true;
    }
    return DarkestColorantBlackPoint(out, profile, intent, lab);
}

// Finds where the output profile stops following darker L* values. It sends an L* ramp into the
// device and back, then extrapolates the shadow part of the response to its foot. Cases where that
// is not needed or not possible go to DetectBlackPoint.
bool DetectDestinationBlackPoint(sCIEXYZ& out, const cProfile& profile, int32_t intent, const cProfile& lab)
{
    if (profile.deviceClass == Sig("link") || profile.deviceClass == Sig("abst") || profile.deviceClass == Sig("nmcl")
        || (intent != IntentPerceptual && intent != IntentRelativeColorimetric && intent != IntentSaturation)) {
        out = {0, 0, 0};
        return false;
    }
    const uint32_t space = profile.colorSpace;
    const bool fixedBlack = profile.IsVersion4() && (intent == IntentPerceptual || intent == IntentSaturation);
    const bool table = ListsTag(profile, IntentTag(intent, DirectionOutput));
    // The ramp needs an output table for the intent and a gray, RGB or CMYK device. Version 4
    // perceptual and saturation have a fixed black that no measurement should replace.
    if (fixedBlack || !table || (space != Sig("GRAY") && space != Sig("RGB ") && space != Sig("CMYK")))
        return DetectBlackPoint(out, profile, intent, lab);

    // The first guess: the input side's black for relative colorimetric,
    // Lab black for the others.
    sCIELab initial{0, 0, 0};
    const bool relative = intent == IntentRelativeColorimetric;
    if (relative) {
        sCIEXYZ black;
        if (!DetectBlackPoint(black, profile, intent, lab)) {
            out = {0, 0, 0};
            return false;
        }
        XYZToLab(relativeToD50(black, profile), initial);
    }
    // The round trip of a ramp of L* at the guess's a* and b*: into the
    // device by the intent, back by relative colorimetric.
    const int n = ChannelsOfSpace(space);
    cXForm toDevice, back;
    toDevice.CreateTransform(&lab, LabFloat, &profile, PlainFormat16(n), intent, NoPrecalc, nullptr, 3);
    back.CreateTransform(&profile, PlainFormat16(n), &lab, LabFloat, IntentRelativeColorimetric, NoPrecalc, nullptr, 3);
    constexpr int steps = 256;
    std::vector<float> ramp(size_t(steps) * 3), returned(size_t(steps) * 3);
    std::vector<uint16_t> device(size_t(steps) * size_t(n));
    for (int l = 0; l < steps; ++l) {
        // Spreads 0 to 100 over 256 steps with both ends included: step 51 is L* 20 and step 255
        // is L* 100.
        ramp[size_t(l) * 3] = float(l * 100.0 / (steps - 1));
        ramp[size_t(l) * 3 + 1] = std::clamp(initial.a, -50.0f, 50.0f);
        ramp[size_t(l) * 3 + 2] = std::clamp(initial.b, -50.0f, 50.0f);
    }
    if (!runMany(toDevice, ramp.data(), device.data(), steps) || !runMany(back, device.data(), returned.data(), steps)) {
        out = {0, 0, 0};
        return false;
    }
    std::vector<double> in(steps), got(steps);
    for (int l = 0; l < steps; ++l) {
        in[size_t(l)] = ramp[size_t(l) * 3];
        got[size_t(l)] = returned[size_t(l) * 3];
    }
    // Made monotonic from white down.
    for (int l = steps - 2; l > 0; --l)
        got[size_t(l)] = std::min(got[size_t(l)], got[size_t(l) + 1]);
    const double low = got[0], high = got[steps - 1];
    // Rejects a flat, reversed or NaN response; the normalisation further down divides by high -
    // low.
    if (!(low < high)) {
        out = {0, 0, 0};
        return false;
    }
    if (relative) {
        // A mid range that the round trip keeps within 4 of L* leaves the
        // guess as it is.
        bool straight = true;
        // The darkest fifth of the range is exempt, as the shadows are expected to flatten. With
        // low 10 and high 95, only steps with an input L* above 27 must come back within 4.
        for (int l = 0; l < steps; ++l)
            if (!(in[size_t(l)] <= low + 0.2 * (high - low) || std::fabs(in[size_t(l)] - got[size_t(l)]) < 4.0))
                straight = false;
        if (straight) {
            sCIEXYZ xyz;
            LabToXYZ(initial, xyz);
            out = atMediaWhite(xyz, profile);
            return true;
        }
    }
    // The shadows between two heights of the normalised round trip, fitted
    // with a parabola whose root is the black's L*.
    const double from = relative ? 0.1 : 0.03, to = relative ? 0.5 : 0.25;
    std::vector<double> x, y;
    for (int l = 0; l < steps; ++l) {
        const double f = (got[size_t(l)] - low) / (high - low);
        if (f >= from && f < to) {
            x.push_back(in[size_t(l)]);
            y.push_back(f);
        }
    }
    if (x.size() < 3) {
        out = {0, 0, 0};
        return false;
    }
    // The root is on the input L* axis: the L* at which the fitted response would reach the bottom
    // of the range. The a* and b* stay those of the guess.
    const sCIELab black{float(std::max(0.0, parabolaRoot(x, y))), initial.a, initial.b};
    sCIEXYZ xyz;
    LabToXYZ(black, xyz);
    out = atMediaWhite(xyz, profile);
    return true;
}

// Sets up one PCS conversion, input to output, or two when a proof profile and a usable preview or
// gamut table are present: input to proof, then proof to output. Detector results are ignored on
// purpose of the zero black they leave: two failed detections compare equal and switch
// compensation off.
void cXForm::BuildConversions(const cProfile& input, const cProfile& output, const cProfile* proof,
    const cProfile& lab, bool compensation)
{
    ProfileSide in(input), out(output);
    if (proof && (previewLUT.IsUsable() || gamutLUT.IsUsable())) {
        ProfileSide pr(*proof);
        bool c1 = false;
        // Only the caller's request counts here; the automatic rule for version 4 profiles further
        // down applies to unproofed transforms.
        if (compensation) {
            DetectDestinationBlackPoint(pr.black, *proof, intent, lab);
            DetectBlackPoint(in.black, input, intent, lab);
            DetectBlackPoint(out.black, output, intent, lab);
            c1 = differs(in.black, pr.black);
        }
        SetupPCSStage(firstConversion, intent == IntentAbsoluteColorimetric, inputPCS, in.black, in.white,
            in.illuminant, in.adaptation, adaptationState, proofPCS, pr.black, pr.white, pr.illuminant, pr.adaptation,
            c1);
        // The second leg runs by the proofing intent and without compensation, so the proof
        // device's black is shown as it is, not stretched to the output's.
        SetupPCSStage(secondConversion, proofIntent == IntentAbsoluteColorimetric, proofPCS, pr.black, pr.white,
            pr.illuminant, pr.adaptation, 0.0f, outputPCS, out.black, out.white, out.illuminant, out.adaptation,
            false);
        return;
    }

    bool bpc = compensation;
    // A version 4 profile on either side turns compensation on for perceptual and saturation even
    // when not requested, unless NoAutomaticCompensation is set. The absolute colorimetric test
    // must stay after this, as it overrides an explicit request.
    if ((intent == IntentPerceptual || intent == IntentSaturation) && !(flags & NoAutomaticCompensation))
        bpc = bpc || inputIsV4 || outputIsV4;
    if (intent == IntentAbsoluteColorimetric)
        bpc = false;
    bool flag = false;
    // With a device link on either side no black is detected and the flag stays false.
    if (bpc && input.deviceClass != Sig("link") && output.deviceClass != Sig("link")) {
        DetectBlackPoint(in.black, input, intent, lab);
        // ReturnBlack has the output measured by the same method as the input, in place of the
        // ramp fit.
        if (flags & ReturnBlack)
            DetectBlackPoint(out.black, output, intent, lab);
        else
            DetectDestinationBlackPoint(out.black, output, intent, lab);
        flag = differs(in.black, out.black);
    }
    SetupPCSStage(firstConversion, intent == IntentAbsoluteColorimetric, inputPCS, in.black, in.white, in.illuminant,
        in.adaptation, adaptationState, outputPCS, out.black, out.white, out.illuminant, out.adaptation, flag);
}

} // namespace Pelor::CMM
