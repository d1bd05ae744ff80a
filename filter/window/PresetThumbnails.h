#pragma once

// Preset thumbnails: the reduced copy of the current image they are painted
// on, the size the popup shows them at, the work that paints one preset (its
// style, then its finishing steps) on that copy, and the job that paints a
// batch of presets. The job's threads are its own, several at once; each
// item works on its own buffers and reads only what its CalcItemFn copied on
// the GUI thread: the source, the mode, the image size; each item makes its
// own post-processing engine over the window's texture library.

#include "app/Geometry.h"
#include "app/PresetValues.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PixelPlane.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QThreadPool>
#include <QVector>

#include <cstdint>
#include <memory>

namespace Pelor {
class ZipModelTree;
}

namespace Pelor::Thumbnails {

// The larger side of the thumbnail source for an image of w x h: 750, or
// for images of a larger side of 751 or more the side that gives an area of
// 562500 pixels (single-precision products, rounded half away from zero).
int sourceSide(int w, int h);
// The size the popup shows a thumbnail source of w x h at: itself, or for a
// larger side of 371 or more the size of an area of 136900 pixels.
QSize displaySize(int w, int h);
// The thumbnail source of an image (null when it cannot be made) and its
// display size ((-1, -1) when null).
QImage makeSource(const DataStorage::PixelPlane& image, QSize& display);

// One thumbnail job: the preset and, once painted, its picture.
struct CalcItem {
    QImage image;
    PresetValues preset;
};

// The work of one batch, copied into each job.
struct CalcItemFn {
    using result_type = CalcItem;

    int mode = 0;
    QImage source;
    DataStorage::PixelPlane sourcePlane;
    ISize imageSize; // the loaded image's size
    DataStorage::ProgressData* progress = nullptr;
    // Whether the finishing steps run, and the window's texture library the
    // jobs borrow (it outlives every job).
    bool postProcess = false;
    ZipModelTree* library = nullptr;

    CalcItemFn(int mode, const QImage& source, const ISize& imageSize, DataStorage::ProgressData* progress,
               bool postProcess, ZipModelTree* library);
    // The item with its picture; unchanged (no picture) when the source is
    // null, the style or a finishing step fails, or the job is cancelled.
    CalcItem operator()(const CalcItem& item) const;
};

// Paints a batch of items with a CalcItemFn on threads of its own, several
// at once, starting them in the batch's order. Not on Qt's global pool: the
// GUI thread's own image conversions and scaling hand their parts to that
// pool and wait for them, and would wait behind the thumbnails.
//
// A batch is stopped without waiting for it: its items not yet begun are
// skipped, those under way are cancelled through the batch's own progress,
// and nothing of it is signalled any more, so that a stale picture never
// reaches a later batch. The results, the end and a stop are signalled on
// the GUI thread (from events of the job's own, so that slots connected
// directly run from the event loop), which alone calls the job. The items
// share with the GUI thread only their batch's progress (whose cancel flag
// is atomic) and what the map function borrows (the texture library, which
// serialises its reads).
class Job : public QObject {
    Q_OBJECT
public:
    explicit Job(QObject* parent = nullptr);
    // Stops the batch and waits for every item still under way, of stopped
    // batches too: they borrow what the map function points at.
    ~Job() override;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    // Paints the items with the map function, whose progress becomes the
    // batch's own (the one given is not used); a batch under way is stopped
    // first. An empty batch is no batch.
    void start(const QList<CalcItem>& items, const CalcItemFn& fn);
    // Stops the batch under way (signalling canceled()); nothing else.
    void stop();
    // Whether a batch is under way: some of its results are still to come.
    bool isRunning() const { return running_; }
    // Result k of the batch under way or last finished, once it has come.
    bool isResultReadyAt(int k) const;
    CalcItem resultAt(int k) const;
    // Waits up to the given time for the items of every batch, stopped ones
    // too, to end; true when none is left.
    bool waitForDone(int msecs);
    // The job's threads (a test may occupy them to hold a batch back).
    QThreadPool& threads() { return threads_; }

signals:
    void resultReadyAt(int k);
    void finished();
    void canceled();

private:
    // On the GUI thread: result k of a batch, dropped unless the batch is
    // the one under way.
    void deliver(uint64_t batch, int k, const CalcItem& item);

    QThreadPool threads_;
    uint64_t batch_ = 0;
    bool running_ = false;
    int remaining_ = 0;
    QVector<CalcItem> results_;
    QVector<bool> ready_;
    std::shared_ptr<DataStorage::ProgressData> progress_;
};

} // namespace Pelor::Thumbnails
