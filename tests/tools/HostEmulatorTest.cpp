// The real program driven through its channel by the host emulator: the
// handshake, whole filter applications over the channel's variants, and a
// master that misbehaves in each way the channel must survive. Every run ends
// in a documented exit code with a line in the channel log, never a hang.
// Runs paint in pen and ink; a variant of the channel must give the painting
// this process makes of the same document, or the painting of the plain run.

#include "tests/tools/HostEmulatorSupport.h"

#include "RPC/HostParameters.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "filter/styles/StyleCodes.h"
#include "filter/window/CalcThread.h"
#include "filter/window/DataUtils.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/TestApplication.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

// Names of this file, apart from those of the files it is compiled with.
namespace HostEmulatorTestFile {

using namespace Pelor::HostEmu;
using namespace Pelor::HostEmu::Test;
using namespace Pelor::RPC;
using namespace std::chrono_literals;

namespace {

// One windowless application; the session holds the result.
std::unique_ptr<HostSession> painted(HostEmulator& t, SessionOptions o, const HostDocument& d)
{
    // session() has already stored the pen and ink tree, so the pictures made through this helper
    // are in that style. The expectations below do not stop the helper: a failed run still hands
    // its session back, and the caller's comparison of pictures is reported as well.
    auto s = t.session(std::move(o), d);
    s->launch();
    s->handshake();
    EXPECT_EQ(s->runFilter(false), 0);
    EXPECT_EQ(s->waitExit(30s), 0);
    return s;
}

TEST_F(HostEmulator, ImageLargerThanOneBlockCrossesInManyBlocks)
{
    SessionOptions o = options();
    o.channel.maxDataSize = 4 * 1024; // one 64 x 64 tile of a 16-bit plane needs two blocks
    const HostDocument document = HostDocument::fromImage(testImage(1000, 777), "rgb16", false);
    auto s = painted(*this, o, document);
    // The second run differs from the first in the block size alone, so a difference between the
    // results comes from cutting the data into blocks. penAndInk cannot be the reference here,
    // because it reads 8-bit samples and this document has 16-bit ones.
    EXPECT_TRUE(s->result() == painted(*this, options(), document)->result());
    const std::string log = channelLog(*s);
    // An equal picture does not show that a stream was split. This line does: a first block
    // numbered 1 is refused in the WrongBlockNumber case below, so block # 1 is a later block of
    // its stream.
    EXPECT_NE(log.find("data stream, block # 1, block size 4096"), std::string::npos);
    EXPECT_NE(log.find("send_message( 269 )"), std::string::npos) << "clear-to-send between received blocks";
}

TEST_F(HostEmulator, RowsCutByBlockBoundariesArriveWhole)
{
    SessionOptions o = options();
    // 5000 = 26 * 192 + 8, so the first block ends 8 bytes into the 27th row, inside its third
    // pixel. A receiver that took whole rows or whole pixels from each block would shift
    // everything after the cut. The size 300 x 131 also leaves narrower tiles at the right edge
    // (300 = 4 * 64 + 44) and lower ones at the bottom (131 = 2 * 64 + 3).
    o.channel.maxDataSize = 5000; // 64-pixel RGB8 rows of 192 bytes, cut anywhere
    auto s = painted(*this, o, HostDocument::fromImage(testImage(300, 131), "rgb8", false));
    EXPECT_TRUE(s->result() == penAndInk(s->source()));
}

TEST_F(HostEmulator, CounterModeRunsTheSameApplication)
{
    SessionOptions o = options();
    o.channel.counterMode = true;
    auto s = session(o, smallDocument());
    s->launch();
    s->handshake();
    EXPECT_EQ(s->runFilter(true), 0);
    EXPECT_EQ(s->waitExit(20s), 0);
    EXPECT_TRUE(s->result() == penAndInk(s->source()));
    // The picture is the same in either mode, so it cannot tell which one ran. The log line shows
    // that the slave really took the counter path.
    EXPECT_NE(channelLog(*s).find("post_flag_master()"), std::string::npos);
}

TEST_F(HostEmulator, ForeignByteOrderIsSwappedBothWays)
{
    SessionOptions o = options();
    o.channel.byteOrder = 4321;
    // Sixteen-bit samples matter here: a sample of one byte reads the same in either byte order,
    // so an 8-bit picture would come out right even if the pixel data were not swapped.
    const HostDocument document = HostDocument::fromImage(testImage(90, 40), "rgb16", false);
    auto s = painted(*this, o, document);
    EXPECT_TRUE(s->result() == painted(*this, options(), document)->result());
}

TEST_F(HostEmulator, ImagesWiderThan30000UseTheLargeCoordinates)
{
    // One pixel beyond 30000 is the smallest width that needs the large coordinates. The height of
    // 8 keeps the picture at 240,008 pixels, so the painting stays quick.
    auto s = painted(*this, options(), HostDocument::fromImage(testImage(30001, 8), "rgb8", false));
    EXPECT_TRUE(s->result() == penAndInk(s->source()));
}

TEST_F(HostEmulator, WithoutAnyDisplayTheRunStillWorks)
{
    SessionOptions o = options();
    // This replaces the whole list instead of adding to it, because options() has put the
    // offscreen platform there. If that entry stayed, the program would not have to find out by
    // itself that there is no display.
    o.environment = {{"QT_QPA_PLATFORM", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
    auto s = session(o, smallDocument());
    s->launch();
    s->handshake();
    EXPECT_EQ(s->runFilter(false), 0);
    EXPECT_EQ(s->waitExit(20s), 0);
    EXPECT_TRUE(s->result() == penAndInk(s->source()));
    EXPECT_NE(readText(s->stderrPath()).find("no display: the offscreen platform is used"), std::string::npos);
}

TEST_F(HostEmulator, AboutEndsTheSlave)
{
    auto s = session(options(), smallDocument());
    s->launch();
    s->handshake();
    const auto about = s->about();
    EXPECT_EQ(about.result, 0);
    // As after a finish, the slave is sent one more master code once its answer is in, and its
    // exit is awaited after that.
    s->post(M2S_Void);
    EXPECT_EQ(s->waitExit(20s), 0);
    EXPECT_EQ(s->callbackCounts[S2M_NewPIHandle], 0) << "about creates no parameter handle";
}

TEST_F(HostEmulator, StopAndAlienCallEndTheSlaveAndRemoveNothing)
{
    // Each command ends its slave, so each needs a session of its own.
    for (int32_t command : {int32_t(M2S_Stop), int32_t(M2S_AlienCall)}) {
        auto s = session(options(), smallDocument());
        s->launch();
        s->handshake();
        s->post(command);
        EXPECT_EQ(s->waitExit(20s), 0) << command;
        // The semaphores and the channel file belong to a master that is still running, so they
        // must outlast the slave. MasterDyingMidCallEndsTheSlaveWithExitCode1 below covers the
        // opposite case, where the slave does remove them.
        EXPECT_TRUE(s->channel().semaphoresExist());
        EXPECT_TRUE(std::ifstream(s->channel().path()).good());
        EXPECT_NE(channelLog(*s).find("work_as_slave: machine terminated"), std::string::npos);
    }
}

TEST_F(HostEmulator, FinishEndsTheSlaveAfterTheMastersAnswer)
{
    auto s = session(options(), smallDocument());
    s->launch();
    s->handshake();
    EXPECT_EQ(s->selector(M2S_Finish).result, 0);
    // This check has to come before the post below. It shows that the slave is still waiting after
    // its own answer, and that the exit which follows is caused by the master's code.
    EXPECT_TRUE(s->slaveRunning());
    s->post(M2S_DataStream); // any master code answers it
    EXPECT_EQ(s->waitExit(20s), 0);
}

TEST_F(HostEmulator, AutomationAnswersWithItsActionParameters)
{
    auto s = session(options(), smallDocument());
    s->launch();
    s->handshake();
    // The first command carries a descriptor and a record info but leaves hasActionParameters as
    // the record's constructor sets it. The reply must then hold zeros, not 123 and 4.
    M2S_AutomationRecord command;
    std::strcpy(command.caller, "test");
    std::strcpy(command.selector, "run");
    command.descriptor = 123;
    command.recordInfo = 4;
    s->channel().postRecord(M2S_Automation, command);
    ASSERT_EQ(s->serveUntil({S2M_AutomationReturn}), S2M_AutomationReturn);
    auto reply = s->channel().load<S2M_AutomationReturnRecord>();
    EXPECT_EQ(reply.hasActionParameters, 0);
    EXPECT_EQ(reply.descriptor, 0) << "without action parameters everything is zero";
    EXPECT_EQ(reply.recordInfo, 0);
    EXPECT_EQ(reply.result, 0);
    // Nothing but the flag changes between the two commands, so the second reply shows that the
    // flag alone decides whether 123 and 4 come back. It also shows that one slave serves several
    // automation calls in a row.
    command.hasActionParameters = 1;
    s->channel().postRecord(M2S_Automation, command);
    ASSERT_EQ(s->serveUntil({S2M_AutomationReturn}), S2M_AutomationReturn);
    reply = s->channel().load<S2M_AutomationReturnRecord>();
    EXPECT_EQ(reply.hasActionParameters, 1);
    EXPECT_EQ(reply.descriptor, 123);
    EXPECT_EQ(reply.recordInfo, 4);
    s->post(M2S_Stop);
    EXPECT_EQ(s->waitExit(20s), 0);
}

TEST_F(HostEmulator, ContinueAndFinishFollowTheStart)
{
    auto s = session(options(), smallDocument());
    s->launch();
    s->handshake();
    // Prepare, start, continue and finish go to one slave, each after the answer to the one
    // before. The start must have run first, since the check after continue is about rectangles
    // that are cleared again.
    EXPECT_EQ(s->selector(M2S_Prepare).result, 0);
    EXPECT_EQ(s->selector(M2S_Start).result, 0);
    const auto outcome = s->selector(M2S_Continue);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.changes.inRect.right, 0) << "continue clears the rectangles";
    EXPECT_EQ(s->selector(M2S_Finish).result, 0);
    s->post(M2S_Void);
    EXPECT_EQ(s->waitExit(20s), 0);
}

// ---------------------------------------------------------------------------
// A master that misbehaves.

struct Misbehaviour {
    // This also becomes the suffix of the test's name, so it must be unique among the rows and
    // hold only letters, digits or underscores.
    const char* name;
    std::function<void(HostSession&)> act; // after the handshake
    // A part of the slave's own words in the channel log. Several rows quote the condition that
    // the slave checks, so rewording such a check or message there means changing the row here
    // too.
    std::string logText;
};

class HostEmulatorFaults : public HostEmulator, public ::testing::WithParamInterface<Misbehaviour> {};

TEST_P(HostEmulatorFaults, EndWithExitCode15AndALogLine)
{
    const Misbehaviour& m = GetParam();
    auto s = session(options(), smallDocument());
    s->launch();
    s->handshake();
    // Depending on the misbehaviour, the slave may already be gone while the session still waits
    // for it. That exception is not the verdict: the exit code and the log below are, so a row
    // passes with or without it.
    try {
        m.act(*s);
    } catch (const ChannelError&) {
        // the slave disconnected as it ends
    }
    EXPECT_EQ(s->waitExit(20s), 15);
    const std::string log = channelLog(*s);
    // On failure the last 3000 characters of the log at most are shown, since the lines about the
    // end of the slave stand there.
    EXPECT_NE(log.find(m.logText), std::string::npos) << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
    EXPECT_NE(log.find("[S] Product: \tCanvora"), std::string::npos);
    EXPECT_TRUE(s->channel().semaphoresExist()) << "the slave removes nothing it does not own";
}

// Runs a filter application in which `reply` answers the slave's request for pixels in place of
// the session. The requests before it are served as usual, so the slave is well inside a call when
// the wrong answer arrives. The intercept stays installed: if the slave went on and asked for
// another rectangle, it would get the same answer again.
void replyToFirstRect(HostSession& s, const std::function<void(MasterChannel&)>& reply)
{
    // The function is captured by value because the intercept is stored in the session and
    // outlives the reference passed in here.
    s.intercept = [reply](HostSession& session, int32_t code) {
        // False leaves the code to the session's own handling; true, below, tells the session that
        // the request has been answered.
        if (code != S2M_GetRectData)
            return false;
        reply(session.channel());
        return true;
    };
    s.runFilter(false);
}

INSTANTIATE_TEST_SUITE_P(
    Master, HostEmulatorFaults,
    ::testing::Values(
        Misbehaviour{"UnknownCommand",
                     [](HostSession& s) {
                         // The code itself is a known one, as it serves as an answer elsewhere in
                         // these tests. Here it arrives where the slave expects a command, and
                         // there it is refused.
                         s.post(M2S_Void);
                         s.waitMessage();
                     },
                     "Unexpected message id = 11"},
        Misbehaviour{"MeaninglessCommandInRange",
                     [](HostSession& s) {
                         s.post(2);
                         s.waitMessage();
                     },
                     "Unexpected message id = 2"},
        Misbehaviour{"CodeOutsideTheMasterRange",
                     [](HostSession& s) {
                         s.channel().postRecord(M2S_Prepare, s.selectorRecord());
                         // answer the prepare call's S2M_Return with a slave code
                         s.serveUntil({S2M_Return});
                         s.post(S2M_Return);
                         s.waitMessage();
                     },
                     "RpcSlaveBroker: Synchronization error"},
        Misbehaviour{"ShortSelectorRecord",
                     [](HostSession& s) {
                         // The command is valid but its record is shorter than a selector's, so
                         // the slave has to compare the size before it reads the fields.
                         Int32Record tooShort;
                         s.channel().postRecord(M2S_Start, tooShort);
                         s.waitMessage();
                     },
                     "SimpleMsgBase::load failed -- invalid size"},
        Misbehaviour{"OversizedStreamBlock",
                     [](HostSession& s) {
                         replyToFirstRect(s, [](MasterChannel& c) {
                             // One byte over is the smallest size that breaks the slave's
                             // condition: with MaxDataSize at 4,194,304, a block of that size
                             // passes the comparison and 4,194,305 does not.
                             c.postRaw(M2S_DataStream, RpcMsgPad::MaxDataSize + 1);
                         });
                     },
                     "block_size <= RpcMsgPad::MaxDataSize"},
        Misbehaviour{"WrongBlockNumber",
                     [](HostSession& s) {
                         replyToFirstRect(s, [](MasterChannel& c) {
                             std::vector<unsigned char> block(100);
                             // The last argument is the block's number. This is the first block of
                             // its stream and its size is acceptable, so the number is the one
                             // thing that does not match the slave's count.
                             c.post(M2S_DataStream, block.data(), uint32_t(block.size()), 1);
                         });
                     },
                     "bnum == block_number"},
        Misbehaviour{"WrongReplyCode",
                     [](HostSession& s) { replyToFirstRect(s, [](MasterChannel& c) { c.post(M2S_Void); }); },
                     "message_code() == M2S_DataStream"},
        Misbehaviour{"HostErrorWhileTheSlaveWaits",
                     [](HostSession& s) {
                         // No message is posted here. The slave is waiting for its rectangle and
                         // must notice the error field during that wait, not when a message
                         // arrives.
                         replyToFirstRect(s, [](MasterChannel& c) { c.pad().setField(RpcMsgPad::OffHostError, 1); });
                     },
                     "Fatal error in host process"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostEmulator, CorruptHeaderEndsTheSlaveAtConnection)
{
    auto s = session(options(), smallDocument());
    // The header is changed before the launch because the slave checks it as it connects. There is
    // no handshake in this test, since the slave ends before one could take place.
    s->channel().pad().setField(RpcMsgPad::OffDataVersion, 4);
    s->launch();
    EXPECT_EQ(s->waitExit(20s), 15);
    EXPECT_NE(channelLog(*s).find("Incompatible RpcDataVersion 4 [expected:5]"), std::string::npos);
    EXPECT_TRUE(s->channel().semaphoresExist());
}

TEST_F(HostEmulator, DataAreaOutsideTheFileOrBelowTheMinimumEndsTheSlave)
{
    // The two claims fail on opposite sides. Twice MaxDataSize is 8,388,608 bytes, more than the
    // whole file of 4,194,345; 100 bytes would fit the file but are fewer than the 600 the slave
    // asks for.
    const std::pair<int32_t, std::string> cases[] = {
        {int32_t(RpcMsgPad::MaxDataSize * 2), "data area of 8388608 bytes does not fit a channel file of 4194345 bytes"},
        {100, "data area of 100 bytes is below the minimum of 600 bytes"},
    };
    for (const auto& [claimed, words] : cases) {
        auto s = session(options(), smallDocument());
        // Only the claim in the header changes. The file keeps the size it was made with, so the
        // slave has to compare the two before it relies on the claim.
        s->channel().pad().setField(RpcMsgPad::OffMaxDataSize, claimed);
        s->launch();
        EXPECT_EQ(s->waitExit(20s), 15);
        EXPECT_NE(channelLog(*s).find(words), std::string::npos) << words;
    }
}

TEST_F(HostEmulator, NoInitWithinFiveSecondsEndsTheSlave)
{
    SessionOptions o = options();
    o.sendInit = false;
    auto s = session(o, smallDocument());
    // The clock starts before the launch, so the time the process needs to start can only lengthen
    // the measured span. The bound of 4900 ms below leaves a tenth of a second under the five
    // seconds for differences between timers.
    const auto t0 = std::chrono::steady_clock::now();
    s->launch();
    EXPECT_EQ(s->waitExit(20s), 15);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 4900ms);
    const std::string log = channelLog(*s);
    EXPECT_NE(log.find("slave_wait() failed"), std::string::npos);
    EXPECT_NE(log.find("std::exception std::runtime_error: Error connecting to master"), std::string::npos);
}

TEST_F(HostEmulator, EntryPointOutsideTheTableEndsTheSlave)
{
    SessionOptions o = options();
    o.entryPoint = 7;
    auto s = session(o, smallDocument());
    s->launch();
    EXPECT_EQ(s->waitExit(20s), 15);
    EXPECT_NE(channelLog(*s).find("Entry point index 7 out of range"), std::string::npos);
}

TEST_F(HostEmulator, MasterDyingMidCallEndsTheSlaveWithExitCode1)
{
    // The master as the slave knows it: a process this test can end.
    const pid_t standIn = ::fork();
    // The child does nothing but wait for a signal. It leaves with _exit, so that a copy of the
    // test process does not run the exit handlers and flush the buffers that belong to the parent.
    if (standIn == 0) {
        ::pause();
        ::_exit(0);
    }
    SessionOptions o = options();
    // The slave watches this process id as its master, while the session in the test process goes
    // on serving the channel. The master can so die without ending the test.
    o.channel.masterPid = uint32_t(standIn);
    auto s = session(o, smallDocument());
    s->launch();
    s->handshake();
    s->intercept = [standIn](HostSession&, int32_t code) {
        if (code != S2M_GetRectData)
            return false;
        ::kill(standIn, SIGKILL);
        // The wait collects the killed child. Until then it would remain a zombie whose process id
        // still exists, and a check of that id could take the master for a running one.
        int status = 0;
        ::waitpid(standIn, &status, 0);
        // Leaving by an exception means that the slave's request gets no answer, as with a master
        // that is really gone. It also takes the test out of runFilter.
        throw ChannelError("master gone");
    };
    EXPECT_THROW(s->runFilter(false), ChannelError);
    EXPECT_EQ(s->waitExit(20s), 1);
    EXPECT_NE(channelLog(*s).find("Slave: host is not running anymore"), std::string::npos);
    // Nobody else would remove the dead master's channel.
    EXPECT_FALSE(s->channel().semaphoresExist());
    EXPECT_FALSE(std::ifstream(s->channel().path()).good());
}

// ---------------------------------------------------------------------------
// Parameters kept by the host.

Pelor::Glue::StoredParameters storedRecord(HostSession& s)
{
    // Reads the parameter record out of the handle that the session keeps, which also works after
    // the slave has ended. An unknown handle throws in at(). A handle of another size is reported,
    // and the copy is then limited to the smaller of the two sizes, so a short one leaves the rest
    // of the record at its defaults.
    Pelor::Glue::StoredParameters r;
    const auto& bytes = s.handles.at(s.parameterHandle);
    EXPECT_EQ(bytes.size(), sizeof r);
    std::memcpy(static_cast<void*>(&r), bytes.data(), std::min(bytes.size(), sizeof r));
    return r;
}

TEST_F(HostEmulator, HostTreeIsReadIntoTheParameterRecordAndReplayed)
{
    const std::string tree = treeItem("kAPm", "Pen & Ink") + treeItem("kLRe", "2") + treeItem("kLSA", "100") +
                             treeItem("kSap", "1") + treeItem("kSFa", "base64:QXJpYWw=");
    std::vector<unsigned char> first;
    // Each run has a session of its own, and the second does not get the first one's handle. Equal
    // bytes in both records therefore come from the tree, although the argument of runFilter
    // differs between the runs.
    for (int run = 0; run < 2; ++run) {
        // Without the texture library the signature the tree switches on is
        // not drawn, so the painting is the style's alone.
        SessionOptions o = options();
        o.environment.emplace_back("PELOR_RESOURCES_DIR", Pelor::Test::makeTempDir("no-library").string());
        auto s = session(o, smallDocument());
        s->parameterText = tree;
        s->launch();
        s->handshake();
        EXPECT_EQ(s->runFilter(run == 1), 0);
        EXPECT_EQ(s->waitExit(20s), 0);
        // This has to stop the test on failure, because storedRecord looks the handle up.
        ASSERT_NE(s->parameterHandle, 0u);
        const auto r = storedRecord(*s);
        EXPECT_EQ(r.styleCode, Pelor::Glue::StylePenInk);
        EXPECT_EQ(r.showDialog, 0) << "every start ends with the dialog flag clear";
        Pelor::Glue::FilterParameters set;
        r.copyStylesTo(set);
        EXPECT_EQ(set.penInk.reg, 2);
        EXPECT_FLOAT_EQ(set.penInk.smoothA, 0.0f);
        PostArtParamsToOptions(r.postArt, set.postArt);
        EXPECT_TRUE(set.postArt.sign.use);
        EXPECT_EQ(set.postArt.sign.fontFamily, QStringLiteral("Arial"));
        EXPECT_TRUE(s->result() == penAndInk(s->source(), set.penInk)) << "painted with the tree's options";
        if (run == 0)
            first = s->handles.at(s->parameterHandle);
        else
            EXPECT_EQ(s->handles.at(s->parameterHandle), first) << "the same tree gives the same record";
    }
}

// Every style through the channel: the host's tree names the style, the
// program paints with the options the host's record then holds, and the
// painting that comes back is the one the calculation thread of this process
// makes of the same document with the same record.
class HostEmulatorStyles : public HostEmulator, public ::testing::WithParamInterface<int> {
};

// Makes the reference picture without the channel: the document's RGBA bytes go into a plane, the
// plane into the source pyramid, the calculation thread paints with the options in `set`, and its
// working result is copied back out. paintedHere takes three colour planes from that and keeps the
// document's own transparency.
HostDocument paintedByTheThread(const HostDocument& d, int style, const Pelor::Glue::FilterParameters& set)
{
    Pelor::Test::coreApplication();
    return paintedHere(d, [&](const uint8_t* source, uint8_t* painted) {
        using namespace Pelor::DataStorage;
        const PixelFormat rgba({ChannelId::Red, ChannelId::Green, ChannelId::Blue, ChannelId::Alpha},
                               ElementType::UInt8);
        PixelPlane plane(rgba, Pelor::ISize(d.width, d.height));
        setData(plane, plane.rect(), source, 0, rgba);
        Pelor::DataUtils data;
        data.sourcePyramid.assign(plane);
        Pelor::CalcThread thread(&data);
        thread.livePreview = false;
        // Hands over the options of the one style asked for, before the thread starts. There is no
        // default case: a style missing here would leave the thread without options, so a new
        // style needs its line here as well.
        switch (style) {
        case Pelor::Filter::StyleOil: thread.setParams(set.oil); break;
        case Pelor::Filter::StyleComics: thread.setParams(set.comics); break;
        case Pelor::Filter::StylePenInk: thread.setParams(set.penInk); break;
        case Pelor::Filter::StyleLinocut: thread.setParams(set.linocut); break;
        case Pelor::Filter::StyleWatercolor: thread.setParams(set.watercolor); break;
        case Pelor::Filter::StylePastel: thread.setParams(set.pastel); break;
        case Pelor::Filter::StyleGouache: thread.setParams(set.gouache); break;
        case Pelor::Filter::StylePoints: thread.setParams(set.points); break;
        case Pelor::Filter::StyleStencil: thread.setParams(set.stencil); break;
        }
        thread.start();
        // The result is read below without a lock, which is correct only after the thread has
        // ended.
        thread.wait();
        EXPECT_FALSE(thread.progress.isCanceled());
        getData(data.workingResult, plane.rect(), painted, 0, rgba);
    });
}

TEST_P(HostEmulatorStyles, PaintAsTheCalculationThreadPaints)
{
    const int style = GetParam();
    auto s = session(options(), smallDocument());
    s->parameterText = treeItem("kAPm", Pelor::Filter::styleName(style));
    s->launch();
    s->handshake();
    EXPECT_EQ(s->runFilter(false), 0);
    EXPECT_EQ(s->waitExit(30s), 0);
    const auto r = storedRecord(*s);
    // The options are compared through the style that the host's tree named. If the record held
    // another style, the pictures below would differ for a reason that says nothing about the
    // painting.
    ASSERT_EQ(r.styleCode, style);
    Pelor::Glue::FilterParameters set;
    r.copyStylesTo(set);
    // Without this check, a program that returned the photo untouched and a thread that painted
    // nothing would agree with each other and pass.
    EXPECT_FALSE(s->result() == s->source()) << "the picture is painted";
    EXPECT_TRUE(s->result() == paintedByTheThread(s->source(), style, set));
}

// A picture of one tile (its planes' writes all ask for the same rectangle)
// comes back painted in every plane, as the calculation thread paints it:
// each plane's output goes back before the next plane's is asked for.
TEST_F(HostEmulator, APictureOfOneTileComesBackPaintedInEveryPlane)
{
    // The first size fills part of a tile and the second exactly one, the largest picture that
    // still fits a single tile.
    for (const QSize size : {QSize(40, 30), QSize(64, 64)}) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        auto s = session(options(), HostDocument::fromImage(testImage(size.width(), size.height()), "rgb8", false));
        s->launch();
        s->handshake();
        EXPECT_EQ(s->runFilter(false), 0);
        EXPECT_EQ(s->waitExit(30s), 0);
        const auto r = storedRecord(*s);
        Pelor::Glue::FilterParameters set;
        r.copyStylesTo(set);
        const HostDocument expected = paintedByTheThread(s->source(), r.styleCode, set);
        for (int p = 0; p < 3; ++p) {
            // Looks for one differing sample in the plane and stops at the first. If the expected
            // painting equalled the photo in some plane, the comparison below could not notice
            // that this plane had come back unpainted.
            bool painted = false;
            for (int y = 0; y < size.height() && !painted; ++y)
                for (int x = 0; x < size.width() && !painted; ++x)
                    painted = expected.at<uint8_t>(p, x, y) != s->source().at<uint8_t>(p, x, y);
            EXPECT_TRUE(painted) << "plane " << p << " of the painting differs from the photo";
        }
        EXPECT_TRUE(s->result() == expected);
    }
}

// The upper end of Range is excluded, so the styles run from 0 to kStyleCount - 1 and a style
// added to the count is tested without a change here.
INSTANTIATE_TEST_SUITE_P(Nine, HostEmulatorStyles, ::testing::Range(0, Pelor::Filter::kStyleCount),
                         [](const ::testing::TestParamInfo<int>& i) {
                             // Test names may not hold spaces or an ampersand, so "Pen & Ink" is
                             // replaced. The other names are used as they are, and a new style
                             // with such a character in its name needs the same treatment.
                             std::string name = Pelor::Filter::styleName(i.param);
                             return name == "Pen & Ink" ? std::string("PenInk") : name;
                         });

TEST_F(HostEmulator, UnknownStyleFailsTheStartWithoutTouchingTheImage)
{
    auto s = session(options(), smallDocument());
    s->parameterText = treeItem("kAPm", "Cubism");
    s->launch();
    s->handshake();
    // The thread runs without a style and paints nothing: a cancelled start.
    EXPECT_EQ(s->runFilter(false), -128);
    // A start that fails is an ordinary answer to the host. The process still ends with 0, unlike
    // the 15 of a broken channel.
    EXPECT_EQ(s->waitExit(20s), 0);
    EXPECT_EQ(s->callbackCounts[S2M_SetRectData], 0);
    EXPECT_EQ(storedRecord(*s).styleCode, -1);
}

TEST_F(HostEmulator, RefusedParameterTextsLeaveTheRecordAsItWas)
{
    // The host's handle already holds a record of an earlier application in
    // pen and ink; the tree that should replace it is refused.
    Pelor::Glue::StoredParameters earlier;
    // Only these two fields are set; the options stay at the record's defaults, which is why the
    // picture at the end is compared with a plain OutlineParams and not with the Default preset.
    earlier.styleCode = Pelor::Glue::StylePenInk;
    earlier.showDialog = 0;
    // The handle gets exactly the record's size. A smaller one would be replaced by the program,
    // as HandleTooSmallForTheRecordIsReplaced shows, and the earlier record would be lost for
    // another reason.
    std::vector<unsigned char> bytes(sizeof earlier);
    std::memcpy(bytes.data(), static_cast<const void*>(&earlier), sizeof earlier);
    // A tree one child 60,000 levels deep then a sibling once overflowed the
    // slave's stack; bytes that are no text (here a quoted text with an
    // escape the reader does not know) are refused too.
    std::string deep;
    // Each level opens with 4 bytes and closes with 2, and the sibling adds 4: 60,000 * 6 + 4 =
    // 360,004 bytes, the length that the main log must name for this text.
    for (int i = 0; i < 60000; ++i)
        deep += "k {\n";
    for (int i = 0; i < 60000; ++i)
        deep += "}\n";
    deep += "b 1\n";
    const std::string binary("\x89PNG\r\n\x1a\n\xff\xd8 \"\\q\x01\x02\"\n", 20);
    // The first 20 characters of the item for "Oil" end after the value's line and before the key,
    // with the brace still open. The text names a style, yet it must be refused as a whole and not
    // read as far as it goes.
    for (const std::string& text : {std::string("#include \"/etc/passwd\"\n"), treeItem("kAPm", "Oil").substr(0, 20),
                                    deep, binary}) {
        auto s = session(options(), smallDocument());
        s->handles[0x77770] = bytes;
        s->parameterHandle = 0x77770;
        s->parameterText = text;
        s->launch();
        s->handshake();
        EXPECT_EQ(s->runFilter(false), 0);
        EXPECT_EQ(s->waitExit(20s), 0);
        EXPECT_NE(channelLog(*s).find("read_parameters_from_host : parameter text of"), std::string::npos);
        EXPECT_NE(readText(s->mainLogPath()).find("The host's parameter tree of " + std::to_string(text.size()) +
                                                  " bytes cannot be read"),
                  std::string::npos);
        EXPECT_EQ(storedRecord(*s).styleCode, Pelor::Glue::StylePenInk);
        // The earlier record's options: each at the record's default.
        EXPECT_TRUE(s->result() == penAndInk(s->source(), OutlineParams()));
    }
}

TEST_F(HostEmulator, ParameterLengthBeyondOneStreamEndsTheSlave)
{
    auto s = session(options(), smallDocument());
    s->launch();
    s->handshake();
    s->intercept = [](HostSession& h, int32_t code) {
        if (code != S2M_ReadParameters)
            return false;
        TreeLengthRecord reply;
        // 0x80000000 is 2,147,483,648, one more than a signed 32-bit number can hold. The slave
        // must refuse the length itself: no text follows this reply.
        reply.length = 0x80000000u;
        h.channel().postRecord(M2S_Int32, reply);
        return true;
    };
    EXPECT_THROW(s->runFilter(false), ChannelError);
    EXPECT_EQ(s->waitExit(20s), 15);
    EXPECT_NE(channelLog(*s).find("RpcSlaveBroker: data size > RpcMsgPad::MaxDataStreamSize"), std::string::npos);
}

TEST_F(HostEmulator, HandleTooSmallForTheRecordIsReplaced)
{
    auto s = session(options(), smallDocument());
    // The fill byte is a marker: a write by the program into this handle would show in the
    // comparison below.
    s->handles[0x99990] = std::vector<unsigned char>(100, 0xAB);
    s->parameterHandle = 0x99990;
    s->launch();
    s->handshake();
    EXPECT_EQ(s->selector(M2S_Parameters).result, 0);
    EXPECT_NE(s->parameterHandle, 0x99990u);
    EXPECT_EQ(s->handles.at(0x99990), std::vector<unsigned char>(100, 0xAB)) << "the host's handle is left alone";
    // The new record has been through the parameters call alone. The flag is set at this point and
    // is cleared by a start, as the tests above with a start see it.
    EXPECT_EQ(storedRecord(*s).showDialog, 1);
    s->post(M2S_Stop);
    EXPECT_EQ(s->waitExit(20s), 0);
}

// The emulator's command line as a host's stored parameters see it: the
// tree in --params is replaced by the one the program hands back only after
// an application it ended with noErr. A start that fails (a style the
// program refuses, -128), the About box and a window left without OK (the
// window end-to-end test) leave the file's bytes as they were, also where
// --style or --option put items into the tree the program was given (the
// file took them whatever the result). The first run makes the file.
TEST(HostEmulatorCommandLine, TheStoredParametersChangeAfterAFinishedApplicationAlone)
{
    Pelor::Test::coreApplication();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString photo = dir.filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(testImage(32, 24).save(photo));
    const QString params = dir.filePath(QStringLiteral("params.info"));
    // A file that cannot be opened gives an empty array. The stored trees are not empty, so a
    // missing file fails the comparison instead of passing as unchanged.
    const auto bytesOf = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    int runs = 0;
    // The emulator's result line ("result: -128"), or "none".
    const auto run = [&](const QStringList& more) {
        // The counter gives each run a directory of its own, so no run meets the logs of an
        // earlier one.
        const QString work = dir.filePath(QStringLiteral("logs%1").arg(++runs));
        const Pelor::Test::ChildRun child = Pelor::Test::runChild(
            QStringLiteral(PELOR_HOSTEMU),
            QStringList{QStringLiteral("--slave"), QStringLiteral(PELOR_PROGRAM), QStringLiteral("--params"), params,
                        QStringLiteral("--work-dir"), work, QStringLiteral("--no-trace")} +
                more);
        for (const QByteArray& line : child.output.split('\n'))
            if (line.startsWith("result: "))
                return line.toStdString();
        // A run without a result line returns the child's error output, which then appears in the
        // failed comparison with the expected text.
        return std::string("none: ") + child.errors.toStdString();
    };
    const QString output = dir.filePath(QStringLiteral("painted.png"));
    const QStringList paint{QStringLiteral("--input"), photo, QStringLiteral("--output"), output};
    ASSERT_EQ(run(paint + QStringList{QStringLiteral("--style"), QStringLiteral("pen")}), "result: 0");
    const QByteArray pen = bytesOf(params);
    ASSERT_TRUE(pen.contains("Pen & Ink")) << pen.toStdString();
    // The same tree with a style no program paints.
    QByteArray cubism = pen;
    // The stored file is the program's own, with the style's name exchanged. The refusal can so
    // come only from the style and not from the form of the tree.
    cubism.replace("Pen & Ink", "Cubism");
    struct Row {
        const char* name;
        QByteArray stored;
        QStringList arguments;
        const char* result;
        // Also decides whether the output file is expected: in these rows a picture is written
        // exactly when the tree is replaced.
        bool replaced;
    };
    const std::vector<Row> rows = {
        {"About, with a style given", pen, {QStringLiteral("--about"), QStringLiteral("--style"), QStringLiteral("oil")},
         "result: 0", false},
        {"a style the program refuses, with an option given", cubism,
         paint + QStringList{QStringLiteral("--option"), QStringLiteral("kSap=true")}, "result: -128", false},
        {"a style given, painted", pen, paint + QStringList{QStringLiteral("--style"), QStringLiteral("oil")},
         "result: 0", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        {
            // The braces close the file before the emulator starts. Qt buffers the writes, so the
            // child could otherwise read a file that is still empty.
            QFile f(params);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(f.write(row.stored), row.stored.size());
        }
        // A picture left by an earlier run would make the checks for the output file below say
        // nothing about this row.
        QFile::remove(output);
        EXPECT_EQ(run(row.arguments), row.result);
        const QByteArray after = bytesOf(params);
        if (row.replaced) {
            // The stored tree named "Pen & Ink", so finding "Oil" shows that the file now holds
            // the tree of this run.
            EXPECT_TRUE(after.contains("Oil")) << after.toStdString();
            EXPECT_TRUE(QFile::exists(output));
        } else {
            EXPECT_EQ(after, row.stored) << after.toStdString();
            EXPECT_FALSE(QFile::exists(output));
        }
    }
}

} // namespace

} // namespace HostEmulatorTestFile
