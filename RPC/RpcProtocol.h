#pragma once

// The private channel between the host's plug-in module (the master) and this
// program (the slave): the layout of the shared file, the message codes and the
// fixed message records. Both ends include this header; it holds no behaviour
// beyond the header accessors.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Pelor::RPC {

// Version of the channel layout; both ends must agree.
constexpr int32_t RpcDataVersion = 5;
// The byte-order word of this machine as the channel header carries it.
constexpr int32_t RpcNativeByteOrder = 1234;

// Message codes. Master codes lie strictly between M2S_First and M2S_Last,
// slave codes strictly between S2M_First and S2M_Last.
enum MessageCode : int32_t {
    M2S_First = 1,
    M2S_Init = 3,
    M2S_Stop = 4,
    M2S_About = 5,
    M2S_Parameters = 6,
    M2S_Prepare = 7,
    M2S_Start = 8,
    M2S_Continue = 9,
    M2S_Finish = 10,
    M2S_Void = 11,
    M2S_Boolean = 12,
    M2S_Int32 = 13,
    M2S_Handle = 14,
    M2S_DataStream = 16,
    M2S_ClearToSend = 17,
    M2S_ColorServicesReply = 18,
    M2S_PropertyReply = 19,
    M2S_Automation = 22,
    M2S_AcquireOrReleaseSuiteReply = 23,
    M2S_ActionDescriptorProcs_MakeReply = 24,
    M2S_ActionDescriptorProcs_FreeReply = 25,
    M2S_ActionDescriptorProcs_HasKeyReply = 26,
    M2S_ActionDescriptorProcs_PutIntegerReply = 27,
    M2S_ActionDescriptorProcs_PutDoubleReply = 28,
    M2S_ActionDescriptorProcs_PutUnitDoubleReply = 29,
    M2S_ActionDescriptorProcs_PutEnumeratedReply = 30,
    M2S_ActionDescriptorProcs_GetIntegerReply = 31,
    M2S_ActionDescriptorProcs_GetDoubleReply = 32,
    M2S_ActionDescriptorProcs_GetStringLengthReply = 33,
    M2S_ActionDescriptorProcs_GetStringReply = 34,
    M2S_ActionDescriptorProcs_GetEnumeratedReply = 35,
    M2S_ActionDescriptorProcs_GetZStringReply = 36,
    M2S_UIHooksSuite_GetPluginNameReply = 37,
    M2S_ASZStringSuite_ReleaseReply = 38,
    M2S_ActionReferenceProcs_MakeReply = 39,
    M2S_ActionReferenceProcs_FreeReply = 40,
    M2S_ActionReferenceProcs_PutIndexReply = 41,
    M2S_ActionReferenceProcs_PutPropertyReply = 42,
    M2S_ActionReferenceProcs_PutEnumeratedReply = 43,
    M2S_ActionControlProcs_PlayReply = 44,
    M2S_ActionControlProcs_GetReply = 45,
    M2S_ActionControlProcs_StringIDToTypeIDReply = 46,
    M2S_ActionControlProcs_SuspendHistoryReply = 47,
    M2S_ActionControlProcs_SuspendHistoryCallback = 48,
    M2S_ActionDescriptorProcs_PutStringReply = 49,
    M2S_ActionDescriptorProcs_PutBooleanReply = 52,
    M2S_AlienCall = 128,
    M2S_Last = 130,

    S2M_First = 256,
    S2M_Inited = 257,
    S2M_Return = 259,
    S2M_Progress = 261,
    S2M_TestAbort = 262,
    S2M_NewPIHandle = 263,
    S2M_DisposePIHandle = 264,
    S2M_DisposeRegularHandlePIHandle = 265,
    S2M_GetPIHandleSize = 266,
    S2M_SetPIHandleSize = 267,
    S2M_LockPIHandle = 268,
    S2M_ClearToSend = 269,
    S2M_UnlockPIHandle = 270,
    S2M_DataStream = 271,
    S2M_ColorServices = 272,
    S2M_CountPIResources = 273,
    S2M_GetPIResource = 274,
    S2M_DeletePIResource = 275,
    S2M_AddPIResource = 276,
    S2M_GetProperty = 277,
    S2M_SetProperty = 278,
    S2M_GetRectData = 286,
    S2M_SetRectData = 287,
    S2M_AutomationReturn = 288,
    S2M_AcquireOrReleaseSuite = 289,
    S2M_ActionDescriptorProcs_Make = 290,
    S2M_ActionDescriptorProcs_Free = 291,
    S2M_ActionDescriptorProcs_HasKey = 292,
    S2M_ActionDescriptorProcs_PutInteger = 293,
    S2M_ActionDescriptorProcs_PutDouble = 294,
    S2M_ActionDescriptorProcs_PutUnitDouble = 295,
    S2M_ActionDescriptorProcs_PutEnumerated = 296,
    S2M_ActionDescriptorProcs_GetInteger = 297,
    S2M_ActionDescriptorProcs_GetDouble = 298,
    S2M_ActionDescriptorProcs_GetStringLength = 299,
    S2M_ActionDescriptorProcs_GetString = 300,
    S2M_ActionDescriptorProcs_GetEnumerated = 301,
    S2M_ActionDescriptorProcs_GetZString = 302,
    S2M_ActionDescriptorProcs_PutString = 303,
    S2M_UIHooksSuite_GetPluginName = 304,
    S2M_ASZStringSuite_Release = 305,
    S2M_ActionReferenceProcs_Make = 306,
    S2M_ActionReferenceProcs_Free = 307,
    S2M_ActionReferenceProcs_PutIndex = 308,
    S2M_ActionReferenceProcs_PutProperty = 309,
    S2M_ActionReferenceProcs_PutEnumerated = 310,
    S2M_ActionControlProcs_Play = 311,
    S2M_ActionControlProcs_Get = 312,
    S2M_ActionControlProcs_StringIDToTypeID = 313,
    S2M_ActionControlProcs_SuspendHistory = 314,
    S2M_ActionControlProcs_SuspendHistoryCallbackReply = 315,
    S2M_ReadParameters = 317,
    S2M_WriteParameters = 318,
    S2M_ActionDescriptorProcs_PutBoolean = 319,
    S2M_Last = 320,
};

constexpr bool isMasterCode(int32_t code) { return M2S_First < code && code < M2S_Last; }
constexpr bool isSlaveCode(int32_t code) { return S2M_First < code && code < S2M_Last; }

// The channel file: a 41-byte header followed by the data area. All fields are
// in the machine's byte order; the offsets are fixed by the protocol.
struct RpcMsgPad {
    static constexpr uint32_t MaxDataSize = 4u * 1024u * 1024u;          // one message
    static constexpr uint64_t MaxDataStreamSize = 1024ull * 1024u * 1024u; // one data stream

    static constexpr size_t OffDataVersion = 0;
    static constexpr size_t OffMaxDataSize = 4;
    static constexpr size_t OffMasterPid = 8;
    static constexpr size_t OffByteOrder = 12;
    static constexpr size_t OffFlagMaster = 16;
    static constexpr size_t OffFlagSlave = 20;
    static constexpr size_t OffMessageCode = 24;
    static constexpr size_t OffDataSize = 28;
    static constexpr size_t OffBlockNumber = 32;
    static constexpr size_t OffHostError = 36;
    static constexpr size_t OffBrokenSystem = 40;
    static constexpr size_t HeaderSize = 41;
};

// A view of a mapped channel file. The 32-bit header fields lie on 4-byte
// boundaries of a page-aligned mapping, so they are accessed atomically.
class PadView {
public:
    explicit PadView(unsigned char* base = nullptr) : base_(base) {}

    unsigned char* base() const { return base_; }
    unsigned char* data() const { return base_ + RpcMsgPad::HeaderSize; }

    int32_t dataVersion() const { return load(RpcMsgPad::OffDataVersion); }
    uint32_t maxDataSize() const { return uint32_t(load(RpcMsgPad::OffMaxDataSize)); }
    uint32_t masterPid() const { return uint32_t(load(RpcMsgPad::OffMasterPid)); }
    int32_t byteOrder() const { return load(RpcMsgPad::OffByteOrder); }
    int32_t messageCode() const { return load(RpcMsgPad::OffMessageCode); }
    uint32_t dataSize() const { return uint32_t(load(RpcMsgPad::OffDataSize)); }
    uint32_t blockNumber() const { return uint32_t(load(RpcMsgPad::OffBlockNumber)); }
    uint32_t hostError() const { return uint32_t(load(RpcMsgPad::OffHostError)); }
    uint8_t brokenSystem() const { return base_[RpcMsgPad::OffBrokenSystem]; }

    void setMessageCode(int32_t v) const { exchange(RpcMsgPad::OffMessageCode, v); }
    void setDataSize(uint32_t v) const { exchange(RpcMsgPad::OffDataSize, int32_t(v)); }
    void setBlockNumber(uint32_t v) const { exchange(RpcMsgPad::OffBlockNumber, int32_t(v)); }

    // Header fields only the master writes.
    void initHeader(uint32_t maxDataSize, uint32_t masterPid, int32_t byteOrder, bool brokenSystem) const
    {
        exchange(RpcMsgPad::OffDataVersion, RpcDataVersion);
        exchange(RpcMsgPad::OffMaxDataSize, int32_t(maxDataSize));
        exchange(RpcMsgPad::OffMasterPid, int32_t(masterPid));
        exchange(RpcMsgPad::OffByteOrder, byteOrder);
        exchange(RpcMsgPad::OffFlagMaster, 0);
        exchange(RpcMsgPad::OffFlagSlave, 0);
        exchange(RpcMsgPad::OffMessageCode, 0);
        exchange(RpcMsgPad::OffDataSize, 0);
        exchange(RpcMsgPad::OffBlockNumber, 0);
        exchange(RpcMsgPad::OffHostError, 0);
        base_[RpcMsgPad::OffBrokenSystem] = brokenSystem ? 1 : 0;
    }
    void setField(size_t offset, int32_t v) const { exchange(offset, v); }

    // Counter-mode wake-up signals: one counter per side.
    std::atomic_ref<int32_t> flagMaster() const { return field(RpcMsgPad::OffFlagMaster); }
    std::atomic_ref<int32_t> flagSlave() const { return field(RpcMsgPad::OffFlagSlave); }

private:
    std::atomic_ref<int32_t> field(size_t offset) const
    {
        return std::atomic_ref<int32_t>(*reinterpret_cast<int32_t*>(base_ + offset));
    }
    int32_t load(size_t offset) const { return field(offset).load(); }
    void exchange(size_t offset, int32_t v) const { field(offset).exchange(v); }

    unsigned char* base_;
};

// Counter-mode signal operations shared by both ends: a post increments the
// counter, a take decrements it by compare-and-swap while it is above zero.
inline int32_t counterPost(std::atomic_ref<int32_t> counter) { return counter.fetch_add(1) + 1; }
inline bool counterTryTake(std::atomic_ref<int32_t> counter)
{
    int32_t v = counter.load();
    while (v >= 1) {
        if (counter.compare_exchange_weak(v, v - 1))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Fixed message records. The first field is the record's own size; the record
// travels with exactly that many bytes.

struct M2S_InitRecord {
    uint32_t size = 8;
    int32_t entryPoint = 0;
};
static_assert(sizeof(M2S_InitRecord) == 8);

struct S2M_InitedRecord {
    uint32_t size = 24;
    int64_t zero = 0;
    int32_t pid = 0;
    int32_t unused = 0;
};
static_assert(sizeof(S2M_InitedRecord) == 24 && offsetof(S2M_InitedRecord, pid) == 16);

struct M2S_AboutRecord {
    uint32_t size = 40;
    int64_t data = 0;
    int16_t result = 0;
    int64_t pluginRef = 0;
    int64_t unused = 0;
};
static_assert(sizeof(M2S_AboutRecord) == 40 && offsetof(M2S_AboutRecord, result) == 16 &&
              offsetof(M2S_AboutRecord, pluginRef) == 24);

// Rectangles of the selector and return records: top, left, bottom, right.
struct WireRect32 {
    int32_t top = 0, left = 0, bottom = 0, right = 0;
};

// The host's filter record as the master sends it with every selector call.
struct SelectorRecord {
    enum Presence {
        ResourceProcs, HandleProcs, AdvanceState, ColorServices, ImageServices,
        PropertyProcs, ChannelPorts, BasicSuite, DescriptorParameters, PresenceCount
    };

    uint32_t size = 600;
    uint32_t pad0 = 0;
    int64_t data = 0;
    int16_t result = 0;
    uint8_t pad1[6] = {};
    uint8_t present[PresenceCount] = {};
    uint8_t pad2[7] = {};
    uint64_t parameterHandle = 0;
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    int16_t planes = 0;
    uint8_t pad3[2] = {};
    WireRect32 filterRect;
    uint16_t backgroundColor[3] = {};
    uint16_t foregroundColor[3] = {};
    WireRect32 inRect;
    int16_t inLoPlane = 0, inHiPlane = 0;
    WireRect32 outRect;
    int16_t outLoPlane = 0, outHiPlane = 0;
    uint8_t isFloating = 0, haveMask = 0, autoMask = 0;
    uint8_t pad4 = 0;
    WireRect32 maskRect;
    uint8_t backColor[4] = {};
    uint8_t foreColor[4] = {};
    uint32_t hostSig = 0;
    int16_t imageMode = 0;
    uint8_t pad5[2] = {};
    int32_t imageHRes = 0, imageVRes = 0;
    int32_t floatCoordH = 0, floatCoordV = 0;
    int32_t wholeWidth = 0, wholeHeight = 0;
    int32_t monitor[10] = {};
    uint8_t pad6[2] = {};
    int16_t wantLayout = 0, filterCase = 0, dummyPlaneValue = 0;
    uint8_t pad7 = 0;
    uint8_t wantsAbsolute = 0;
    uint8_t pad8[2] = {};
    int16_t inputPadding = 0, outputPadding = 0, maskPadding = 0;
    uint8_t pad9[2] = {};
    int32_t inputRate = 0, maskRate = 0;
    // input layer planes, transparency mask, layer masks, inverted layer
    // masks, non-layer planes; the same five for output and for absolute;
    // input pre- and post-dummy planes; output pre- and post-dummy planes.
    int16_t layerCounts[19] = {};
    uint8_t pad10[2] = {};
    int16_t descriptorId = 0, playInfo = 0, recordInfo = 0;
    uint8_t pad11[2] = {};
    uint64_t descriptorHandle = 0;
    uint8_t unused[256] = {};
    uint64_t pluginRef = 0;
    int32_t depth = 0;
    uint8_t pad12[4] = {};
    uint64_t iccProfileHandle = 0;
    int32_t iccProfileSize = 0;
    int8_t canUseICCProfiles = 0;
    uint8_t pad13[3] = {};

    enum LayerCount {
        InLayerPlanes, InTransparencyMask, InLayerMasks, InInvertedLayerMasks, InNonLayerPlanes,
        OutLayerPlanes, OutTransparencyMask, OutLayerMasks, OutInvertedLayerMasks, OutNonLayerPlanes,
        AbsLayerPlanes, AbsTransparencyMask, AbsLayerMasks, AbsInvertedLayerMasks, AbsNonLayerPlanes,
        InPreDummyPlanes, InPostDummyPlanes, OutPreDummyPlanes, OutPostDummyPlanes
    };
};
static_assert(sizeof(SelectorRecord) == 600);

// The smallest data area a channel file may have: it must carry the largest
// fixed record, the selector record, or no filter call could cross.
constexpr uint32_t MinDataSize = sizeof(SelectorRecord);
static_assert(offsetof(SelectorRecord, data) == 8 && offsetof(SelectorRecord, result) == 16);
static_assert(offsetof(SelectorRecord, present) == 24 && offsetof(SelectorRecord, parameterHandle) == 40);
static_assert(offsetof(SelectorRecord, imageWidth) == 48 && offsetof(SelectorRecord, planes) == 56);
static_assert(offsetof(SelectorRecord, filterRect) == 60 && offsetof(SelectorRecord, backgroundColor) == 76);
static_assert(offsetof(SelectorRecord, foregroundColor) == 82 && offsetof(SelectorRecord, inRect) == 88);
static_assert(offsetof(SelectorRecord, inLoPlane) == 104 && offsetof(SelectorRecord, outRect) == 108);
static_assert(offsetof(SelectorRecord, outLoPlane) == 124 && offsetof(SelectorRecord, isFloating) == 128);
static_assert(offsetof(SelectorRecord, maskRect) == 132 && offsetof(SelectorRecord, backColor) == 148);
static_assert(offsetof(SelectorRecord, hostSig) == 156 && offsetof(SelectorRecord, imageMode) == 160);
static_assert(offsetof(SelectorRecord, imageHRes) == 164 && offsetof(SelectorRecord, floatCoordH) == 172);
static_assert(offsetof(SelectorRecord, wholeWidth) == 180 && offsetof(SelectorRecord, monitor) == 188);
static_assert(offsetof(SelectorRecord, wantLayout) == 230 && offsetof(SelectorRecord, wantsAbsolute) == 237);
static_assert(offsetof(SelectorRecord, inputPadding) == 240 && offsetof(SelectorRecord, inputRate) == 248);
static_assert(offsetof(SelectorRecord, layerCounts) == 256 && offsetof(SelectorRecord, descriptorId) == 296);
static_assert(offsetof(SelectorRecord, descriptorHandle) == 304 && offsetof(SelectorRecord, pluginRef) == 568);
static_assert(offsetof(SelectorRecord, depth) == 576 && offsetof(SelectorRecord, iccProfileHandle) == 584);
static_assert(offsetof(SelectorRecord, iccProfileSize) == 592 && offsetof(SelectorRecord, canUseICCProfiles) == 596);

// The end of a selector call: the data word, the result and (after selectors
// 1 to 5) the changes the filter made to its record.
struct ReturnRecord {
    uint32_t size = 392;
    uint32_t pad0 = 0;
    int64_t data = 0;
    int16_t result = 0;
    uint8_t pad1[6] = {};
    uint64_t parameterHandle = 0;
    WireRect32 inRect;
    int16_t inLoPlane = 0, inHiPlane = 0;
    WireRect32 outRect;
    int16_t outLoPlane = 0, outHiPlane = 0;
    uint8_t autoMask = 0;
    uint8_t pad2[3] = {};
    WireRect32 maskRect;
    int16_t wantLayout = 0;
    int16_t dummyPlaneValue = 0;
    uint8_t wantsAbsolute = 0;
    uint8_t pad3 = 0;
    int16_t inputPadding = 0, outputPadding = 0, maskPadding = 0;
    int32_t inputRate = 0, maskRate = 0;
    int16_t inPreDummyPlanes = 0, inPostDummyPlanes = 0, outPreDummyPlanes = 0, outPostDummyPlanes = 0;
    int16_t descriptorId = 0, playInfo = 0, recordInfo = 0;
    uint8_t pad4[2] = {};
    uint64_t descriptorHandle = 0;
    uint8_t errorString[256] = {};

    static constexpr uint32_t AboutSize = 24;
};
static_assert(sizeof(ReturnRecord) == 392);
static_assert(offsetof(ReturnRecord, parameterHandle) == 24 && offsetof(ReturnRecord, inRect) == 32);
static_assert(offsetof(ReturnRecord, inLoPlane) == 48 && offsetof(ReturnRecord, outRect) == 52);
static_assert(offsetof(ReturnRecord, outLoPlane) == 68 && offsetof(ReturnRecord, autoMask) == 72);
static_assert(offsetof(ReturnRecord, maskRect) == 76 && offsetof(ReturnRecord, wantLayout) == 92);
static_assert(offsetof(ReturnRecord, dummyPlaneValue) == 94 && offsetof(ReturnRecord, wantsAbsolute) == 96);
static_assert(offsetof(ReturnRecord, inputPadding) == 98 && offsetof(ReturnRecord, inputRate) == 104);
static_assert(offsetof(ReturnRecord, inPreDummyPlanes) == 112 && offsetof(ReturnRecord, descriptorId) == 120);
static_assert(offsetof(ReturnRecord, descriptorHandle) == 128 && offsetof(ReturnRecord, errorString) == 136);

struct M2S_AutomationRecord {
    uint32_t size = 176;
    uint32_t pad0 = 0;
    char caller[64] = {};
    char selector[64] = {};
    int64_t pluginRef = 0;
    int64_t globals = 0;
    int32_t playInfo = 0;
    int32_t recordInfo = 0;
    int64_t descriptor = 0;
    uint8_t hasActionParameters = 0;
    uint8_t unused[7] = {};
};
static_assert(sizeof(M2S_AutomationRecord) == 176 && offsetof(M2S_AutomationRecord, pluginRef) == 136 &&
              offsetof(M2S_AutomationRecord, descriptor) == 160 &&
              offsetof(M2S_AutomationRecord, hasActionParameters) == 168);

struct S2M_AutomationReturnRecord {
    uint32_t size = 48;
    uint32_t pad0 = 0;
    int64_t descriptor = 0;
    int32_t hasActionParameters = 0;
    int32_t recordInfo = 0;
    uint8_t unused[16] = {};
    int32_t result = 0;
    int32_t pad1 = 0;
};
static_assert(sizeof(S2M_AutomationReturnRecord) == 48 && offsetof(S2M_AutomationReturnRecord, result) == 40);

// Replies and small requests shared by many host callbacks.
struct BooleanRecord {
    uint32_t size = 8;
    int32_t value = 0;
};
struct Int32Record {
    uint32_t size = 8;
    int32_t value = 0;
};
struct HandleRecord {
    uint32_t size = 16;
    uint32_t pad = 0;
    uint64_t handle = 0;
};
static_assert(sizeof(HandleRecord) == 16);

struct HandleSizeRecord {
    uint32_t size = 24;
    uint32_t pad = 0;
    uint64_t handle = 0;
    int32_t newSize = 0;
    int32_t pad1 = 0;
};
static_assert(sizeof(HandleSizeRecord) == 24 && offsetof(HandleSizeRecord, newSize) == 16);

struct ProgressRecord {
    uint32_t size = 16;
    uint32_t pad = 0;
    int32_t done = 0;
    int32_t total = 0;
};
static_assert(sizeof(ProgressRecord) == 16);

// The rectangle record of S2M_GetRectData and S2M_SetRectData: left, top,
// bottom, right, then the plane range and which cache it is for.
struct RectRecord {
    uint32_t size = 32;
    uint32_t pad = 0;
    int32_t left = 0, top = 0, bottom = 0, right = 0;
    uint8_t firstPlane = 0, lastPlane = 0, which = 0, zero = 0;
    uint32_t pad1 = 0;
};
static_assert(sizeof(RectRecord) == 32 && offsetof(RectRecord, firstPlane) == 24);

// Parameter tree transfers: the text length.
struct TreeLengthRecord {
    uint32_t size = 8;
    uint32_t length = 0;
};

// Suites acquired by name.
struct SuiteRecord {
    uint32_t size = 268;
    uint8_t acquire = 0;
    char name[256] = {};
    uint8_t pad[3] = {};
    int32_t version = 0;
};
static_assert(sizeof(SuiteRecord) == 268 && offsetof(SuiteRecord, name) == 5 && offsetof(SuiteRecord, version) == 264);

// Property procedures.
struct PropertyRequestRecord {
    uint32_t size = 40;
    uint32_t pad = 0;
    uint32_t signature = 0;
    uint32_t key = 0;
    int32_t index = 0;
    int32_t simpleValue = 0;
    uint64_t complexHandle = 0;
    uint64_t unused = 0;
};
static_assert(sizeof(PropertyRequestRecord) == 40 && offsetof(PropertyRequestRecord, complexHandle) == 24);

struct PropertyReplyRecord {
    uint32_t size = 40;
    uint8_t pad[16] = {};
    int32_t simpleValue = 0;
    uint64_t complexHandle = 0;
    int32_t result = 0;
    int32_t pad1 = 0;
};
static_assert(sizeof(PropertyReplyRecord) == 40 && offsetof(PropertyReplyRecord, simpleValue) == 20 &&
              offsetof(PropertyReplyRecord, complexHandle) == 24 && offsetof(PropertyReplyRecord, result) == 32);

// Resource procedures.
struct ResourceRecord {
    uint32_t size = 12;
    uint32_t type = 0;
    int16_t index = 0;
    int16_t pad = 0;
};
static_assert(sizeof(ResourceRecord) == 12);
struct ResourceTypeRecord {
    uint32_t size = 8;
    uint32_t type = 0;
};
struct AddResourceRecord {
    uint32_t size = 24;
    uint32_t pad = 0;
    uint64_t handle = 0;
    uint32_t type = 0;
    uint32_t pad1 = 0;
};
static_assert(sizeof(AddResourceRecord) == 24);

// Colour services: request and reply share the layout.
struct ColorServicesRecord {
    uint32_t size = 296;
    uint32_t pad = 0;
    int16_t result = 0;
    int16_t selector = 0;
    int16_t sourceSpace = 0;
    int16_t resultSpace = 0;
    uint8_t resultGamutInfoValid = 0;
    uint8_t resultInGamut = 0;
    int16_t components[4] = {};
    uint8_t pad1[2] = {};
    int32_t specialColorID = 0;
    int32_t samplePointH = 0;
    int32_t samplePointV = 0;
    uint8_t pickerPrompt[256] = {};
};
static_assert(sizeof(ColorServicesRecord) == 296 && offsetof(ColorServicesRecord, components) == 18 &&
              offsetof(ColorServicesRecord, specialColorID) == 28 && offsetof(ColorServicesRecord, pickerPrompt) == 40);

// Action descriptor, reference and control requests and replies: a few
// shapes, each field at the offset the protocol fixes.
struct ObjectRecord { // descriptor, reference, ZString: 16 bytes, object at 8
    uint32_t size = 16;
    uint32_t pad = 0;
    uint64_t object = 0;
};
struct ObjectKeyRecord { // 24 bytes: object at 8, key at 16
    uint32_t size = 24;
    uint32_t pad = 0;
    uint64_t object = 0;
    uint32_t key = 0;
    uint32_t pad1 = 0;
};
static_assert(sizeof(ObjectKeyRecord) == 24);
struct ObjectResultRecord { // 24 bytes: object at 8, result at 16 (also has-key as byte at 8)
    uint32_t size = 24;
    uint32_t pad = 0;
    uint64_t object = 0;
    int32_t result = 0;
    int32_t pad1 = 0;
};
static_assert(sizeof(ObjectResultRecord) == 24 && offsetof(ObjectResultRecord, result) == 16);
struct ResultRecord { // 8 bytes: result at 4
    uint32_t size = 8;
    int32_t result = 0;
};
// The 48-byte request and reply of the descriptor puts and gets.
struct DescriptorValueRecord {
    uint32_t size = 48;
    uint32_t pad = 0;
    uint64_t object = 0;   // 8
    uint32_t key = 0;      // 16
    int32_t value = 0;     // 20: int32 value, maximum length, index, key
    double number = 0;     // 24
    uint32_t field32 = 0;  // 32: unit, key of string/enumerated puts, event
    uint32_t field36 = 0;  // 36: length, enumerated value, options, enumeration type
    int32_t field40 = 0;   // 40: result or enumeration type
    uint32_t pad1 = 0;
};
static_assert(sizeof(DescriptorValueRecord) == 48 && offsetof(DescriptorValueRecord, value) == 20 &&
              offsetof(DescriptorValueRecord, number) == 24 && offsetof(DescriptorValueRecord, field32) == 32 &&
              offsetof(DescriptorValueRecord, field36) == 36 && offsetof(DescriptorValueRecord, field40) == 40);

struct GetStringReplyRecord { // 24 bytes: result at 8, length at 16
    uint32_t size = 24;
    uint32_t pad = 0;
    int32_t result = 0;
    int32_t pad1 = 0;
    int32_t length = 0;
    int32_t pad2 = 0;
};
static_assert(sizeof(GetStringReplyRecord) == 24 && offsetof(GetStringReplyRecord, length) == 16);

struct SuspendHistoryRecord {
    uint32_t size = 24;
    uint32_t pad = 0;
    uint64_t reference = 0;
    uint64_t operationName = 0;
};
static_assert(sizeof(SuspendHistoryRecord) == 24);

} // namespace Pelor::RPC
