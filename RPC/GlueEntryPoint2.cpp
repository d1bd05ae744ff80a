// The plug-in entry point: one call per filter selector, on the GUI thread,
// with the emulated filter record of that call. Between calls only the
// parameter record in the host's parameter handle lives on.

#include "RPC/GlueAPI.h"
#include "RPC/GlueMain.h"
#include "RPC/HostCalls.h"
#include "RPC/HostImage.h"
#include "RPC/HostParameters.h"
#include "RPC/HostPlane.h"
#include "RPC/RpcErrors.h"
#include "RPC/RpcSlaveBroker.h"
#include "RPC/WindowlessPostArt.h"
#include "app/CountWords.h"
#include "app/MemoryFailure.h"
#include "app/PelorApplication.h"
#include "app/ProductInfo.h"
#include "filter/window/AboutBox.h"
#include "filter/window/CalcThread.h"
#include "filter/window/DataUtils.h"
#include "filter/window/PluginUI.h"
#include "gui/PelorMessageBox.h"
#include "gui/widgets/PelorProgressWindow.h"

#include <QApplication>

#include <QCoreApplication>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>
#include <QtGlobal>

#include <cmath>
#include <cstring>
#include <exception>
#include <new>

namespace Pelor::Glue {

namespace {

constexpr int32_t StoredSize = int32_t(sizeof(StoredParameters));

void clearRects(FilterRecord& f)
{
    f.inRect = f.outRect = f.maskRect = Rect16{};
    if (f.bigDocumentData)
        f.bigDocumentData->inRect = f.bigDocumentData->outRect = f.bigDocumentData->maskRect = Rect32{};
}

// A critical message box with the call's title and a text translated in the
// context "QObject", followed by the reason when one is known.
void criticalBox(const QString& title, const char* text, const QString& reason = QString())
{
    const QString message = QCoreApplication::translate("QObject", text);
    showCriticalMessage(title, withReason(message, reason));
}

// What a start whose host image could not be loaded throws, after its
// message box has told the user.
constexpr const char kLoadFailed[] = "getFromHost";

// A failure that ended a start: logged as the start logs what it catches
// (a standard exception with its text, a C string, anything else as
// unknown) and told in a message box in its words ("Error processing image:
// not enough memory (...)"), unless it is the failed load, which has told
// its own. To be called inside a catch.
void tellStartFailure(const QString& title)
{
    try {
        throw;
    } catch (const std::exception& e) {
        qWarning("UI11, std::exception: %s\n", e.what());
    } catch (const char* text) {
        qWarning("Exception: %s\n", text ? text : "");
        if (text == kLoadFailed)
            return;
    } catch (...) {
        qWarning("UI12, Exception: Unknown\n");
    }
    const QString words = QString::fromStdString(describeCurrentFailure().text);
    qCCritical(hostPluginLogCategory(), "UI11, %s\n", qUtf8Printable(words));
    criticalBox(title, "Error processing image", words);
}

// The parameter record of the call, locked in the host's handle and copied
// out; written back and unlocked on every way out.
class LockedParameters {
public:
    explicit LockedParameters(FilterRecord& f) : handle_(f.parameters)
    {
        if (!handle_)
            return;
        int32_t locked = 0;
        bytes_ = hostLockHandle(handle_, false, &locked);
        // A host that now reports fewer bytes than a record gave a copy the
        // record does not fit. It goes back as it came, and there is no
        // record.
        if (bytes_ && locked < StoredSize) {
            qCCritical(hostPluginLogCategory(), "The host's parameter handle holds %d bytes, fewer than the %d of a "
                       "parameter record: it is not used\n", locked, StoredSize);
            bytes_ = nullptr;
            hostUnlockHandle(handle_);
        }
        if (bytes_)
            std::memcpy(static_cast<void*>(&record_), bytes_, sizeof record_);
    }
    ~LockedParameters()
    {
        try {
            release();
        } catch (...) {
            // Leaving through an exception already: the slave loop reports
            // the first one.
        }
    }
    StoredParameters* get() { return bytes_ ? &record_ : nullptr; }
    StoredParameters* operator->() { return &record_; }
    void release()
    {
        if (!bytes_)
            return;
        std::memcpy(bytes_, static_cast<const void*>(&record_), sizeof record_);
        bytes_ = nullptr;
        hostUnlockHandle(handle_);
    }

private:
    PIHandle handle_;
    char* bytes_ = nullptr;
    StoredParameters record_;
};

// A handle the host reports smaller than the record is not ours: a fresh
// one takes its place, as for a record without handle.
void ensureParameterHandle(FilterRecord& f)
{
    if (f.parameters) {
        const int32_t size = hostGetHandleSize(f.parameters);
        if (size >= StoredSize)
            return;
        qWarning("EP: parameter handle of %d bytes is not a parameter record\n", size);
    }
    qWarning("EP 2\n");
    const PIHandle h = hostNewHandle(StoredSize);
    f.parameters = h;
    if (!h) {
        qWarning("PUI: myNewPIHandle() failed\n");
        return;
    }
    char* bytes = hostLockHandle(h, false);
    if (!bytes) {
        qWarning("PUI: myLockPIHandle() failed\n");
        return;
    }
    qWarning("EP 3\n");
    const StoredParameters fresh;
    std::memcpy(bytes, static_cast<const void*>(&fresh), sizeof fresh);
    hostUnlockHandle(h);
    qWarning("EP 4\n");
}

// The style block of the record's style goes to the thread; any other code
// hands nothing over, and the thread then paints nothing.
void handStyleToThread(CalcThread& thread, int32_t code, const FilterParameters& set)
{
    switch (code) {
    case StyleOil: thread.setParams(set.oil); break;
    case StyleComics: thread.setParams(set.comics); break;
    case StylePenInk: thread.setParams(set.penInk); break;
    case StyleLinocut: thread.setParams(set.linocut); break;
    case StyleWatercolor: thread.setParams(set.watercolor); break;
    case StylePastel: thread.setParams(set.pastel); break;
    case StyleGouache: thread.setParams(set.gouache); break;
    case StylePoints: thread.setParams(set.points); break;
    case StyleStencil: thread.setParams(set.stencil); break;
    default: break;
    }
}

// The progress bar's value for the thread's progress: the fraction mapped
// onto the display range, rounded half away from zero.
int progressValue(const DataStorage::ProgressData& progress)
{
    return int(std::lround(progress.displaySpan() * progress.value())) + progress.displayOffset();
}

// The start without the window: the host image is loaded (scaled to the
// processing limit and converted to 8-bit sRGB), painted in the record's
// style on the calculation thread while a progress window shows how far it
// got and lets the user cancel, and written back (scaled to the host size
// and converted to the host's format and profile).
// The style's thread run to its end, the window following its progress
// every 50 ms. Between updates the event loop runs rather than sleeps: a
// style that shows an intermediate picture waits for this thread to take
// it, and would otherwise stand still for up to 50 ms each time.
void runThreadShowingProgress(CalcThread& thread, PelorProgressWindow& window)
{
    QEventLoop slice;
    QTimer tick;
    tick.setSingleShot(true);
    QObject::connect(&tick, &QTimer::timeout, &slice, &QEventLoop::quit);
    QObject::connect(&thread, &QThread::finished, &slice, &QEventLoop::quit);
    thread.start();
    tick.start(50);
    slice.exec();
    qWarning("UI.16\n");
    while (thread.isRunning()) {
        window.setValue(progressValue(thread.progress));
        tick.start(50);
        slice.exec();
    }
    thread.wait();
    // Pictures the thread showed last are still queued for the window.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// A finished painting through the post-processing steps the options ask
// for (saved unprocessed when they fail), back to the host; noErr when the
// host has it.
int16_t returnPainting(DataUtils& data, const FilterParameters& set, const QString& title)
{
    QString postFailure;
    if (!postProcessWithoutWindow(set.postArt, DataStorage::PixelPlane(data.sourcePyramid), data.workingResult,
                                  &postFailure))
        criticalBox(title, "Post-processing failed; the painting is returned without it", postFailure);
    data.resultPyramid.assign(data.workingResult);
    if (saveToHost(data))
        return noErr;
    criticalBox(title, "Error saving image data back to host application");
    return userCanceledErr;
}

void runWithoutWindow(StoredParameters& record, const QString& title, int16_t* result)
{
    qWarning("UI.9\n");
    FilterParameters set;
    record.copyStylesTo(set);
    PostArtParamsToOptions(record.postArt, set.postArt);

    DataUtils data;
    PelorProgressWindow window;
    window.setWindowTitle(title);
    CalcThread thread(&data);
    thread.resetCache();
    thread.progress.reset();
    // Nothing shows the style's intermediate pictures here: the styles skip
    // making them (pastel's copy of its whole canvas every second).
    thread.livePreview = false;
    QObject::connect(&window, &QDialog::finished, &thread, &CalcThread::setCancel);
    window.setText(QCoreApplication::translate("QObject", "Processing image"));
    window.setWindowFlags(window.windowFlags() | Qt::WindowTitleHint);
    window.setRange(0, 10000);
    window.setValue(0);
    window.show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    qWarning("UI.10\n");
    if (!loadFromHostToPyramid(data, nullptr)) {
        qWarning("UI.11-err\n");
        criticalBox(title, "Error loading image data from host application");
        *result = userCanceledErr;
        throw kLoadFailed;
    }
    data.resultPyramid = data.sourcePyramid;
    qWarning("UI.15, mode = %d\n", int(record.styleCode));
    int16_t outcome = userCanceledErr;
    if (!thread.progress.isCanceled()) {
        qWarning("UI.15-set\n");
        handStyleToThread(thread, record.styleCode, set);
        thread.progress.setDisplayRange(0, 10000);
        thread.progress.reset();
        runThreadShowingProgress(thread, window);
        const bool canceled = thread.progress.isCanceled();
        qWarning("UI.17 - ok = %s\n", canceled ? "false" : "true");
        if (!canceled && !thread.succeeded()) {
            // A painting that did not come to its end is no result: the
            // host keeps its image.
            qCCritical(hostPluginLogCategory(), "UI.17: the style did not finish its painting%s%s\n",
                       thread.failure().isEmpty() ? "" : ": ", qUtf8Printable(thread.failure()));
            criticalBox(title, "Error processing image", thread.failure());
        } else if (!canceled) {
            outcome = returnPainting(data, set, title);
        }
    }
    qWarning("UI.18 - ok = %s\n", outcome == noErr ? "true" : "false");
    *result = outcome;
    window.hide();
}

// The start with the window: the stored parameters are shown when the host
// passed them, the window runs in a nested event loop, and after a
// successful OK the parameters it shows are written back to the host.
void runWithWindow(StoredParameters& record, int16_t* result)
{
    ChannelHost host;
    PluginUI window(nullptr, &host, result);
    if (record.applyStored) {
        FilterParameters set;
        record.copyStylesTo(set);
        PostArtParamsToOptions(record.postArt, set.postArt);
        window.applyParameters(record.styleCode, set);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    window.show();
    QGuiApplication::setQuitOnLastWindowClosed(true);
    QApplication::exec();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    if (*result == noErr) {
        // The other styles keep what the record held.
        FilterParameters set;
        record.copyStylesTo(set);
        PostArtParamsToOptions(record.postArt, set.postArt);
        int32_t code = record.styleCode;
        window.readParameters(code, set);
        record.styleCode = code;
        record.copyStylesFrom(set);
        PostArtOptionsToParams(record.postArt, set.postArt);
        write_stored_parameters(record);
        record.showDialog = 0;
    }
}

void runStart(FilterRecord& f, int16_t* result)
{
    // One start, one document: its profile is looked up afresh.
    forgetHostDocumentProfile();
    if (!createPluginApplication()) {
        // Nothing may be built without the application object.
        *result = filterBadParameters;
        clearRects(f);
        return;
    }
    // While the start runs, the GUI thread looks every 250 ms whether the
    // host still runs: a painting for a host that died ends at once, with its
    // channel, instead of going on to the end for nobody.
    QTimer hostWatch;
    hostWatch.setInterval(250);
    QObject::connect(&hostWatch, &QTimer::timeout, [] {
        if (!RPC::RpcSlaveBroker::instance().is_host_alive())
            RPC::RpcSlaveBroker::instance().endForDeadHost();
    });
    hostWatch.start();
    const QString title = QStringLiteral("%1 %2 v.%3")
                              .arg(organizationNameTranslated(), productNameTranslated(), productBuildVersion());
    qWarning("UI1\n");
    *result = userCanceledErr;
    qWarning("UI2\n");
    try {
        qWarning("UI8\n");
        LockedParameters record(f);
        if (!record.get()) {
            qWarning("UI8: no parameter record\n");
            *result = filterBadParameters;
        } else {
            read_stored_parameters(*record.get());
            // An image the filter cannot paint is refused before any work,
            // in words: its size and the limit.
            const QString refusal = hostImageRefusal(hostImageRect().size());
            if (!refusal.isEmpty()) {
                qCCritical(hostPluginLogCategory(), "UI8: %s\n", qUtf8Printable(refusal));
                showCriticalMessage(title, refusal);
                *result = userCanceledErr;
            } else if (record->showDialog && !PelorMessageBox::nonBlocking()) {
                // A headless run has no user to drive a window: it renders
                // without one even when the dialog is asked for.
                runWithWindow(*record.get(), result);
            } else {
                runWithoutWindow(*record.get(), title, result);
            }
            record->showDialog = 0;
            record.release();
        }
        qWarning("UI9\n");
    } catch (const RPC::channel_error&) {
        // The channel is in an unknown state: only the slave loop may end this.
        throw;
    } catch (...) {
        // A want of memory (a thread that could not be started among them)
        // or any other failure: the host keeps its image, and the user
        // learns why.
        tellStartFailure(title);
        *result = userCanceledErr;
    }
    destroyPluginApplication();
    clearRects(f);
}

void runAbout(int16_t* result)
{
    if (!createPluginApplication()) {
        *result = filterBadParameters;
        return;
    }
    try {
        AboutBox::showModal(nullptr);
        *result = noErr;
    } catch (const char* text) {
        qWarning("Exception: %s\n", text);
        *result = filterBadParameters;
    } catch (...) {
        *result = filterBadParameters;
    }
    destroyPluginApplication();
}

} // namespace

void slave_ENTRYPOINT(int16_t selector, void* record, int64_t*, int16_t* result)
{
    const bool about = selector == filterSelectorAbout;
    auto* f = about ? nullptr : static_cast<FilterRecord*>(record);
    setCurrentFilterRecord(f);
    struct Unpublish {
        ~Unpublish()
        {
            setCurrentFilterRecord(nullptr);
            qWarning("EP+\n");
        }
    } unpublish;
    qWarning("EP 1\n");
    if (f)
        ensureParameterHandle(*f);
    switch (uint16_t(selector)) {
    case filterSelectorAbout:
        qWarning("EP A\n");
        runAbout(result);
        break;
    case filterSelectorParameters: {
        qWarning("EP PM\n");
        LockedParameters parameters(*f);
        if (parameters.get()) {
            parameters->showDialog = 1;
            parameters.release();
            *result = noErr;
        } else {
            *result = filterBadParameters;
        }
        break;
    }
    case filterSelectorPrepare:
        qWarning("EP PR\n");
        f->maxSpace = 0x1400000;
        f->bufferSpace = 0;
        *result = noErr;
        break;
    case filterSelectorStart:
        qWarning("EP S\n");
        runStart(*f, result);
        break;
    case filterSelectorContinue:
        qWarning("EP C\n");
        clearRects(*f);
        break;
    case filterSelectorFinish:
        qWarning("EP F\n");
        break;
    default:
        qWarning("EP: selector = %d\n", int(uint16_t(selector)));
        *result = filterBadParameters;
        break;
    }
}

} // namespace Pelor::Glue
