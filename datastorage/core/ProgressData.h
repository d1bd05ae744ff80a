#pragma once

// Progress and cancellation of a long operation, shared between a worker and
// the user interface.
//
// The record counts steps of the current stage (done of total) and publishes
// a fraction 0..1: min(1, base + weight x done / total) x scale + offset.
// A sequence of stages divides a range by weights (nextStage); a nested range
// (ProgressStage, beginTileProgress) maps its own 0..1 onto the caller's
// current stage. In simple mode there are no stages and the fraction is
// done / total. Stage bookkeeping changes under the record's mutex; steps are
// counted atomically from any thread; the cancel and stop flags are read
// without the mutex.

#include "app/Geometry.h"

#include <QString>

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace Pelor::DataStorage {

// The counter part: a step total, an atomic done count and the mutex.
class BaseProgressData {
public:
    BaseProgressData() = default;
    BaseProgressData(const BaseProgressData&) = delete;
    BaseProgressData& operator=(const BaseProgressData&) = delete;

    // One step done.
    virtual void step();
    // n steps done.
    virtual void stepBy(int n);
    virtual ~BaseProgressData();

    int total() const { return total_.load(std::memory_order_relaxed); }
    int done() const { return done_.load(std::memory_order_relaxed); }
    // Sets the step total of the current stage and resets the done count,
    // under the mutex.
    void setTotal(int total);

    // The record's (recursive) mutex, for callers that change several values
    // together.
    std::recursive_mutex& mutex() const { return mutex_; }

protected:
    std::atomic<int> total_{0};
    std::atomic<int> done_{0};
    mutable std::recursive_mutex mutex_;
};

class ProgressData : public BaseProgressData {
public:
    explicit ProgressData(bool simpleMode = false);
    ~ProgressData() override;

    void step() override;
    void stepBy(int n) override;

    // Under the mutex: nothing counted, both flags cleared, fraction, offset
    // and base 0, weight and scale 1, no open stages. Nothing in simple mode.
    void reset();

    // Closes the current stage (the base grows by its weight times the share
    // of its steps done) and opens the next with the given weight, cut so that
    // the stages do not pass 1. Nothing in simple mode.
    void nextStage(double weight);

    // The cancel flag asks running work to stop as soon as possible.
    bool isCanceled() const { return cancel_.load(std::memory_order_relaxed); }
    void setCanceled(bool cancel) { cancel_.store(cancel, std::memory_order_relaxed); }
    // The stop flag asks a refining stage to finish with what it has.
    bool isStopped() const { return stop_.load(std::memory_order_relaxed); }
    void setStopped(bool stop) { stop_.store(stop, std::memory_order_relaxed); }

    // The published fraction 0..1.
    double value() const { return value_.load(std::memory_order_relaxed); }

    bool simpleMode() const { return simple_.load(std::memory_order_relaxed); }
    void setSimpleMode(bool simple) { simple_.store(simple, std::memory_order_relaxed); }
    // A progress display shows a busy indicator while the flag is set.
    bool isBusy() const { return busy_.load(std::memory_order_relaxed); }
    void setBusy(bool busy) { busy_.store(busy, std::memory_order_relaxed); }

    // How a progress bar maps the fraction: bar value = offset + fraction x span.
    int displayOffset() const { return displayOffset_.load(std::memory_order_relaxed); }
    int displaySpan() const { return displaySpan_.load(std::memory_order_relaxed); }
    void setDisplayRange(int offset, int span);

    // The stage arithmetic as it stands (for displays and tests).
    double base() const { return base_.load(std::memory_order_relaxed); }
    double weight() const { return weight_.load(std::memory_order_relaxed); }
    double offset() const { return offset_.load(std::memory_order_relaxed); }
    double scale() const { return scale_.load(std::memory_order_relaxed); }
    int stageDepth() const;

    // Opening and closing a nested range; ProgressStage and beginTileProgress
    // call them. Nothing in simple mode.
    void openStage();
    void closeStage();

private:
    struct SavedStage {
        int total;
        double offset;
        double base;
        double weight;
        double scale;
        bool busy;
    };

    double fractionFor(int done) const;
    void publish(int done, double previous);

    std::atomic<bool> cancel_{false};
    std::atomic<bool> stop_{false};
    std::atomic<double> value_{0.0};
    std::atomic<double> offset_{0.0};
    std::atomic<double> base_{0.0};
    std::atomic<double> weight_{1.0};
    std::atomic<double> scale_{1.0};
    std::vector<SavedStage> stages_;
    std::atomic<int> displayOffset_{0};
    std::atomic<int> displaySpan_{100};
    std::atomic<bool> simple_{false};
    std::atomic<bool> busy_{false};
};

// A scoped nested progress range on a record (null allowed): opened on
// construction, closed on destruction, also when an exception passes.
class ProgressStage {
public:
    explicit ProgressStage(ProgressData* progress);
    ~ProgressStage();
    ProgressStage(const ProgressStage&) = delete;
    ProgressStage& operator=(const ProgressStage&) = delete;

    ProgressData* progress() const { return progress_; }

private:
    ProgressData* progress_;
    bool opened_;
};

// Opens a nested range (unless the record is in simple mode) whose step total
// is the number of 64 x 64 tiles that the rectangle touches, at least one per
// axis. Nothing for a null record. Close it with endTileProgress.
void beginTileProgress(ProgressData* progress, const IRect& rect);
// Closes a range opened by beginTileProgress, as a ProgressStage closes.
void endTileProgress(ProgressData* progress);

// A table of named progress steps of one operation, each with a weight.
class StageWeights {
public:
    // The step's weight becomes |weight| (replacing an earlier one); |weight|
    // is added to the sum, which is never reduced.
    void add(const QString& name, double weight);
    // The step's weight divided by the sum (a sum of 0 counts as 1); 0 for a
    // name that is not in the table.
    double share(const QString& name) const;

private:
    std::map<QString, double> weights_;
    double sum_ = 0.0;
};

} // namespace Pelor::DataStorage
