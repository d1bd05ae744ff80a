#include "datastorage/core/ProgressData.h"

#include <algorithm>
#include <cmath>

namespace Pelor::DataStorage {

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
}

BaseProgressData::~BaseProgressData() = default;

void BaseProgressData::step()
{
    done_.fetch_add(1, kRelaxed);
}

void BaseProgressData::stepBy(int n)
{
    done_.fetch_add(n, kRelaxed);
}

void BaseProgressData::setTotal(int total)
{
    std::lock_guard lock(mutex_);
    total_.store(total, kRelaxed);
    done_.store(0, kRelaxed);
}

ProgressData::ProgressData(bool simpleMode) : simple_(simpleMode) {}

ProgressData::~ProgressData() = default;

double ProgressData::fractionFor(int done) const
{
    const int total = total_.load(kRelaxed);
    const double part = total > 0 ? double(done) / double(total) : 0.0;
    if (simple_.load(kRelaxed))
        return part;
    return std::min(1.0, base_.load(kRelaxed) + weight_.load(kRelaxed) * part) * scale_.load(kRelaxed) +
           offset_.load(kRelaxed);
}

// Publishes the fraction for a done count. When another thread published
// since `previous` was read, its value stands unless this count is still the
// latest: two workers finishing together must not leave the fraction one step
// short of the stage's end.
void ProgressData::publish(int done, double previous)
{
    const double fraction = fractionFor(done);
    while (!value_.compare_exchange_weak(previous, fraction, kRelaxed)) {
        if (done_.load(kRelaxed) != done)
            return; // a later step publishes after its count
    }
}

void ProgressData::step()
{
    const double previous = value_.load(kRelaxed);
    publish(done_.fetch_add(1, kRelaxed) + 1, previous);
}

void ProgressData::stepBy(int n)
{
    const double previous = value_.load(kRelaxed);
    publish(done_.fetch_add(n, kRelaxed) + n, previous);
}

void ProgressData::reset()
{
    if (simpleMode())
        return;
    std::lock_guard lock(mutex_);
    total_.store(0, kRelaxed);
    done_.store(0, kRelaxed);
    cancel_.store(false, kRelaxed);
    stop_.store(false, kRelaxed);
    value_.store(0.0, kRelaxed);
    offset_.store(0.0, kRelaxed);
    base_.store(0.0, kRelaxed);
    weight_.store(1.0, kRelaxed);
    scale_.store(1.0, kRelaxed);
    stages_.clear();
}

void ProgressData::nextStage(double weight)
{
    if (simpleMode())
        return;
    std::lock_guard lock(mutex_);
    const int done = done_.load(kRelaxed);
    const int total = total_.load(kRelaxed);
    double base = base_.load(kRelaxed);
    if (done > 0 && total > 0) {
        base += std::min(1.0, double(done) / double(total)) * weight_.load(kRelaxed);
        base_.store(base, kRelaxed);
        done_.store(0, kRelaxed);
    }
    if (base + weight > 1.0)
        weight = 1.0 - base;
    weight_.store(weight, kRelaxed);
}

void ProgressData::setDisplayRange(int offset, int span)
{
    displayOffset_.store(offset, kRelaxed);
    displaySpan_.store(span, kRelaxed);
}

int ProgressData::stageDepth() const
{
    std::lock_guard lock(mutex_);
    return int(stages_.size());
}

void ProgressData::openStage()
{
    if (simpleMode())
        return;
    std::lock_guard lock(mutex_);
    const int done = done_.load(kRelaxed);
    const int total = total_.load(kRelaxed);
    double base = base_.load(kRelaxed);
    const double weight = weight_.load(kRelaxed);
    if (done > 0 && total > 0)
        base += weight * std::min(1.0, double(done) / double(total));
    const double offset = offset_.load(kRelaxed);
    const double scale = scale_.load(kRelaxed);
    stages_.push_back({total, offset, base, weight, scale, busy_.load(kRelaxed)});
    // The nested 0..1 covers the caller's current stage: it starts where the
    // caller's counted part ends and spans the stage's weight.
    const double start = std::min(1.0, base) * scale + offset;
    scale_.store(weight * scale, kRelaxed);
    done_.store(0, kRelaxed);
    offset_.store(start, kRelaxed);
    base_.store(0.0, kRelaxed);
    weight_.store(1.0, kRelaxed);
    value_.store(start, kRelaxed);
}

void ProgressData::closeStage()
{
    if (simpleMode())
        return;
    std::lock_guard lock(mutex_);
    if (stages_.empty())
        return;
    const SavedStage saved = stages_.back();
    stages_.pop_back();
    done_.store(0, kRelaxed);
    total_.store(saved.total, kRelaxed);
    offset_.store(saved.offset, kRelaxed);
    weight_.store(saved.weight, kRelaxed);
    scale_.store(saved.scale, kRelaxed);
    busy_.store(saved.busy, kRelaxed);
    // The closed range counts as done.
    double base = saved.base + saved.weight;
    if (saved.weight == 1.0 && base == 1.0)
        base = 0.0;
    base_.store(base, kRelaxed);
}

ProgressStage::ProgressStage(ProgressData* progress)
    : progress_(progress), opened_(progress && !progress->simpleMode())
{
    if (opened_)
        progress_->openStage();
}

ProgressStage::~ProgressStage()
{
    if (opened_)
        progress_->closeStage();
}

void beginTileProgress(ProgressData* progress, const IRect& rect)
{
    if (!progress)
        return;
    std::lock_guard lock(progress->mutex());
    if (!progress->simpleMode())
        progress->openStage();
    const int64_t columns = std::max<int64_t>(1, ((int64_t(rect.right) + 63) >> 6) - (rect.left >> 6));
    const int64_t rows = std::max<int64_t>(1, ((int64_t(rect.bottom) + 63) >> 6) - (rect.top >> 6));
    progress->setTotal(int(std::min<int64_t>(columns * rows, INT32_MAX)));
}

void endTileProgress(ProgressData* progress)
{
    if (progress)
        progress->closeStage();
}

void StageWeights::add(const QString& name, double weight)
{
    const double w = std::fabs(weight);
    weights_[name] = w;
    sum_ += w;
}

double StageWeights::share(const QString& name) const
{
    const auto it = weights_.find(name);
    if (it == weights_.end())
        return 0.0;
    return it->second / (sum_ == 0.0 ? 1.0 : sum_);
}

} // namespace Pelor::DataStorage
