// The stencil filter: its stages in order, their progress weights, the
// working planes that pass between them and the final two-colour result.

#include "filter/styles/stencil/StencilFilter.h"

#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "datastorage/core/ProgressData.h"
#include "filter/styles/StencilParams.h"
#include "filter/styles/StyleCodes.h"
#include "filter/styles/StyleMath.h"
#include "filter/styles/stencil/Edges.h"
#include "filter/styles/stencil/FastSmartBlur.h"
#include "filter/styles/stencil/FillWave.h"
#include "filter/styles/stencil/GetLuminance.h"
#include "filter/styles/stencil/Hatching.h"
#include "filter/styles/stencil/MakeGrad.h"
#include "filter/styles/stencil/MedianRectangleFilter.h"
#include "filter/styles/stencil/PopArt.h"
#include "filter/styles/stencil/ScalingFloat.h"
#include "filter/styles/stencil/ScalingNum.h"
#include "filter/styles/stencil/StencilJobs.h"
#include "filter/styles/stencil/TangentField.h"
#include "filter/styles/stencil/TonePreview.h"
#include "filter/styles/stencil/ToneMask.h"
#include "filter/window/BaseCallback.h"

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using Pelor::BaseCallback;
using Pelor::IRect;
using Pelor::ISize;
namespace ChannelId = Pelor::DataStorage::ChannelId;
namespace ElementType = Pelor::DataStorage::ElementType;
using Pelor::DataStorage::PixelFormat;
using Pelor::DataStorage::PixelPlane;
using Pelor::DataStorage::ProgressData;
using Pelor::DataStorage::ProgressStage;
using Pelor::DataStorage::StageWeights;
using Pelor::Filter::roundHalfUp;
using Pelor::Filter::truncToByte;

namespace Stencil {

namespace {

constexpr int kVotes = 16;
constexpr int kMaskRadius = 3;
// The cell count of a window of radius kMaskRadius, 7 x 7, so the three constants must change
// together. Half of 49 rounded down is 24, and a sum has to exceed it to be a majority.
constexpr int kWindowArea = 49;
constexpr int kHalfWindow = 24;
// The least lightness span (0..1) a flat page is split over: 16 of 255
// levels, so that a picture the median filter left flat, but for rounding,
// stays flat rather than split along its noise.
constexpr float kLeastLightnessSpan = 16.0f / 255.0f;

// The options in working form, each mapped in double precision and rounded
// to single precision.
struct Options {
    // Shadow, light and medium are thresholds on the 0..1 lightness scale. A distortion setting of
    // 50 becomes 0.5 here.
    float shadow, light, medium, poster, step, thickness, sensitivity, weight, distortion;
    explicit Options(const StencilParams& p)
        : shadow(float(p.shadow.mapped())), light(float(p.light.mapped())), medium(float(p.medium.mapped())),
          poster(float(p.poster.mapped())), step(float(p.stepHatching.mapped())),
          thickness(float(p.thickHatching.mapped())), sensitivity(float(p.extent.mapped())),
          weight(float(p.accent.mapped() * 0.001)), distortion(float(double(p.distortion.value) / 100.0))
    {
    }
};

// The tone curve: pivot m stays, slope 1.2 there, 0 at both ends. Rows run
// over the job pool, each followed by a cancel check and a step.
void toneCurve(float* plane, int width, int height, float m, ProgressData* progress)
{
    ProgressStage stage(progress);
    if (progress)
        progress->setTotal(height);
    const float small = 1.2f - 1.0f;
    // The two scales make both branches return m at v = m, so the curve has no jump. With m = 0.5,
    // a v of 0.25 gives 0.25^1.2 / 0.5^0.2 = 0.218, and 0.75 gives 0.782. The pivot must lie
    // strictly between 0 and 1, or a scale becomes zero or infinite.
    const float lowScale = std::pow(m, small);
    const float highScale = std::pow(1.0f - m, -small);
    forRanges(unsigned(height), 1, [&](unsigned from, unsigned to) {
        for (unsigned y = from; y < to; ++y) {
            float* row = plane + size_t(y) * size_t(width);
            for (int x = 0; x < width; ++x) {
                const float v = row[x];
                // The power needs a base that is not negative, so v has to be within 0..1; outside
                // it the result is NaN.
                row[x] = v < m ? std::pow(v, 1.2f) / lowScale : 1.0f - std::pow(1.0f - v, 1.2f) * highScale;
            }
            if (rowDone(progress))
                return;
        }
    });
}

// Lightness bands of the reduced plane as 8-connected segments: labels,
// and each segment's band centre.
bool segmentBands(const std::vector<float>& S, int sw, int sh, const Options& o, std::vector<int32_t>& labels,
                  std::vector<float>& centres, ProgressData* progress)
{
    ProgressStage stage(progress);
    if (progress)
        progress->setTotal(sh);
    const float a = o.shadow;
    const float b = o.light;
    // The lower limit of 0.005 on poster caps the count at 200 bands. A poster of 0.25 gives 4
    // bands between shadow and light.
    const int n = roundHalfUp(double(1.0f / std::max(0.005f, o.poster)));
    const float k = (b - a) / float(n);
    // The value -1 marks a pixel that belongs to no segment yet; the scan below relies on it to
    // find the next seed.
    labels.assign(S.size(), -1);
    centres.clear();
    // The wave is given raw pointers into both planes, so labels has to be at its final size
    // before this line and must not be resized while the scan runs.
    s_addPoint wave(sw, sh, S.data(), labels.data());
    for (int y = 0; y < sh; ++y) {
        for (int x = 0; x < sw; ++x) {
            const size_t i = size_t(y) * size_t(sw) + size_t(x);
            if (labels[i] != -1)
                continue;
            const float v = S[i];
            float low, high, centre;
            // The negated test also sends a NaN band height here, so the division by k further
            // down sees only positive values.
            if (!(k > 0.0f)) {
                // Light at or below shadow: one band.
                low = 0.0f;
                high = 1.0f;
                centre = (a + b) / 2.0f;
            } else if (v < a + k) {
                // The outermost bands are stretched to 0 and 1 so that tones beyond shadow and
                // light still find a band, but their centres stay those of the unstretched band.
                // With shadow 0.2, light 0.8 and 4 bands, k is 0.15 and the lowest band covers 0
                // to 0.35 with centre 0.275.
                low = 0.0f;
                high = a + k;
                centre = a + k / 2.0f;
            } else if (v > b - k) {
                low = b - k;
                high = 1.0f;
                centre = b - k / 2.0f;
            } else {
                // With the same numbers, v = 0.4 gives (0.4 - 0.2) / 0.15 = 1.33, so band 1: 0.35
                // to 0.5 with centre 0.425.
                const float band = float(Pelor::Filter::truncSaturated((v - a) / k));
                low = a + band * k;
                high = a + (band + 1.0f) * k;
                centre = a + band * k + k / 2.0f;
            }
            // The label is the index its centre gets in the push_back below, which lets Hatching
            // look up a segment's tone by label. Two separate areas of the same band get different
            // labels.
            wave.label = int32_t(centres.size());
            // One wave object serves all seeds, so its running totals have to be cleared before
            // each fill.
            wave.count = 0;
            wave.sum = 0.0f;
            wave.low = low;
            wave.high = high;
            s_fillWave::fill(wave, x, y);
            centres.push_back(centre);
        }
        if (rowDone(progress))
            return false;
    }
    return true;
}

// Holds the planes of one filter run and passes them from stage to stage. L_ is the full-size
// lightness, S_ its reduced copy, E_ the contour strength, P_ the pattern, M_ the zone of each
// pixel (-1 dark, 0 middle, 1 light) and N_ the window sums behind it. The stages return false
// once cancelled, which ends the run. The object keeps references and pointers to its arguments,
// so they must outlive it.
class Run {
public:
    Run(const uint8_t* src, uint8_t* dst, const IRect& rect, const ISize& imageSize, const PixelFormat& format,
        const StencilParams& params, BaseCallback* callback, ProgressData* progress)
        : src_(src), dst_(dst), rect_(rect), format_(format), p_(params), o_(params), callback_(callback),
          progress_(progress), w_(rect.width()), h_(rect.height()), n_(size_t(w_) * size_t(h_))
    {
        const double sum = double(imageSize.w) + double(imageSize.h);
        // The factor comes from the whole image and not from rect, so different rectangles of one
        // image are worked at the same scale. An image of 1600 x 800 gives 1200 / 2400 = 0.5; one
        // of 4000 x 2000 gives 0.2, raised to 0.25.
        scale_ = std::clamp(1200.0f / float(sum), 0.25f, 1.0f);
        // At least one pixel is kept per side, so a very thin rectangle still has a reduced plane.
        sw_ = std::max(1, roundHalfUp(double(float(w_) * scale_)));
        sh_ = std::max(1, roundHalfUp(double(float(h_) * scale_)));
        // Compares the rounded sizes and not scale_, as a small rectangle can round back to its
        // full size. The scale is at most 1, so when this is false both planes have the same sides
        // and can be copied or indexed alike.
        scaled_ = int64_t(sw_) * sh_ < int64_t(w_) * h_;
        const bool hasFlow = p_.distortion.value > 0;
        // A stage that will not run gets weight 0. These conditions have to agree with the
        // branches that call openStage, and the names must match, or the progress shares no longer
        // fit the work done.
        weights_.add("MedianFilter", p_.blur.value > 0 ? 0.719 : 0.0);
        weights_.add("GetLuminance", 0.453);
        weights_.add("Luminance", 0.078);
        weights_.add("ScaleToSmall", 0.016);
        weights_.add("GetTangent", hasFlow ? 0.032 : 0.0);
        weights_.add("LineIntegral", hasFlow ? 1.52 : 0.0);
        weights_.add("ScaleToLumen", hasFlow ? 0.125 : 0.0);
        weights_.add("MakeGrad", p_.edge ? 0.016 : 0.0);
        weights_.add("Scale_XLarge", p_.edge && scaled_ ? 0.125 : 0.0);
        weights_.add("Scale_YLarge", p_.edge && scaled_ ? 0.125 : 0.0);
        weights_.add("GetEdge", p_.edge ? 0.531 : 0.0);
        weights_.add("InitMask", 0.204);
        weights_.add("MakeSeg", p_.hatching ? 0.031 : 0.0);
        weights_.add("ScalingNum", p_.hatching && scaled_ ? 0.3 : 0.0);
        weights_.add("Hatching_B", p_.hatching ? 0.063 : 0.0);
        weights_.add("Hatching_C", p_.hatching && p_.cross ? 0.063 : 0.0);
        weights_.add("doPopArt", p_.popArt && !p_.hatching ? 0.016 : 0.0);
        weights_.add("MakeResult", 0.187);
        const int alpha = format.indexOf(ChannelId::Alpha);
        alphaOffset_ = alpha >= 0 ? format.offset(alpha) : -1;
    }

    bool execute()
    {
        // Colorize multiplies by the source colours in the last stage, but the median filter and
        // the previews write to dst_ long before. When both are one buffer, the source is
        // therefore copied first.
        if (p_.colorize && src_ == dst_) {
            sourceCopy_.assign(src_, src_ + n_ * size_t(format_.pixelSize()));
            colorSource_ = sourceCopy_.data();
        } else {
            colorSource_ = src_;
        }
        // Has to run before median(), which overwrites the source when filtering in place.
        darkAndLight_ = spansDarkAndLight();
        // The order is fixed by the data, since each stage reads planes the earlier ones filled;
        // the first false skips the rest.
        return median() && lightness() && toneMask() && pattern() && result();
    }

private:
    void openStage(const char* name)
    {
        if (progress_)
            progress_->nextStage(weights_.share(QString::fromLatin1(name)));
    }
    bool go() const { return !cancelled(progress_); }
    void show()
    {
        if (callback_)
            callback_->ShowBuffer();
    }
    // One step of a stage that only copies.
    void copyStep(const std::vector<float>& from, std::vector<float>& to)
    {
        ProgressStage stage(progress_);
        if (progress_)
            progress_->setTotal(1);
        to = from;
        if (progress_)
            progress_->step();
    }

    // Whether the source's colour sums span dark and light (read before the
    // median filter, which may paint over it).
    bool spansDarkAndLight() const
    {
        int off[3];
        if (n_ == 0 || !rgbOffsets(format_, off[0], off[1], off[2]))
            return false;
        const size_t pixel = size_t(format_.pixelSize());
        // The starting values are the extremes the wrong way round, 765 being 3 * 255, so the
        // first pixel sets both.
        int lo = 765, hi = 0;
        for (size_t i = 0; i < n_; ++i) {
            const uint8_t* px = src_ + i * pixel;
            const int sum = int(px[off[0]]) + int(px[off[1]]) + int(px[off[2]]);
            lo = std::min(lo, sum);
            hi = std::max(hi, sum);
        }
        return hi - lo >= Pelor::Filter::kDarkAndLightSpan;
    }

    bool median()
    {
        const int pixel = format_.pixelSize();
        if (p_.blur.value < 1) {
            // The call is made even without blur because the later stages read their picture from
            // dst_. It has no stage of its own, matching the zero weight given in the constructor.
            MedianRectangleFilter(w_, h_, 0, 0, pixel, alphaOffset_, src_, dst_, nullptr);
        } else {
            openStage("MedianFilter");
            MedianRectangleFilter(w_, h_, p_.blur.value, p_.blur.value, pixel, alphaOffset_, src_, dst_, progress_);
        }
        show();
        return go();
    }

    // Lightness, tone curve and the reduced plane, then the flow smoothing
    // and the contours when they are on.
    bool lightness()
    {
        openStage("GetLuminance");
        L_.assign(n_, 0.0f);
        // Reads the median result from dst_, so it must come before any preview is painted there.
        GetLuminance(w_, h_, dst_, L_.data(), format_, progress_);
        if (!go())
            return false;

        openStage("Luminance");
        toneCurve(L_.data(), w_, h_, o_.medium, progress_);
        if (!go())
            return false;

        openStage("ScaleToSmall");
        S_.assign(size_t(sw_) * size_t(sh_), 0.0f);
        // The reduced plane is taken after the tone curve, so the bands, the flow and the
        // gradients all work on curved lightness.
        if (scaled_)
            ScalingFloat(w_, h_, L_.data(), sw_, sh_, S_.data(), progress_);
        else
            copyStep(L_, S_);
        if (callback_) {
            // Painting over dst_ does no harm from here on: the lightness is already in L_, and
            // result() takes colours from colorSource_.
            ShowLuminance(p_, format_, L_.data(), dst_, w_, h_);
            show();
        }
        if (!go())
            return false;
        // Flow smoothing rewrites S_, from which contours() takes its gradients, so it goes first.
        if (p_.distortion.value > 0 && !flow())
            return false;
        if (p_.edge && !contours())
            return false;
        return true;
    }

    bool flow()
    {
        // One setting drives all strengths in this method: at d = 0.5 the sharpening amount is 2,
        // the tangent parameter 12 and the integral parameter 18.
        const float d = o_.distortion;
        {
            std::vector<float> blurred(S_.size(), 0.0f);
            FastSmartBlur(sw_, sh_, 2, 0.01f, S_.data(), blurred.data());
            const float amount = 4.0f * d;
            // Adds back the difference from the blurred plane, which sharpens detail ahead of the
            // smoothing along the flow. The sums are not clamped and can leave 0..1.
            for (size_t i = 0; i < S_.size(); ++i)
                S_[i] = S_[i] + (S_[i] - blurred[i]) * amount;
        }
        if (!go())
            return false;
        std::vector<float> tx(S_.size(), 0.0f), ty(S_.size(), 0.0f);
        openStage("GetTangent");
        GetTangentField(sw_, sh_, 24.0f * d, S_.data(), tx.data(), ty.data(), progress_);
        if (!go())
            return false;
        openStage("LineIntegral");
        {
            // The convolution reads neighbours of each pixel while it writes S_, so it needs an
            // unchanged copy as input.
            const std::vector<float> copy = S_;
            LineIntegralConvolutionWithGauss(sw_, sh_, tx.data(), ty.data(), copy.data(), S_.data(), 36.0f * d,
                                             progress_);
        }
        if (!go())
            return false;
        openStage("ScaleToLumen");
        // Replaces the full-size lightness with the smoothed one, so the tone mask and the label
        // upscaling see the same picture as the reduced plane.
        if (scaled_)
            ScalingFloat(sw_, sh_, S_.data(), w_, h_, L_.data(), progress_);
        else
            copyStep(S_, L_);
        if (callback_) {
            ShowLuminance(p_, format_, L_.data(), dst_, w_, h_);
            show();
        }
        return go();
    }

    bool contours()
    {
        E_.assign(n_, 0.0f);
        std::vector<float> GX(n_, 0.0f), GY(n_, 0.0f);
        openStage("MakeGrad");
        // Gradients are computed on the small plane and each component is enlarged by itself;
        // GetEdge then works on full-size planes in both branches.
        if (scaled_) {
            std::vector<float> gx(S_.size(), 0.0f), gy(S_.size(), 0.0f);
            MakeGrad(sw_, sh_, 1.5f, S_.data(), gx.data(), gy.data(), progress_);
            if (!go())
                return false;
            openStage("Scale_XLarge");
            ScalingFloat(sw_, sh_, gx.data(), w_, h_, GX.data(), progress_);
            if (!go())
                return false;
            openStage("Scale_YLarge");
            ScalingFloat(sw_, sh_, gy.data(), w_, h_, GY.data(), progress_);
        } else {
            MakeGrad(w_, h_, 1.5f, S_.data(), GX.data(), GY.data(), progress_);
        }
        if (!go())
            return false;
        openStage("GetEdge");
        GetEdge(w_, h_, E_.data(), GX.data(), GY.data(), progress_, o_.sensitivity, o_.weight, scale_);
        return go();
    }

    // The three-zone mask, cleaned by majority votes over 7 x 7 windows.
    bool toneMask()
    {
        // With contours off a plane of zeros stands in, so the later stages can read E_ without a
        // test.
        if (E_.empty())
            E_.assign(n_, 0.0f);
        openStage("InitMask");
        {
            ProgressStage stage(progress_);
            // One step for the first mask and two for each vote, 33 in all, to match the rowDone
            // calls below.
            if (progress_)
                progress_->setTotal(1 + 2 * kVotes);
            M_.assign(n_, 0);
            N_.assign(n_, 0);
            forPixels(n_, [&](size_t from, size_t to) {
                // The first zoning is per pixel and strict: a lightness equal to either threshold
                // counts as middle.
                for (size_t i = from; i < to; ++i)
                    M_[i] = L_[i] > o_.light ? 1 : (L_[i] < o_.shadow ? -1 : 0);
            });
            if (rowDone(progress_))
                return false;
            for (int vote = 0; vote < kVotes; ++vote) {
                Box(w_, h_, kMaskRadius, M_.data(), N_.data());
                if (rowDone(progress_))
                    return false;
                forPixels(n_, [&](size_t from, size_t to) {
                    // The sum is light cells minus dark ones, so the two cancel: 25 light and 24
                    // middle cells give 25 and the pixel turns light, while 30 light and 6 dark
                    // give 24 and it becomes middle. After the last vote N_ still holds the sums
                    // M_ was made from, and result() depends on that agreement.
                    for (size_t i = from; i < to; ++i)
                        M_[i] = N_[i] > kHalfWindow ? 1 : (N_[i] < -kHalfWindow ? -1 : 0);
                });
                if (rowDone(progress_))
                    return false;
            }
        }
        if (callback_) {
            ShowTone(p_, format_, N_.data(), E_.data(), dst_, kWindowArea, o_.medium, w_, h_, colorSource_);
            show();
        }
        return go();
    }

    // Where the zones' thresholds or the votes leave every pixel in one
    // zone at one tone, with no contour and no pattern or source colour over
    // it, the page would come out in one flat colour, though the picture may
    // hold dark and light: a lightness range inside the midtones, or a small
    // dark detail on a light field that the 7 x 7 majority outvotes (on a
    // small picture the windows at its border hold too few cells for a
    // majority at all). A source that spans dark and light is then split at
    // the middle of its lightness range, dark below and light above, each
    // pixel deep in its zone, where the range spans kLeastLightnessSpan. Any
    // other mask is kept as it is.
    void splitFlatPage()
    {
        // The test for an empty plane comes before M_[0] is read. A patterned page that is all
        // middle zone is left alone, since the pattern already gives it two tones.
        if (!darkAndLight_ || p_.colorize || n_ == 0 || (!P_.empty() && M_[0] == 0))
            return;
        // A flat page needs all three: one zone, one window sum and no contour. A single differing
        // value keeps the mask.
        if (std::any_of(M_.begin(), M_.end(), [&](int8_t m) { return m != M_[0]; }) ||
            std::any_of(N_.begin(), N_.end(), [&](int32_t v) { return v != N_[0]; }) ||
            std::any_of(E_.begin(), E_.end(), [](float e) { return e != 0.0f; }))
            return;
        const auto [lo, hi] = std::minmax_element(L_.begin(), L_.end());
        // The negated form also leaves the mask alone if the span is NaN.
        if (!(*hi - *lo >= kLeastLightnessSpan))
            return;
        const float middle = *lo + (*hi - *lo) / 2.0f;
        forPixels(n_, [&](size_t from, size_t to) {
            for (size_t i = from; i < to; ++i) {
                // A lightness exactly at the middle goes dark. With a range of 0.4 to 0.6 the cut
                // is at 0.5. N_ is set to 49 or -49 along with M_, as if the whole window agreed,
                // because result() takes the tone from N_.
                M_[i] = L_[i] > middle ? 1 : -1;
                N_[i] = M_[i] * kWindowArea;
            }
        });
    }

    bool pattern()
    {
        // Hatching takes precedence over pop art when both are set. With neither, P_ stays empty,
        // which result() reads as no pattern.
        if (p_.hatching)
            return hatching();
        if (p_.popArt) {
            // The value 1 stands for plain background and 0 for full paint, so the page starts
            // blank.
            P_.assign(n_, 1.0f);
            openStage("doPopArt");
            doPopArt(rect_, p_.elementStep.value, p_.elementSize.value, p_.popArtType, p_.placing != 0, P_.data(),
                     o_.medium, progress_);
            return go();
        }
        return true;
    }

    bool hatching()
    {
        P_.assign(n_, 1.0f);
        openStage("MakeSeg");
        std::vector<int32_t> labels;
        std::vector<float> centres;
        if (!segmentBands(S_, sw_, sh_, o_, labels, centres, progress_) || !go())
            return false;
        std::vector<int32_t> full;
        // F is a plain pointer to whichever label plane is full size, so labels and full are
        // declared outside the branch to outlive the Hatching calls.
        const int32_t* F = labels.data();
        if (scaled_) {
            openStage("ScalingNum");
            full.assign(n_, 0);
            // S_ and L_ must show the same picture for the nearest-lightness match to make sense,
            // which flow() ensures by updating both.
            ScalingNum(sw_, sh_, S_.data(), labels.data(), w_, h_, L_.data(), full.data(), progress_);
            if (!go())
                return false;
            F = full.data();
        }
        const int segments = int(centres.size());
        openStage("Hatching_B");
        Hatching(w_, h_, o_.step, o_.thickness, o_.medium, P_.data(), F, centres.data(), segments,
                 p_.tiltRandom.value, false, progress_);
        if (!go())
            return false;
        // The second pass gets the same plane, so the cross lines are added to what the first one
        // left in P_.
        if (p_.cross) {
            openStage("Hatching_C");
            Hatching(w_, h_, o_.step, o_.thickness, o_.medium, P_.data(), F, centres.data(), segments,
                     p_.tiltRandom.value, true, progress_);
        }
        return go();
    }

    bool result()
    {
        // Has to come after pattern(), as it checks whether P_ is filled, and before the pixels
        // are written.
        splitFlatPage();
        openStage("MakeResult");
        ProgressStage stage(progress_);
        if (progress_)
            progress_->setTotal(h_);
        int off[3];
        rgbOffsets(format_, off[0], off[1], off[2]);
        const float paint[3] = {float(p_.paintColor.red()), float(p_.paintColor.green()),
                                float(p_.paintColor.blue())};
        const float back[3] = {float(p_.backgroundColor.red()), float(p_.backgroundColor.green()),
                               float(p_.backgroundColor.blue())};
        const float m = o_.medium;
        const float c0 = 255.0f * m;
        const bool patterned = !P_.empty();
        const size_t pixel = size_t(format_.pixelSize());
        forRanges(unsigned(h_), 1, [&](unsigned from, unsigned to) {
            for (unsigned y = from; y < to; ++y) {
                for (int x = 0; x < w_; ++x) {
                    const size_t i = size_t(y) * size_t(w_) + size_t(x);
                    const float n = float(N_[i]);
                    const float e = 0.8f * E_[i];
                    // Turns the window sum into a tone: -24 gives 0, 0 gives c0 and 24 gives 255,
                    // in two straight parts that meet at c0. With m = 0.5, c0 is 127.5, so n = -12
                    // gives 63.75 and n = 12 gives 191.25. Sums beyond 24 either way leave 0..255
                    // and are clipped further down.
                    const float t = n < 1.0f ? (n + 24.0f) * c0 / 24.0f : (255.0f - c0) * n / 24.0f + c0;
                    float val;
                    // In the middle zone the pattern sets the tone and the window sum shifts it
                    // near zone borders. At n = 0 without contour this is 255 * P_, so 1 is
                    // background and 0 is paint; at n = 24 and P_ = 1 it is still 255.
                    if (patterned && M_[i] == 0)
                        val = (1.0f + n / 49.0f) * 255.0f * P_[i] - (n / 49.0f) * t - m * e;
                    else
                        val = t + (1.0f - t / 127.5f) * e;
                    // Clips to 0..1; a NaN fails the first comparison and becomes 0, which is full
                    // paint.
                    const float v = val > 0.0f ? (val < 255.0f ? val : 255.0f) / 255.0f : 0.0f;
                    uint8_t* out = dst_ + i * pixel;
                    for (int k = 0; k < 3; ++k) {
                        // A v of 1 gives the background colour and 0 the paint colour, with a
                        // linear mix between.
                        int c = truncToByte(back[k] * v + paint[k] * (1.0f - v));
                        if (p_.colorize)
                            c = int(colorSource_[i * pixel + size_t(off[k])]) * c / 255;
                        // Only red, green and blue are written; other channels keep what dst_
                        // already holds.
                        out[off[k]] = uint8_t(c);
                    }
                }
                if (rowDone(progress_))
                    return;
            }
        });
        return go();
    }

    const uint8_t* src_;
    uint8_t* dst_;
    IRect rect_;
    PixelFormat format_;
    const StencilParams& p_;
    Options o_;
    BaseCallback* callback_;
    ProgressData* progress_;
    int w_, h_;
    // Computed from w_ and h_ in the initialiser list, so it must stay declared after them:
    // members are initialised in order of declaration.
    size_t n_;
    float scale_ = 1.0f;
    int sw_ = 0, sh_ = 0;
    bool scaled_ = false;
    int alphaOffset_ = -1;
    StageWeights weights_;
    std::vector<uint8_t> sourceCopy_;
    const uint8_t* colorSource_ = nullptr;
    std::vector<float> L_, S_, E_, P_;
    bool darkAndLight_ = false; // the source spans dark and light
    std::vector<int8_t> M_;
    std::vector<int32_t> N_;
};

// Every entry of the format 8-bit, with red, green and blue among them.
bool usableFormat(const PixelFormat& format)
{
    int r, g, b;
    return format.commonType() == ElementType::UInt8 && rgbOffsets(format, r, g, b);
}

} // namespace

// Returns true only when all stages ran to the end. On false the destination may be untouched, a
// copy of the source or an unfinished stage's output, so callers have to check the result before
// using it.
bool FilterCore(const uint8_t* src, uint8_t* dst, const IRect& rect, const ISize& imageSize,
                const PixelFormat& format, const StencilParams& params, BaseCallback* callback,
                ProgressData* progress)
{
    const int w = rect.width();
    const int h = rect.height();
    qWarning("Stencil::FilterCore(): dstRect = [(%d, %d),(%d x %d)]", rect.left, rect.top, w, h);
    if (!src || !dst)
        return false;
    // A picture below the least side, or in a format that cannot be worked on, is passed through
    // unchanged. The result is still false, so the caller can tell that no filtering took place.
    if (Pelor::Filter::belowLeastSide(Pelor::Filter::StyleStencil, w, h) || !usableFormat(format)) {
        if (src != dst && w > 0 && h > 0 && format.pixelSize() > 0)
            std::memcpy(dst, src, size_t(w) * size_t(h) * size_t(format.pixelSize()));
        return false;
    }
    if (cancelled(progress))
        return false;
    // Opened before the run so that the stages inside it are nested in this one.
    ProgressStage stage(progress);
    Run run(src, dst, rect, imageSize, format, params, callback, progress);
    if (!run.execute())
        return false;
    qWarning("FilterCore(): exit OK");
    return true;
}

// A receiver turns the intermediate pictures on. Without one the callback is null and the stages
// skip painting previews into dst.
bool Filter(Pelor::DataUtils* owner, const StencilParams& params, const uint8_t* src, uint8_t* dst,
            const IRect& rect, const ISize& imageSize, const PixelFormat& format, ProgressData* progress,
            QObject* receiver)
{
    if (!receiver)
        return FilterCore(src, dst, rect, imageSize, format, params, nullptr, progress);
    BaseCallback callback(owner, dst, rect.width(), rect.height(), format);
    callback.connectReceiver(receiver);
    return FilterCore(src, dst, rect, imageSize, format, params, &callback, progress);
}

// Works on an 8-bit RGBA copy of the rectangle, whatever the format of src, and filters that copy
// in place. dst is replaced only on success, so a cancelled or refused run leaves it as it was.
bool FilterPreview(Pelor::DataUtils*, const StencilParams& params, const PixelPlane& src, PixelPlane& dst,
                   const IRect& rect, ProgressData* progress)
{
    using namespace Pelor::DataStorage;
    const PixelFormat rgba({ChannelId::Red, ChannelId::Green, ChannelId::Blue, ChannelId::Alpha}, ElementType::UInt8);
    const int w = rect.width();
    const int h = rect.height();
    // Tested before the sizes are converted to unsigned, where a negative side would become a huge
    // buffer.
    if (w <= 0 || h <= 0)
        return false;
    const unsigned stride = unsigned(w) * 4u;
    std::vector<uint8_t> buffer(size_t(w) * size_t(h) * 4, 0);
    getData(src, rect, buffer.data(), stride, rgba);
    // The full size of src is passed along with rect so that the reduction factor is the one for
    // the whole picture.
    const bool ok = FilterCore(buffer.data(), buffer.data(), rect, src.size(), rgba, params, nullptr, progress);
    if (ok) {
        PixelPlane result(src.pixelFormat(ChannelSet(0x7FFFFFFFu)), rect.size(), src.profile());
        // The new plane is exactly as large as the rectangle, so the result is written from its
        // origin and not at rect's position.
        dst.swap(result);
        setData(dst, IRect(rect.size()), buffer.data(), stride, rgba);
    }
    return ok;
}

} // namespace Stencil
