// Rectangle transfer: the advance-state procedure fetches the rectangles the
// filter asks for into three caches (input, output, mask) and points the
// filter record into them; output pixels go back to the master when the
// filter moves its output rectangle elsewhere or the call ends. Requests are
// widened to whole tiles and to what one channel message holds, so that a
// filter walking the image tile by tile costs one round trip per strip.

#include "RPC/GlueAPI.h"

#include "RPC/RpcErrors.h"
#include "RPC/RpcLog.h"
#include "RPC/RpcSlaveBroker.h"
#include "app/UninitialisedAllocator.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

namespace Pelor::Glue {

using namespace Pelor::RPC;

namespace {

constexpr const char* Source = "RPC/GlueAPI";


// Left, top, right, bottom; right and bottom exclusive.
struct LTRB {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
    bool contains(const LTRB& q) const
    {
        return left <= q.left && top <= q.top && q.right <= right && q.bottom <= bottom;
    }
    bool operator==(const LTRB&) const = default;
};

LTRB fromRect(const Rect32& r) { return {r.left, r.top, r.right, r.bottom}; }
LTRB fromRect(const Rect16& r) { return {r.left, r.top, r.right, r.bottom}; }
bool allZero(const Rect32& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }

enum Which { RPC_InRect = 0, RPC_OutRect = 1, RPC_MaskRect = 2 };

class RectHolder {
public:
    LTRB rect_;
    int32_t first_ = -1, last_ = -1;
    // Growing it leaves the new bytes as they are: the data stream that
    // follows writes every byte of it.
    Pelor::UninitialisedVector<unsigned char> buf_;
    int32_t bytesPerChannel_ = 0;
    // The output rectangle was not fetched: its writer fills it whole.
    bool unfetched_ = false;

    int32_t sampleWidth() const
    {
        return bytesPerChannel_ ? bytesPerChannel_ : bytesPerChannel(filterRecord ? filterRecord->imageMode : 0);
    }

    bool haveData(const LTRB& q, int32_t lo, int32_t hi) const
    {
        return first_ <= lo && last_ >= hi && rect_.contains(q);
    }

    void setRect(const LTRB& r, int32_t lo, int32_t hi, int32_t width)
    {
        unfetched_ = false;
        rect_ = r;
        first_ = lo;
        last_ = hi;
        bytesPerChannel_ = width;
        if (width == 0)
            RPC_CHECK(filterRecord, Source, "filterRecord");
        const int64_t w = r.empty() ? 0 : int64_t(r.right) - r.left;
        const int64_t h = r.empty() ? 0 : int64_t(r.bottom) - r.top;
        const int64_t size = w * h * (int64_t(hi) - lo + 1) * sampleWidth();
        if (size < 0)
            throw std::length_error("RectHolder::setRect: negative buffer size");
        RPC_CHECK(uint64_t(size) <= std::numeric_limits<unsigned>::max(), Source,
                  "buf_.size() <= std::numeric_limits<unsigned>::max()");
        buf_.resize(size_t(size));
        rpc_trace("RectHolder::setRect() done\n    rect_ = (%d,%d,%d,%d) %d:%d [%d]\n", r.left, r.top, r.right,
                  r.bottom, lo, hi, int(buf_.size()));
    }

    int32_t width() const { return rect_.right - rect_.left; }
    int32_t planes() const { return last_ - first_ + 1; }

    // Holds nothing, its memory given back.
    void clear()
    {
        rect_ = LTRB{};
        first_ = last_ = -1;
        buf_.clear();
        buf_.shrink_to_fit();
        bytesPerChannel_ = 0;
        unfetched_ = false;
    }
};

RectHolder rectData[3];

// The output rectangle its writer fills whole, tile row after tile row
// (empty: none). An output request inside it is widened only within it and
// not fetched from the master first: every byte of the widened rectangle is
// written before the request moves out of it.
LTRB outputFilledWhole;

// The record's rectangle of one kind: the 32-bit one of large images when it
// is set, otherwise the 16-bit one.
LTRB chooseRect(Which which)
{
    const FilterRecord& f = *filterRecord;
    if (const BigDocumentRecord* big = f.bigDocumentData) {
        const Rect32& r = which == RPC_InRect ? big->inRect : which == RPC_OutRect ? big->outRect : big->maskRect;
        if (!allZero(r))
            return fromRect(r);
    }
    return fromRect(which == RPC_InRect ? f.inRect : which == RPC_OutRect ? f.outRect : f.maskRect);
}

// The bounds of the image as a filter record describes them.
LTRB imageBounds(const FilterRecord& f)
{
    Point32 imageSize{f.imageSize.v, f.imageSize.h};
    Point32 wholeSize{f.wholeSize.v, f.wholeSize.h};
    Point32 floatCoord{f.floatCoord.v, f.floatCoord.h};
    LTRB filterRect = fromRect(f.filterRect);
    if (const BigDocumentRecord* big = f.bigDocumentData) {
        imageSize = big->imageSize;
        wholeSize = big->wholeSize;
        floatCoord = big->floatCoord;
        if (!allZero(big->filterRect))
            filterRect = fromRect(big->filterRect);
    }
    if (wholeSize.h != 0 || wholeSize.v != 0) {
        const int32_t fx = floatCoord.h < 0 ? -floatCoord.h : 0;
        const int32_t fy = floatCoord.v < 0 ? -floatCoord.v : 0;
        return {fx, fy, wholeSize.h + fx, wholeSize.v + fy};
    }
    if (imageSize.h != 0 || imageSize.v != 0)
        return {0, 0, imageSize.h, imageSize.v};
    return filterRect;
}

int64_t roundUp64(int64_t v) { return (v + 63) / 64 * 64; }
int64_t roundDown64(int64_t v) { return v / 64 * 64; }

// Widens a request to whole tiles and then to as much as one message holds;
// keeps its left and top edges.
LTRB checkLoadRectData(const LTRB& q, int32_t lo, int32_t hi)
{
    const LTRB b = imageBounds(*filterRecord);
    const int64_t p = int64_t(bytesPerChannel(filterRecord->imageMode)) * (int64_t(hi) - lo + 1);
    if (!b.contains(q) || p <= 0)
        return q;
    const int64_t M = broker().get_max_data_size();
    const int64_t R = std::min<int64_t>(roundUp64(q.right), b.right);
    const int64_t B = std::min<int64_t>(roundUp64(q.bottom), b.bottom);
    if ((R - q.left) * (B - q.top) * p >= M)
        return q;
    const int64_t k = M / ((B - q.top) * p);
    int64_t width;
    if (q.left + k < b.right) {
        const int64_t rounded = roundDown64(q.left + k);
        width = rounded < q.right ? k : rounded - q.left;
    } else {
        width = int64_t(b.right) - q.left;
    }
    const int64_t m = M / (p * width);
    int64_t height;
    if (m > B - q.top) {
        if (q.top + m > b.bottom)
            height = int64_t(b.bottom) - q.top;
        else if (roundDown64(q.top + m) >= q.bottom)
            height = roundDown64(q.top + m) - q.top;
        else
            height = B - q.top;
    } else {
        height = B - q.top;
    }
    const LTRB widened{q.left, q.top, int32_t(q.left + width), int32_t(q.top + height)};
    if (!widened.contains(q)) {
        rpc_trace(" checkLoadRectData : logic error\n");
        return q;
    }
    rpc_trace("checkLoadRectData: expand rect from [%d,%d:%d,%d] to [%d,%d:%d,%d]\n", q.left, q.top, q.right,
              q.bottom, widened.left, widened.top, widened.right, widened.bottom);
    return widened;
}

RectRecord rectRecord(const RectHolder& holder, Which which)
{
    RectRecord r;
    r.left = holder.rect_.left;
    r.top = holder.rect_.top;
    r.bottom = holder.rect_.bottom;
    r.right = holder.rect_.right;
    r.firstPlane = uint8_t(holder.first_);
    r.lastPlane = uint8_t(holder.last_);
    r.which = uint8_t(which);
    return r;
}

// Samples of 16-bit and float modes travel in the master's byte order.
void fixBuffer(RectHolder& holder)
{
    const int16_t mode = filterRecord->imageMode;
    const bool wide = (mode >= plugInModeGray16 && mode <= plugInModeCMYK64) || mode == plugInModeRGB96 ||
                      mode == plugInModeGray32;
    if (!wide || !broker().byte_order_differs() || holder.bytesPerChannel_ == 1)
        return;
    unsigned char* bytes = holder.buf_.data();
    const size_t size = holder.buf_.size();
    if (mode <= plugInModeCMYK64) {
        for (size_t i = 0; i + 1 < size; i += 2)
            std::swap(bytes[i], bytes[i + 1]);
    } else {
        for (size_t i = 0; i + 3 < size; i += 4) {
            std::swap(bytes[i], bytes[i + 3]);
            std::swap(bytes[i + 1], bytes[i + 2]);
        }
    }
}

bool loadRectData(Which i, const LTRB& q, int32_t lo, int32_t hi)
{
    if (q.empty())
        return true;
    RectHolder& holder = rectData[i];
    if (holder.haveData(q, lo, hi))
        return true;
    // A mode without a sample width asks all the same, as the master expects
    // the request; its buffer is empty, so receiving the stream fails below.
    LTRB wanted = checkLoadRectData(q, lo, hi);
    const bool filledWhole = i == RPC_OutRect && outputFilledWhole.contains(q);
    if (filledWhole) {
        wanted.right = std::min(wanted.right, outputFilledWhole.right);
        wanted.bottom = std::min(wanted.bottom, outputFilledWhole.bottom);
    }
    holder.setRect(wanted, lo, hi, i == RPC_MaskRect ? 1 : 0);
    holder.unfetched_ = filledWhole;
    // Until its pixels are in, the cache holds nothing: a request that fails
    // (a mode without a sample width, a stream refused or broken) must not
    // leave it claiming the rectangle, or a later request inside it would
    // point the filter into a buffer that does not hold it, and its output
    // would go back to the host as pixels.
    bool loaded = false;
    struct DropUnlessLoaded {
        RectHolder& holder;
        const bool& loaded;
        ~DropUnlessLoaded()
        {
            if (!loaded)
                holder.clear();
        }
    } drop{holder, loaded};
    if (filledWhole) {
        loaded = !holder.buf_.empty();
        return loaded;
    }
    rpc_trace("Pelor::Glue::loadRectData( %d ) : [%d,%d,%d,%d] [%d:%d]\n", int(i), wanted.left, wanted.top,
              wanted.right, wanted.bottom, lo, hi);
    broker().send_record(S2M_GetRectData, rectRecord(holder, i));
    RPC_CHECK(broker().message_code() == M2S_DataStream, Source, "message_code() == M2S_DataStream");
    if (!broker().receive_data_block(holder.buf_.data(), holder.buf_.size()))
        return false;
    fixBuffer(holder);
    loaded = true;
    return true;
}

void fixPointers()
{
    FilterRecord& f = *filterRecord;
    const int32_t modeWidth = bytesPerChannel(f.imageMode);

    const LTRB maskR = chooseRect(RPC_MaskRect);
    if (maskR.empty()) {
        f.maskData = nullptr;
        f.maskRowBytes = 0;
    } else {
        const RectHolder& h = rectData[RPC_MaskRect];
        RPC_CHECK(h.haveData(maskR, 0, 0), Source, "rectData[ RPC_MaskRect ].haveData( maskR, 0, 0 )");
        const int64_t offset = (int64_t(maskR.top - h.rect_.top) * h.width() + (maskR.left - h.rect_.left)) *
                               h.planes() * h.sampleWidth();
        f.maskData = const_cast<unsigned char*>(h.buf_.data()) + offset;
        f.maskRowBytes = h.width();
    }

    struct Side {
        Which which;
        void** data;
        int32_t* rowBytes;
        int32_t* columnBytes;
        int32_t* planeBytes;
        int16_t lo, hi;
        const char* check;
    } sides[] = {
        {RPC_InRect, &f.inData, &f.inRowBytes, &f.inColumnBytes, &f.inPlaneBytes, f.inLoPlane, f.inHiPlane,
         "rectData[ RPC_InRect ].haveData( inR, filterRecord->inLoPlane, filterRecord->inHiPlane )"},
        {RPC_OutRect, &f.outData, &f.outRowBytes, &f.outColumnBytes, &f.outPlaneBytes, f.outLoPlane, f.outHiPlane,
         "rectData[ RPC_OutRect ].haveData( outR, filterRecord->outLoPlane, filterRecord->outHiPlane )"},
    };
    for (const Side& s : sides) {
        const LTRB r = chooseRect(s.which);
        if (r.empty()) {
            *s.data = nullptr;
            *s.rowBytes = *s.columnBytes = *s.planeBytes = 0;
            continue;
        }
        RectHolder& h = rectData[s.which];
        RPC_CHECK(h.haveData(r, s.lo, s.hi), Source, s.check);
        const int64_t offset =
            ((int64_t(r.top - h.rect_.top) * h.width() + (r.left - h.rect_.left)) * h.planes() + (s.lo - h.first_)) *
            h.sampleWidth();
        *s.data = h.buf_.data() + offset;
        *s.planeBytes = modeWidth;
        *s.columnBytes = modeWidth * h.planes();
        *s.rowBytes = h.width() * modeWidth * h.planes();
    }
}

} // namespace

bool syncRectsLoad()
{
    const FilterRecord& f = *filterRecord;
    if (!loadRectData(RPC_MaskRect, chooseRect(RPC_MaskRect), 0, 0))
        return false;
    if (!loadRectData(RPC_OutRect, chooseRect(RPC_OutRect), f.outLoPlane, f.outHiPlane))
        return false;
    if (!loadRectData(RPC_InRect, chooseRect(RPC_InRect), f.inLoPlane, f.inHiPlane))
        return false;
    fixPointers();
    return true;
}

bool saveOutRectData(bool force)
{
    RectHolder& o = rectData[RPC_OutRect];
    if (o.rect_.empty())
        return true;
    if (!force) {
        const LTRB q = chooseRect(RPC_OutRect);
        // The same rectangle of other planes is another output: this one
        // goes back first.
        if (q.empty() || o.haveData(q, filterRecord->outLoPlane, filterRecord->outHiPlane))
            return true;
    }
    rpc_trace("Pelor::Glue::saveOutRectData() : [%d,%d,%d,%d] [%d:%d]\n", o.rect_.left, o.rect_.top, o.rect_.right,
              o.rect_.bottom, o.first_, o.last_);
    // Refused before the request: once the master has said it takes the
    // rectangle it waits for its stream and would read the next request as
    // one of its blocks.
    if (o.buf_.empty()) {
        rpc_error("Pelor::Glue::saveOutRectData() : no pixels for the output rectangle\n");
        o.clear();
        return false;
    }
    broker().send_record(S2M_SetRectData, rectRecord(o, RPC_OutRect));
    RPC_CHECK(broker().message_code() == M2S_ClearToSend, Source, "message_code() == M2S_ClearToSend");
    fixBuffer(o);
    if (!broker().send_data_block(o.buf_.data(), o.buf_.size())) {
        rpc_error("Pelor::Glue::saveOutRectData() : send_data_block() failed\n");
        return false;
    }
    RPC_CHECK(broker().message_code() == M2S_Void, Source, "message_code() == M2S_Void");
    o.setRect(LTRB{}, 0, 0, 0);
    return true;
}

OSErr glueAdvanceState()
{
    if (!saveOutRectData(false)) {
        rpc_trace("glueAdvanceState() : syncRectsSave error\n");
        return paramErr;
    }
    if (!syncRectsLoad()) {
        rpc_trace("glueAdvanceState() : syncRectsLoad error\n");
        return paramErr;
    }
    return noErr;
}

OutputFilledWhole::OutputFilledWhole(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    outputFilledWhole = {left, top, right, bottom};
}

OutputFilledWhole::~OutputFilledWhole()
{
    outputFilledWhole = LTRB{};
    // A writer that stopped part way leaves bytes of the unfetched
    // rectangle unwritten: it does not go back, the host keeps its pixels
    // there.
    RectHolder& o = rectData[RPC_OutRect];
    if (!filled_ && o.unfetched_)
        o.setRect(LTRB{}, 0, 0, 0);
}

int rowsPerStrip(const FilterRecord& record)
{
    const LTRB b = imageBounds(record);
    const int64_t rowBytes =
        std::max<int64_t>(1, int64_t(bytesPerChannel(record.imageMode)) * (int64_t(b.right) - b.left));
    // A host in the same process (no channel mapped) moves rows without
    // messages; bands then follow the largest message the channel allows.
    const int64_t message = broker().initialised() ? broker().get_max_data_size() : RpcMsgPad::MaxDataSize;
    return int(std::max<int64_t>(64, roundDown64(message / rowBytes)));
}

void resetInputRectCaches()
{
    rectData[RPC_InRect].clear();
    rectData[RPC_MaskRect].clear();
}

void discardRectCaches()
{
    for (RectHolder& h : rectData)
        h.clear();
    outputFilledWhole = LTRB{};
}

} // namespace Pelor::Glue
