#pragma once

// The host document as the image the filter works on, and the finished image
// back into the host document.
//
// Loading reads every plane of the whole host image (64 x 64 requests per
// plane), scales it down when it is larger than "MaxMegaPixels" (cubic
// rescale; a megapixel is 2^20 pixels) and converts it to 8-bit RGB with
// transparency in the working RGB profile, counting weighted progress and
// honouring cancellation. An 8-bit RGB document without a profile (or in the
// working RGB profile) is taken without conversion and keeps its profile.
// Pixels the host holds fully transparent are loaded white: their stored
// colour is none of the picture's, and the style paints them as paper.
// Saving scales the full-resolution result back to the host size when the
// sizes differ (Lanczos rescale), converts it into the host's sample format
// and profile and writes every plane back. The transparency goes back as
// the host's own, sample for sample, wherever the painting's steps left the
// loaded alpha as it was; only where a step changed it (a frame, a
// signature) does the result's alpha, rescaled, go back.
//
// A host image larger than the limit is never held whole: it is read a
// strip of rows across the image at a time (as many rows as one fetch of
// the channel brings) and each strip goes once the rescale has read it; the
// result goes back the same way, a band of host rows scaled, converted and
// written at a time. The pixels are those of the whole image's rescale.
//
// Every step builds its planes afresh and hands them over by swapping, so a
// failed or cancelled load leaves the caller's plane with the last completed
// stage while the result is false.

#include "app/Geometry.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/core/ProgressData.h"
#include "filter/window/PluginHost.h"

#include <QThread>

#include <exception>

namespace Pelor {
class DataUtils;
}

namespace Pelor::Glue {

// The words that refuse a host image of this size, which the filter cannot
// paint (above 300,000 pixels a side or 2^30 pixels), with the limit; empty
// for a size it paints.
QString hostImageRefusal(const ISize& size);

// "MaxMegaPixels" of the application's settings (6 without an application);
// a value that is not a positive number gives the default.
double hostMaxMegaPixels();
// The size a w x h host image is loaded at under a limit in megapixels: the
// image itself when it is within the limit, else scaled by
// sqrt(limit / megapixels), each side rounded half away from zero and at
// least 1.
ISize scaledHostSize(const ISize& size, double limitMegaPixels);

// True when the plane holds the host image, scaled and converted. The limit
// is read from the settings, or given.
bool loadFromHost(DataStorage::PixelPlane& plane, DataStorage::ProgressData* progress);
bool loadFromHost(DataStorage::PixelPlane& plane, DataStorage::ProgressData* progress, double limitMegaPixels);
// Loads into a new plane and, on success, rebuilds the source pyramid from it.
bool loadFromHostToPyramid(DataUtils& data, DataStorage::ProgressData* progress);
// Writes the result pyramid's full-resolution image to the host; false on
// failure (logged; the caller tells the user).
bool saveToHost(DataUtils& data);

// Every channel of the host pixel format (with transparency when asked or
// present) over the rectangle, clipped to the image, into a new plane in the
// document's profile swapped into `plane`. False for an unsupported mode, an
// empty rectangle, a document above 300,000 pixels a side or 2^30 pixels, or
// a plane the host refuses.
bool loadPixelPlane(DataStorage::PixelPlane& plane, const IRect& rect, bool withAlpha);
// Writes every channel the plane holds (ids 1..30, ascending) into the
// host's planes over the rectangle; false at the first failure.
bool putPixelPlane(const DataStorage::PixelPlane& plane, const IRect& rect);

// Loads the host image off the GUI thread for the main window: run() calls
// loadFromHost with the thread's plane and progress record and keeps the
// result. A channel failure on this thread (the master broke the protocol or
// went away) cannot be handled here: it is kept and, when the thread has
// finished, reported on the thread that made this object, which then ends
// the process as the slave loop does (exit code 15). Any other exception
// makes the load fail; a failed allocation is kept in words (failure()).
// Destroying a running loader cancels it and waits.
class HostLoadThread : public HostLoader {
    Q_OBJECT
public:
    // Reads "MaxMegaPixels" here, on the creating thread.
    explicit HostLoadThread(QObject* parent = nullptr);
    ~HostLoadThread() override;

protected:
    void run() override;

private slots:
    void endOnChannelFailure();

private:
    double limit_;
    std::exception_ptr channelFailure_;
};

// The painting window's host over the channel: the image size and title of
// the host document, the loader above and saveToHost (whose failures other
// than the channel's end in false, never in an exception out of the
// window's slot).
class ChannelHost : public PluginHost {
public:
    ISize imageSize() override;
    QString documentTitle() override;
    HostLoader* createLoader(QObject* parent) override;
    // saveToHost; why it failed, in words (not enough memory with the size
    // asked for), through saveFailure().
    bool saveResult(DataUtils& data) override;
    QString saveFailure() const override;

private:
    QString saveFailure_;
};

} // namespace Pelor::Glue
