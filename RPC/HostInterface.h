#pragma once

// The host editor's filter-plug-in interface as this program emulates it in
// the slave: the filter record, the about record, the coordinate record of
// large images and the procedure tables the filter reaches through them.
// Handles, descriptors, references and strings of the host are 64-bit values
// that the master gives out; the slave never dereferences them.

#include <cstddef>
#include <cstdint>

namespace Pelor::Glue {

using PIHandle = uint64_t;
using PIDescriptorHandle = uint64_t;
using PIReadDescriptor = uint64_t;
using PIWriteDescriptor = uint64_t;
using PIActionDescriptor = uint64_t;
using PIActionReference = uint64_t;
using ASZString = uint64_t;
using SPPluginRef = uint64_t;
using BufferID = void*;
using OSErr = int16_t;
using SPErr = int32_t;
using DescKey = uint32_t;
using DescType = uint32_t;

// A four-character code, first character in the most significant byte.
constexpr uint32_t fourCC(const char (&text)[5])
{
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
           uint32_t(uint8_t(text[3]));
}

// Result codes of the interface.
constexpr OSErr noErr = 0;
constexpr OSErr paramErr = -50;
constexpr OSErr memFullErr = -108;
constexpr OSErr userCanceledErr = -128;
constexpr OSErr filterBadParameters = -30100;
constexpr SPErr kSPOutOfMemoryError = -148;
constexpr SPErr kSPSuiteNotFoundError = 0x53214664; // 'S!Fd'

// Host image modes.
enum ImageMode : int16_t {
    plugInModeBitmap = 0,
    plugInModeGrayScale = 1,
    plugInModeIndexedColor = 2,
    plugInModeRGBColor = 3,
    plugInModeCMYKColor = 4,
    plugInModeHSLColor = 5,
    plugInModeHSBColor = 6,
    plugInModeMultichannel = 7,
    plugInModeDuotone = 8,
    plugInModeLabColor = 9,
    plugInModeGray16 = 10,
    plugInModeRGB48 = 11,
    plugInModeLab48 = 12,
    plugInModeCMYK64 = 13,
    plugInModeDeepMultichannel = 14,
    plugInModeDuotone16 = 15,
    plugInModeRGB96 = 16,
    plugInModeGray32 = 17,
};

// The width in bytes of one sample of an image mode; 0 for modes without one.
int bytesPerChannel(int16_t imageMode);

struct Point16 {
    int16_t v = 0, h = 0;
};
struct Rect16 {
    int16_t top = 0, left = 0, bottom = 0, right = 0;
};
struct Point32 {
    int32_t v = 0, h = 0;
};
struct Rect32 {
    int32_t top = 0, left = 0, bottom = 0, right = 0;
};
struct RGBColor16 {
    uint16_t red = 0, green = 0, blue = 0;
};

// The 32-bit coordinates of large images (any side of 30001 or more).
struct BigDocumentRecord {
    int32_t pluginWantsBigDocument = 0;
    Point32 imageSize;
    Rect32 filterRect;
    Rect32 inRect;
    Rect32 outRect;
    Rect32 maskRect;
    Point32 floatCoord;
    Point32 wholeSize;
};

struct PlatformData {
    uint64_t reserved[4] = {};
};

// Procedure types.
using TestAbortProc = bool (*)();
using ProgressProc = void (*)(int32_t done, int32_t total);
using HostProc = void (*)(int16_t selector, intptr_t* data);
using ProcessEventProc = void (*)(void* event);
using DisplayPixelsProc = OSErr (*)(const void* source, const void* sourceRect, int32_t destRow, int32_t destCol,
                                    void* platformContext);
using AdvanceStateProc = OSErr (*)();
using GetPropertyProc = OSErr (*)(uint32_t signature, uint32_t key, int32_t index, intptr_t* simpleProperty,
                                  PIHandle* complexProperty);
using SetPropertyProc = OSErr (*)(uint32_t signature, uint32_t key, int32_t index, intptr_t simpleProperty,
                                  PIHandle complexProperty);

struct BufferProcs {
    int16_t version = 0, numProcs = 0;
    OSErr (*allocate)(int32_t size, BufferID* buffer) = nullptr;
    char* (*lock)(BufferID buffer, bool moveHigh) = nullptr;
    void (*unlock)(BufferID buffer) = nullptr;
    void (*free)(BufferID buffer) = nullptr;
    int32_t (*space)() = nullptr;
    OSErr (*reserve)(int32_t size) = nullptr;
    OSErr (*allocate64)(int64_t size, BufferID* buffer) = nullptr;
    int64_t (*space64)() = nullptr;
};

struct HandleProcs {
    int16_t version = 0, numProcs = 0;
    PIHandle (*newHandle)(int32_t size) = nullptr;
    void (*disposeHandle)(PIHandle h) = nullptr;
    int32_t (*getSize)(PIHandle h) = nullptr;
    OSErr (*setSize)(PIHandle h, int32_t newSize) = nullptr;
    char* (*lock)(PIHandle h, bool moveHigh) = nullptr;
    void (*unlock)(PIHandle h) = nullptr;
    void (*recoverSpace)(int32_t size) = nullptr;
    void (*disposeRegularHandle)(PIHandle h) = nullptr;
};

using ImageServiceProc = OSErr (*)(const void* source, void* destination, const void* area, const void* coords,
                                   int16_t method);
struct ImageServicesProcs {
    int16_t version = 0, numProcs = 0;
    ImageServiceProc interpolate1D = nullptr;
    ImageServiceProc interpolate2D = nullptr;
    ImageServiceProc interpolate1DMulti = nullptr;
    ImageServiceProc interpolate2DMulti = nullptr;
    ImageServiceProc interpolate1DMulti32 = nullptr;
    ImageServiceProc interpolate2DMulti32 = nullptr;
};

using ChannelPortProc = OSErr (*)(void* port, const void* scaling, const void* rect, void* data, void* written);
struct ChannelPortProcs {
    int16_t version = 0, numProcs = 0;
    ChannelPortProc readPixels = nullptr;
    ChannelPortProc writeBasePixels = nullptr;
    ChannelPortProc readPortForWritePort = nullptr;
};

struct ResourceProcs {
    int16_t version = 0, numProcs = 0;
    int16_t (*count)(uint32_t type) = nullptr;
    PIHandle (*get)(uint32_t type, int16_t index) = nullptr;
    void (*remove)(uint32_t type, int16_t index) = nullptr;
    OSErr (*add)(uint32_t type, PIHandle data) = nullptr;
};

struct PropertyProcs {
    int16_t version = 0, numProcs = 0;
    GetPropertyProc getProperty = nullptr;
    SetPropertyProc setProperty = nullptr;
};

// The colour-services record of the interface (56 bytes).
struct ColorServicesInfo {
    int32_t infoSize = 0;
    int16_t selector = 0;
    int16_t sourceSpace = 0;
    int16_t resultSpace = 0;
    uint8_t resultGamutInfoValid = 0;
    uint8_t resultInGamut = 0;
    void* reservedSourceSpaceInfo = nullptr;
    void* reservedResultSpaceInfo = nullptr;
    int16_t colorComponents[4] = {};
    void* reserved = nullptr;
    union {
        unsigned char* pickerPrompt; // length-prefixed
        Point16* globalSamplePoint;
        int32_t specialColorID;
    } selectorParameter{};
};
static_assert(sizeof(ColorServicesInfo) == 56);
using ColorServicesProc = OSErr (*)(ColorServicesInfo* info);

struct SPBasicSuite {
    SPErr (*AcquireSuite)(const char* name, int32_t version, const void** suite) = nullptr;
    SPErr (*ReleaseSuite)(const char* name, int32_t version) = nullptr;
    int32_t (*IsEqual)(const char* a, const char* b) = nullptr;
    SPErr (*AllocateBlock)(size_t size, void** block) = nullptr;
    SPErr (*FreeBlock)(void* block) = nullptr;
    SPErr (*ReallocateBlock)(void* block, size_t newSize, void** newBlock) = nullptr;
    SPErr (*Undefined)() = nullptr;
};

// Read and write descriptor procedures of the descriptor parameters.
struct ReadDescriptorProcs {
    int16_t version = 0, numProcs = 0;
    PIReadDescriptor (*openReadDescriptor)(PIDescriptorHandle descriptor, const DescKey* keys) = nullptr;
    OSErr (*closeReadDescriptor)(PIReadDescriptor d) = nullptr;
    bool (*getKey)(PIReadDescriptor d, DescKey* key, DescType* type, int32_t* flags) = nullptr;
    OSErr (*getInteger)(PIReadDescriptor d, int32_t* value) = nullptr;
    OSErr (*getFloat)(PIReadDescriptor d, double* value) = nullptr;
    OSErr (*getUnitFloat)(PIReadDescriptor d, DescType* unit, double* value) = nullptr;
    OSErr (*getBoolean)(PIReadDescriptor d, uint8_t* value) = nullptr;
    OSErr (*getText)(PIReadDescriptor d, PIHandle* value) = nullptr;
    OSErr (*getAlias)(PIReadDescriptor d, PIHandle* value) = nullptr;
    OSErr (*getEnumerated)(PIReadDescriptor d, uint32_t* value) = nullptr;
    OSErr (*getClass)(PIReadDescriptor d, DescType* value) = nullptr;
    OSErr (*getSimpleReference)(PIReadDescriptor d, void* value) = nullptr;
    OSErr (*getObject)(PIReadDescriptor d, DescType* type, PIDescriptorHandle* value) = nullptr;
    OSErr (*getCount)(PIReadDescriptor d, uint32_t* value) = nullptr;
    OSErr (*getString)(PIReadDescriptor d, unsigned char* value) = nullptr; // 256 bytes, length-prefixed
    OSErr (*getPinnedInteger)(PIReadDescriptor d, int32_t min, int32_t max, int32_t* value) = nullptr;
    OSErr (*getPinnedFloat)(PIReadDescriptor d, const double* min, const double* max, double* value) = nullptr;
    OSErr (*getPinnedUnitFloat)(PIReadDescriptor d, const double* min, const double* max, DescType* unit,
                                double* value) = nullptr;
};

struct WriteDescriptorProcs {
    int16_t version = 0, numProcs = 0;
    PIWriteDescriptor (*openWriteDescriptor)() = nullptr;
    OSErr (*closeWriteDescriptor)(PIWriteDescriptor d, PIDescriptorHandle* descriptor) = nullptr;
    OSErr (*putInteger)(PIWriteDescriptor d, DescKey key, int32_t value) = nullptr;
    OSErr (*putFloat)(PIWriteDescriptor d, DescKey key, const double* value) = nullptr;
    OSErr (*putUnitFloat)(PIWriteDescriptor d, DescKey key, DescType unit, const double* value) = nullptr;
    OSErr (*putBoolean)(PIWriteDescriptor d, DescKey key, uint8_t value) = nullptr;
    OSErr (*putText)(PIWriteDescriptor d, DescKey key, PIHandle text) = nullptr;
    OSErr (*putAlias)(PIWriteDescriptor d, DescKey key, PIHandle alias) = nullptr;
    OSErr (*putEnumerated)(PIWriteDescriptor d, DescKey key, DescType type, uint32_t value) = nullptr;
    OSErr (*putClass)(PIWriteDescriptor d, DescKey key, DescType type) = nullptr;
    OSErr (*putSimpleReference)(PIWriteDescriptor d, DescKey key, const void* reference) = nullptr;
    OSErr (*putObject)(PIWriteDescriptor d, DescKey key, DescType type, PIDescriptorHandle object) = nullptr;
    OSErr (*putCount)(PIWriteDescriptor d, DescKey key, uint32_t count) = nullptr;
    OSErr (*putString)(PIWriteDescriptor d, DescKey key, const unsigned char* value) = nullptr;
    OSErr (*putScopedClass)(PIWriteDescriptor d, DescKey key, DescType type) = nullptr;
    OSErr (*putScopedObject)(PIWriteDescriptor d, DescKey key, DescType type, PIDescriptorHandle* object) = nullptr;
};

struct PIDescriptorParameters {
    int16_t descriptorID = 0;
    int16_t playInfo = 0;
    int16_t recordInfo = 0;
    PIDescriptorHandle descriptor = 0;
    WriteDescriptorProcs* writeDescriptorProcs = nullptr;
    ReadDescriptorProcs* readDescriptorProcs = nullptr;
};

// Slots a table offers only for its layout; calling one stops the call.
using UnofferedProc = SPErr (*)();

struct ActionDescriptorProcs {
    SPErr (*Make)(PIActionDescriptor* descriptor) = nullptr;
    SPErr (*Free)(PIActionDescriptor descriptor) = nullptr;
    UnofferedProc GetType = nullptr, GetKey = nullptr;
    SPErr (*HasKey)(PIActionDescriptor descriptor, DescKey key, uint8_t* hasKey) = nullptr;
    UnofferedProc GetCount = nullptr, IsEqual = nullptr, Erase = nullptr, Clear = nullptr;
    SPErr (*PutInteger)(PIActionDescriptor descriptor, DescKey key, int32_t value) = nullptr;
    SPErr (*PutFloat)(PIActionDescriptor descriptor, DescKey key, double value) = nullptr;
    SPErr (*PutUnitFloat)(PIActionDescriptor descriptor, DescKey key, DescType unit, double value) = nullptr;
    SPErr (*PutString)(PIActionDescriptor descriptor, DescKey key, const char* text) = nullptr;
    SPErr (*PutBoolean)(PIActionDescriptor descriptor, DescKey key, uint8_t value) = nullptr;
    UnofferedProc PutList = nullptr, PutObject = nullptr, PutGlobalObject = nullptr;
    SPErr (*PutEnumerated)(PIActionDescriptor descriptor, DescKey key, DescType type, uint32_t value) = nullptr;
    UnofferedProc PutReference = nullptr, PutClass = nullptr, PutGlobalClass = nullptr, PutAlias = nullptr;
    SPErr (*GetInteger)(PIActionDescriptor descriptor, DescKey key, int32_t* value) = nullptr;
    SPErr (*GetFloat)(PIActionDescriptor descriptor, DescKey key, double* value) = nullptr;
    UnofferedProc GetUnitFloat = nullptr;
    SPErr (*GetStringLength)(PIActionDescriptor descriptor, DescKey key, uint32_t* length) = nullptr;
    SPErr (*GetString)(PIActionDescriptor descriptor, DescKey key, char* text, uint32_t maxLength) = nullptr;
    UnofferedProc GetBoolean = nullptr, GetList = nullptr, GetObject = nullptr, GetGlobalObject = nullptr;
    SPErr (*GetEnumerated)(PIActionDescriptor descriptor, DescKey key, DescType* type, uint32_t* value) = nullptr;
    UnofferedProc GetReference = nullptr, GetClass = nullptr, GetGlobalClass = nullptr, GetAlias = nullptr,
                  HasKeys = nullptr, PutIntegers = nullptr, GetIntegers = nullptr, AsHandle = nullptr,
                  HandleToDescriptor = nullptr, PutZString = nullptr;
    SPErr (*GetZString)(PIActionDescriptor descriptor, DescKey key, ASZString* text) = nullptr;
    UnofferedProc PutData = nullptr, GetDataLength = nullptr, GetData = nullptr, PutInteger64 = nullptr,
                  GetInteger64 = nullptr, MakeWithClass = nullptr, GetDescriptorClass = nullptr;
    UnofferedProc reserved[3] = {};
};

using SuspendHistoryCallback = SPErr (*)(void* data);
struct ActionControlProcs {
    SPErr (*Play)(PIActionDescriptor* result, uint32_t event, PIActionDescriptor descriptor, uint32_t options) = nullptr;
    SPErr (*Get)(PIActionDescriptor* result, PIActionReference reference) = nullptr;
    SPErr (*StringIDToTypeID)(const char* stringID, DescType* typeID) = nullptr;
    UnofferedProc TypeIDToStringID = nullptr, AddNotify = nullptr, RemoveNotify = nullptr;
    SPErr (*SuspendHistory)(PIActionReference reference, SuspendHistoryCallback proc, void* data,
                            ASZString operationName) = nullptr;
    UnofferedProc MakeStringAlias = nullptr;
    UnofferedProc reserved[7] = {};
};

struct ActionReferenceProcs {
    SPErr (*Make)(PIActionReference* reference) = nullptr;
    SPErr (*Free)(PIActionReference reference) = nullptr;
    UnofferedProc GetForm = nullptr, GetDesiredClass = nullptr, PutName = nullptr;
    SPErr (*PutIndex)(PIActionReference reference, DescType desiredClass, uint32_t index) = nullptr;
    UnofferedProc PutIdentifier = nullptr, PutOffset = nullptr;
    SPErr (*PutEnumerated)(PIActionReference reference, DescType desiredClass, DescType type, uint32_t value) = nullptr;
    SPErr (*PutProperty)(PIActionReference reference, DescType desiredClass, DescKey key) = nullptr;
    UnofferedProc PutClass = nullptr, GetNameLength = nullptr, GetName = nullptr, GetIndex = nullptr,
                  GetIdentifier = nullptr, GetOffset = nullptr, GetEnumerated = nullptr, GetProperty = nullptr,
                  GetContainer = nullptr, PutNameZString = nullptr, GetNameZString = nullptr;
};

struct HandleSuite {
    PIHandle (*New)(int32_t size) = nullptr;
    void (*Dispose)(PIHandle h) = nullptr;
    void (*DisposeRegular)(PIHandle h) = nullptr;
    void (*SetLock)(PIHandle h, bool lock, char** address, bool* oldLock) = nullptr;
    int32_t (*GetSize)(PIHandle h) = nullptr;
    OSErr (*SetSize)(PIHandle h, int32_t newSize) = nullptr;
    void (*RecoverSpace)(int32_t size) = nullptr;
};

struct UIHooksSuite {
    void* unused[7] = {};
    SPErr (*GetPluginName)(SPPluginRef plugin, ASZString* name) = nullptr;
};

struct ZStringSuite {
    void* unused[13] = {};
    SPErr (*Release)(ASZString text) = nullptr;
};

// The filter record the entry point works on for one selector call.
struct FilterRecord {
    int32_t serialNumber = 0;
    TestAbortProc abortProc = nullptr;
    ProgressProc progressProc = nullptr;
    PIHandle parameters = 0;
    Point16 imageSize;
    int16_t planes = 0;
    Rect16 filterRect;
    RGBColor16 background;
    RGBColor16 foreground;
    int32_t maxSpace = 0;
    int32_t bufferSpace = 0;
    Rect16 inRect;
    int16_t inLoPlane = 0, inHiPlane = 0;
    Rect16 outRect;
    int16_t outLoPlane = 0, outHiPlane = 0;
    void* inData = nullptr;
    int32_t inRowBytes = 0;
    void* outData = nullptr;
    int32_t outRowBytes = 0;
    uint8_t isFloating = 0, haveMask = 0, autoMask = 0;
    Rect16 maskRect;
    void* maskData = nullptr;
    int32_t maskRowBytes = 0;
    uint8_t backColor[4] = {};
    uint8_t foreColor[4] = {};
    uint32_t hostSig = 0;
    HostProc hostProc = nullptr;
    int16_t imageMode = 0;
    int32_t imageHRes = 0, imageVRes = 0;
    Point16 floatCoord;
    Point16 wholeSize;
    int32_t monitor[10] = {};
    PlatformData* platformData = nullptr;
    BufferProcs* bufferProcs = nullptr;
    ResourceProcs* resourceProcs = nullptr;
    ProcessEventProc processEvent = nullptr;
    DisplayPixelsProc displayPixels = nullptr;
    HandleProcs* handleProcs = nullptr;
    uint8_t supportsDummyChannels = 0;
    uint8_t supportsAlternateLayouts = 0;
    int16_t wantLayout = 0;
    int16_t filterCase = 0;
    int16_t dummyPlaneValue = 0;
    AdvanceStateProc advanceState = nullptr;
    uint8_t supportsAbsolute = 0;
    uint8_t wantsAbsolute = 0;
    GetPropertyProc getPropertyObsolete = nullptr;
    uint8_t supportsPadding = 0;
    int16_t inputPadding = 0, outputPadding = 0, maskPadding = 0;
    uint8_t samplingSupport = 0;
    int32_t inputRate = 0, maskRate = 0;
    ColorServicesProc colorServices = nullptr;
    int16_t inLayerPlanes = 0, inTransparencyMask = 0, inLayerMasks = 0, inInvertedLayerMasks = 0,
            inNonLayerPlanes = 0;
    int16_t outLayerPlanes = 0, outTransparencyMask = 0, outLayerMasks = 0, outInvertedLayerMasks = 0,
            outNonLayerPlanes = 0;
    int16_t absLayerPlanes = 0, absTransparencyMask = 0, absLayerMasks = 0, absInvertedLayerMasks = 0,
            absNonLayerPlanes = 0;
    int16_t inPreDummyPlanes = 0, inPostDummyPlanes = 0, outPreDummyPlanes = 0, outPostDummyPlanes = 0;
    int32_t inColumnBytes = 0, inPlaneBytes = 0, outColumnBytes = 0, outPlaneBytes = 0;
    ImageServicesProcs* imageServicesProcs = nullptr;
    PropertyProcs* propertyProcs = nullptr;
    ChannelPortProcs* channelPortProcs = nullptr;
    SPBasicSuite* sSPBasic = nullptr;
    uint64_t plugInRef = 0;
    int32_t depth = 0;
    PIHandle iCCprofileData = 0;
    int32_t iCCprofileSize = 0;
    int32_t canUseICCProfiles = 0;
    BigDocumentRecord* bigDocumentData = nullptr;
    PIDescriptorParameters* descriptorParameters = nullptr;
    // An error text the filter sets for the host (length-prefixed), or null.
    const unsigned char* errorString = nullptr;
};

// The record of the about selector.
struct AboutRecord {
    PlatformData* platformData = nullptr;
    SPBasicSuite* sSPBasic = nullptr;
    uint64_t plugInRef = 0;
    uint8_t reserved[248] = {};
};
static_assert(sizeof(AboutRecord) == 16 + 256);

// The plug-in entry point in the host's filter form.
using PluginEntry = void (*)(int16_t selector, void* record, int64_t* data, int16_t* result);

// Filter selectors.
enum FilterSelector : int16_t {
    filterSelectorAbout = 0,
    filterSelectorParameters = 1,
    filterSelectorPrepare = 2,
    filterSelectorStart = 3,
    filterSelectorContinue = 4,
    filterSelectorFinish = 5,
};

} // namespace Pelor::Glue
