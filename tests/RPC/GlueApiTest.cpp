// The filter record of a selector call and the host procedures it carries:
// the record rebuilt from the host's selector record and the changes sent
// back, handles locked as slave copies, and the local buffer and suite
// procedures.

#include "tests/RPC/InProcessHost.h"

#include "RPC/RpcErrors.h"

#include <cstdlib>
#include <cstring>

// Names of this file, apart from those of the files it is compiled with.
namespace GlueApiTestFile {

using namespace Pelor;
using namespace Pelor::Glue;
using namespace Pelor::RPC;
using Pelor::HostEmu::HostDocument;
using Pelor::Test::thrownText;

// The allocation procedures must report an impossible request with their
// error code; under AddressSanitizer that needs its allocator to return null.
extern "C" const char* __asan_default_options()
{
    // By default the sanitizer ends the process on such a request instead.
    return "allocator_may_return_null=1";
}

namespace {

// Set during static initialisation, so the variable is in place before main() runs a test; the
// last argument replaces an inherited value.
const bool traceOn = [] {
    ::setenv("PELOR_RPC_LOG", "1", 1);
    return true;
}();

// Serves a blank 64x64 document without starting the host's side. Tests whose procedures ask the
// host call startMaster() first, and finish() before they look at what the session recorded.
class FilterRecordTest : public Pelor::Test::InProcessHost {
protected:
    void SetUp() override { serve(HostDocument::blank("rgb8", 64, 64, false)); }
};

// A selector record whose fields all hold different values.
SelectorRecord distinctRecord()
{
    SelectorRecord r;
    auto* bytes = reinterpret_cast<unsigned char*>(&r);
    // Byte i holds i * 7 + 3 modulo 256, so byte 8 is 59 and byte 9 is 66. As 7 and 256 share no
    // factor, the pattern repeats only after 256 bytes, and a field copied from the wrong place
    // shows up. The first eight bytes are left alone.
    for (size_t i = 8; i < sizeof r; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + 3);
    // The pattern would leave arbitrary values in the presence flags; with all of them at 1 the
    // record offers every optional table.
    std::fill(std::begin(r.present), std::end(r.present), uint8_t(1));
    // The sides stay below 30001, so the record uses the small coordinates unless a test changes
    // them.
    r.imageWidth = 1200;
    r.imageHeight = 800;
    r.wholeWidth = 1300;
    r.wholeHeight = 900;
    r.inRect = {1, 2, 300, 400};
    r.outRect = {5, 6, 70, 80};
    r.maskRect = {9, 10, 11, 12};
    r.filterRect = {0, 0, 800, 1200};
    r.imageMode = plugInModeRGB48;
    return r;
}

} // namespace

TEST_F(FilterRecordTest, SelectorRecordBecomesTheFilterRecord)
{
    const SelectorRecord r = distinctRecord();
    initFilterRecord(r);
    ASSERT_EQ(filterRecord != nullptr, true);
    const FilterRecord& f = *filterRecord;
    EXPECT_EQ(glueData(), r.data);
    EXPECT_EQ(glueResult(), r.result);
    EXPECT_EQ(f.parameters, r.parameterHandle);
    EXPECT_EQ(f.imageSize.h, 1200);
    EXPECT_EQ(f.imageSize.v, 800);
    EXPECT_EQ(f.wholeSize.h, 1300);
    EXPECT_EQ(f.inRect.top, 1);
    EXPECT_EQ(f.inRect.left, 2);
    EXPECT_EQ(f.inRect.bottom, 300);
    EXPECT_EQ(f.inRect.right, 400);
    EXPECT_EQ(f.planes, r.planes);
    EXPECT_EQ(f.background.green, r.backgroundColor[1]);
    EXPECT_EQ(f.foreground.blue, r.foregroundColor[2]);
    EXPECT_EQ(f.inLoPlane, r.inLoPlane);
    EXPECT_EQ(f.outHiPlane, r.outHiPlane);
    EXPECT_EQ(f.autoMask, r.autoMask);
    EXPECT_EQ(0, std::memcmp(f.foreColor, r.foreColor, 4));
    EXPECT_EQ(f.hostSig, r.hostSig);
    EXPECT_EQ(f.imageMode, plugInModeRGB48);
    EXPECT_EQ(f.imageVRes, r.imageVRes);
    EXPECT_EQ(0, std::memcmp(f.monitor, r.monitor, sizeof f.monitor));
    EXPECT_EQ(f.filterCase, r.filterCase);
    EXPECT_EQ(f.maskPadding, r.maskPadding);
    EXPECT_EQ(f.maskRate, r.maskRate);
    // The named plane counts of the filter record come from one array; indexes 0, 14 and 18 are
    // sampled to catch a shift in the order.
    EXPECT_EQ(f.inLayerPlanes, r.layerCounts[0]);
    EXPECT_EQ(f.absNonLayerPlanes, r.layerCounts[14]);
    EXPECT_EQ(f.outPostDummyPlanes, r.layerCounts[18]);
    EXPECT_EQ(f.plugInRef, r.pluginRef);
    EXPECT_EQ(f.depth, r.depth);
    EXPECT_EQ(f.iCCprofileData, r.iccProfileHandle);
    EXPECT_EQ(f.iCCprofileSize, r.iccProfileSize);
    EXPECT_EQ(f.canUseICCProfiles, int32_t(r.canUseICCProfiles));
    // The largest side is 1300, so no large coordinates are set up.
    EXPECT_EQ(f.bigDocumentData, nullptr);
    EXPECT_EQ(f.maxSpace, 0);
    EXPECT_EQ(f.supportsPadding, 0);
    ASSERT_NE(f.descriptorParameters, nullptr);
    EXPECT_EQ(f.descriptorParameters->playInfo, r.playInfo);
    // The plug-in sees a token here and not the host's descriptor handle, which goes back in the
    // return record under its own field.
    EXPECT_EQ(f.descriptorParameters->descriptor, SPD_ReadedList);
    EXPECT_NE(f.platformData, nullptr);
    EXPECT_EQ(f.advanceState, &glueAdvanceState);
    EXPECT_NE(f.handleProcs, nullptr);
    EXPECT_NE(f.sSPBasic, nullptr);
}

TEST_F(FilterRecordTest, ChangesTravelBackInTheReturnRecord)
{
    initFilterRecord(distinctRecord());
    // The test changes the record in place, as a plug-in would during a call, and then collects
    // the result.
    FilterRecord& f = *filterRecord;
    f.parameters = 0xABCDEF;
    f.inRect = {10, 20, 30, 40};
    f.outRect = {-1, -2, -3, -4};
    f.maskRect = {7, 8, 9, 10};
    f.inLoPlane = 1;
    f.inHiPlane = 2;
    f.outLoPlane = 3;
    f.outHiPlane = 4;
    f.autoMask = 1;
    f.wantLayout = 5;
    f.dummyPlaneValue = 6;
    f.wantsAbsolute = 1;
    f.inputPadding = 7;
    f.inputRate = 0x10000;
    f.outPostDummyPlanes = 9;
    ReturnRecord c;
    collectRecordChanges(c);
    EXPECT_EQ(c.parameterHandle, 0xABCDEFu);
    EXPECT_EQ(c.inRect.top, 10);
    EXPECT_EQ(c.inRect.right, 40);
    EXPECT_EQ(c.outRect.left, -2) << "16-bit rectangles are sign-extended";
    EXPECT_EQ(c.maskRect.bottom, 9);
    EXPECT_EQ(c.inHiPlane, 2);
    EXPECT_EQ(c.outLoPlane, 3);
    EXPECT_EQ(c.autoMask, 1);
    EXPECT_EQ(c.wantLayout, 5);
    EXPECT_EQ(c.dummyPlaneValue, 6);
    EXPECT_EQ(c.wantsAbsolute, 1);
    EXPECT_EQ(c.inputPadding, 7);
    EXPECT_EQ(c.inputRate, 0x10000);
    EXPECT_EQ(c.outPostDummyPlanes, 9);
    // Neither value was touched above, so both must come back as they arrived. distinctRecord()
    // yields the same values on each call, which lets a new record serve as the expectation.
    EXPECT_EQ(c.playInfo, distinctRecord().playInfo);
    EXPECT_EQ(c.descriptorHandle, distinctRecord().descriptorHandle);
    EXPECT_EQ(c.errorString[0], 0);
    EXPECT_EQ(c.errorString[255], 0);

    unsigned char text[256];
    // The first byte is the length and the characters follow it, so 255 characters fill all 256
    // bytes.
    text[0] = 255;
    std::memset(text + 1, 'x', 255);
    f.errorString = text;
    collectRecordChanges(c);
    EXPECT_EQ(0, std::memcmp(c.errorString, text, 256)) << "255 characters, no terminator";
    text[0] = 3;
    // The return record still holds the 255 characters of the previous call. With length 3 the
    // text occupies indexes 1 to 3, and the zero at index 4 shows that the old text was cut off.
    collectRecordChanges(c);
    EXPECT_EQ(c.errorString[0], 3);
    EXPECT_EQ(c.errorString[3], 'x');
    EXPECT_EQ(c.errorString[4], 0);
}

TEST_F(FilterRecordTest, SidesOf30001SwitchToTheLargeCoordinates)
{
    // One side of 30001, in either the image or the whole document, is enough to switch; 30000 is
    // the last size that stays small.
    struct Case {
        int32_t width, height, wholeWidth, wholeHeight;
        bool large;
    } cases[] = {{30000, 100, 30000, 100, false},
                 {30001, 100, 30001, 100, true},
                 {100, 30001, 100, 30001, true},
                 {100, 100, 30001, 100, true},
                 {100, 100, 100, 30001, true}};
    for (const Case& k : cases) {
        SelectorRecord r = distinctRecord();
        r.imageWidth = k.width;
        r.imageHeight = k.height;
        r.wholeWidth = k.wholeWidth;
        r.wholeHeight = k.wholeHeight;
        // The order is top, left, bottom, right, so the right edge is 30001.
        r.inRect = {0, 29000, 64, 30001};
        initFilterRecord(r);
        const FilterRecord& f = *filterRecord;
        ASSERT_EQ(f.bigDocumentData != nullptr, k.large) << k.width << "x" << k.height;
        if (k.large) {
            // The small fields are zeroed when the large ones are in use, so a reader that ignores
            // bigDocumentData gets an empty image and not a truncated size.
            EXPECT_EQ(f.imageSize.h, 0);
            EXPECT_EQ(f.inRect.right, 0);
            EXPECT_EQ(f.bigDocumentData->imageSize.h, k.width);
            EXPECT_EQ(f.bigDocumentData->wholeSize.v, k.wholeHeight);
            EXPECT_EQ(f.bigDocumentData->inRect.right, 30001);
            filterRecord->bigDocumentData->outRect = {0, 30000, 10, 30001};
            ReturnRecord c;
            collectRecordChanges(c);
            EXPECT_EQ(c.outRect.right, 30001) << "changes come from the large coordinates";
        } else {
            // Only the first case gets here, hence the fixed width.
            EXPECT_EQ(f.imageSize.h, 30000);
        }
    }
}

TEST_F(FilterRecordTest, AbsentTablesStayNull)
{
    // A record with every table comes first, so the nulls below show that the tables were cleared
    // by the second record and not merely never set.
    initFilterRecord(distinctRecord());
    initRecord([](SelectorRecord& r) {
        std::fill(std::begin(r.present), std::end(r.present), uint8_t(0));
    });
    const FilterRecord& f = *filterRecord;
    EXPECT_EQ(f.sSPBasic, nullptr);
    EXPECT_EQ(f.handleProcs, nullptr);
    EXPECT_EQ(f.propertyProcs, nullptr);
    EXPECT_EQ(f.colorServices, nullptr);
    EXPECT_EQ(f.descriptorParameters, nullptr);
    // These two do not depend on the presence flags.
    EXPECT_NE(f.advanceState, nullptr);
    EXPECT_NE(f.bufferProcs, nullptr);
    AboutRecord about;
    initAboutRecord(about);
    EXPECT_EQ(about.sSPBasic, basicSuite()) << "about always gets the basic suite";
    EXPECT_NE(about.platformData, nullptr);
}

TEST_F(FilterRecordTest, LocalBufferAndSuiteProcedures)
{
    initRecord();
    const BufferProcs& b = *filterRecord->bufferProcs;
    EXPECT_EQ(b.version, 2);
    EXPECT_EQ(b.numProcs, 5);
    // 0x10000000 bytes is 256 MiB; the 32-bit and 64-bit queries give the same figure.
    EXPECT_EQ(b.space(), 0x10000000);
    EXPECT_EQ(b.space64(), 0x10000000);
    BufferID id = nullptr;
    ASSERT_EQ(b.allocate(1000, &id), noErr);
    char* p = b.lock(id, false);
    // The buffer's ID is the address of its memory, so locking hands back the same pointer.
    EXPECT_EQ(p, id);
    std::memset(p, 1, 1000);
    b.unlock(id);
    b.free(id);
    EXPECT_EQ(b.allocate(-1, &id), memFullErr);
    // 2 to the power of 62 bytes is beyond any allocator, and like the negative size it must come
    // back as an error code.
    EXPECT_EQ(b.allocate64(int64_t(1) << 62, &id), memFullErr);

    const SPBasicSuite& s = *filterRecord->sSPBasic;
    EXPECT_EQ(s.IsEqual("abc", "abc"), 1);
    EXPECT_EQ(s.IsEqual("abc", "abd"), 0);
    void* block = nullptr;
    ASSERT_EQ(s.AllocateBlock(10, &block), 0);
    void* grown = nullptr;
    // The old pointer is finished with once this succeeds; only the grown block is freed.
    ASSERT_EQ(s.ReallocateBlock(block, 100000, &grown), 0);
    EXPECT_EQ(s.FreeBlock(grown), 0);
    // Starts as a non-null value so that the null checked below can only have been written by the
    // failed call.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(s.AllocateBlock(size_t(1) << 62, &none), kSPOutOfMemoryError);
    EXPECT_EQ(none, nullptr);
}

TEST_F(FilterRecordTest, ProceduresNotOfferedStopTheCall)
{
    initRecord();
    FilterRecord& f = *filterRecord;
    // The table entries exist and can be called, but they throw instead of returning an error
    // code. The text of the exception names the glue function, which tells the procedures apart
    // here and in the log.
    EXPECT_THROW(f.imageServicesProcs->interpolate2D(nullptr, nullptr, nullptr, nullptr, 0), not_implemented);
    EXPECT_EQ(thrownText([&] { f.channelPortProcs->readPixels(nullptr, nullptr, nullptr, nullptr, nullptr); }),
              "glueReadPixels");
    EXPECT_EQ(thrownText([&] { f.bufferProcs->reserve(10); }), "glueReserveSpaceProc");
    EXPECT_EQ(thrownText([&] { f.sSPBasic->Undefined(); }), "glueSPUndefined");
    EXPECT_EQ(thrownText([&] { f.processEvent(nullptr); }), "glueProcessEvent");
    EXPECT_NE(log().find("Not implemented: glueReadPixels"), std::string::npos);
}

TEST_F(FilterRecordTest, HandleIsWrittenBackAtItsLastUnlock)
{
    startMaster();
    initRecord();
    const HandleProcs& h = *filterRecord->handleProcs;
    const PIHandle handle = h.newHandle(100);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(h.getSize(handle), 100);
    char* first = h.lock(handle, false);
    ASSERT_NE(first, nullptr);
    // A second lock returns the same slave copy and adds to the lock count without asking the host
    // again, which is why a single host lock is expected at the end.
    char* second = h.lock(handle, false);
    EXPECT_EQ(first, second);
    std::memset(first, 'A', 100);
    h.unlock(handle);
    // One of the two locks is still held, so the copy has not gone back yet. The second unlock
    // releases it and sends the 100 bytes to the host.
    EXPECT_TRUE(isHandleLocked(handle));
    h.unlock(handle);
    EXPECT_FALSE(isHandleLocked(handle));
    EXPECT_EQ(h.setSize(handle, 50), noErr);
    EXPECT_EQ(h.getSize(handle), 50);
    finish();
    EXPECT_EQ(count(S2M_LockPIHandle), 1);
    EXPECT_EQ(count(S2M_UnlockPIHandle), 1);
    // Shrinking from 100 to 50 keeps the front of the data, so index 49 is the last byte and still
    // holds what was written through the lock.
    ASSERT_EQ(session_->handles[handle].size(), 50u);
    EXPECT_EQ(session_->handles[handle][49], 'A');
}

TEST_F(FilterRecordTest, TokensStayInTheSlave)
{
    startMaster();
    initRecord();
    const HandleProcs& h = *filterRecord->handleProcs;
    h.disposeHandle(SPD_TextHandle);
    h.disposeHandle(SPD_ReadedList);
    h.disposeHandle(SPD_WrittenList);
    h.disposeHandle(SPD_Token); // an ordinary handle to the host
    // Locking the text token fails within the slave with a message naming cur_text, so the host
    // sees no lock request.
    EXPECT_EQ(thrownText([&] { h.lock(SPD_TextHandle, false); }).find("cur_text") != std::string::npos, true);
    finish();
    // Of the four disposals only that of SPD_Token reached the host.
    EXPECT_EQ(count(S2M_DisposePIHandle), 1);
    EXPECT_EQ(count(S2M_LockPIHandle), 0);
}

TEST_F(FilterRecordTest, HandleSizesTheChannelCannotCarryAreNotLocked)
{
    serve(HostDocument::blank("rgb8", 64, 64, false));
    // Installed before the master starts so that the first size query already meets it. Returning
    // false leaves other requests to the session; returning true marks the query as answered.
    session_->intercept = [](HostEmu::HostSession& s, int32_t code) {
        if (code != S2M_GetPIHandleSize)
            return false;
        Int32Record reply;
        // The first size query is answered with -5 and the later one with 0, so the two locks
        // below cover a negative and an empty size.
        reply.value = s.callbackCounts[code] == 1 ? -5 : 0;
        s.channel().postRecord(M2S_Int32, reply);
        return true;
    };
    startMaster();
    initRecord();
    EXPECT_EQ(glueLockPIHandle(0x10000, false), nullptr);
    EXPECT_EQ(glueLockPIHandle(0x10000, false), nullptr);
    finish();
    // The size is asked for before the lock, so a refused size means no lock request is sent.
    EXPECT_EQ(count(S2M_LockPIHandle), 0);
    EXPECT_NE(log().find("refused handle size -5"), std::string::npos);
}

TEST_F(FilterRecordTest, AbortAndProgressReachTheHost)
{
    startMaster();
    initRecord();
    EXPECT_FALSE(filterRecord->abortProc());
    filterRecord->progressProc(3, 10);
    // A finished count, 10 of 10, is passed on like any other, and the two reports arrive as
    // separate entries.
    filterRecord->progressProc(10, 10);
    finish();
    EXPECT_EQ(session_->progress.size(), 2u);
    EXPECT_EQ(session_->progress[0], std::make_pair(3, 10));
}

} // namespace GlueApiTestFile
