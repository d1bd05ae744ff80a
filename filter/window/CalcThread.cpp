/*
 * Paints the chosen style on a worker thread and keeps the last finished picture of each style, so
 * that a request with the same settings is answered without painting. A setParams() call before
 * the start picks the style and compares the record with the cached one. The run then copies the
 * owner's source into a byte buffer, lets the style's filter paint into a second one, and writes
 * that to the owner's working result. Success is told by a flag; a refusal or an exception also
 * leaves a text, a cancelled run does not.
 */
#include "filter/window/CalcThread.h"

#include "app/MemoryFailure.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "datastorage/planes/PixelFormat.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "filter/styles/StyleCodes.h"
#include "filter/styles/comics/PosterFilter.h"
#include "filter/styles/gouache/GouacheFilter.h"
#include "filter/styles/linocut/LinotypeFilter.h"
#include "filter/styles/oil/OilFilter.h"
#include "filter/styles/pastel/PastelFilter.h"
#include "filter/styles/pen/OutlineFilter.h"
#include "filter/styles/points/PointsFilter.h"
#include "filter/styles/stencil/StencilFilter.h"
#include "filter/styles/watercolour/WatercolorFilter.h"
#include "filter/window/DataUtils.h"
#include "filter/window/StyleCompare.h"

#include <QtGlobal>

#include <exception>

namespace Pelor {

using namespace DataStorage;
using namespace Filter;

namespace {

// The log label of each mode.
const char* const kLabels[kStyleCount] = {"Oilstr",  "Comics", "Outlines", "Linotype", "Watercolor",
                                          "Pastel",  "Gouache", "Points",  "Stencil"};

// Four bytes a pixel with alpha last. The strides of width * 4 and the alpha offset of 3 in
// paintRun() depend on this order.
const PixelFormat kRgba({ChannelId::Red, ChannelId::Green, ChannelId::Blue, ChannelId::Alpha}, ElementType::UInt8);

} // namespace

CalcThread::CalcThread(DataUtils* owner, QObject* parent)
    : QThread(parent)
    , owner_(owner)
{
}

CalcThread::~CalcThread()
{
    // The owner destroys the thread only after it has finished; a thread
    // still running here would outlive its buffers.
    progress.setCanceled(true);
    wait();
}

// All setParams() overloads end here; the member pointer picks the same field in the current and
// in the cached records. The flags are set afresh, so a change noted for an earlier call is
// dropped, and paintRun() may still add one for the outlines.
template <class Record>
void CalcThread::select(StyleCode code, Record StyleRecords::*field, const Record& params)
{
    mode_ = code;
    current_.*field = params;
    const bool same = cache_.valid[size_t(code)] && sameStyleResult(params, cache_.records.*field);
    changeFlags_ = same ? 0 : kChanged;
}

void CalcThread::setParams(const OilstrParams& p) { select(StyleOil, &StyleRecords::oil, p); }
void CalcThread::setParams(const PosterParams& p) { select(StyleComics, &StyleRecords::comics, p); }
void CalcThread::setParams(const OutlineParams& p) { select(StylePenInk, &StyleRecords::penInk, p); }
void CalcThread::setParams(const Linotype::Params& p) { select(StyleLinocut, &StyleRecords::linocut, p); }
void CalcThread::setParams(const WatercolorParams& p) { select(StyleWatercolor, &StyleRecords::watercolor, p); }
void CalcThread::setParams(const PastelParams& p) { select(StylePastel, &StyleRecords::pastel, p); }
void CalcThread::setParams(const GouacheParams& p) { select(StyleGouache, &StyleRecords::gouache, p); }
void CalcThread::setParams(const Points::Params& p) { select(StylePoints, &StyleRecords::points, p); }
void CalcThread::setParams(const StencilParams& p) { select(StyleStencil, &StyleRecords::stencil, p); }

// The comparison in select() looks at the settings, not at the picture, so a new source needs this
// call. It belongs before setParams(): flags already set to "same" would make the run hand out the
// emptied plane.
void CalcThread::resetCache()
{
    // Nothing cached compares equal any more: a cleared record that happened
    // to equal the next run's record must not hand back an empty picture.
    cache_.valid = {};
    cache_.records = StyleRecords{};
    cache_.oilOutlineRevision = cache_.pastelOutlineRevision = 0;
    cache_.planes = {};
    cache_.points.reset();
}

// Called only once a picture is complete, since whatever is stored here is handed out unpainted
// for the next equal record.
void CalcThread::remember(const PixelPlane& plane)
{
    const size_t m = size_t(mode_);
    cache_.valid[m] = true;
    cache_.planes[m] = plane;
    copyStyleRecord(mode_, current_, cache_.records);
    if (mode_ == StyleOil)
        cache_.oilOutlineRevision = owner_->outlineRevision();
    if (mode_ == StylePastel)
        cache_.pastelOutlineRevision = owner_->outlineRevision();
}

// Oil and pastel also paint from the owner's outlines, which are not part of their records. If the
// picture was cached at revision 4 and the owner is now at 5, it is painted again although no
// setting moved.
bool CalcThread::outlinesChanged() const
{
    if (mode_ == StyleOil)
        return cache_.oilOutlineRevision != owner_->outlineRevision();
    if (mode_ == StylePastel)
        return cache_.pastelOutlineRevision != owner_->outlineRevision();
    return false;
}

void CalcThread::setCancel()
{
    // Only raises the flag and returns at once; the thread may go on for a while until the
    // painting next looks at it.
    progress.setCanceled(true);
}

void CalcThread::OnShow()
{
    // As a QThread this object lives on the thread that created it, so a preview from the worker
    // arrives as a blocking call. The filter waits until this returns, and the working result
    // holds still while it is copied.
    owner_->resultPyramid.assign(owner_->workingResult);
    emit setAfter();
}

// The area starts at 0, 0, so the filters given the rectangle and those given only its size cover
// the same pixels. False means there is no picture to use.
bool CalcThread::paint(const IRect& rect, QObject* receiver)
{
    const uint8_t* source = source_.data();
    uint8_t* work = work_.data();
    switch (mode_) {
    case StyleOil:
        return FilterOilstr(owner_, current_.oil, source, work, rect, owner_->outlines, &progress, receiver);
    case StyleComics:
        return Poster::Filter(owner_, current_.comics, source, work, rect, &progress, receiver);
    case StylePenInk:
        return Outline::Filter(owner_, current_.penInk, source, work, rect.size(), &progress, receiver);
    case StyleLinocut:
        return Linotype::Filter(owner_, current_.linocut, source, work, rect, &progress, receiver);
    case StyleWatercolor:
        return Watercolor::Filter(owner_, current_.watercolor, source, work, rect.size(), rect.size(), &progress,
                                  receiver);
    case StylePastel:
        return Pastel::Filter(owner_, current_.pastel, source, work, rect, rect.size(), owner_->outlines, &progress,
                              receiver);
    case StyleGouache:
        return Gouache::Filter(owner_, current_.gouache, source, work, rect.size(), &progress, receiver);
    case StylePoints:
        return Points::FilterCore(cache_.points, owner_, current_.points, source, work, rect, rect.size(), kRgba,
                                  &progress, receiver);
    case StyleStencil:
        return Stencil::Filter(owner_, current_.stencil, source, work, rect, rect.size(), kRgba, &progress, receiver);
    default:
        qWarning("thread::run(): no filter for the style %d\n", int(mode_));
        progress.setCanceled(true);
        return false;
    }
}

// An empty string means the picture is large enough or the style sets no limit.
QString CalcThread::tooSmall(const ISize& size) const
{
    // The styles as the refusal names them (the style list's words).
    static const char* const names[kStyleCount] = {"oil",    "comics",  "pen & ink", "linocut", "watercolor",
                                                   "pastel", "gouache", "points",    "stencil"};
    const int least = leastSide(mode_);
    if (least <= 1 || !belowLeastSide(mode_, size.w, size.h))
        return QString();
    return QStringLiteral("the %1 style paints pictures of %2 pixels a side or more; this one is %3 x %4 pixels")
        .arg(QLatin1String(names[mode_]))
        .arg(least)
        .arg(size.w)
        .arg(size.h);
}

void CalcThread::run()
{
    failure_.clear();
    try {
        paintRun();
    } catch (...) {
        // Nothing may leave a thread's run: the run counts as failed, and
        // the window tells why (a want of memory as "not enough memory").
        failure_ = QString::fromStdString(describeCurrentFailure().text);
        qCritical("thread::run(): %s\n", qUtf8Printable(failure_));
        succeeded_.store(false, std::memory_order_release);
    }
}

void CalcThread::paintRun()
{
    qWarning("thread::run(): enter\n");
    // Cleared first, so that every early return below counts as a failed run.
    succeeded_.store(false, std::memory_order_release);
    ProgressStage stage(&progress);
    PixelPlane plane(owner_->sourcePyramid);
    // Until a filter shows or finishes something, the working result is the source picture; a run
    // refused for its size leaves it so.
    owner_->workingResult = plane;
    const ISize size = plane.size();
    const IRect rect(0, 0, size.w, size.h);
    // Widened before multiplying: 50000 x 50000 x 4 is 10,000,000,000, too much for a 32-bit int.
    const size_t bytes = size_t(size.w) * size_t(size.h) * 4;
    // A picture of another size gets new buffers, cleared by the pool.
    if (source_.size() != bytes) {
        // Only the byte count is compared, so 200 x 100 and 100 x 200, both 80,000 bytes, share
        // the same buffers.
        source_ = Styles::filledPlane<uint8_t>(bytes, 0);
        work_ = Styles::filledPlane<uint8_t>(bytes, 0);
    }

    if (outlinesChanged())
        changeFlags_ |= kChanged;

    if (changed()) {
        getData(plane, rect, source_.data(), unsigned(size.w) * 4, kRgba);
        // Gives the work buffer the source's alpha. The range from pixel 2 up to 5 touches bytes
        // 11, 15 and 19.
        Styles::forPixels(bytes / 4, [this](size_t from, size_t to) {
            for (size_t i = 4 * from + 3; i < 4 * to; i += 4)
                work_[i] = source_[i];
        });
    }

    // Has to come before the style is used as an index into the labels and the cached planes.
    if (mode_ < 0 || mode_ >= kStyleCount) {
        progress.setCanceled(true);
        qWarning("thread::run(): exit\n");
        return;
    }
    qWarning("thread::run(): (mode == %s)\n", kLabels[mode_]);
    if (!changed()) {
        plane = cache_.planes[size_t(mode_)];
        qWarning("thread::run(%d): pp = prev\n", int(mode_));
    } else {
        qWarning("thread::run(%d): changes\n", int(mode_));
        if (const QString refusal = tooSmall(size); !refusal.isEmpty()) {
            failure_ = refusal;
            qWarning("thread::run(): %s\n", qUtf8Printable(refusal));
            qWarning("thread::run(): exit\n");
            return;
        }
        progress.nextStage(1.0);
        // With live preview the filter's pictures arrive at this object's OnShow(); a null
        // receiver turns them off.
        QObject* receiver = livePreview ? this : nullptr;
        if (!paint(rect, receiver) || progress.isCanceled()) {
            qWarning("thread::run(): exit\n");
            return;
        }
        // Writing detaches the plane's channels from the source pyramid's.
        setData(plane, rect, work_.data(), unsigned(size.w) * 4, kRgba);
        // A cancel can still arrive after the test above. Without live preview the finished
        // picture is kept for the next equal request even then, though this run does not count as
        // succeeded.
        if (!(progress.isCanceled() && livePreview))
            remember(plane);
    }
    owner_->workingResult = plane;
    // Stored last and with release order, so a thread that reads true with acquire order also sees
    // the finished working result.
    succeeded_.store(!progress.isCanceled(), std::memory_order_release);
    qWarning("thread::run(): setData( result )\n");
    qWarning("thread::run(): exit\n");
}

} // namespace Pelor
