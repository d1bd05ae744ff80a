#pragma once

// What the painting window needs of the host it paints for: the size and
// the title of the host document, a loader that fetches the host image off
// the GUI thread, and the write of the finished result. The host bridge
// implements it over its channel; tests and benchmarks implement it over an
// image in memory.

#include "app/Geometry.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PixelPlane.h"

#include <QString>
#include <QThread>

#include <atomic>

namespace Pelor {

class DataUtils;

// Fetches the host image on its own thread: run() fills plane() (scaled to
// the working size and converted to 8-bit sRGB), counts progress in
// progress(), honours its cancel flag and sets the result. The window reads
// the three after finished().
class HostLoader : public QThread {
public:
    using QThread::QThread;

    DataStorage::PixelPlane& plane() { return plane_; }
    DataStorage::ProgressData& progress() { return progress_; }
    // True when the whole image was loaded.
    bool result() const { return result_.load(std::memory_order_acquire); }
    // Why the load failed, in words, when the loader knows (not enough
    // memory, with the size asked for); empty otherwise.
    const QString& failure() const { return failure_; }

protected:
    void setResult(bool ok) { result_.store(ok, std::memory_order_release); }
    void setFailure(const QString& text) { failure_ = text; }

private:
    DataStorage::PixelPlane plane_;
    QString failure_;
    DataStorage::ProgressData progress_;
    std::atomic<bool> result_{false};
};

class PluginHost {
public:
    virtual ~PluginHost() = default;

    // The host image's size.
    virtual ISize imageSize() = 0;
    // The host document's title; empty when the host does not tell.
    virtual QString documentTitle() = 0;
    // A new loader, a Qt child of `parent`, not started.
    virtual HostLoader* createLoader(QObject* parent) = 0;
    // Writes the full-resolution image of the data set's result pyramid to
    // the host (scaled to the host size when the sizes differ); false when
    // that failed.
    virtual bool saveResult(DataUtils& data) = 0;
    // Why the last save failed, in words, when the host knows; empty
    // otherwise.
    virtual QString saveFailure() const { return QString(); }
};

} // namespace Pelor
