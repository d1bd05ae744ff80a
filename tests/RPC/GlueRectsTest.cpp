// Rectangle transfer: requests widened to tiles and to one message, caches
// that save round trips, output written back when the filter moves on, and
// samples of a master with another byte order.

#include "tests/RPC/InProcessHost.h"

#include <cstdlib>
#include <cstring>

// Names of this file, apart from those of the files it is compiled with.
namespace GlueRectsTestFile {

using namespace Pelor;
using namespace Pelor::Glue;
using namespace Pelor::RPC;
using Pelor::HostEmu::HostDocument;

namespace {

const bool traceOn = [] {
    ::setenv("PELOR_RPC_LOG", "1", 1);
    return true;
}();

class Rects : public Pelor::Test::InProcessHost {
protected:
    // Documents whose samples name their own position.
    static HostDocument document(const char* mode, int w, int h)
    {
        HostDocument d = HostDocument::blank(mode, w, h, false);
        const size_t stride = size_t(w) * size_t(d.bytesPerSample);
        std::vector<unsigned char> samples(stride * size_t(h));
        for (int p = 0; p < d.planeCount(); ++p) {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    for (int b = 0; b < d.bytesPerSample; ++b)
                        samples[size_t(y) * stride + size_t(x) * size_t(d.bytesPerSample) + size_t(b)] =
                            static_cast<unsigned char>(x * 3 + y * 5 + p * 7 + b);
            d.writePlane(p, Pelor::IRect(0, 0, w, h), samples.data(), stride);
        }
        return d;
    }
    void setIn(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t lo, int16_t hi)
    {
        filterRecord->inRect = {top, left, bottom, right};
        filterRecord->inLoPlane = lo;
        filterRecord->inHiPlane = hi;
    }
    void setOut(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t lo, int16_t hi)
    {
        filterRecord->outRect = {top, left, bottom, right};
        filterRecord->outLoPlane = lo;
        filterRecord->outHiPlane = hi;
    }
    std::string expandLine(const char* from)
    {
        const std::string text = log();
        std::string needle = "checkLoadRectData: expand rect from ";
        needle.append(from);
        const size_t at = text.find(needle);
        return at == std::string::npos ? "" : text.substr(at, text.find('\n', at) - at);
    }
};

} // namespace

TEST_F(Rects, RequestsWidenToWhatOneMessageHolds)
{
    serve(document("rgb8", 1000, 1000));
    startMaster();
    initRecord();
    setIn(0, 0, 64, 64, 0, 2);
    ASSERT_EQ(glueAdvanceState(), noErr);
    EXPECT_EQ(expandLine("[0,0:64,64]"), "checkLoadRectData: expand rect from [0,0:64,64] to [0,0:1000,1000]");
    // The pointer is into the widened cache, at the requested corner.
    EXPECT_EQ(filterRecord->inRowBytes, 3000);
    EXPECT_EQ(filterRecord->inColumnBytes, 3);
    EXPECT_EQ(filterRecord->inPlaneBytes, 1);
    const auto* in = static_cast<const unsigned char*>(filterRecord->inData);
    EXPECT_EQ(in[3000 * 10 + 3 * 20 + 1], session_->source().at<uint8_t>(1, 20, 10));
    finish();
}

TEST_F(Rects, LargeImagesWidenToWholeRowsOfTiles)
{
    serve(document("rgb8", 4000, 4000));
    startMaster();
    initRecord();
    setIn(0, 0, 64, 64, 0, 2);
    ASSERT_EQ(glueAdvanceState(), noErr);
    EXPECT_EQ(expandLine("[0,0:64,64]"), "checkLoadRectData: expand rect from [0,0:64,64] to [0,0:4000,320]");
    finish();
}

TEST_F(Rects, CachedRequestsCostNoRoundTrip)
{
    serve(document("rgb16", 500, 300));
    startMaster();
    initRecord();
    setIn(0, 0, 64, 64, 0, 1);
    ASSERT_EQ(glueAdvanceState(), noErr);
    ASSERT_EQ(glueAdvanceState(), noErr);   // the same rectangle again
    setIn(64, 64, 128, 128, 0, 1);          // inside the widened one
    ASSERT_EQ(glueAdvanceState(), noErr);
    const auto* in = static_cast<const unsigned char*>(filterRecord->inData);
    const uint16_t first = session_->source().at<uint16_t>(0, 64, 64), second = session_->source().at<uint16_t>(1, 64, 64);
    EXPECT_EQ(0, std::memcmp(in, &first, 2));
    EXPECT_EQ(0, std::memcmp(in + 2, &second, 2));
    setIn(64, 64, 128, 128, 0, 2);          // one plane more
    ASSERT_EQ(glueAdvanceState(), noErr);
    finish();
    EXPECT_EQ(count(S2M_GetRectData), 2);
}

TEST_F(Rects, InputCachesAreEmptiedForEachCall)
{
    serve(document("rgb8", 100, 100));
    startMaster();
    initRecord();
    setIn(0, 0, 64, 64, 0, 2);
    ASSERT_EQ(glueAdvanceState(), noErr);
    initRecord(); // the next selector call
    setIn(0, 0, 64, 64, 0, 2);
    ASSERT_EQ(glueAdvanceState(), noErr);
    finish();
    EXPECT_EQ(count(S2M_GetRectData), 2) << "pixels of an earlier call are fetched again";
}

TEST_F(Rects, OutputIsWrittenWhenTheFilterMovesOn)
{
    serve(document("grey8", 4000, 200), [] {
        HostEmu::ChannelOptions c;
        c.maxDataSize = 64 * 1024;
        return c;
    }());
    startMaster();
    initRecord();
    setOut(0, 0, 64, 64, 0, 0);
    ASSERT_EQ(glueAdvanceState(), noErr);
    std::memset(filterRecord->outData, 0xEE, 1); // first sample of the output tile
    setOut(0, 64, 64, 128, 0, 0);                // inside the widened holder: nothing written
    ASSERT_EQ(glueAdvanceState(), noErr);
    setOut(0, 3000, 64, 3064, 0, 0);             // outside: the holder goes back first
    ASSERT_EQ(glueAdvanceState(), noErr);
    std::memset(filterRecord->outData, 0xDD, 1);
    ASSERT_TRUE(saveOutRectData(true));          // the end of the call
    ASSERT_TRUE(saveOutRectData(true));          // an empty holder writes nothing
    finish();
    EXPECT_EQ(count(S2M_SetRectData), 2);
    EXPECT_EQ(session_->result().at<uint8_t>(0, 0, 0), 0xEE);
    EXPECT_EQ(session_->result().at<uint8_t>(0, 3000, 0), 0xDD);
    EXPECT_EQ(session_->result().at<uint8_t>(0, 1, 0), session_->source().at<uint8_t>(0, 1, 0));
}

TEST_F(Rects, TheSameRectangleOfAnotherPlaneSendsTheOutputBeforeIt)
{
    // A filter writing the whole image plane after plane: each plane's
    // output goes back when the next plane's is asked for, though the
    // rectangle is the same.
    serve(document("rgb8", 100, 50));
    startMaster();
    initRecord();
    for (int16_t plane = 0; plane < 3; ++plane) {
        setOut(0, 0, 50, 100, plane, plane);
        ASSERT_EQ(glueAdvanceState(), noErr);
        std::memset(filterRecord->outData, 0xA0 + plane, 1);
        ASSERT_EQ(glueAdvanceState(), noErr); // the same request again: nothing goes
    }
    ASSERT_TRUE(saveOutRectData(true));
    finish();
    EXPECT_EQ(count(S2M_SetRectData), 3);
    for (int plane = 0; plane < 3; ++plane) {
        EXPECT_EQ(session_->result().at<uint8_t>(plane, 0, 0), 0xA0 + plane) << "plane " << plane;
        EXPECT_EQ(session_->result().at<uint8_t>(plane, 99, 49), session_->source().at<uint8_t>(plane, 99, 49));
    }
}

TEST_F(Rects, RectanglesOutsideTheImageAreFetchedAsAsked)
{
    serve(document("rgb8", 100, 100));
    startMaster();
    initRecord();
    setIn(90, 90, 120, 120, 0, 0);
    ASSERT_EQ(glueAdvanceState(), noErr);
    EXPECT_EQ(filterRecord->inRowBytes, 30);
    finish();
    EXPECT_EQ(log().find("expand rect from [90,90:120,120]"), std::string::npos);
}

TEST_F(Rects, ModesWithoutSampleWidthAskAndFailOnTheEmptyStream)
{
    serve(document("rgb8", 100, 100));
    startMaster();
    initRecord([](SelectorRecord& r) { r.imageMode = plugInModeIndexedColor; });
    setOut(0, 0, 64, 64, 0, 0);
    EXPECT_EQ(glueAdvanceState(), paramErr);
    initRecord([](SelectorRecord& r) { r.imageMode = plugInModeMultichannel; });
    setIn(0, 0, 64, 64, 0, 0);
    EXPECT_EQ(glueAdvanceState(), paramErr);
    // The failed requests left nothing cached: a later call asking inside
    // the same rectangles fetches them, and the filter's pointers are into
    // the host's pixels (before, the output cache claimed the rectangle
    // over an empty buffer, and the filter wrote past it).
    initRecord();
    setOut(0, 0, 32, 32, 0, 0);
    setIn(0, 0, 32, 32, 1, 1);
    ASSERT_EQ(glueAdvanceState(), noErr);
    const auto* out = static_cast<const unsigned char*>(filterRecord->outData);
    const auto* in = static_cast<const unsigned char*>(filterRecord->inData);
    ASSERT_TRUE(out && in);
    EXPECT_EQ(out[filterRecord->outRowBytes * 9 + 7], session_->source().at<uint8_t>(0, 7, 9));
    EXPECT_EQ(in[filterRecord->inRowBytes * 9 + 7], session_->source().at<uint8_t>(1, 7, 9));
    finish();
    // Each request goes out as the master expects; the empty buffer cannot
    // take its stream.
    EXPECT_EQ(count(S2M_GetRectData), 4);
    EXPECT_EQ(count(S2M_SetRectData), 0) << "no output of the failed requests went back";
    EXPECT_NE(log().find("glueAdvanceState() : syncRectsLoad error"), std::string::npos);
}

TEST_F(Rects, ZeroLargeRectangleFallsBackToTheSmallOne)
{
    serve(document("grey8", 30001, 2));
    startMaster();
    initRecord();
    ASSERT_NE(filterRecord->bigDocumentData, nullptr);
    filterRecord->bigDocumentData->inRect = {};
    EXPECT_EQ(glueAdvanceState(), noErr);
    EXPECT_EQ(filterRecord->inData, nullptr);
    filterRecord->bigDocumentData->inRect = {0, 29990, 2, 30001};
    filterRecord->inLoPlane = filterRecord->inHiPlane = 0;
    EXPECT_EQ(glueAdvanceState(), noErr);
    const auto* in = static_cast<const unsigned char*>(filterRecord->inData);
    EXPECT_EQ(in[10], session_->source().at<uint8_t>(0, 30000, 0));
    finish();
}

TEST_F(Rects, SamplesOfAnotherByteOrderAreSwapped)
{
    HostEmu::ChannelOptions c;
    c.byteOrder = 4321;
    serve(HostDocument::blank("grey16", 8, 1, false), c);
    // The master sends its 16-bit samples high byte first.
    session_->intercept = [](HostEmu::HostSession& s, int32_t code) {
        if (code != S2M_GetRectData)
            return false;
        const unsigned char bytes[16] = {1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2};
        s.channel().post(M2S_DataStream, bytes, sizeof bytes);
        return true;
    };
    startMaster();
    initRecord();
    setIn(0, 0, 1, 8, 0, 0);
    ASSERT_EQ(glueAdvanceState(), noErr);
    uint16_t first = 0;
    std::memcpy(&first, filterRecord->inData, 2);
    EXPECT_EQ(first, 0x0102);
    finish();
}

} // namespace GlueRectsTestFile
