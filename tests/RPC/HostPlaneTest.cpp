// Host planes into program channels and back: the 64 x 64 requests, the
// sample conversions of every host and program type (against the formulas in
// double precision, with the vector prefix and the scalar tail), the CMYK
// inversion, and planes the host does not have.

#include "tests/RPC/InProcessHost.h"

#include "RPC/HostCalls.h"
#include "RPC/HostPlane.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/simd/SimdLevel.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace HostPlaneTestFile {

using namespace Pelor;
using namespace Pelor::Glue;
using namespace Pelor::RPC;
using namespace Pelor::DataStorage;
using Pelor::HostEmu::HostDocument;

namespace {

// This runs during static initialisation, so the variable is set before main and before any test
// opens a channel. The last argument 1 overwrites a value that the environment already holds.
const bool traceOn = [] {
    ::setenv("PELOR_RPC_LOG", "1", 1);
    return true;
}();

// Every request the transfer makes, as (left, top)-(right, bottom).
std::vector<IRect> requests;
// Stands in for the glue's own advanceState and forwards to it. The rectangle is recorded before
// the forward, so a request that fails is still in the list.
OSErr recordingAdvanceState()
{
    const FilterRecord& f = *filterRecord;
    // One record serves both directions: an input rectangle of positive width marks a load,
    // otherwise the output rectangle is the one being transferred.
    const Rect16& r = f.inRect.right > f.inRect.left ? f.inRect : f.outRect;
    requests.push_back(IRect(r.left, r.top, r.right, r.bottom));
    return glueAdvanceState();
}
// The request that is to fail, counted from 1. The list already holds the current request when the
// number is compared, so -1 matches none.
int failOnRequest = -1;
OSErr failingAdvanceState()
{
    // The real transfer runs first and only its result is replaced. The exchange with the master
    // thread therefore stays in step, and finish() can still end it in the normal way.
    const OSErr result = recordingAdvanceState();
    return int(requests.size()) == failOnRequest ? paramErr : result;
}

// The code under test runs in the test's thread and works on the global filterRecord, so a test
// may change that record only after open().
class HostPlane : public Pelor::Test::InProcessHost {
protected:
    // The order matters: the master thread needs the session that serve() creates, and the filter
    // record has to exist before it is made current and before its advanceState is replaced. The
    // request list and the failure number are globals that outlive a test, so they are reset here.
    void open(HostDocument d)
    {
        serve(std::move(d));
        startMaster();
        initRecord();
        setCurrentFilterRecord(filterRecord);
        requests.clear();
        failOnRequest = -1;
        filterRecord->advanceState = recordingAdvanceState;
    }
    // The current record is dropped first, because the base class then clears the glue's own
    // pointer to it.
    void TearDown() override
    {
        setCurrentFilterRecord(nullptr);
        InProcessHost::TearDown();
    }
    // Reads one sample straight from its tile, which holds 64 x 64 samples row by row. Sample (99,
    // 69) is in tile (1, 1) at index 5 * 64 + 35 = 355. T must have the size of the channel's
    // element type, because nothing here checks it.
    template <class T>
    static T at(const DataChannel& c, int x, int y)
    {
        DataChannel::TileReadOnly tile(&c, c.tileNumber(x / 64, y / 64));
        T v;
        std::memcpy(&v, static_cast<const char*>(tile.data()) + ((y % 64) * 64 + x % 64) * sizeof(T), sizeof(T));
        return v;
    }
    static HostDocument pattern(const char* mode, int w, int h, bool alpha = false)
    {
        HostDocument d = HostDocument::blank(mode, w, h, alpha);
        for (int p = 0; p < d.planeCount(); ++p)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // The plane number is part of the value, so a load from the wrong plane shows
                    // up. Bytes wrap: x = 99, y = 69 in plane 1 gives 791, stored as 23. The
                    // 16-bit samples are taken modulo 32769 to stay within the host's 0..32768, so
                    // 900 * 37 = 33300 becomes 531.
                    const unsigned v = unsigned(x * 3 + y * 7 + p * 11);
                    if (d.bytesPerSample == 1)
                        d.set<uint8_t>(p, x, y, uint8_t(v));
                    else if (d.bytesPerSample == 2)
                        d.set<uint16_t>(p, x, y, uint16_t((v * 37) % 32769));
                    else
                        d.set<float>(p, x, y, float(v % 256) / 255.0f);
                }
        return d;
    }
};

} // namespace

TEST_F(HostPlane, RequestsWalkTheRectangleIn64PixelSteps)
{
    open(pattern("rgb8", 100, 70));
    DataChannel c(ISize(1, 1), ElementType::UInt8);
    ASSERT_TRUE(loadPlane(c, ChannelId::Green, IRect(0, 0, 100, 70)));
    // The steps go along a row first and then down. The last column and row are cut at the
    // rectangle's edge, 36 pixels wide and 6 high, and are not padded to 64.
    EXPECT_EQ(requests, (std::vector<IRect>{IRect(0, 0, 64, 64), IRect(64, 0, 100, 64), IRect(0, 64, 64, 70),
                                           IRect(64, 64, 100, 70)}));
    EXPECT_EQ(c.size(), ISize(100, 70));
    // Columns 63 and 64 lie on either side of a tile seam, and (99, 69) is the last pixel of the
    // smallest request.
    for (int y : {0, 33, 69})
        for (int x : {0, 63, 64, 99})
            EXPECT_EQ(at<uint8_t>(c, x, y), session_->source().at<uint8_t>(1, x, y)) << x << "," << y;
    // Green is the second colour plane, and the record still holds the plane range of the last
    // request.
    EXPECT_EQ(filterRecord->inLoPlane, 1);
    finish();
}

TEST_F(HostPlane, RectanglesAreClippedToTheImage)
{
    open(pattern("rgb8", 100, 70));
    DataChannel c(ISize(1, 1), ElementType::UInt8);
    // Only (90, 60)-(100, 70) lies inside the image. The channel takes the size of that part and
    // starts at its corner, so its sample (9, 9) is image pixel (99, 69).
    ASSERT_TRUE(loadPlane(c, ChannelId::Red, IRect(90, 60, 200, 200)));
    EXPECT_EQ(c.size(), ISize(10, 10));
    EXPECT_EQ(at<uint8_t>(c, 9, 9), session_->source().at<uint8_t>(0, 99, 69));
    // A rectangle wholly outside the image and one of zero width both count as failures, and both
    // are turned down before a request is made.
    EXPECT_FALSE(loadPlane(c, ChannelId::Red, IRect(200, 200, 300, 300)));
    EXPECT_FALSE(loadPlane(c, ChannelId::Red, IRect(10, 10, 10, 20)));
    EXPECT_EQ(requests.size(), 1u) << "nothing is asked for outside the image";
    EXPECT_EQ(hostImageRect(), IRect(0, 0, 100, 70));
    finish();
}

TEST_F(HostPlane, FailedRequestLeavesTheTargetUnchanged)
{
    open(pattern("grey8", 200, 10));
    filterRecord->advanceState = failingAdvanceState;
    // A width of 200 needs four requests. Failing the third means that two pieces have already
    // arrived, so the test would notice a load that wrote into the target or resized it as it
    // went.
    failOnRequest = 3;
    DataChannel c(ISize(5, 5), ElementType::UInt8);
    const uint8_t seven = 7;
    c.fillRect(c.rect(), &seven);
    EXPECT_FALSE(loadPlane(c, ChannelId::Gray, IRect(0, 0, 200, 10)));
    EXPECT_EQ(c.size(), ISize(5, 5));
    EXPECT_EQ(at<uint8_t>(c, 4, 4), 7);
    finish();
}

TEST_F(HostPlane, MissingTransparencyLoadsOpaqueAndWritesNothing)
{
    open(pattern("rgb16", 70, 30));
    DataChannel alpha(ISize(1, 1), ElementType::UInt16);
    ASSERT_TRUE(loadPlane(alpha, ChannelId::Alpha, IRect(0, 0, 70, 30)));
    // Opaque is the top of the program's range, 65535, and not the host's 32768.
    EXPECT_EQ(at<uint16_t>(alpha, 69, 29), 65535);
    DataChannel mask(ISize(1, 1), ElementType::UInt8);
    ASSERT_TRUE(loadPlane(mask, ChannelId::Mask, IRect(0, 0, 70, 30)));
    EXPECT_EQ(at<uint8_t>(mask, 0, 0), 255);
    // Writing a plane that the host does not have counts as success. The empty request list below
    // shows that neither the loads nor this write reached the host.
    EXPECT_TRUE(putChannel(alpha, ChannelId::Alpha, IRect(0, 0, 70, 30)));
    EXPECT_TRUE(requests.empty());
    // Without a transparency plane both ids give the index just after the three colour planes.
    // With one, as in the CMYK test below, the mask moves one further.
    EXPECT_EQ(hostPlaneIndex(ChannelId::Alpha, true), 3);
    EXPECT_EQ(hostPlaneIndex(ChannelId::Mask, true), 3);
    EXPECT_THROW(hostPlaneIndex(ChannelId::Indexed, true), std::logic_error);
    EXPECT_THROW(hostPlaneIndex(15, false), std::logic_error);
    // Id 13 joins the set here only when it is asked for. The CMYK document below has a
    // transparency plane, and there it is in the set even with false.
    EXPECT_EQ(hostPixelFormat(false).channelSet(), ChannelSet::of({2, 3, 4}));
    EXPECT_EQ(hostPixelFormat(true).channelSet(), ChannelSet::of({2, 3, 4, 13}));
    finish();
}

TEST_F(HostPlane, TransparencyPlaneFollowsTheColourPlanes)
{
    open(pattern("cmyk8", 40, 20, true));
    EXPECT_EQ(hostPlaneIndex(ChannelId::Alpha, true), 4);
    EXPECT_EQ(hostPlaneIndex(ChannelId::Mask, true), 5);
    EXPECT_EQ(hostPixelFormat(false).channelSet(), ChannelSet::of({5, 6, 7, 8, 13}));
    DataChannel alpha(ISize(1, 1), ElementType::UInt8);
    ASSERT_TRUE(loadPlane(alpha, ChannelId::Alpha, IRect(0, 0, 40, 20)));
    EXPECT_EQ(at<uint8_t>(alpha, 5, 5), session_->source().at<uint8_t>(4, 5, 5));
    // CMYK samples run the other way in the program.
    DataChannel cyan(ISize(1, 1), ElementType::UInt8);
    ASSERT_TRUE(loadPlane(cyan, ChannelId::Cyan, IRect(0, 0, 40, 20)));
    // The host's sample at (3, 2) is 3 * 3 + 2 * 7 = 23, so the program sees 232. Writing it back
    // inverts it again, which is why the whole document can be compared for equality below.
    EXPECT_EQ(at<uint8_t>(cyan, 3, 2), 255 - session_->source().at<uint8_t>(0, 3, 2));
    ASSERT_TRUE(putChannel(cyan, ChannelId::Cyan, IRect(0, 0, 40, 20)));
    // Output has to be sent before finish(), which ends the exchange: after it the master thread
    // no longer answers. The result is read only once that thread has been joined.
    ASSERT_TRUE(saveOutRectData(true));
    finish();
    EXPECT_TRUE(session_->result() == session_->source()) << "a round trip returns the host's samples";
}

TEST_F(HostPlane, SixteenBitPlanesRoundTripThroughTheHostRange)
{
    // 130 x 66 leaves a strip two pixels wide and one two rows high after the full 64-pixel steps,
    // so short pieces are converted as well as full ones.
    open(pattern("rgb16", 130, 66));
    DataChannel c(ISize(1, 1), ElementType::UInt16);
    ASSERT_TRUE(loadPlane(c, ChannelId::Blue, IRect(0, 0, 130, 66)));
    ASSERT_TRUE(putChannel(c, ChannelId::Blue, IRect(0, 0, 130, 66)));
    ASSERT_TRUE(saveOutRectData(true));
    finish();
    for (int y = 0; y < 66; ++y)
        for (int x = 0; x < 130; ++x) {
            const uint16_t in = session_->source().at<uint16_t>(2, x, y);
            const uint16_t out = session_->result().at<uint16_t>(2, x, y);
            // Both directions round down: a value may come back one lower.
            ASSERT_TRUE(out == in || out + 1 == in) << x << "," << y << " " << in << " -> " << out;
        }
}

TEST_F(HostPlane, WritingIsClippedToTheSource)
{
    open(pattern("grey8", 100, 100));
    // The channel is smaller than the rectangle it is written to, and the smaller extent wins: a
    // single request of 30 x 20. Pixel (29, 19) is the last one written, and (30, 19) beside it
    // keeps the host's value.
    DataChannel small(ISize(30, 20), ElementType::UInt8);
    const uint8_t v = 200;
    small.fillRect(small.rect(), &v);
    ASSERT_TRUE(putChannel(small, ChannelId::Gray, IRect(0, 0, 100, 100)));
    EXPECT_EQ(requests, std::vector<IRect>{IRect(0, 0, 30, 20)});
    ASSERT_TRUE(saveOutRectData(true));
    finish();
    EXPECT_EQ(session_->result().at<uint8_t>(0, 29, 19), 200);
    EXPECT_EQ(session_->result().at<uint8_t>(0, 30, 19), session_->source().at<uint8_t>(0, 30, 19));
}

TEST_F(HostPlane, TitleComesFromThePropertyAndItsHandleIsDisposed)
{
    open(pattern("grey8", 8, 8));
    EXPECT_EQ(hostDocumentTitle(), QStringLiteral("Untitled-1"));
    // Without the property procedures the title is empty and the host is not asked, so the count
    // of property requests below stays at 1.
    filterRecord->propertyProcs = nullptr;
    EXPECT_EQ(hostDocumentTitle(), QString());
    finish();
    EXPECT_EQ(count(S2M_DisposePIHandle), 1);
    EXPECT_EQ(count(S2M_GetProperty), 1);
}

// The lock asks for the title handle's size again and copies what that
// answer says: a first answer larger than the handle reads no more than the
// copy holds.
TEST_F(HostPlane, TitleIsReadOnlyAsFarAsTheLockedCopy)
{
    open(pattern("grey8", 8, 8));
    int queries = 0;
    // This runs on the master thread, and the counter is read only after finish() has joined it.
    // The code is tested before the increment, so only size requests count. The first gets the
    // false size 4096, and the second returns false and is left to the host's normal answer.
    session_->intercept = [&queries](HostEmu::HostSession& host, int32_t code) {
        if (code != S2M_GetPIHandleSize || queries++ > 0)
            return false;
        Int32Record reply;
        reply.value = 4096;
        host.channel().postRecord(M2S_Int32, reply);
        return true;
    };
    EXPECT_EQ(hostDocumentTitle(), QStringLiteral("Untitled-1"));
    finish();
    EXPECT_EQ(queries, 2);
}

// ---------------------------------------------------------------------------
// Row conversions against the formulas, over every value.

namespace {

// The host's type comes first in either direction, and toProgram tells which of the two is the
// source. The table below writes types as numbers: -1 for 8 bits, -2 for 16 bits, -3 for float.
struct Conversion {
    const char* name;
    int hostType;
    int programType;
    bool toProgram;
};

// For the integer types the value at index i is i itself, so a row covers a whole range as long as
// count does not exceed it. Float rows mix i / 65535 at every third index with steps of 1/255 from
// -70/255 to 329/255.
std::vector<uint8_t> rowOf(int type, int count)
{
    std::vector<uint8_t> row(size_t(count) * size_t(elementTypeSize(type)));
    for (int i = 0; i < count; ++i) {
        if (type == ElementType::UInt8)
            row[size_t(i)] = uint8_t(i);
        else if (type == ElementType::UInt16) {
            const uint16_t v = uint16_t(i);
            std::memcpy(&row[size_t(i) * 2], &v, 2);
        } else {
            // Values from below 0 to above 1, including the grid of 1/255.
            const float v = i % 3 == 0 ? float(i) / 65535.0f : (float(i % 400) - 70.0f) / 255.0f;
            std::memcpy(&row[size_t(i) * 4], &v, 4);
        }
    }
    return row;
}

// A double holds each of the three types exactly, so the callers may compare integer results with
// ==.
double valueAt(const std::vector<uint8_t>& row, int type, int i)
{
    if (type == ElementType::UInt8)
        return row[size_t(i)];
    if (type == ElementType::UInt16) {
        uint16_t v;
        std::memcpy(&v, &row[size_t(i) * 2], 2);
        return v;
    }
    float v;
    std::memcpy(&v, &row[size_t(i) * 4], 4);
    return v;
}

// The formula of one conversion in double precision; `tie` tells that the
// result may also be one lower (exact halves round to even in the vectors).
double expected(const Conversion& c, double x, bool& tie)
{
    // Only the float conversions through `rounded` set the tie. A product of 126.5 becomes 127
    // here while rounding to even gives 126, and both are accepted. Inputs outside 0..1 end at 0
    // or at the full value: 1.5 to 8 bits gives 383, cut to 255.
    tie = false;
    auto rounded = [&](double v, double full) {
        v = v * full + 0.5;
        tie = v == std::floor(v);
        return v < 0 ? 0.0 : v > full ? full : std::floor(v);
    };
    const int from = c.toProgram ? c.hostType : c.programType;
    const int to = c.toProgram ? c.programType : c.hostType;
    // The host's 16 bits to and from the nearest sample, halves up.
    if (c.toProgram && from == ElementType::UInt16) {
        // Samples above 32768 count as 32768. The tie flag stays false, so exact halves have to go
        // up: host 16384 is 127.5 in 8 bits and must give 128, and 32767.5 in 16 bits and must
        // give 32768.
        const double h = std::min(x, 32768.0);
        return to == ElementType::UInt8    ? std::floor(h * 255 / 32768 + 0.5)
               : to == ElementType::UInt16 ? std::floor(h * 65535 / 32768 + 0.5)
                                           : h / 32768;
    }
    // Floats are limited to 0..1 before scaling. As an example from 8 bits, 128 * 32768 / 255 is
    // 16448.25 and gives 16448, which the opposite formula turns back into 128.
    if (!c.toProgram && to == ElementType::UInt16)
        return from == ElementType::UInt8    ? std::floor(x * 32768 / 255 + 0.5)
               : from == ElementType::UInt16 ? std::floor(x * 32768 / 65535 + 0.5)
                                             : std::floor(std::min(std::max(x, 0.0), 1.0) * 32768 + 0.5);
    if (from == to)
        return x;
    // The factor 257 maps the ends exactly, since 255 * 257 = 65535.
    if (from == ElementType::UInt8)
        return to == ElementType::UInt16 ? x * 257 : x / 255;
    // This is x / 257, which is never an exact half because 257 is odd, so no tie has to be
    // reported.
    if (from == ElementType::UInt16)
        return to == ElementType::UInt8 ? std::floor(x * 255 / 65535 + 0.5) : x / 65535;
    return rounded(x, to == ElementType::UInt8 ? 255 : 65535);
}

class RowConversion : public ::testing::TestWithParam<Conversion> {};

} // namespace

TEST_P(RowConversion, MatchesTheFormulaWithAndWithoutVectors)
{
    const Conversion& c = GetParam();
    const int from = c.toProgram ? c.hostType : c.programType;
    const int to = c.toProgram ? c.programType : c.hostType;
    // Integer sources are tested over their whole range. The float row has 65541 values, an odd
    // number, so vectors of two or more lanes leave a remainder for the scalar tail.
    const int count = from == ElementType::UInt8 ? 256 : from == ElementType::UInt16 ? 65536 : 65536 + 5;
    const std::vector<uint8_t> src = rowOf(from, count);
    for (bool scalar : {false, true}) {
        // On the first pass the pointer is null and the vector code may run. On the second the
        // scope lives to the end of the loop body and so covers the conversion.
        std::unique_ptr<Simd::ScalarOnlyScope> scope(scalar ? new Simd::ScalarOnlyScope : nullptr);
        std::vector<uint8_t> dst(size_t(count) * size_t(elementTypeSize(to)));
        // Both functions take the destination before the source, for the types as well as for the
        // pointers. Swapped types would still compile, since both are plain integers.
        const bool ok = c.toProgram ? hostToProgramRow(dst.data(), src.data(), c.programType, c.hostType, count)
                                    : programToHostRow(dst.data(), src.data(), c.hostType, c.programType, count);
        ASSERT_TRUE(ok);
        // The loop stops after five mismatches, so that a broken conversion does not report tens
        // of thousands of values.
        int mismatches = 0;
        for (int i = 0; i < count && mismatches < 5; ++i) {
            bool tie = false;
            const double want = expected(c, valueAt(src, from, i), tie);
            const double got = valueAt(dst, to, i);
            // The formula is in double precision and the result is a float, whose rounding error
            // just below 1 is about 3e-8, so a small tolerance is needed. Integer results must
            // match exactly.
            const bool close = to == ElementType::Float ? std::fabs(got - want) <= 1e-7 : got == want;
            if (!close && !(tie && got == want - 1)) {
                ++mismatches;
                ADD_FAILURE() << c.name << (scalar ? " scalar" : " vector") << ": " << valueAt(src, from, i) << " -> "
                              << got << ", expected " << want;
            }
        }
    }
}

// Each row gives the host's type before the program's, also where the name begins with the
// program's side: Program16ToHost8 is -1, -2.
INSTANTIATE_TEST_SUITE_P(
    Types, RowConversion,
    ::testing::Values(Conversion{"Host8ToProgram8", -1, -1, true}, Conversion{"Host8ToProgram16", -1, -2, true},
                      Conversion{"Host8ToProgramFloat", -1, -3, true},
                      Conversion{"Host16ToProgram8", -2, -1, true}, Conversion{"Host16ToProgram16", -2, -2, true},
                      Conversion{"Host16ToProgramFloat", -2, -3, true},
                      Conversion{"HostFloatToProgram8", -3, -1, true},
                      Conversion{"HostFloatToProgram16", -3, -2, true},
                      Conversion{"HostFloatToProgramFloat", -3, -3, true},
                      Conversion{"Program8ToHost8", -1, -1, false}, Conversion{"Program16ToHost8", -1, -2, false},
                      Conversion{"ProgramFloatToHost8", -1, -3, false},
                      Conversion{"Program8ToHost16", -2, -1, false}, Conversion{"Program16ToHost16", -2, -2, false},
                      Conversion{"ProgramFloatToHost16", -2, -3, false},
                      Conversion{"Program8ToHostFloat", -3, -1, false},
                      Conversion{"Program16ToHostFloat", -3, -2, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Every sample of a host type taken into a program type of as many levels
// or more, and written back, is the host's own: what a painting leaves as it
// was goes back to the host unchanged. And every sample of a program type
// of as few levels or fewer, written into the host and loaded again, is
// itself. Rounded down both ways, every 16-bit host sample but 0 and 32768
// came back one lower, and 8-bit program samples through a 16-bit host one
// lower too.
TEST(HostSamples, EverySampleComesBackFromTheOtherSide)
{
    struct Trip {
        const char* name;
        int firstType;  // the side the samples start on
        int otherType;
        bool startInHost;
    };
    // Pairs that cannot be reversed are left out. The 65536 program levels do not fit into the
    // host's 32769, and 8 bits cannot hold the host's 16-bit samples.
    const Trip trips[] = {
        {"host 8 through program 8", ElementType::UInt8, ElementType::UInt8, true},
        {"host 8 through program 16", ElementType::UInt8, ElementType::UInt16, true},
        {"host 8 through program float", ElementType::UInt8, ElementType::Float, true},
        {"host 16 through program 16", ElementType::UInt16, ElementType::UInt16, true},
        {"host 16 through program float", ElementType::UInt16, ElementType::Float, true},
        {"program 8 through host 16", ElementType::UInt8, ElementType::UInt16, false},
        {"program 8 through host 8", ElementType::UInt8, ElementType::UInt8, false},
        {"program 8 through host float", ElementType::UInt8, ElementType::Float, false},
        {"program 16 through host float", ElementType::UInt16, ElementType::Float, false},
    };
    for (const Trip& t : trips) {
        // Every sample the first side holds: 0..255, or the host's 0..32768
        // and the program's 0..65535.
        const int count = t.firstType == ElementType::UInt8 ? 256 : t.startInHost ? 32769 : 65536;
        const std::vector<uint8_t> first = rowOf(t.firstType, count);
        for (bool scalar : {false, true}) {
            std::unique_ptr<Simd::ScalarOnlyScope> scope(scalar ? new Simd::ScalarOnlyScope : nullptr);
            std::vector<uint8_t> other(size_t(count) * size_t(elementTypeSize(t.otherType)));
            std::vector<uint8_t> back(first.size());
            // The second call swaps both buffers and types. Host sample 3, for example, becomes
            // 5.9999 rounded to 6 in the program, and 6 * 32768 / 65535 rounds back to 3.
            if (t.startInHost) {
                ASSERT_TRUE(hostToProgramRow(other.data(), first.data(), t.otherType, t.firstType, count));
                ASSERT_TRUE(programToHostRow(back.data(), other.data(), t.firstType, t.otherType, count));
            } else {
                ASSERT_TRUE(programToHostRow(other.data(), first.data(), t.otherType, t.firstType, count));
                ASSERT_TRUE(hostToProgramRow(back.data(), other.data(), t.firstType, t.otherType, count));
            }
            // Each changed sample is counted, but only the first three are printed. The index can
            // stand for the sample in the message because rowOf stores i at index i.
            int changed = 0;
            for (int i = 0; i < count; ++i)
                if (valueAt(back, t.firstType, i) != valueAt(first, t.firstType, i) && ++changed <= 3)
                    ADD_FAILURE() << t.name << (scalar ? " scalar" : " vector") << ": " << i << " came back as "
                                  << valueAt(back, t.firstType, i);
            EXPECT_EQ(changed, 0) << t.name << (scalar ? " scalar" : " vector");
        }
    }
}

TEST(HostSamples, EdgeValuesOfTheSpec)
{
    // 40000 lies above the host's top value of 32768 and has to give the same full 65535 as 32768
    // does.
    uint16_t host16[4] = {32768, 40000, 1, 0};
    uint16_t program16[4];
    ASSERT_TRUE(hostToProgramRow(program16, host16, ElementType::UInt16, ElementType::UInt16, 4));
    EXPECT_EQ(program16[0], 65535);
    EXPECT_EQ(program16[1], 65535);
    EXPECT_EQ(program16[2], 2) << "host 1 is 1.99997 program steps";
    uint16_t back[4];
    ASSERT_TRUE(programToHostRow(back, program16, ElementType::UInt16, ElementType::UInt16, 4));
    EXPECT_EQ(back[0], 32768);
    EXPECT_EQ(back[2], 1) << "host 1 comes back as 1";
    // A NaN has no place in the range and must come out as 0, like the negative value, while 1.5
    // is held at the host's 32768.
    const float floats[3] = {-0.5f, 1.5f, std::nanf("")};
    uint16_t fromFloat[3];
    ASSERT_TRUE(programToHostRow(fromFloat, floats, ElementType::UInt16, ElementType::Float, 3));
    EXPECT_EQ(fromFloat[0], 0);
    EXPECT_EQ(fromFloat[1], 32768);
    EXPECT_EQ(fromFloat[2], 0);
    uint8_t cmyk[2] = {0, 255};
    ASSERT_TRUE(invertProgramSamples(cmyk, ElementType::UInt8, 2));
    EXPECT_EQ(cmyk[0], 255);
    // The host's 16-bit samples are inverted around 32768, not 65535. 40000 must give 0: a plain
    // 32768 - 40000 would wrap to 58304 in 16 bits.
    uint16_t hostCmyk[2] = {0, 40000};
    ASSERT_TRUE(invertHostSamples(hostCmyk, ElementType::UInt16, 2));
    EXPECT_EQ(hostCmyk[0], 32768);
    EXPECT_EQ(hostCmyk[1], 0);
    // A type number that is none of the known ones is reported by the return value, whichever side
    // it is given for.
    EXPECT_FALSE(hostToProgramRow(program16, host16, -4, ElementType::UInt16, 1));
    EXPECT_FALSE(programToHostRow(back, program16, 7, ElementType::UInt16, 1));
    EXPECT_FALSE(invertProgramSamples(cmyk, -4, 1));
}

} // namespace HostPlaneTestFile
