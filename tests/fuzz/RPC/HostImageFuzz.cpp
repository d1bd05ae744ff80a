// libFuzzer harness of the host image as it arrives over the channel: the
// filter record's document (mode, sizes in the 16-bit fields or the 32-bit
// record, transparency and mask planes), the embedded profile (the record's
// size beside the handle's own and the bytes), the title property and the
// planes' samples, served by an in-process host through the record's
// procedures as the slave's glue serves them (whole requested rectangles,
// rows of the requested width), then the whole load (planes, sample
// encodings, the profile's checks, the scale to the megapixel limit and the
// conversion to 8-bit RGB) and the save of the result back into the host's
// planes. Any record loads, saves or fails, never reading or writing out of
// bounds.
//
// Input layout, one field after the other (missing bytes read as 0): mode
// (an index into kModes, which holds modes the transfer refuses too), width
// and height (1..96 each), flags (bit 0 the 32-bit record, bit 1 a side of
// 300,001 in it, bits 2..5 input transparency and mask, output transparency
// and mask, bit 6 load with alpha, bit 7 a megapixel limit of 0.002 instead
// of 6), the advance-state call that fails (0 for none), the record's
// profile size (4 bytes, signed), the profile handle's length (2 bytes,
// 0 for no handle) and bytes, the title's length (1 byte, 255 for no title
// property) and bytes, then the samples, served in turn and again from the
// start (zeros when there are none).

#include "RPC/HostCalls.h"
#include "RPC/HostImage.h"
#include "RPC/HostInterface.h"
#include "RPC/HostPlane.h"
#include "datastorage/planes/PixelPlane.h"
#include "filter/window/DataUtils.h"
#include "tests/fuzz/fileformat/FormatFuzzSupport.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <vector>

namespace {

using namespace Pelor::Glue;

constexpr int16_t kModes[] = {plugInModeGrayScale, plugInModeRGBColor, plugInModeCMYKColor, plugInModeLabColor,
                              plugInModeGray16,    plugInModeRGB48,    plugInModeLab48,     plugInModeCMYK64,
                              plugInModeRGB96,     plugInModeGray32,   plugInModeBitmap,    plugInModeIndexedColor,
                              plugInModeMultichannel, plugInModeDuotone16, 99};

class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t u16() { return uint16_t(u8() | u8() << 8); }
    uint32_t u32() { return uint32_t(u16()) | uint32_t(u16()) << 16; }
    std::vector<char> take(size_t n)
    {
        n = std::min(n, size_ - at_);
        std::vector<char> out(data_ + at_, data_ + at_ + n);
        at_ += n;
        return out;
    }
    std::vector<uint8_t> rest() { return std::vector<uint8_t>(data_ + at_, data_ + size_); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// The host: its handles, the title, the samples and the rectangles it
// serves, reached by the record's plain procedures.
struct Host {
    FilterRecord record;
    BigDocumentRecord big;
    HandleProcs handleProcs;
    PropertyProcs propertyProcs;
    std::map<PIHandle, std::vector<char>> handles;
    PIHandle next = 1;
    bool hasTitle = false;
    std::vector<char> title;
    std::vector<uint8_t> samples;
    size_t served = 0;
    int calls = 0;
    int failingCall = 0;
    std::vector<uint8_t> in, out;
};

Host* host = nullptr;

uint8_t nextSample()
{
    if (host->samples.empty())
        return 0;
    const uint8_t v = host->samples[host->served % host->samples.size()];
    ++host->served;
    return v;
}

// The rectangle of one kind the filter asks for: the 32-bit record's when
// the document has one.
void requested(bool input, int32_t& left, int32_t& top, int32_t& right, int32_t& bottom)
{
    const FilterRecord& f = host->record;
    if (f.bigDocumentData) {
        const Rect32& r = input ? f.bigDocumentData->inRect : f.bigDocumentData->outRect;
        left = r.left, top = r.top, right = r.right, bottom = r.bottom;
        return;
    }
    const Rect16& r = input ? f.inRect : f.outRect;
    left = r.left, top = r.top, right = r.right, bottom = r.bottom;
}

// Fills or makes room for the requested rectangles, one plane each, rows of
// the rectangle's width, as the glue's rectangle caches do.
OSErr advanceState()
{
    if (++host->calls == host->failingCall)
        return paramErr;
    FilterRecord& f = host->record;
    const int bytes = bytesPerChannel(f.imageMode);
    for (const bool input : {true, false}) {
        int32_t left, top, right, bottom;
        requested(input, left, top, right, bottom);
        const int64_t w = right - left, h = bottom - top;
        std::vector<uint8_t>& buffer = input ? host->in : host->out;
        if (w <= 0 || h <= 0 || bytes == 0) {
            (input ? f.inData : f.outData) = nullptr;
            (input ? f.inRowBytes : f.outRowBytes) = 0;
            continue;
        }
        buffer.assign(size_t(w * h * bytes), 0);
        if (input)
            for (uint8_t& b : buffer)
                b = nextSample();
        (input ? f.inData : f.outData) = buffer.data();
        (input ? f.inRowBytes : f.outRowBytes) = int32_t(w * bytes);
    }
    return noErr;
}

PIHandle newHandle(int32_t size)
{
    if (size < 0 || size > (1 << 20))
        return 0;
    host->handles[host->next] = std::vector<char>(size_t(size), 0);
    return host->next++;
}

void disposeHandle(PIHandle h) { host->handles.erase(h); }

int32_t handleSize(PIHandle h)
{
    const auto it = host->handles.find(h);
    return it == host->handles.end() ? 0 : int32_t(it->second.size());
}

char* lockHandle(PIHandle h, bool)
{
    const auto it = host->handles.find(h);
    return it == host->handles.end() || it->second.empty() ? nullptr : it->second.data();
}

void unlockHandle(PIHandle) {}

OSErr getProperty(uint32_t, uint32_t key, int32_t, intptr_t*, PIHandle* complex)
{
    if (key != fourCC("titl") || !host->hasTitle || !complex)
        return paramErr;
    *complex = newHandle(int32_t(host->title.size()));
    if (*complex && !host->title.empty())
        std::memcpy(host->handles[*complex].data(), host->title.data(), host->title.size());
    return noErr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Pelor::Test::Fuzz::startQuietApplication("fuzz_host_image");

    Bytes input(data, size);
    Host state;
    host = &state;
    FilterRecord& f = state.record;
    f.imageMode = kModes[input.u8() % std::size(kModes)];
    const int w = 1 + input.u8() % 96, h = 1 + input.u8() % 96;
    const uint8_t flags = input.u8();
    if (flags & 1) {
        state.big.wholeSize = Point32{flags & 2 ? 300001 : h, w};
        state.big.imageSize = state.big.wholeSize;
        f.bigDocumentData = &state.big;
    } else {
        f.wholeSize = Point16{int16_t(h), int16_t(w)};
        f.imageSize = f.wholeSize;
    }
    f.inTransparencyMask = int16_t((flags >> 2) & 1);
    f.inLayerMasks = int16_t((flags >> 3) & 1);
    f.outTransparencyMask = int16_t((flags >> 4) & 1);
    f.outLayerMasks = int16_t((flags >> 5) & 1);
    const bool withAlpha = flags & 64;
    const double limit = flags & 128 ? 0.002 : 6.0;
    state.failingCall = input.u8();
    f.iCCprofileSize = int32_t(input.u32());
    const size_t profileLength = input.u16();
    const std::vector<char> profile = input.take(profileLength);
    const uint8_t titleLength = input.u8();
    state.hasTitle = titleLength != 255;
    state.title = input.take(state.hasTitle ? titleLength : 0);
    state.samples = input.rest();

    state.handleProcs.newHandle = newHandle;
    state.handleProcs.disposeHandle = disposeHandle;
    state.handleProcs.getSize = handleSize;
    state.handleProcs.lock = lockHandle;
    state.handleProcs.unlock = unlockHandle;
    state.propertyProcs.getProperty = getProperty;
    f.handleProcs = &state.handleProcs;
    f.propertyProcs = &state.propertyProcs;
    f.advanceState = advanceState;
    if (profileLength > 0) {
        f.iCCprofileData = newHandle(int32_t(profile.size()));
        if (f.iCCprofileData && !profile.empty())
            std::memcpy(state.handles[f.iCCprofileData].data(), profile.data(), profile.size());
    }

    setCurrentFilterRecord(&f);
    forgetHostDocumentProfile();
    (void)hostImageRect();
    (void)hostPixelFormat(withAlpha);
    (void)hostDocumentProfile();
    (void)hostDocumentTitle();
    Pelor::DataStorage::PixelPlane plane;
    if (loadFromHost(plane, nullptr, limit)) {
        Pelor::DataUtils result;
        result.resultPyramid.assign(plane);
        (void)saveToHost(result);
    }
    Pelor::DataStorage::PixelPlane part;
    if (loadPixelPlane(part, Pelor::IRect(1, 1, w, h), withAlpha))
        (void)putPixelPlane(part, Pelor::IRect(0, 0, w, h));
    forgetHostDocumentProfile();
    setCurrentFilterRecord(nullptr);
    host = nullptr;
    return 0;
}
