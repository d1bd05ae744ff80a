// The slave's state machine over a real channel: its outer state performs
// the handshake on entry and releases the channel on exit; commands must come
// in an order the host interface allows.

#include "tests/RPC/ChannelTestSupport.h"

#include "RPC/GlueMachine.h"

#include <cstdlib>

// Names of this file, apart from those of the files it is compiled with.
namespace GlueMachineTestFile {

using namespace Pelor;
using namespace Pelor::Glue;
using namespace Pelor::RPC;
using Pelor::HostEmu::MasterChannel;
using Pelor::Test::MasterThread;
using Pelor::Test::MasterTimeout;

namespace {

// Set ahead of the tests registered below, which compare the log's exact lines.
const bool traceOn = [] {
    ::setenv("PELOR_RPC_LOG", "1", 1);
    return true;
}();

// Counts occurrences that do not overlap. The search resumes after each match by the length of
// what, which therefore must not be empty.
size_t count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t pos = 0; (pos = text.find(what, pos)) != std::string::npos; pos += what.size())
        ++n;
    return n;
}

// The machine and the broker are shared by the whole process, so each test has to leave both
// released for the next one.
class Machine : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = Pelor::Test::makeTempDir("machine");
        logPath_ = dir_ / "channel.log";
        // The log is directed to this test's own directory before the channel exists, so counts of
        // its lines are not disturbed by other tests.
        set_log_files(logPath_.c_str());
        channel_ = std::make_unique<MasterChannel>();
    }
    void TearDown() override
    {
        // Stopping is allowed when the machine has already terminated or was not started, as
        // several tests leave it so.
        stopGlueMachine();
        // A failed handshake runs no outer exit, so the broker is released here as well.
        RpcSlaveBroker::instance().doneBroker();
    }
    // Starts the machine while the master answers the handshake.
    void start()
    {
        M2S_InitRecord init;
        // The first message is posted before the machine starts, so it is waiting when the
        // handshake begins.
        channel_->postRecord(M2S_Init, init);
        // startGlueMachine blocks this thread until the handshake is done, so the master's half
        // needs its own: it waits for S2M_Inited and answers with M2S_Parameters.
        MasterThread master(*channel_, [](MasterChannel& m) {
            EXPECT_EQ(m.wait(MasterTimeout, nullptr), S2M_Inited);
            m.post(M2S_Parameters);
        });
        ASSERT_TRUE(startGlueMachine(channel_->path().c_str()));
        master.join();
        // A failure on the master's thread is kept as text and reported here, after the join.
        ASSERT_EQ(master.error(), "");
    }
    std::string log() const { return Pelor::Test::readText(logPath_); }

    std::filesystem::path dir_, logPath_;
    std::unique_ptr<MasterChannel> channel_;
};

// Gives an empty string when nothing is thrown, so comparing with an expected message also fails
// if the exception is missing.
std::string thrownText(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST_F(Machine, StartsInIdleAfterOneHandshake)
{
    start();
    EXPECT_STREQ(activeGlueState(), "State_Idle");
    EXPECT_FALSE(isGlueMachineTerminated());
    EXPECT_EQ(count(log(), "Slave: State_Active - 1\n"), 1u);
    EXPECT_EQ(count(log(), "Slave: State_Active - 2\n"), 1u);
    EXPECT_EQ(count(log(), "connectToMaster() : OK\n"), 1u);
}

TEST_F(Machine, CallsReturnToIdleWithoutLeavingTheOuterState)
{
    start();
    // Each command enters its own state, and Ev_Return leads back to idle, from where the next
    // command is accepted.
    postGlueEvent(Ev_Parameters());
    EXPECT_STREQ(activeGlueState(), "State_Parameters");
    postGlueEvent(Ev_Return());
    postGlueEvent(Ev_Prepare());
    EXPECT_STREQ(activeGlueState(), "State_Prepare");
    postGlueEvent(Ev_Return());
    postGlueEvent(Ev_Start());
    EXPECT_STREQ(activeGlueState(), "State_Start");
    postGlueEvent(Ev_Return());
    postGlueEvent(Ev_Continue());
    EXPECT_STREQ(activeGlueState(), "State_Continue");
    postGlueEvent(Ev_Return());
    EXPECT_STREQ(activeGlueState(), "State_Idle");
    // No exit line means the channel stayed connected through the four calls, without a new
    // handshake.
    EXPECT_EQ(count(log(), "~State_Active"), 0u);
    EXPECT_TRUE(RpcSlaveBroker::instance().initialised());
}

// The parameter picks the event: 0 is about, 1 is finish and 2 the alien call.
class MachineEnd : public Machine, public ::testing::WithParamInterface<int> {};

TEST_P(MachineEnd, AboutFinishAndAlienCallTerminate)
{
    start();
    switch (GetParam()) {
    case 0:
        postGlueEvent(Ev_About());
        break;
    case 1:
        postGlueEvent(Ev_Finish());
        break;
    default:
        postGlueEvent(Ev_AlienCall());
        break;
    }
    // The event itself does not end the machine; the following Ev_Return does, so the call can
    // still use the channel.
    EXPECT_FALSE(isGlueMachineTerminated());
    postGlueEvent(Ev_Return());
    EXPECT_TRUE(isGlueMachineTerminated());
    EXPECT_STREQ(activeGlueState(), "");
    EXPECT_FALSE(RpcSlaveBroker::instance().initialised()) << "the exit released the channel";
    const std::string text = log();
    EXPECT_EQ(count(text, "Slave: ~State_Active - 1\n"), 1u);
    // The last Ev_Return line is taken, to show that the exit began after the return and not at
    // the event before it.
    const size_t ret = text.rfind("Slave: Ev_Return\n");
    const size_t exit1 = text.find("Slave: ~State_Active - 1\n");
    const size_t exit2 = text.find("Slave: ~State_Active - 2\n");
    EXPECT_LT(ret, exit1);
    EXPECT_LT(exit1, exit2);
    // The exit posts the master's semaphore.
    EXPECT_TRUE(channel_->tryTake());
    // Any further event is out of order.
    EXPECT_EQ(thrownText([] { postGlueEvent(Ev_Start()); }), "Unconsumed event");
}

INSTANTIATE_TEST_SUITE_P(Calls, MachineEnd, ::testing::Values(0, 1, 2));

TEST_F(Machine, EventsOutOfOrderAreUnconsumed)
{
    start();
    // Idle has no call to return from.
    EXPECT_EQ(thrownText([] { postGlueEvent(Ev_Return()); }), "Unconsumed event");
    EXPECT_STREQ(activeGlueState(), "State_Idle");
    postGlueEvent(Ev_Start());
    // While one call is active, neither a second command nor the same one again is accepted; it
    // must return first.
    EXPECT_EQ(thrownText([] { postGlueEvent(Ev_Start()); }), "Unconsumed event");
    EXPECT_EQ(thrownText([] { postGlueEvent(Ev_About()); }), "Unconsumed event");
    EXPECT_STREQ(activeGlueState(), "State_Start") << "the machine stays where it was";
    postGlueEvent(Ev_Return());
    EXPECT_STREQ(activeGlueState(), "State_Idle");
}

TEST_F(Machine, StopRunsTheOuterExit)
{
    start();
    // No Ev_Return is needed: stopping an idle machine still runs the outer exit, releases the
    // broker and posts the semaphore.
    stopGlueMachine();
    EXPECT_TRUE(isGlueMachineTerminated());
    EXPECT_EQ(count(log(), "Slave: ~State_Active - 2\n"), 1u);
    EXPECT_FALSE(RpcSlaveBroker::instance().initialised());
    EXPECT_TRUE(channel_->tryTake());
}

TEST_F(Machine, FailedHandshakeLeavesNoMachineAndNoExit)
{
    // A first message other than M2S_Init.
    channel_->post(M2S_Start);
    // No master thread is needed, since the first message already fails the handshake. The log
    // line below gives both codes: 8 received, 3 expected.
    EXPECT_EQ(thrownText([&] { startGlueMachine(channel_->path().c_str()); }), "Error connecting to master");
    EXPECT_TRUE(isGlueMachineTerminated());
    // The outer state was not fully entered, so its exit must not run.
    EXPECT_EQ(count(log(), "~State_Active"), 0u);
    EXPECT_NE(log().find("message_code() == 8, expected 3 [M2S_Init]\n"), std::string::npos);
}

TEST_F(Machine, EntryPointIndexOutsideTheTableIsRefused)
{
    M2S_InitRecord init;
    // The index arrives with the master's first record and is checked before the slave replies, so
    // the untaken semaphore below shows that S2M_Inited was not sent.
    init.entryPoint = 2;
    channel_->postRecord(M2S_Init, init);
    EXPECT_EQ(thrownText([&] { startGlueMachine(channel_->path().c_str()); }), "Entry point index 2 out of range");
    EXPECT_TRUE(isGlueMachineTerminated());
    EXPECT_FALSE(channel_->tryTake()) << "nothing was sent";
}

} // namespace GlueMachineTestFile
