// The watercolour pipeline: its steps in order, their progress weights, the
// working planes that pass between them (each released once no later step
// needs it) and the cancel checks between the steps.

#include "filter/styles/watercolour/WatercolorFilter.h"

#include "app/MatrixDynamic.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PixelFormat.h"
#include "datastorage/planes/PixelPlane.h"
#include "filter/styles/StyleCodes.h"
#include "filter/styles/StyleMath.h"
#include "filter/styles/common/GaussianGradient.h"
#include "filter/styles/common/MembraneFill.h"
#include "filter/styles/common/StyleJobs.h"
#include "filter/styles/outline/PlanePreview.h"
#include "filter/styles/watercolour/BicubicEnlargement.h"
#include "filter/styles/watercolour/PaperNoise.h"
#include "filter/styles/watercolour/WatercolorCallback.h"
#include "filter/styles/watercolour/WatercolorStages.h"
#include "filter/styles/watercolour/WatercolorStrokes.h"

#include <algorithm>
#include <vector>

namespace Watercolor {

using Pelor::DataStorage::ProgressData;
using Pelor::DataStorage::ProgressStage;

namespace {

// The options within their ranges; a NaN takes the record default.
WatercolorParams usableOptions(const WatercolorParams& p)
{
    using Pelor::Filter::limited;
    const WatercolorParams d;
    // Starting from a copy lets options without a range, such as smearing, pass through unchanged.
    WatercolorParams q = p;
    q.simplicity = std::clamp(p.simplicity, 0, 10);
    q.saturation = limited(p.saturation, -0.2f, 0.13f, d.saturation);
    q.variance = limited(p.variance, 2500.0f, 250000.0f, d.variance);
    q.strokeIntensity = limited(p.strokeIntensity, 0.2f, 1.0f, d.strokeIntensity);
    q.blurring = limited(p.blurring, 1.5f, 3.0f, d.blurring);
    q.glazing = limited(p.glazing, 0.0f, 15.0f, d.glazing);
    return q;
}

// Without a progress record a run cannot be cancelled.
bool cancelled(const ProgressData* progress) { return progress && progress->isCanceled(); }

template <class T>
void release(std::vector<T>& v)
{
    // Swapping with an empty temporary gives the memory back at once; clear() would keep the
    // capacity.
    std::vector<T>().swap(v);
}

template <class T>
void release(Pelor::MatrixDynamic<T>& m)
{
    m = Pelor::MatrixDynamic<T>();
}

// One run over one buffer; each step returns false when cancelled.
class Run {
public:
    Run(const WatercolorParams& params, const uint8_t* src, uint8_t* dst, const Pelor::ISize& size,
        const WorkingSize& working, ProgressData* progress, WatercolorCallback* callback)
        : p_(params)
        , src_(src)
        , dst_(dst)
        , W_(size.w)
        , H_(size.h)
        , rw_(working.width)
        , rh_(working.height)
        , count_(size_t(working.width) * size_t(working.height))
        , total_(params.smearing ? 344.0 : 331.0)
        , progress_(progress)
        , callback_(callback)
    {
    }

    bool execute()
    {
        // The order is fixed by the members: the first step fills noise and Lab, the second
        // derives the tensor from L_, the third uses both up and leaves the canvas, and the last
        // turns that into bytes. A false result skips the steps after it.
        return prepareSource() && orientation() && paint() && finish();
    }

private:
    // Opens the next step's share of the progress. The weights 7, 13, 7, 7, 280 and 30 add up to
    // 344, or 331 without the 13 for smearing, so a changed weight must be changed in total_ too.
    void stage(double weight)
    {
        if (progress_)
            progress_->nextStage(weight / total_);
    }

    // Reduction, simplification, smearing, grain and Lab.
    bool prepareSource()
    {
        std::vector<float> rgb(3 * count_);
        stage(7);
        // This is the only read of src_, and it comes before anything writes dst_. That lets the
        // caller pass one buffer as both.
        if (!reduceToWorkingSize(src_, W_, H_, rw_, rh_, rgb.data(), progress_))
            return false;
        if (p_.simplicity > 0) {
            // The simplification takes no progress record, so a cancel during it is noticed only
            // by the check that follows.
            simplifyColours(rgb.data(), rw_, rh_, p_.simplicity);
            if (cancelled(progress_))
                return false;
        }
        if (p_.smearing) {
            stage(13);
            if (!smearColours(rgb.data(), rw_, rh_, progress_))
                return false;
        }
        // The grain is kept as a member because the Lab conversion, the strokes and the final
        // blend all take it.
        noise_ = paperNoise(rw_, rh_);
        if (cancelled(progress_))
            return false;
        L_.resize(count_);
        a_.resize(count_);
        b_.resize(count_);
        sourceToLab(rgb.data(), noise_.data(), count_, L_.data(), a_.data(), b_.data());
        return !cancelled(progress_);
    }

    // Gradients, the tensor at edges and its membrane fill.
    bool orientation()
    {
        std::vector<float> gx(count_), gy(count_);
        stage(7);
        // Only lightness is differentiated, so an edge between colours of equal L_ gives no
        // direction. The function returns nothing, hence the separate cancel check.
        GaussianGradient(rw_, rh_, L_.data(), gx.data(), gy.data(), progress_, 0.85f);
        if (cancelled(progress_))
            return false;
        stage(7);
        T11_ = Pelor::MatrixDynamic<float>(rw_, rh_);
        T12_ = Pelor::MatrixDynamic<float>(rw_, rh_);
        T22_ = Pelor::MatrixDynamic<float>(rw_, rh_);
        Pelor::MatrixDynamic<unsigned char> mask(rw_, rh_);
        if (!edgeTensor(gx.data(), gy.data(), rw_, rh_, T11_.data, T12_.data, T22_.data, mask.data, progress_))
            return false;
        // The gradients are spent once the tensor exists; freeing them here lowers the memory held
        // during the fills.
        release(gx);
        release(gy);
        // On more than one worker the three components are filled side by
        // side (each fill keeps its own order of operations, so the planes
        // are those of one fill after another); on one, in turn.
        Pelor::MatrixDynamic<float>* planes[3] = {&T11_, &T12_, &T22_};
        // The fills share one mask but each works on its own plane. They get no progress record,
        // so here a cancel is seen after all three, while the loop for one worker checks after
        // each.
        if (Pelor::Styles::workerBound() > 1) {
            Pelor::Styles::sideBySide(3, nullptr, 0.0, [&](int k, ProgressData*) {
                fillMaskedByMembrane(*planes[k], mask, nullptr);
                return true;
            });
            return !cancelled(progress_);
        }
        for (Pelor::MatrixDynamic<float>* T : planes) {
            fillMaskedByMembrane(*T, mask, nullptr);
            if (cancelled(progress_))
                return false;
        }
        return true;
    }

    // The washes on white paper, then the pull back towards the source.
    bool paint()
    {
        // The strokes carry most of the run: 280 of 331 is about 85 percent of the progress.
        stage(280);
        // L = 100 with a = b = 0 is white in Lab.
        canvasL_.assign(count_, 100.0f);
        canvasA_.assign(count_, 0.0f);
        canvasB_.assign(count_, 0.0f);
        {
            // Labels and costs serve the strokes alone; the inner block frees their 9 bytes per
            // pixel before the blend.
            std::vector<uint8_t> labels(count_, 2);
            std::vector<double> costs(count_, 1e20);
            paintWatercolorStrokes(rw_, rh_, canvasL_.data(), canvasA_.data(), canvasB_.data(), L_.data(), p_.variance,
                                   p_.strokeIntensity, p_.blurring, p_.glazing, a_.data(), b_.data(), noise_.data(),
                                   T11_.data, T12_.data, T22_.data, labels.data(), costs.data(), progress_,
                                   callback_);
        }
        if (cancelled(progress_))
            return false;
        // The tensor has no further reader, but the source planes and the grain must survive until
        // blendWithSource has run.
        release(T11_);
        release(T12_);
        release(T22_);
        blendWithSource(count_, canvasL_.data(), canvasA_.data(), canvasB_.data(), L_.data(), a_.data(), b_.data(),
                        noise_.data());
        if (cancelled(progress_))
            return false;
        release(L_);
        release(a_);
        release(b_);
        release(noise_);
        return true;
    }

    // Back to RGB and up to the destination's size.
    bool finish()
    {
        std::vector<float> rgb(3 * count_);
        canvasToRgb(count_, canvasL_.data(), canvasA_.data(), canvasB_.data(), p_.saturation, rgb.data());
        // The canvas is already copied into rgb, so its planes are freed before the enlargement
        // allocates its own.
        release(canvasL_);
        release(canvasA_);
        release(canvasB_);
        if (cancelled(progress_))
            return false;
        stage(30);
        // This overwrites the red, green and blue of any canvas picture the callback left in dst_.
        // After a cancel the destination may hold a mixture, which the false result reports.
        enlargeBicubic(rw_, rh_, rgb.data(), W_, H_, dst_, progress_);
        return !cancelled(progress_);
    }

    // Held by value because the constructor is handed a temporary; a reference would dangle once
    // the Run is built.
    const WatercolorParams p_;
    const uint8_t* src_;
    uint8_t* dst_;
    const int W_, H_, rw_, rh_;
    const size_t count_;
    const double total_;
    ProgressData* progress_;
    WatercolorCallback* callback_;
    // Planes that pass from one step to a later one are members; whatever a single step needs
    // stays local to it.
    std::vector<float> noise_, L_, a_, b_, canvasL_, canvasA_, canvasB_;
    Pelor::MatrixDynamic<float> T11_, T12_, T22_;
};

} // namespace

bool Filter(Pelor::DataUtils* owner, const WatercolorParams& params, const uint8_t* src, uint8_t* dst,
            const Pelor::ISize& bufferSize, const Pelor::ISize& fullSize, ProgressData* progress, QObject* receiver)
{
    // Tested before the empty size, so a cancelled call returns false even when there is nothing
    // to paint.
    if (cancelled(progress))
        return false;
    if (bufferSize.isEmpty())
        return true;
    // False therefore stands for a missing buffer or a side that is too short as well as for a
    // cancel, while an empty buffer counts as done.
    if (!src || !dst || Pelor::Filter::belowLeastSide(Pelor::Filter::StyleWatercolor, bufferSize.w, bufferSize.h))
        return false;
    const WorkingSize working = workingSize(bufferSize, fullSize);
    // The callback draws straight into dst, so intermediate canvases and the final picture share
    // one buffer. It is declared before the Run, which keeps a pointer to it, and is passed on
    // only when there is a receiver; otherwise no canvas is shown.
    WatercolorCallback callback(owner, dst, bufferSize.w, bufferSize.h, Pelor::DataStorage::rgba8Format);
    if (receiver)
        callback.connectReceiver(receiver);
    ProgressStage stage(progress);
    Run run(usableOptions(params), src, dst, bufferSize, working, progress, receiver ? &callback : nullptr);
    return run.execute();
}

bool FilterPreview(Pelor::DataUtils* owner, const WatercolorParams& params,
                   const Pelor::DataStorage::PixelPlane& sourcePlane, Pelor::DataStorage::PixelPlane& resultPlane,
                   const Pelor::IRect& rect, ProgressData* progress)
{
    return Outline::filterPlaneRect(sourcePlane, resultPlane, rect, [&](uint8_t* buffer) {
        // The same buffer is source and destination. The rectangle gives the buffer size and the
        // whole plane the full size, from which workingSize picks the painting size; the null
        // receiver turns the canvas display off.
        return Filter(owner, params, buffer, buffer, rect.size(), sourcePlane.size(), progress, nullptr);
    });
}

} // namespace Watercolor
