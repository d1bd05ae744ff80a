/*
 * Applies two colour adjustments to a region of a pixel plane: a photo filter that multiplies XYZ
 * by the filter colour, and a colour balance that remaps tones by shadow, midtone and highlight
 * shifts. Both entry functions take the same route: filterModel admits RGB, CMYK or Lab, extra
 * channels go straight to dst, a pixel loop specialised by sample type and colour model reads a
 * working plane p and writes its copy q, and the area of q is then copied to dst. The adjustment
 * classes keep the parameters, store them in a settings group of their own and call the entry
 * functions from Apply.
 */
#include "document/adjustments/ColorFilters.h"

#include "app/SettingsXML.h"
#include "cmm/planes/PlaneConversion.h"
#include "datastorage/planes/PlaneCopy.h"
#include "datastorage/processing/RegionPixelLoop.h"
#include "document/adjustments/AdjustmentSupport.h"

#include <algorithm>
#include <cmath>

namespace Pelor::Document {

using namespace DataStorage;
using namespace AdjustmentDetail;

namespace {

// 0..m with NaN as 0.
inline float clampTo(float v, float m)
{
    // The negated test is what catches NaN: each comparison with NaN is false, so "v <= 0" would
    // let it through to the integer casts.
    if (!(v > 0.0f))
        return 0.0f;
    return v < m ? v : m;
}

template <class T>
inline float sampleScale()
{
    return SampleTraits<T>::max;
}

// The region inside both planes.
Region clippedRegion(const Region& region, const PixelPlane& src, const PixelPlane& dst)
{
    // Limits the work to pixels that exist in both planes. The result may be empty, which is why
    // the copies below test isEmpty first.
    return Region::intersected(region, src.rect().intersected(dst.rect()));
}

// Copies the extra channels (ids 13..30) of src into dst over the region;
// false when a cancel came in between.
bool copyExtraChannels(const PixelPlane& src, PixelPlane& dst, const Region& region, ProgressData* progress)
{
    // When the adjustment runs in place the extra channels already hold their final values.
    if (&src == &dst)
        return true;
    for (int id = ChannelId::Alpha; id <= 30; ++id) {
        if (!src.hasChannel(id) || !dst.hasChannel(id))
            continue;
        if (!region.isEmpty())
            copyRegion(dst, region, *src.channel(id), id, IPoint());
        // Polled after each copied channel. Both callers return on false, before they touch the
        // colour channels of dst.
        if (progress && progress->isCanceled())
            return false;
    }
    return true;
}

// The colour model the two kinds work on: exactly RGB, CMYK or Lab, else 0.
uint32_t filterModel(const PixelPlane& src)
{
    // The comparison is for equality, so a plane with just some channels of a model, or with
    // channels of two models, gives 0 and both adjustments leave dst alone.
    const uint32_t ids = colorIdsOf(src);
    return ids == kRgbIds || ids == kCmykIds || ids == kLabIds ? ids : 0;
}

} // namespace

// ---- Photo filter ----

const char* const kPhotoFilterNames[20] = {
    "Warming Filter (85)", "Warming Filter (LBA)", "Warming Filter(81)", "Cooling Filter (80)",
    "Cooling Filter (LBB)", "Cooling Filter (82)",  "Red",                "Orange",
    "Yellow",               "Green",                "Cyan",               "Blue",
    "Violet",               "Magenta",              "Sepia",              "Deep Red (85)",
    "Deep Blue (85)",       "Deep Emerald (85)",    "Deep Yellow (85)",   "Underwater",
};

namespace {

// A preset colour. v holds L, a, b when lab is set (L 0..100, a and b signed), otherwise red,
// green, blue in 0..255.
struct FilterPreset {
    bool lab;
    float v[3];
};

// The order must match kPhotoFilterNames, since filterColor indexes this table and stored settings
// keep that index.
const FilterPreset kFilterPresets[20] = {
    {true, {67, 32, 120}},    {true, {71, 32, 120}},   {true, {76, 13, 76}},     {true, {45, 18, -123}},
    {true, {48, 48, -122}},   {true, {61, -59, -119}}, {false, {234, 26, 26}},   {false, {243, 132, 23}},
    {false, {249, 227, 28}},  {false, {25, 201, 25}},  {false, {29, 203, 234}},  {false, {29, 53, 234}},
    {false, {155, 29, 234}},  {false, {227, 24, 227}}, {false, {172, 122, 51}},  {true, {51, 115, 115}},
    {true, {14, 32, -110}},   {true, {46, -107, 106}}, {true, {87, 3, 120}},     {true, {70, -47, -4}},
};

inline float linearized(float v)
{
    return v > 0.03928f ? std::pow((v + 0.055f) / 1.055f, 2.4f) : v / 12.92f;
}

// The inverse of linearized. Negative input, which the XYZ matrix gives for colours outside RGB,
// takes the linear branch, so pow never sees a negative base; callers clamp the result afterwards.
inline float companded(float v)
{
    return v > 0.00304f ? 1.055f * std::pow(v, 0.41666666f) - 0.055f : 12.92f * v;
}

// The inverse of labForward. The branch is chosen by the cube, so it switches at the same point, t
// about 0.2069, where the forward curve passes 0.008856.
inline float labInverse(float t)
{
    const float t3 = t * t * t;
    return t3 > 0.008856f ? t3 : (t - 0.13793103f) / 7.787f;
}

// The CIE Lab curve: a cube root, replaced by a line near zero. Both branches give about 0.2069 at
// the threshold, so the curve has no visible step there.
inline float labForward(float t)
{
    return t > 0.008856f ? std::pow(t, 0.33333334f) : 7.787f * t + 0.13793103f;
}

} // namespace

namespace PhotoFilterColor {

// s is the value of a full sample. The result is on a scale where white has y = 100; white gives x
// = 95.05, y = 100, z = 108.9, the sums of the matrix rows.
void rgbToXYZ(float r, float g, float b, float s, float& x, float& y, float& z)
{
    const float lr = linearized(r / s), lg = linearized(g / s), lb = linearized(b / s);
    x = 41.24f * lr + 35.76f * lg + 18.05f * lb;
    y = 21.26f * lr + 71.52f * lg + 7.22f * lb;
    z = 1.93f * lr + 11.92f * lg + 95.05f * lb;
}

// Undoes rgbToXYZ and returns to the sample scale s. The results are not clamped and may lie
// outside 0..s once the XYZ values have been multiplied by a filter.
void xyzToRGB(float x, float y, float z, float s, float& r, float& g, float& b)
{
    x /= 100.0f;
    y /= 100.0f;
    z /= 100.0f;
    r = companded(3.241f * x - 1.5374f * y - 0.4986f * z) * s;
    g = companded(-0.9692f * x + 1.876f * y + 0.0416f * z) * s;
    b = companded(0.0556f * x - 0.204f * y + 1.057f * z) * s;
}

// The JPEG form of YCbCr without the offset on chroma, so grey gives cb = cr = 0 and the two
// chroma values are signed.
void rgbToYCbCr(float r, float g, float b, float& y, float& cb, float& cr)
{
    y = 0.299f * r + 0.587f * g + 0.114f * b;
    cb = -0.16874f * r - 0.33126f * g + 0.5f * b;
    cr = 0.5f * r - 0.41869f * g - 0.08131f * b;
}

void yCbCrToRGB(float y, float cb, float cr, float& r, float& g, float& b)
{
    r = y + 1.402f * cr;
    g = y - 0.34414f * cb - 0.71414f * cr;
    b = y + 1.772f * cb;
}

// Shrinks the chroma until the RGB made from y, cb and cr lies in 0..m. Both parts take the same
// factor, so the hue stays and y is untouched. With y in 0..m each factor pulls the colour towards
// grey, so a later step can't undo an earlier one. Example: y = 200, m = 255, cb = 0, cr = 100
// would give red 340.2; the factor 55 / 140.2 = 0.392 brings it to 255.
void fitChromaToRange(float& cb, float& cr, float y, float m)
{
    // A factor that is not finite (a zero chroma sum) takes the chroma away.
    const auto scale = [&](float s) {
        if (!std::isfinite(s))
            s = 0.0f;
        cb *= s;
        cr *= s;
    };
    float g = y - 0.34414f * cb - 0.71414f * cr;
    if (g < 0.0f) {
        scale(y / (0.34414f * cb + 0.71414f * cr));
        // The tests on green must see the scaled chroma; with the old value of g the check below
        // would judge a colour that no longer exists.
        g = y - 0.34414f * cb - 0.71414f * cr;
    }
    if (g > m)
        scale((y - m) / (0.34414f * cb + 0.71414f * cr));
    if (cb < -y / 1.772f)
        scale(-y / (1.772f * cb));
    if (cb > (m - y) / 1.772f)
        scale((m - y) / (1.772f * cb));
    if (cr < -y / 1.402f)
        scale(-y / (1.402f * cr));
    if (cr > (m - y) / 1.402f)
        scale((m - y) / (1.402f * cr));
}

// The results are relative to white, with 100 for white in all three, unlike rgbToXYZ where white
// has x = 95.05 and z = 108.9. xyzToLab expects this same scale, so the two must be used as a
// pair.
void labToXYZ(float l, float a, float b, float& x, float& y, float& z)
{
    const float fy = (l + 16.0f) / 116.0f;
    x = labInverse(fy + a / 500.0f) * 100.0f;
    y = labInverse(fy) * 100.0f;
    z = labInverse(fy - b / 200.0f) * 100.0f;
}

void xyzToLab(float x, float y, float z, float& l, float& a, float& b)
{
    const float fx = labForward(x / 100.0f), fy = labForward(y / 100.0f), fz = labForward(z / 100.0f);
    l = 116.0f * fy - 16.0f;
    a = 500.0f * (fx - fy);
    b = 200.0f * (fy - fz);
}

} // namespace PhotoFilterColor

// Turns the filter colour into three factors relative to white, each in 0..1. Without a preset, or
// with an index outside 0..19, rgb (0..255) is used; ReadFilter can yield -1 and 20, which end up
// there.
void PhotoFilterColorToXYZ(const float rgb[3], bool usePreset, int presetIndex, float xyz[3])
{
    if (usePreset && presetIndex >= 0 && presetIndex < 20 && kFilterPresets[presetIndex].lab) {
        const float* v = kFilterPresets[presetIndex].v;
        const float fy = (v[0] + 16.0f) / 116.0f;
        xyz[0] = labInverse(fy + v[1] / 500.0f);
        xyz[1] = labInverse(fy);
        xyz[2] = labInverse(fy - v[2] / 200.0f);
    } else {
        const float* c = usePreset && presetIndex >= 0 && presetIndex < 20 ? kFilterPresets[presetIndex].v : rgb;
        const float r = linearized(c[0] / 255.0f), g = linearized(c[1] / 255.0f), b = linearized(c[2] / 255.0f);
        // Dividing by the XYZ of white makes a white filter colour give 1, 1, 1, a filter that
        // changes nothing.
        xyz[0] = (41.24f * r + 35.76f * g + 18.05f * b) / 95.05f;
        xyz[1] = (21.26f * r + 71.52f * g + 7.22f * b) / 100.0f;
        xyz[2] = (1.93f * r + 11.92f * g + 95.05f * b) / 108.9f;
    }
    // Strong Lab presets leave the range. For the first one, L = 67 and b = 120 give 0.7155 - 0.6
    // = 0.1155, whose inverse is about -0.003 and becomes 0. The clamp keeps the filter from
    // brightening a component or turning it negative.
    for (int k = 0; k < 3; ++k)
        xyz[k] = clampTo(xyz[k], 1.0f);
}

namespace {

// How a pixel reaches XYZ. CmykAsRgb works on a plane already converted to RGB; Cmyk works on the
// ink samples themselves, taking cyan, magenta and yellow as inverted RGB and leaving black alone.
enum class FilterModel { Rgb, CmykAsRgb, Cmyk, Lab };

// Filters one pixel at a time. T is the sample type, Model picks the channels and the conversion
// at compile time, so the per-pixel code carries no branch on the model.
template <class T, FilterModel Model>
class PhotoFilterLoop : public tRegionPixelLoop<PhotoFilterLoop<T, Model>> {
public:
    PhotoFilterLoop(const PixelPlane& in, PixelPlane& out, int density, const float xyz[3])
        : density_(float(density) / 100.0f)
    {
        this->setBounds(in.size());
        const int first = Model == FilterModel::Cmyk ? ChannelId::Cyan
                          : Model == FilterModel::Lab ? ChannelId::L
                                                      : ChannelId::Red;
        const int count = Model == FilterModel::Cmyk ? 4 : 3;
        for (int id = first; id < first + count; ++id) {
            this->addInput(in.channel(id));
            this->addOutput(out.channelForWrite(id));
        }
        // False when a needed channel was not registered. runPhotoFilter then skips the loop and q
        // stays an unfiltered copy of p.
        ready_ = this->inputCount() == count && this->outputCount() == count;
        for (int k = 0; k < 3; ++k)
            factor_[k] = density_ * xyz[k] + 1.0f - density_;
    }
    bool ready() const { return ready_; }
    void setPreserve(bool preserve) { preserve_ = preserve; }

    void processPixel(int i)
    {
        using namespace PhotoFilterColor;
        const float s = sampleScale<T>();
        const auto in = [&](int k) { return float(this->template inData<T>(k)[i]); };
        // Integer samples are cut, not rounded: 127.9 is stored as 127. The clamp must come before
        // the cast, as converting an out-of-range float to an integer type is undefined.
        const auto out = [&](int k, float v) { this->template outData<T>(k)[i] = T(clampTo(v, s)); };
        if constexpr (Model == FilterModel::Lab) {
            const float l = in(0) / s * 100.0f;
            // Stored a and b map 0..s to -120..120, so neutral grey sits at s / 2. The writes at
            // the end use the inverse mapping.
            const float a = in(1) / s * 240.0f - 120.0f;
            const float b = in(2) / s * 240.0f - 120.0f;
            float x, y, z;
            labToXYZ(l, a, b, x, y, z);
            float l1, a1, b1;
            xyzToLab(x * factor_[0], y * factor_[1], z * factor_[2], l1, a1, b1);
            // In Lab, keeping the luminosity just means putting the old L back; the new a and b
            // stay.
            if (preserve_)
                l1 = l;
            out(0, l1 / 100.0f * s);
            out(1, (a1 + 120.0f) / 240.0f * s);
            out(2, (b1 + 120.0f) / 240.0f * s);
        } else {
            float r, g, b;
            if constexpr (Model == FilterModel::Cmyk) {
                r = s - in(0);
                g = s - in(1);
                b = s - in(2);
            } else {
                r = in(0);
                g = in(1);
                b = in(2);
            }
            float x, y, z;
            rgbToXYZ(r, g, b, s, x, y, z);
            if constexpr (Model == FilterModel::CmykAsRgb) {
                // White has z = 108.9 here, so this clamp cuts bright blues down even before the
                // filter factor is applied.
                x = std::clamp(x, 0.0f, 100.0f);
                y = std::clamp(y, 0.0f, 100.0f);
                z = std::clamp(z, 0.0f, 100.0f);
            }
            float r1, g1, b1;
            xyzToRGB(x * factor_[0], y * factor_[1], z * factor_[2], s, r1, g1, b1);
            // The luma step below needs colours inside the range, because chroma taken from values
            // beyond it would be too strong.
            r1 = clampTo(r1, s);
            g1 = clampTo(g1, s);
            b1 = clampTo(b1, s);
            // Keeps the filtered chroma but takes the luma of the unfiltered pixel. Cmyk does so
            // without asking preserve_, because ApplyPhotoFilter picks that model only when
            // luminosity is to be preserved.
            if (Model == FilterModel::Cmyk || (Model == FilterModel::Rgb && preserve_)) {
                float unused, cb, cr;
                rgbToYCbCr(r1, g1, b1, unused, cb, cr);
                const float y0 = 0.299f * r + 0.587f * g + 0.114f * b;
                fitChromaToRange(cb, cr, y0, s);
                yCbCrToRGB(y0, cb, cr, r1, g1, b1);
            }
            if constexpr (Model == FilterModel::Cmyk) {
                out(0, s - clampTo(r1, s));
                out(1, s - clampTo(g1, s));
                out(2, s - clampTo(b1, s));
                out(3, in(3));
            } else {
                out(0, r1);
                out(1, g1);
                out(2, b1);
            }
        }
    }

private:
    float density_;
    float factor_[3];
    bool preserve_ = false;
    bool ready_ = false;
};

// Turns the run-time sample type into a template argument; only the type of sample matters, not
// its value.
template <FilterModel Model>
void runPhotoFilter(const PixelPlane& p, PixelPlane& q, const sPhotoFilterParams& params, const float xyz[3],
                    const Region& region, ProgressData* progress)
{
    dispatchSampleType(p.channelType(0), [&](auto sample) {
        PhotoFilterLoop<decltype(sample), Model> loop(p, q, params.coef_lightness, xyz);
        loop.setPreserve(params.preserve_luminosity);
        if (loop.ready())
            loop.run(region, progress);
    });
}

} // namespace

// params is taken by value and src is read into a plane of its own before dst's colours are
// written, so src and dst may be the same plane.
void ApplyPhotoFilter(const PixelPlane& src, PixelPlane& dst, sPhotoFilterParams params, const Region& region,
                      ProgressData* progress)
{
    const uint32_t model = filterModel(src);
    if (!model)
        return;
    const Region area = clippedRegion(region, src, dst);
    if (!copyExtraChannels(src, dst, area, progress))
        return;
    // The mask keeps channel ids 1 to 30, so p carries the extra channels along with the colours.
    uint32_t working = src.presentChannels(ChannelSet(0x7ffffffeu)).bits();
    // Without luminosity to preserve, CMYK is converted to RGB, filtered there and converted back
    // by the last copy. With it, the inks are filtered directly and black passes through.
    const bool cmykAsRgb = model == kCmykIds && !params.preserve_luminosity;
    if (cmykAsRgb)
        working = kRgbIds;
    const int type = src.channelType(0);
    if (!isStandardElementType(type))
        return;
    // p and q cover the whole of src rather than the area, so the area's coordinates hold in all
    // the planes and the copies need no offset.
    PixelPlane p(ChannelSet(working), type, src.size());
    copyConverted(p, src, src.rect(), IPoint());
    // Starting as a copy of p means that channels or pixels the loop doesn't write still hold
    // valid values when q is copied back.
    PixelPlane q(p);
    const float rgb[3] = {float(params.color1.red()), float(params.color1.green()), float(params.color1.blue())};
    float xyz[3];
    PhotoFilterColorToXYZ(rgb, params._IsFilter, params.filterColor, xyz);
    if (model == kRgbIds)
        runPhotoFilter<FilterModel::Rgb>(p, q, params, xyz, area, progress);
    else if (model == kLabIds)
        runPhotoFilter<FilterModel::Lab>(p, q, params, xyz, area, progress);
    else if (cmykAsRgb)
        runPhotoFilter<FilterModel::CmykAsRgb>(p, q, params, xyz, area, progress);
    else
        runPhotoFilter<FilterModel::Cmyk>(p, q, params, xyz, area, progress);
    if (!area.isEmpty())
        copyConverted(dst, q, area, IPoint());
}

// The key strings are the stored format: changing one makes ReadFilter miss settings already saved
// and fall back to the default.
void Adjustment_PhotoFilter::WriteFilter(const sPhotoFilterParams& params, SettingsGroupRW& own)
{
    own.setValue("coef_lightness", params.coef_lightness);
    own.setValue("color1", colorToString(params.color1));
    own.setValue("filterColor", params.filterColor);
    own.setValue("preserve_luminosity", params.preserve_luminosity);
    own.setValue("_IsFilter", params._IsFilter);
}

void Adjustment_PhotoFilter::ReadFilter(sPhotoFilterParams& params, const SettingsGroupRO& own)
{
    const sPhotoFilterParams def;
    params.coef_lightness = readClampedInt(own, "coef_lightness", def.coef_lightness, 0, 100);
    // The key is tested first so that a missing colour gives the default instead of whatever an
    // empty string parses to.
    params.color1 = own.contains("color1") ? colorFromString(own.value("color1").toString()) : def.color1;
    params.filterColor = readClampedInt(own, "filterColor", def.filterColor, -1, 20);
    params.preserve_luminosity = own.value("preserve_luminosity", def.preserve_luminosity).toBool();
    params._IsFilter = own.value("_IsFilter", def._IsFilter).toBool();
}

void Adjustment_PhotoFilter::WriteParams(SettingsGroupRW& group) const
{
    SettingsGroupRW own(group, "PhotoFilter");
    WriteFilter(params, own);
}

void Adjustment_PhotoFilter::ReadParams(const SettingsGroupRO& group)
{
    const SettingsGroupRO own(group, "PhotoFilter");
    ReadFilter(params, own);
}

bool Adjustment_PhotoFilter::IsEqual(const Adjustment* other) const
{
    // The cast gives null for a null pointer or another kind of adjustment, and both then count as
    // unequal.
    const auto* o = dynamic_cast<const Adjustment_PhotoFilter*>(other);
    return o && o->params == params;
}

void Adjustment_PhotoFilter::Apply(const PixelPlane& src, PixelPlane& dst, const ChannelRegions& request, int,
                                   ProgressData* progress, AdjustmentCache*) const
{
    // The region requested for channel 1 stands for all channels; the level and the cache play no
    // part.
    ApplyPhotoFilter(src, dst, params, request.region(1), progress);
}

// ---- Colour balance ----

bool operator==(const sColorBalanceParams& a, const sColorBalanceParams& b)
{
    return a.Shadows_Cyan_Red == b.Shadows_Cyan_Red && a.Shadows_Magenta_Green == b.Shadows_Magenta_Green &&
           a.Shadows_Yellow_Blue == b.Shadows_Yellow_Blue && a.Midtones_Cyan_Red == b.Midtones_Cyan_Red &&
           a.Midtones_Magenta_Green == b.Midtones_Magenta_Green && a.Midtones_Yellow_Blue == b.Midtones_Yellow_Blue &&
           a.Highlights_Cyan_Red == b.Highlights_Cyan_Red &&
           a.Highlights_Magenta_Green == b.Highlights_Magenta_Green &&
           a.Highlights_Yellow_Blue == b.Highlights_Yellow_Blue && a.Preserve_Luminocity == b.Preserve_Luminocity;
}

namespace ColorBalanceTone {

float cosineToneWeight(float k, float t)
{
    const float p = k >= 0.0f ? 0.1f : 0.6f;
    const float c = t <= p ? 1.0f - t / p : (t - p) / (k >= 0.0f ? 0.9f : 0.39999998f);
    return 0.125f * std::cos(float(double(c) * M_PI / 2.0));
}

// Like cosineToneWeight but a parabola with peak 1, at 0.25 for positive k and 0.5 for negative k.
// For k >= 0 and t = 0.625, c is 0.5 and the weight 0.75.
float parabolaToneWeight(float k, float t)
{
    float c;
    if (k >= 0.0f)
        c = t <= 0.25f ? t * -4.0f + 1.0f : (t - 0.25f) / 0.75f;
    else
        c = 2.0f * std::fabs(t - 0.5f);
    return 1.0f - c * c;
}

namespace {
// The smoothstep 3y² - 2y³ for y in 0..1. Since smooth(y) + smooth(1 - y) = 1, two edges that
// cross over the same span always add up to 1.
inline float smooth(float y)
{
    return ((-2.0f * y) * y) * y + (3.0f * y) * y;
}
} // namespace

// 1 inside the band, 0 outside, with soft edges of the given width lying within lo..hi. If the
// band is narrower than two widths, the upper edge wins where they overlap.
float smoothBand(float x, float lo, float hi, float width)
{
    if (x <= lo || x >= hi)
        return 0.0f;
    if (x > hi - width)
        return smooth((hi - x) / width);
    if (x < lo + width)
        return smooth((x - lo) / width);
    return 1.0f;
}

float smoothFallingEdge(float x, float edge, float width)
{
    if (x >= edge)
        return 0.0f;
    if (x > edge - width)
        return smooth((edge - x) / width);
    return 1.0f;
}

float smoothRisingEdge(float x, float edge, float width)
{
    if (x <= edge)
        return 0.0f;
    if (x < edge + width)
        return smooth((x - edge) / width);
    return 1.0f;
}

} // namespace ColorBalanceTone

namespace {

using namespace ColorBalanceTone;

// Expects x in 0..1; integers are rounded by adding a half before the cast, so 0.5 in 8 bits gives
// 128. Float samples pass unchanged.
template <class T>
inline T storeRounded(float x)
{
    if constexpr (std::is_same_v<T, float>)
        return x;
    else
        return T(int(x * SampleTraits<T>::max + 0.5f));
}

// Shadow, midtone and highlight shifts divided by 100, indexed by channel: 0 red, 1 green, 2 blue
// for RGB.
struct BalanceTriples {
    float s[3], m[3], h[3];
};

// The balanced value of one RGB channel c for a value v in 0..1.
float balanceChannel(const BalanceTriples& p, bool preserve, int c, float v)
{
    float lo, hi, x;
    if (!preserve) {
        // Negative shadows raise the black point and positive highlights lower the white point:
        // -0.5 gives lo = 0.2 and +0.5 gives hi = 0.8. The opposite signs leave the end points and
        // act through k alone.
        lo = p.s[c] < 0.0f ? -0.4f * p.s[c] : 0.0f;
        hi = p.h[c] >= 0.0f ? 1.0f - 0.4f * p.h[c] : 1.0f;
        if (hi < lo)
            lo = hi;
        // These two returns also protect the division below: when lo equals hi, one of them is
        // taken for any ordinary v.
        if (v <= lo)
            return 0.0f;
        if (v >= hi)
            return 1.0f;
        const float t = (v - lo) / (hi - lo);
        const float k = 2.0f * p.m[c] + p.s[c] + p.h[c];
        const float w = cosineToneWeight(k, t);
        // In effect t + w * k. With the midtone at 0.5, the other shifts 0 and v = 0.1, k is 1 and
        // w is 0.125, so x is 0.225.
        x = ((w * k) + (t - v)) + v;
    } else {
        // Here only differences between the channels count, so moving all three sliders of a range
        // by the same amount changes nothing. The channel with the largest shadow shift keeps lo =
        // 0, the one with the smallest highlight shift keeps hi = 1.
        const float sMax = std::max({p.s[0], p.s[1], p.s[2]});
        const float hMin = std::min({p.h[0], p.h[1], p.h[2]});
        const float mMax = std::max({p.m[0], p.m[1], p.m[2]});
        const float mMin = std::min({p.m[0], p.m[1], p.m[2]});
        lo = (p.s[c] - sMax) * -0.4f;
        hi = (p.h[c] - hMin) * -0.4f + 1.0f;
        if (hi < lo)
            lo = hi;
        const int first = p.m[0] == mMax ? 0 : p.m[1] == mMax ? 1 : 2;
        // Measures the shift against the middle of the largest and smallest midtone. Midtones of
        // 0.5, 0 and -0.5 become 1, 0 and -1; three equal ones become 0.
        const float m = c == first ? mMax - mMin : 2.0f * p.m[c] - (mMax + mMin);
        if (v <= lo)
            return 0.0f;
        if (v >= hi)
            return 1.0f;
        const float t = (v - lo) / (hi - lo);
        x = (parabolaToneWeight(m, t) * 0.125f) * m + t;
    }
    return clampUnit(x);
}

enum class BalanceModel { Rgb, Cmyk, Lab };

template <class T, BalanceModel Model>
class ColorBalanceLoop : public tRegionPixelLoop<ColorBalanceLoop<T, Model>> {
public:
    ColorBalanceLoop(const PixelPlane& in, PixelPlane& out, const BalanceTriples& p, bool preserve)
        : p_(p), preserve_(preserve)
    {
        this->setBounds(in.size());
        const int first = Model == BalanceModel::Cmyk ? ChannelId::Cyan
                          : Model == BalanceModel::Lab ? ChannelId::L
                                                       : ChannelId::Red;
        const int count = Model == BalanceModel::Cmyk ? 4 : 3;
        for (int id = first; id < first + count; ++id) {
            this->addInput(in.channel(id));
            this->addOutput(out.channelForWrite(id));
        }
        ready_ = this->inputCount() == count && this->outputCount() == count;
        // RGB and CMYK integers: each channel's result depends on its own
        // sample alone.
        if constexpr (std::is_integral_v<T> && Model != BalanceModel::Lab)
            for (int c = 0; c < 3; ++c)
                tables_[c] = sampleTable<T>([&](T s) { return balanced(c, s); });
    }
    bool ready() const { return ready_; }

    // The table entry for sample s of channel c. CMYK inks are inverted to light first and back
    // afterwards, so a shift towards red removes cyan. An 8-bit cyan of 51 enters as 0.8, and with
    // all shifts 0 comes back as 51.
    T balanced(int c, T s) const
    {
        const float scale = SampleTraits<T>::max;
        if constexpr (Model == BalanceModel::Cmyk) {
            const float v = std::is_same_v<T, float> ? 1.0f - float(s) : (scale - float(s)) / scale;
            const float x = balanceChannel(p_, preserve_, c, v);
            if constexpr (std::is_same_v<T, float>)
                return 1.0f - x;
            else
                return T(SampleTraits<T>::max - float(storeRounded<T>(x)));
        } else {
            const float v = std::is_same_v<T, float> ? float(s) : float(s) / scale;
            return storeRounded<T>(balanceChannel(p_, preserve_, c, v));
        }
    }

    void processPixel(int i)
    {
        const float scale = SampleTraits<T>::max;
        const auto in = [&](int k) { return this->template inData<T>(k)[i]; };
        if constexpr (std::is_integral_v<T> && Model != BalanceModel::Lab) {
            // Integer RGB and CMYK pixels cost one lookup per channel. Black is no part of the
            // balance and is copied.
            for (int c = 0; c < 3; ++c)
                this->template outData<T>(c)[i] = tables_[c][in(c)];
            if constexpr (Model == BalanceModel::Cmyk)
                this->template outData<T>(3)[i] = in(3);
        } else if constexpr (Model == BalanceModel::Rgb) {
            for (int c = 0; c < 3; ++c) {
                const float v = std::is_same_v<T, float> ? float(in(c)) : float(in(c)) / scale;
                this->template outData<T>(c)[i] = storeRounded<T>(balanceChannel(p_, preserve_, c, v));
            }
        } else if constexpr (Model == BalanceModel::Cmyk) {
            for (int c = 0; c < 3; ++c) {
                const float v = std::is_same_v<T, float> ? 1.0f - float(in(c)) : (scale - float(in(c))) / scale;
                const float x = balanceChannel(p_, preserve_, c, v);
                if constexpr (std::is_same_v<T, float>)
                    this->template outData<T>(c)[i] = 1.0f - x;
                else
                    this->template outData<T>(c)[i] = T(SampleTraits<T>::max - float(storeRounded<T>(x)));
            }
            this->template outData<T>(3)[i] = in(3);
        } else {
            const auto unit = [&](T s) { return std::is_same_v<T, float> ? float(s) : float(s) / scale; };
            const float l = unit(in(0));
            // Lightness decides how much each range counts: shadows fade out over 0.25..0.4,
            // highlights fade in over 0.6..0.75, midtones fill the gap. The three weights add up
            // to 1 at any lightness; at 0.325 shadows and midtones have 0.5 each.
            const float ws = smoothFallingEdge(l, 0.4f, 0.15f);
            const float wm = smoothBand(l, 0.25f, 0.75f, 0.15f);
            const float wh = smoothRisingEdge(l, 0.6f, 0.15f);
            // Channels 1 and 2 are a and b, moved by the magenta/green and yellow/blue shifts.
            // With a midtone shift of 1, the others 0, lightness 0.325 and v = 0.25, the change is
            // 0.5 * 0.25 = 0.125.
            for (int c = 1; c <= 2; ++c) {
                const float v = unit(in(c));
                const float change = p_.m[c] * (wm * (parabolaToneWeight(p_.m[c], v) * 0.25f)) +
                                     p_.s[c] * (ws * (parabolaToneWeight(p_.s[c], v) * 0.25f)) +
                                     p_.h[c] * (wh * (parabolaToneWeight(p_.h[c], v) * 0.25f));
                this->template outData<T>(c)[i] = storeRounded<T>(clampUnit(v + change));
            }
            this->template outData<T>(0)[i] = storeRounded<T>(clampUnit(l));
        }
    }

private:
    BalanceTriples p_;
    bool preserve_;
    bool ready_ = false;
    std::vector<T> tables_[3];
};

template <BalanceModel Model>
void runColorBalance(const PixelPlane& p, PixelPlane& q, const BalanceTriples& t, bool preserve, const Region& region,
                     ProgressData* progress)
{
    dispatchSampleType(p.channelType(0), [&](auto sample) {
        ColorBalanceLoop<decltype(sample), Model> loop(p, q, t, preserve);
        if (loop.ready())
            loop.run(region, progress);
    });
}

} // namespace

// Unlike the photo filter, this converts no colour model: p receives the source's own colour
// channels, and q their adjusted values.
void ApplyColorBalance(const PixelPlane& src, PixelPlane& dst, const Region& region, ProgressData* progress,
                       sColorBalanceParams params)
{
    const uint32_t model = filterModel(src);
    if (!model)
        return;
    const Region area = clippedRegion(region, src, dst);
    if (!copyExtraChannels(src, dst, area, progress))
        return;
    PixelPlane p;
    // A model is a bit mask in which bit id stands for channel id; the colour channels are ids 1
    // to 12.
    for (int id = 1; id <= 12; ++id)
        if (model & (1u << id))
            p.setChannel(id, *src.channel(id));
    PixelPlane q(p);
    const sColorBalanceParams& c = params;
    // Scales the slider range -100..100 to -1..1, the unit balanceChannel and the Lab branch work
    // in.
    BalanceTriples t = {{c.Shadows_Cyan_Red / 100.0f, c.Shadows_Magenta_Green / 100.0f, c.Shadows_Yellow_Blue / 100.0f},
                        {c.Midtones_Cyan_Red / 100.0f, c.Midtones_Magenta_Green / 100.0f,
                         c.Midtones_Yellow_Blue / 100.0f},
                        {c.Highlights_Cyan_Red / 100.0f, c.Highlights_Magenta_Green / 100.0f,
                         c.Highlights_Yellow_Blue / 100.0f}};
    if (model == kRgbIds) {
        runColorBalance<BalanceModel::Rgb>(p, q, t, c.Preserve_Luminocity, area, progress);
    } else if (model == kCmykIds) {
        runColorBalance<BalanceModel::Cmyk>(p, q, t, c.Preserve_Luminocity, area, progress);
    } else {
        // Lab has no cyan/red axis: index 0 is lightness, which the loop writes back unshifted.
        t.s[0] = t.m[0] = t.h[0] = 0.0f;
        runColorBalance<BalanceModel::Lab>(p, q, t, false, area, progress);
    }
    if (area.isEmpty())
        return;
    // Channels that dst lacks are skipped; none are added to it.
    for (int id = 1; id <= 12; ++id)
        if ((model & (1u << id)) && dst.hasChannel(id))
            copyRegion(dst, area, *q.channel(id), id, IPoint());
}

namespace {

// The keys of the nine values, in member order, with their members.
struct BalanceKey {
    const char* key;
    int32_t sColorBalanceParams::*member;
};
// One table serves both writing and reading, so a key can't drift apart from its member. The
// strings are the stored format and must stay as they are.
const BalanceKey kBalanceKeys[9] = {
    {"Shadows_Cyan_Red", &sColorBalanceParams::Shadows_Cyan_Red},
    {"Shadows_Magenta_Green", &sColorBalanceParams::Shadows_Magenta_Green},
    {"Shadows_Yellow_Blue", &sColorBalanceParams::Shadows_Yellow_Blue},
    {"Midtones_Cyan_Red", &sColorBalanceParams::Midtones_Cyan_Red},
    {"Midtones_Magenta_Green", &sColorBalanceParams::Midtones_Magenta_Green},
    {"Midtones_Yellow_Blue", &sColorBalanceParams::Midtones_Yellow_Blue},
    {"Highlights_Cyan_Red", &sColorBalanceParams::Highlights_Cyan_Red},
    {"Highlights_Magenta_Green", &sColorBalanceParams::Highlights_Magenta_Green},
    {"Highlights_Yellow_Blue", &sColorBalanceParams::Highlights_Yellow_Blue},
};

} // namespace

void Adjustment_ColorBalance::WriteBalance(const sColorBalanceParams& params, SettingsGroupRW& group)
{
    for (const BalanceKey& k : kBalanceKeys)
        group.setValue(k.key, params.*k.member);
    group.setValue("Preserve_Luminocity", params.Preserve_Luminocity);
}

void Adjustment_ColorBalance::ReadBalance(sColorBalanceParams& params, const SettingsGroupRO& group)
{
    // A missing value reads as 0, no shift, and params is overwritten in full, so nothing of its
    // former state survives.
    for (const BalanceKey& k : kBalanceKeys)
        params.*k.member = readClampedInt(group, k.key, 0, -100, 100);
    params.Preserve_Luminocity = group.value("Preserve_Luminocity", false).toBool();
}

void Adjustment_ColorBalance::WriteParams(SettingsGroupRW& group) const
{
    SettingsGroupRW own(group, "ColorBalance");
    WriteBalance(params, own);
}

void Adjustment_ColorBalance::ReadParams(const SettingsGroupRO& group)
{
    const SettingsGroupRO own(group, "ColorBalance");
    ReadBalance(params, own);
}

bool Adjustment_ColorBalance::IsEqual(const Adjustment* other) const
{
    // As in the photo filter, null or another kind of adjustment compares unequal.
    const auto* o = dynamic_cast<const Adjustment_ColorBalance*>(other);
    return o && o->params == params;
}

void Adjustment_ColorBalance::Apply(const PixelPlane& src, PixelPlane& dst, const ChannelRegions& request, int,
                                    ProgressData* progress, AdjustmentCache*) const
{
    ApplyColorBalance(src, dst, request.region(1), progress, params);
}

} // namespace Pelor::Document
