#pragma once

// The calculation thread: paints the whole working image in the chosen style.
//
// A run reads the source image of the data set, converts it into an
// interleaved 8-bit RGBA buffer, calls the style's filter on it and writes
// the painted buffer into the data set's working result. Per style it keeps
// the parameters and the picture of the last finished result, so that a run
// with unchanged parameters (and, for the stroke styles, unchanged direction
// lines) only takes the cached picture back. With live preview the filters
// hand intermediate pictures to OnShow() on the GUI thread, which shows them
// before painting goes on.
//
// The setters, resetCache and the reading of results run on the GUI thread,
// never while the thread runs; the GUI keeps processing events while it waits
// for a run, as live pictures block the worker until OnShow has run.

#include "datastorage/planes/PixelPlane.h"
#include "datastorage/core/ProgressData.h"
#include "filter/styles/StyleCodes.h"
#include "filter/styles/StyleRecords.h"
#include "filter/styles/common/StyleJobs.h"
#include "filter/styles/points/PointsCache.h"

#include <QString>
#include <QThread>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace Pelor {

class DataUtils;

// What the thread remembers of the last finished result of every style.
struct StyleResultCache {
    StyleRecords records;
    // Whether the style's record and plane are those of a finished result.
    std::array<bool, Filter::kStyleCount> valid{};
    // The outline revisions (DataUtils::outlineRevision) along which the oil
    // and pastel results were computed; 0 names no revision.
    uint64_t oilOutlineRevision = 0;
    uint64_t pastelOutlineRevision = 0;
    std::array<DataStorage::PixelPlane, Filter::kStyleCount> planes;
    // The points filter's analysis, kept from one run to the next.
    Points::Cache points;
};

class CalcThread : public QThread {
    Q_OBJECT
public:
    static constexpr uint32_t kChanged = 2;

    explicit CalcThread(DataUtils* owner, QObject* parent = nullptr);
    ~CalcThread() override;

    // Each selects its style for the next run and takes its record; the
    // change flag is cleared when the record equals the cached result's.
    void setParams(const OilstrParams& params);
    void setParams(const PosterParams& params);
    void setParams(const OutlineParams& params);
    void setParams(const Linotype::Params& params);
    void setParams(const WatercolorParams& params);
    void setParams(const PastelParams& params);
    void setParams(const GouacheParams& params);
    void setParams(const Points::Params& params);
    void setParams(const StencilParams& params);

    // Forgets every cached result (a new source image).
    void resetCache();

    int32_t mode() const { return mode_; }
    bool changed() const { return (changeFlags_ & kChanged) != 0; }
    // Whether the last run left a finished painting in the working result
    // (painted to the end, or the cached one): false after a failed,
    // cancelled or impossible run, whatever the live pictures showed.
    bool succeeded() const { return succeeded_.load(std::memory_order_acquire); }
    // Why the last run failed, in words, when an exception ended it (not
    // enough memory, with the size asked for) or the style cannot paint a
    // picture of that size; empty otherwise. Read after the thread has
    // finished.
    const QString& failure() const { return failure_; }
    const StyleResultCache& cache() const { return cache_; }
    const StyleRecords& records() const { return current_; }

    // Pass the thread as live receiver to the filters.
    bool livePreview = true;
    // Progress and cancellation of the runs; the window resets it before a
    // run and reads its cancel flag afterwards.
    DataStorage::ProgressData progress;

signals:
    void setAfter();

public slots:
    void setCancel();
    // On the GUI thread: shows the working result (rebuilds the result
    // pyramid) and emits setAfter().
    void OnShow();

protected:
    void run() override;

private:
    void paintRun();
    // Calls the filter of the current mode; false when it did not finish.
    // Sets the cancel flag for a mode without filter.
    bool paint(const IRect& rect, QObject* receiver);
    // Why the chosen style cannot paint a picture of the size, in words
    // naming the style's least side (Filter::leastSide), or empty.
    QString tooSmall(const ISize& size) const;
    // Stores the finished result of the current mode in the cache.
    void remember(const DataStorage::PixelPlane& plane);
    // Whether the direction lines changed since the current mode's cached
    // result (oil and pastel follow them).
    bool outlinesChanged() const;
    template <class Record>
    void select(Filter::StyleCode code, Record StyleRecords::*field, const Record& params);

    DataUtils* owner_;
    std::atomic<bool> succeeded_{false};
    QString failure_;
    StyleResultCache cache_;
    uint32_t changeFlags_ = 0;
    int32_t mode_ = -1;
    Styles::PlaneVector<uint8_t> source_;
    Styles::PlaneVector<uint8_t> work_;
    StyleRecords current_;
};

} // namespace Pelor
