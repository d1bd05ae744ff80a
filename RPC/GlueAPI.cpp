// The filter record of one selector call and the procedures it carries that
// are local to the slave or forwarded as single requests: handles, buffers,
// the basic suite's memory, progress and abort.

#include "RPC/GlueAPI.h"

#include "RPC/RpcErrors.h"
#include "RPC/RpcLog.h"
#include "RPC/RpcSlaveBroker.h"

#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <vector>

namespace Pelor::Glue {

using namespace Pelor::RPC;

namespace {

// Keeps one filter record for the slave, refills it from each selector record and copies the
// filter's edits into the return record afterwards. The tables hung on the record lead either to
// local code, such as malloc-backed buffers and blocks, or to broker exchanges that send a
// request, check the reply code and then load the reply. Locked handles are mirrored in a list of
// buffers shared by the lock, unlock and size procedures. initFilterRecord must have run before a
// filter sees the record, and collectRecordChanges reads that same static record.
constexpr const char* Source = "RPC/GlueAPI";


// Reused from call to call: initFilterRecord points filterRecord here and replaces the contents,
// so the address a filter holds stays the same while the values change.
FilterRecord theRecord;
PlatformData thePlatformData;
// Attached to the record when a side of the image reaches 30001. collectRecordChanges looks at
// that pointer, not at the sizes, to decide which rectangles to read back.
BigDocumentRecord theBigDocument;
// glueData() and glueResult() hand out references to these two, so what a caller stores lasts
// until the next initFilterRecord overwrites it from the selector record.
int64_t theData = 0;
int16_t theResult = 0;

// The slave's copy of one host handle. buffer.data() is the address given to the filter, so the
// buffer must keep its size and place for as long as the entry lives.
struct LockedHandle {
    PIHandle handle = 0;
    std::vector<char> buffer;
    // The size the host reported when the lock was made. The last unlock sends back exactly this
    // many bytes.
    int32_t size = 0;
    // Stays 0 while the contents are still being fetched, becomes 1 once they have arrived, and
    // grows by one with each nested lock.
    int32_t lockCount = 0;
};
// A list keeps an entry at a fixed address while others come and go. glueUnlockPIHandle relies on
// that when it splices an entry out and goes on using its pointer.
std::list<LockedHandle> lockedList; // newest first

// Linear search that returns a pointer into the list, or null when the handle is not locked. A
// handle has at most one entry, because glueLockPIHandle searches here before it adds one.
LockedHandle* findLocked(PIHandle h)
{
    for (auto& entry : lockedList)
        if (entry.handle == h)
            return &entry;
    return nullptr;
}

// Logs the name and then throws, so a filter that calls such a slot gets an exception and not an
// error code. Being noreturn is what lets the stubs below have a return type but no return
// statement.
[[noreturn]] void notImplemented(const char* name)
{
    rpc_error("Not implemented: %s", name);
    throw not_implemented(name);
}

// Local procedures.
void glueHostProc(int16_t, intptr_t*) {}
void glueProcessEvent(void*) { notImplemented("glueProcessEvent"); }
OSErr glueDisplayPixels(const void*, const void*, int32_t, int32_t, void*) { notImplemented("glueDisplayPixels"); }

OSErr glueAllocateBuffer64(int64_t size, BufferID* buffer)
{
    // A negative size becomes a null pointer and so memFullErr. Zero is raised to one byte because
    // malloc(0) may return null, which the next test would take for a lack of memory.
    void* memory = size >= 0 ? std::malloc(size_t(size > 0 ? size : 1)) : nullptr;
    // On failure *buffer is left as the caller had it.
    if (!memory)
        return memFullErr;
    *buffer = memory;
    return noErr;
}
OSErr glueAllocateBuffer(int32_t size, BufferID* buffer) { return glueAllocateBuffer64(size, buffer); }
// A buffer ID is the malloc address itself, so locking is a cast, unlocking has nothing to undo,
// and the pointer holds until glueFreeBuffer.
char* glueLockBuffer(BufferID buffer, bool) { return static_cast<char*>(buffer); }
void glueUnlockBuffer(BufferID) {}
void glueFreeBuffer(BufferID buffer) { std::free(buffer); }
// A constant, 0x10000000 or 268,435,456, whatever has been allocated so far. It is not measured,
// and glueAllocateBuffer64 does not enforce it.
int32_t glueBufferSpace() { return 0x10000000; }
int64_t glueBufferSpace64() { return 0x10000000; }
OSErr glueReserveSpaceProc(int32_t) { notImplemented("glueReserveSpaceProc"); }

void glueRecoverSpace(int32_t) {}

// A null string equals nothing, not even another null: two nulls give 0. The tests come first
// because strcmp must not be given a null pointer.
int32_t glueSPIsEqual(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0 ? 1 : 0; }
SPErr glueSPAllocateBlock(size_t size, void** block)
{
    // Zero is raised to one byte, so that a null result can mean only that memory ran out. *block
    // is written in both cases and is null on failure.
    void* memory = std::malloc(size ? size : 1);
    *block = memory;
    return memory ? 0 : kSPOutOfMemoryError;
}
SPErr glueSPFreeBlock(void* block)
{
    std::free(block);
    return 0;
}
SPErr glueSPReallocateBlock(void* block, size_t size, void** newBlock)
{
    // realloc with size 0 may free the block and return null, so one byte is asked for instead. A
    // null block makes this a plain allocation. If it fails, the old block is still allocated and
    // still the caller's, while *newBlock is null.
    void* memory = std::realloc(block, size ? size : 1);
    *newBlock = memory;
    return memory ? 0 : kSPOutOfMemoryError;
}
SPErr glueSPUndefined() { notImplemented("glueSPUndefined"); }

OSErr glueInterpolate1D(const void*, void*, const void*, const void*, int16_t) { notImplemented("glueInterpolate1D"); }
OSErr glueInterpolate2D(const void*, void*, const void*, const void*, int16_t) { notImplemented("glueInterpolate2D"); }
OSErr glueInterpolate1DMulti(const void*, void*, const void*, const void*, int16_t)
{
    notImplemented("glueInterpolate1DMulti");
}
OSErr glueInterpolate2DMulti(const void*, void*, const void*, const void*, int16_t)
{
    notImplemented("glueInterpolate2DMulti");
}
OSErr glueInterpolate1DMulti32(const void*, void*, const void*, const void*, int16_t)
{
    notImplemented("glueInterpolate1DMulti32");
}
OSErr glueInterpolate2DMulti32(const void*, void*, const void*, const void*, int16_t)
{
    notImplemented("glueInterpolate2DMulti32");
}
OSErr glueReadPixels(void*, const void*, const void*, void*, void*) { notImplemented("glueReadPixels"); }
OSErr glueWriteBasePixels(void*, const void*, const void*, void*, void*) { notImplemented("glueWriteBasePixels"); }
OSErr glueReadPortForWritePort(void*, const void*, const void*, void*, void*)
{
    notImplemented("glueReadPortForWritePort");
}

BufferProcs theBufferProcs{2, 5, glueAllocateBuffer, glueLockBuffer, glueUnlockBuffer, glueFreeBuffer,
                           glueBufferSpace, glueReserveSpaceProc, glueAllocateBuffer64, glueBufferSpace64};
// The initialisers are positional. The two dispose procedures and the unlock share one signature,
// so the compiler would accept them in each other's place; follow the member order of HandleProcs.
HandleProcs theHandleProcs{1,
                           8,
                           glueNewPIHandle,
                           glueDisposePIHandle,
                           glueGetPIHandleSize,
                           glueSetPIHandleSize,
                           glueLockPIHandle,
                           glueUnlockPIHandle,
                           glueRecoverSpace,
                           glueDisposeRegularHandlePIHandle};
// All six procedures have the same signature, so a wrong order here would compile without a
// warning.
ImageServicesProcs theImageServices{1,
                                    6,
                                    glueInterpolate1D,
                                    glueInterpolate2D,
                                    glueInterpolate1DMulti,
                                    glueInterpolate2DMulti,
                                    glueInterpolate1DMulti32,
                                    glueInterpolate2DMulti32};
ChannelPortProcs theChannelPorts{1, 3, glueReadPixels, glueWriteBasePixels, glueReadPortForWritePort};
SPBasicSuite theBasicSuite{glueSPAcquireSuite, glueSPReleaseSuite,   glueSPIsEqual,  glueSPAllocateBlock,
                           glueSPFreeBlock,    glueSPReallocateBlock, glueSPUndefined};

// Rectangles of the wire are top, left, bottom, right like the record's.
Rect16 low16(const WireRect32& r)
{
    // Keeps the low 16 bits of each side: 30000 passes unchanged, 40000 would turn into -25536.
    // The image rectangles come through here only when initFilterRecord has found the document
    // small.
    return {int16_t(r.top), int16_t(r.left), int16_t(r.bottom), int16_t(r.right)};
}
Rect32 full32(const WireRect32& r) { return {r.top, r.left, r.bottom, r.right}; }
// The two overloads widen either form of rectangle to the same 32-bit wire form, which lets
// collectRecordChanges treat large and small documents alike.
WireRect32 toWire(const Rect32& r) { return {r.top, r.left, r.bottom, r.right}; }
WireRect32 toWire(const Rect16& r) { return {r.top, r.left, r.bottom, r.right}; }

} // namespace

FilterRecord* filterRecord = nullptr;

int64_t& glueData() { return theData; }
int16_t& glueResult() { return theResult; }
SPBasicSuite* basicSuite() { return &theBasicSuite; }
HandleProcs* handleProcs() { return &theHandleProcs; }
BufferProcs* bufferProcs() { return &theBufferProcs; }
ImageServicesProcs* imageServicesProcs() { return &theImageServices; }
ChannelPortProcs* channelPortProcs() { return &theChannelPorts; }

// Gives the bytes of one sample of one channel, or 0 for a mode not listed. A caller has to test
// for 0 before it divides by the result or uses it as a step.
int bytesPerChannel(int16_t imageMode)
{
    switch (imageMode) {
    case plugInModeGrayScale:
    case plugInModeRGBColor:
    case plugInModeCMYKColor:
    case plugInModeLabColor:
        return 1;
    case plugInModeGray16:
    case plugInModeRGB48:
    case plugInModeLab48:
    case plugInModeCMYK64:
        return 2;
    case plugInModeRGB96:
    case plugInModeGray32:
        return 4;
    default:
        return 0;
    }
}

// Starts from an empty record, so a filter's edits survive into the next call only as far as the
// selector record brings them back. The procedures go in first, then the geometry in 16 or 32
// bits, the plain fields, and last the descriptor parameters and the caches.
void initFilterRecord(const SelectorRecord& r)
{
    using P = SelectorRecord;
    theData = r.data;
    theResult = r.result;
    // bigDocumentData and descriptorParameters are assigned further on only when they apply. This
    // reset is what keeps the pointers of the previous call from staying in the record.
    theRecord = FilterRecord{};
    // Has to come before installDescriptorParameters, which writes through this pointer and takes
    // no record of its own.
    filterRecord = &theRecord;
    FilterRecord& f = theRecord;
    f.platformData = &thePlatformData;

    rpc_trace("Pelor::Glue::initFilterRecord():\n  descriptor parameters : %d\n  advance state         : %d\n"
              "  channel port procs    : %d\n  color services        : %d\n  handle procs          : %d\n"
              "  image services        : %d\n  property procs        : %d\n  resource procs        : %d\n"
              "  SPBasic suite         : %d\n\n  parameters : %p\n  image size : %d x %d\n  planes     : %d\n",
              int(int8_t(r.present[P::DescriptorParameters])), int(int8_t(r.present[P::AdvanceState])),
              int(int8_t(r.present[P::ChannelPorts])), int(int8_t(r.present[P::ColorServices])),
              int(int8_t(r.present[P::HandleProcs])), int(int8_t(r.present[P::ImageServices])),
              int(int8_t(r.present[P::PropertyProcs])), int(int8_t(r.present[P::ResourceProcs])),
              int(int8_t(r.present[P::BasicSuite])), reinterpret_cast<void*>(uintptr_t(uint32_t(r.parameterHandle))),
              r.imageWidth, r.imageHeight, int(r.planes));

    f.abortProc = glueTestAbort;
    f.progressProc = glueProgress;
    f.hostProc = glueHostProc;
    f.bufferProcs = &theBufferProcs;
    f.processEvent = glueProcessEvent;
    f.displayPixels = glueDisplayPixels;
    f.advanceState = glueAdvanceState;
    f.getPropertyObsolete = glueGetProperty;
    // From here on the master's presence flags decide: a table the host did not offer is null in
    // the record, so the filter can see that it is absent. The procedures assigned above are set
    // whatever the flags say.
    f.resourceProcs = r.present[P::ResourceProcs] ? resourceProcs() : nullptr;
    f.handleProcs = r.present[P::HandleProcs] ? &theHandleProcs : nullptr;
    f.colorServices = r.present[P::ColorServices] ? glueColorServices : nullptr;
    f.imageServicesProcs = r.present[P::ImageServices] ? &theImageServices : nullptr;
    f.propertyProcs = r.present[P::PropertyProcs] ? propertyProcs() : nullptr;
    f.channelPortProcs = r.present[P::ChannelPorts] ? &theChannelPorts : nullptr;
    f.sSPBasic = r.present[P::BasicSuite] ? &theBasicSuite : nullptr;

    // One long side is enough. An image of 30001 x 200 uses the 32-bit record; one of 30000 x
    // 30000 inside a whole of the same size does not, and its coordinates fit 16 bits, whose
    // largest value is 32767.
    const bool large = r.imageWidth >= 30001 || r.imageHeight >= 30001 || r.wholeWidth >= 30001 ||
                       r.wholeHeight >= 30001;
    if (large) {
        // In this branch the 16-bit sizes and image rectangles keep what the reset gave them, so
        // code that reads the geometry must look at bigDocumentData first.
        f.bigDocumentData = &theBigDocument;
        // Sizes and points are braced vertical part first, so height comes before width and V
        // before H.
        theBigDocument.imageSize = {r.imageHeight, r.imageWidth};
        theBigDocument.filterRect = full32(r.filterRect);
        theBigDocument.inRect = full32(r.inRect);
        theBigDocument.outRect = full32(r.outRect);
        theBigDocument.floatCoord = {r.floatCoordV, r.floatCoordH};
        theBigDocument.wholeSize = {r.wholeHeight, r.wholeWidth};
    } else {
        f.imageSize = {int16_t(r.imageHeight), int16_t(r.imageWidth)};
        f.filterRect = low16(r.filterRect);
        f.inRect = low16(r.inRect);
        f.outRect = low16(r.outRect);
        f.floatCoord = {int16_t(r.floatCoordV), int16_t(r.floatCoordH)};
        f.wholeSize = {int16_t(r.wholeHeight), int16_t(r.wholeWidth)};
    }

    f.parameters = r.parameterHandle;
    f.planes = r.planes;
    f.background = {r.backgroundColor[0], r.backgroundColor[1], r.backgroundColor[2]};
    f.foreground = {r.foregroundColor[0], r.foregroundColor[1], r.foregroundColor[2]};
    f.inLoPlane = r.inLoPlane;
    f.inHiPlane = r.inHiPlane;
    f.outLoPlane = r.outLoPlane;
    f.outHiPlane = r.outHiPlane;
    f.isFloating = r.isFloating;
    f.haveMask = r.haveMask;
    f.autoMask = r.autoMask;
    f.maskRect = low16(r.maskRect);
    std::memcpy(f.backColor, r.backColor, 4);
    std::memcpy(f.foreColor, r.foreColor, 4);
    f.hostSig = r.hostSig;
    f.imageMode = r.imageMode;
    f.imageHRes = r.imageHRes;
    f.imageVRes = r.imageVRes;
    std::memcpy(f.monitor, r.monitor, sizeof f.monitor);
    f.wantLayout = r.wantLayout;
    f.filterCase = r.filterCase;
    f.dummyPlaneValue = r.dummyPlaneValue;
    f.wantsAbsolute = r.wantsAbsolute;
    f.inputPadding = r.inputPadding;
    f.outputPadding = r.outputPadding;
    f.maskPadding = r.maskPadding;
    f.inputRate = r.inputRate;
    f.maskRate = r.maskRate;
    // The order is that of layerCounts on the wire: indexes 0 to 4 are the input counts, 5 to 9
    // the output, 10 to 14 the absolute ones, and 15 to 18 the dummy planes. A field put in the
    // middle would shift the later ones against the sender.
    int16_t* counts[19] = {&f.inLayerPlanes,       &f.inTransparencyMask,    &f.inLayerMasks,
                           &f.inInvertedLayerMasks, &f.inNonLayerPlanes,     &f.outLayerPlanes,
                           &f.outTransparencyMask,  &f.outLayerMasks,        &f.outInvertedLayerMasks,
                           &f.outNonLayerPlanes,    &f.absLayerPlanes,       &f.absTransparencyMask,
                           &f.absLayerMasks,        &f.absInvertedLayerMasks, &f.absNonLayerPlanes,
                           &f.inPreDummyPlanes,     &f.inPostDummyPlanes,    &f.outPreDummyPlanes,
                           &f.outPostDummyPlanes};
    for (int i = 0; i < 19; ++i)
        *counts[i] = r.layerCounts[i];
    f.plugInRef = r.pluginRef;
    f.depth = r.depth;
    f.iCCprofileData = r.iccProfileHandle;
    f.iCCprofileSize = r.iccProfileSize;
    f.canUseICCProfiles = r.canUseICCProfiles; // sign-extended

    // Runs after the reset, which would otherwise wipe the pointer it stores, and also remembers
    // the host's own descriptor handle for collectRecordChanges.
    installDescriptorParameters(r);
    // Pixels fetched for an earlier call may have changed in the host since.
    resetInputRectCaches();
}

// Copies back the fields a filter's changes are taken from. An edit to another field, such as
// planes or imageMode, does not travel and is gone at the next initFilterRecord.
void collectRecordChanges(ReturnRecord& c)
{
    const FilterRecord& f = theRecord;
    c.parameterHandle = f.parameters;
    if (f.bigDocumentData) {
        c.inRect = toWire(f.bigDocumentData->inRect);
        c.outRect = toWire(f.bigDocumentData->outRect);
        c.maskRect = toWire(f.bigDocumentData->maskRect);
    } else {
        c.inRect = toWire(f.inRect);
        c.outRect = toWire(f.outRect);
        c.maskRect = toWire(f.maskRect);
    }
    c.inLoPlane = f.inLoPlane;
    c.inHiPlane = f.inHiPlane;
    c.outLoPlane = f.outLoPlane;
    c.outHiPlane = f.outHiPlane;
    c.autoMask = f.autoMask;
    c.wantLayout = f.wantLayout;
    c.dummyPlaneValue = f.dummyPlaneValue;
    c.wantsAbsolute = f.wantsAbsolute;
    c.inputPadding = f.inputPadding;
    c.outputPadding = f.outputPadding;
    c.maskPadding = f.maskPadding;
    c.inputRate = f.inputRate;
    c.maskRate = f.maskRate;
    c.inPreDummyPlanes = f.inPreDummyPlanes;
    c.inPostDummyPlanes = f.inPostDummyPlanes;
    c.outPreDummyPlanes = f.outPreDummyPlanes;
    c.outPostDummyPlanes = f.outPostDummyPlanes;
    if (const PIDescriptorParameters* d = f.descriptorParameters) {
        c.descriptorId = d->descriptorID;
        c.playInfo = d->playInfo;
        c.recordInfo = d->recordInfo;
        // The filter sees SPD_ReadedList or SPD_WrittenList in the descriptor field, values that
        // mean something only in the slave. The return record therefore takes the host's handle,
        // kept apart from them.
        c.descriptorHandle = hostDescriptorHandle();
        rpc_trace("glue FR changes descriptor = %p playInfo = %d recordInfo = %d\n",
                  reinterpret_cast<void*>(uintptr_t(d->descriptor)), d->playInfo, d->recordInfo);
    } else {
        c.descriptorId = c.playInfo = c.recordInfo = 0;
        c.descriptorHandle = 0;
    }
    // Clears the whole field first, so no bytes of an earlier message remain behind a shorter one
    // or when there is no message.
    std::memset(c.errorString, 0, sizeof c.errorString);
    if (f.errorString) {
        // The first byte is the length and the text follows. A length of 3 copies 4 bytes and puts
        // a zero at index 4; a length of 255 copies 256 bytes and adds no zero.
        const unsigned length = f.errorString[0];
        std::memcpy(c.errorString, f.errorString, length + 1);
        if (length < 255)
            c.errorString[length + 1] = 0;
    }
}

void initAboutRecord(AboutRecord& about)
{
    // Wipes the plug-in reference too, so the caller must set it after this call and not before.
    about = AboutRecord{};
    about.platformData = &thePlatformData;
    about.sSPBasic = &theBasicSuite;
}

bool glueTestAbort()
{
    // The pattern of the forwarded procedures: once the send returns, the broker holds the
    // master's answer. Its code is checked before load_message reads the body, since the record
    // type is right for that code alone.
    broker().send_message(S2M_TestAbort, nullptr, 0);
    RPC_CHECK(broker().message_code() == M2S_Boolean, Source, "message_code() == M2S_Boolean");
    BooleanRecord answer;
    broker().load_message(answer);
    return answer.value != 0;
}

void glueProgress(int32_t done, int32_t total)
{
    ProgressRecord request;
    request.done = done;
    request.total = total;
    broker().send_record(S2M_Progress, request);
    // The answer has no body, but it is still checked, so that the exchange is finished before the
    // filter goes on and the next request meets its own reply.
    RPC_CHECK(broker().message_code() == M2S_Void, Source, "message_code() == M2S_Void");
}

PIHandle glueNewPIHandle(int32_t size)
{
    Int32Record request;
    request.value = size;
    broker().send_record(S2M_NewPIHandle, request);
    RPC_CHECK(broker().message_code() == M2S_Handle, Source, "message_code() == M2S_Handle");
    HandleRecord answer;
    broker().load_message(answer);
    rpc_trace("glueNewPIHandle( %d ) -> %p\n", size, reinterpret_cast<void*>(uintptr_t(answer.handle)));
    // This is the host's value. The slave holds nothing for it until glueLockPIHandle makes a
    // copy.
    return answer.handle;
}

void glueDisposePIHandle(PIHandle h)
{
    // These three values name objects kept in the slave, not handles the host gave out, so there
    // is nothing to dispose of there. The trees and the text behind them go in
    // releaseDescriptorState.
    if (h == SPD_TextHandle || h == SPD_ReadedList || h == SPD_WrittenList) {
        rpc_trace("glueDisposePIHandle : skip %p\n", reinterpret_cast<void*>(uintptr_t(h)));
        return;
    }
    HandleRecord request;
    request.handle = h;
    broker().send_record(S2M_DisposePIHandle, request);
    RPC_CHECK(broker().message_code() == M2S_Void, Source, "message_code() == M2S_Void");
    rpc_trace("glueDisposePIHandle( %p )\n", reinterpret_cast<void*>(uintptr_t(h)));
}

void glueDisposeRegularHandlePIHandle(PIHandle h)
{
    HandleRecord request;
    request.handle = h;
    broker().send_record(S2M_DisposeRegularHandlePIHandle, request);
    RPC_CHECK(broker().message_code() == M2S_Void, Source, "message_code() == M2S_Void");
    rpc_trace("glueDisposeRegularPIHandle( %p )\n", reinterpret_cast<void*>(uintptr_t(h)));
}

int32_t glueGetPIHandleSize(PIHandle h)
{
    if (h == SPD_TextHandle) {
        // currentText() is null until glueGetText has served a text, so the handle value alone
        // does not prove that there is one.
        RPC_CHECK(currentText(), Source, "cur_text");
        return int32_t(currentText()->size());
    }
    HandleRecord request;
    request.handle = h;
    broker().send_record(S2M_GetPIHandleSize, request);
    RPC_CHECK(broker().message_code() == M2S_Int32, Source, "message_code() == M2S_Int32");
    Int32Record answer;
    broker().load_message(answer);
    rpc_trace("glueGetPIHandleSize( %p ) -> %d\n", reinterpret_cast<void*>(uintptr_t(h)), answer.value);
    return answer.value;
}

OSErr glueSetPIHandleSize(PIHandle h, int32_t newSize)
{
    if (h == SPD_TextHandle) {
        RPC_CHECK(currentText(), Source, "cur_text");
        // A negative size counts as 0, and added bytes are zero. Growth may move the string's
        // storage, so an address from an earlier lock must be taken again.
        currentText()->resize(size_t(newSize > 0 ? newSize : 0), '\0');
        return noErr;
    }
    // Changes the size in the host only. An entry already in the locked list keeps the size and
    // buffer it was locked with.
    HandleSizeRecord request;
    request.handle = h;
    request.newSize = newSize;
    broker().send_record(S2M_SetPIHandleSize, request);
    RPC_CHECK(broker().message_code() == M2S_Int32, Source, "message_code() == M2S_Int32");
    Int32Record answer;
    broker().load_message(answer);
    rpc_trace("glueSetPIHandleSize( %p, %d ) -> %d\n", reinterpret_cast<void*>(uintptr_t(h)), newSize, answer.value);
    return OSErr(answer.value);
}

char* glueLockPIHandle(PIHandle h, bool)
{
    if (h == SPD_TextHandle) {
        RPC_CHECK(currentText(), Source, "cur_text");
        // Gives out the string's own storage. No list entry is made, so isHandleLocked answers
        // false for this handle and its unlock has nothing to write back.
        return currentText()->data();
    }
    if (LockedHandle* entry = findLocked(h)) {
        // A nested lock returns the same buffer without asking the host, so edits made under the
        // first lock are kept and not overwritten by a fresh fetch.
        ++entry->lockCount;
        return entry->buffer.data();
    }
    const int32_t size = glueGetPIHandleSize(h);
    // The host reports the size; a handle the stream could not carry, or an
    // empty or negative one, is not locked.
    if (size <= 0 || uint64_t(size) > RpcMsgPad::MaxDataStreamSize) {
        rpc_log("glueLockPIHandle( %p ) : refused handle size %d\n", reinterpret_cast<void*>(uintptr_t(h)), size);
        return nullptr;
    }
    // Added before the transfer, so that the data land straight in the buffer that stays; the
    // count of 0 marks it as not yet locked.
    lockedList.push_front(LockedHandle{h, std::vector<char>(size_t(size)), size, 0});
    LockedHandle& entry = lockedList.front();
    rpc_trace("addToLockedList( %p, %d ) -> %p\n", reinterpret_cast<void*>(uintptr_t(h)), size,
              static_cast<void*>(&entry));
    try {
        HandleRecord request;
        request.handle = h;
        broker().send_record(S2M_LockPIHandle, request);
        const bool ok = broker().receive_data_block(entry.buffer.data(), uint64_t(size));
        RPC_CHECK(ok, Source, "ok");
    } catch (...) {
        // Without this, a failed transfer would leave an entry with incomplete contents, and the
        // next lock would find it and return it as good.
        lockedList.pop_front();
        throw;
    }
    rpc_trace("glueLockPIHandle -- LoadHandleMemory done\n");
    entry.lockCount = 1;
    return entry.buffer.data();
}

void glueUnlockPIHandle(PIHandle h)
{
    if (h == SPD_TextHandle)
        return;
    LockedHandle* lh = findLocked(h);
    RPC_CHECK(lh, Source, "lh");
    // Compares the old count, then lowers it. From 2 the test holds, the count becomes 1 and
    // nothing is sent; from 1 it fails, the count becomes 0 and the write-back follows.
    if (lh->lockCount-- > 1)
        return;
    // The entry leaves the list whatever happens to the write-back.
    auto position = lockedList.begin();
    // Turns the pointer into the iterator that splice needs. The walk ends because findLocked took
    // lh from this same list.
    while (&*position != lh)
        ++position;
    std::list<LockedHandle> removed;
    // Moves the node without copying it, so lh stays valid. The local list now owns the entry and
    // frees it on return or when an exception passes.
    removed.splice(removed.begin(), lockedList, position);

    HandleRecord request;
    request.handle = h;
    broker().send_record(S2M_UnlockPIHandle, request);
    // The bytes follow their request at once, and the master's answer is checked after both.
    broker().send_data_block(lh->buffer.data(), uint64_t(lh->size));
    RPC_CHECK(broker().message_code() == M2S_Void, Source, "message_code() == M2S_Void");
    rpc_trace("glueUnlockPIHandle -- StoreHandleMemory done\n");
    rpc_trace("dropFromLockedList( %p ) handle = %p size = %d\n", static_cast<void*>(lh),
              reinterpret_cast<void*>(uintptr_t(h)), lh->size);
    RPC_CHECK(lh->lockCount == 0, Source, "lh->lockCount == 0");
}

bool isHandleLocked(PIHandle h)
{
    return findLocked(h) != nullptr;
}

// Gives the size at the time of the lock, which may differ from what the host reports now if the
// handle was resized in between.
int32_t lockedHandleSize(PIHandle h)
{
    const LockedHandle* entry = findLocked(h);
    return entry ? entry->size : 0;
}

} // namespace Pelor::Glue
