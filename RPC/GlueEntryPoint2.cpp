// The plug-in entry point: one call per filter selector, on the GUI thread,
// with the emulated filter record of that call.

#include "RPC/GlueAPI.h"
#include "RPC/GlueMain.h"
#include "RPC/RpcErrors.h"
#include "RPC/RpcLog.h"

#include <QtGlobal>

#include <cstring>
#include <exception>

namespace Pelor::Glue {

namespace {

// The record of the call in progress, for the host-call wrappers.
FilterRecord* currentRecord = nullptr;

struct PublishRecord {
    explicit PublishRecord(FilterRecord* record) { currentRecord = record; }
    ~PublishRecord() { currentRecord = nullptr; }
};

// The whole image as the record describes it: top, left, bottom, right.
Rect32 wholeImage(const FilterRecord& f)
{
    if (f.bigDocumentData)
        return {0, 0, f.bigDocumentData->imageSize.v, f.bigDocumentData->imageSize.h};
    return {0, 0, f.imageSize.v, f.imageSize.h};
}

void setRects(FilterRecord& f, const Rect32& r)
{
    if (f.bigDocumentData) {
        f.bigDocumentData->inRect = r;
        f.bigDocumentData->outRect = r;
    } else {
        const Rect16 r16{int16_t(r.top), int16_t(r.left), int16_t(r.bottom), int16_t(r.right)};
        f.inRect = r16;
        f.outRect = r16;
    }
}

void clearRects(FilterRecord& f)
{
    f.inRect = f.outRect = f.maskRect = Rect16{};
    if (f.bigDocumentData)
        f.bigDocumentData->inRect = f.bigDocumentData->outRect = f.bigDocumentData->maskRect = Rect32{};
}

// Hands every plane of the host image back unchanged, tile by tile through
// the advance-state procedure. Used by the windowless start until the
// painting engine takes its place.
bool passImageThrough(FilterRecord& f)
{
    const int sample = bytesPerChannel(f.imageMode);
    const Rect32 image = wholeImage(f);
    if (sample == 0 || f.planes <= 0 || image.bottom <= 0 || image.right <= 0)
        return false;
    f.inLoPlane = f.outLoPlane = 0;
    f.inHiPlane = f.outHiPlane = int16_t(f.planes - 1);
    for (int32_t top = 0; top < image.bottom; top += 64) {
        for (int32_t left = 0; left < image.right; left += 64) {
            const Rect32 tile{top, left, std::min(top + 64, image.bottom), std::min(left + 64, image.right)};
            setRects(f, tile);
            if (f.advanceState() != noErr)
                return false;
            const size_t rowLength = size_t(tile.right - tile.left) * size_t(f.planes) * size_t(sample);
            for (int32_t row = 0; row < tile.bottom - tile.top; ++row)
                std::memcpy(static_cast<char*>(f.outData) + ptrdiff_t(row) * f.outRowBytes,
                            static_cast<const char*>(f.inData) + ptrdiff_t(row) * f.inRowBytes, rowLength);
        }
    }
    return true;
}

void runStart(FilterRecord& f, int16_t* result)
{
    qWarning("UI1\n");
    *result = userCanceledErr;
    qWarning("UI2\n");
    try {
        qWarning("UI.9\n");
        const bool ok = passImageThrough(f);
        *result = ok ? noErr : userCanceledErr;
        qWarning("UI.18 - ok = %s\n", ok ? "true" : "false");
    } catch (const RPC::channel_error&) {
        // The channel is in an unknown state: only the slave loop may end this.
        throw;
    } catch (const std::exception& e) {
        qWarning("UI11, std::exception: %s\n", e.what());
        *result = userCanceledErr;
    } catch (const char* text) {
        qWarning("Exception: %s\n", text);
        *result = userCanceledErr;
    } catch (...) {
        qWarning("UI12, Exception: Unknown\n");
        *result = userCanceledErr;
    }
    clearRects(f);
}

} // namespace

void slave_ENTRYPOINT(int16_t selector, void* record, int64_t*, int16_t* result)
{
    auto* f = static_cast<FilterRecord*>(record);
    PublishRecord publish(selector == filterSelectorAbout ? nullptr : f);
    qWarning("EP 1\n");
    switch (uint16_t(selector)) {
    case filterSelectorAbout:
        qWarning("EP A\n");
        *result = noErr;
        break;
    case filterSelectorParameters:
        qWarning("EP PM\n");
        *result = noErr;
        break;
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
    qWarning("EP+\n");
}

} // namespace Pelor::Glue
