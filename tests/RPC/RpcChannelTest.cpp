// The slave channel against the host emulator's master end: handshake turns,
// record loading, data streams and their block rules, the failures that end a
// call, and the channel log's helpers.

#include "tests/RPC/ChannelTestSupport.h"
#include "tests/RPC/InProcessHost.h"

#include "RPC/GlueAPI.h"
#include "RPC/RpcErrors.h"

#include <boost/interprocess/exceptions.hpp>
#include <boost/property_tree/ptree.hpp>

#include <cstdlib>
#include <cstring>
#include <numeric>
#include <optional>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace RpcChannelTestFile {

using namespace Pelor;
using namespace Pelor::RPC;
using Pelor::HostEmu::MasterChannel;
using Pelor::Test::MasterThread;
using Pelor::Test::MasterTimeout;

namespace {

// Traces are on for this program, so that trace lines can be checked.
const bool traceOn = [] {
    ::setenv("PELOR_RPC_LOG", "1", 1);
    return true;
}();

std::vector<unsigned char> pattern(size_t n, unsigned seed = 7)
{
    std::vector<unsigned char> bytes(n);
    unsigned v = seed;
    for (auto& b : bytes) {
        v = v * 1103515245u + 12345u;
        b = static_cast<unsigned char>(v >> 16);
    }
    return bytes;
}

std::string thrownText(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

class Channel : public Pelor::Test::ChannelFixture {};

} // namespace

TEST(ChannelLog, TraceSwitchFollowsTheVariable)
{
    struct Case {
        const char* value;
        bool on;
    } cases[] = {{nullptr, false}, {"0", false}, {"no", false}, {"No", false}, {"off", false}, {"OFF", false},
                 {"oFf", false},   {"on", true}, {"ON", true},  {"1", true},   {"yes", true}, {"", true}};
    for (const Case& c : cases)
        EXPECT_EQ(rpc_trace_switch_from(c.value), c.on) << (c.value ? c.value : "(unset)");
}

TEST(ChannelLog, FourCharacterCodesAsText)
{
    const uint32_t abcd = 'A' << 24 | 'B' << 16 | 'C' << 8 | 'D';
    EXPECT_EQ(code_to_string(abcd), "ABCD");
    EXPECT_EQ(code_to_string(0x41424300u), "0x41424300");
    EXPECT_EQ(code_to_string(0x7F414243u), "\x7F" "ABC"); // 0x7F counts as a character here
    EXPECT_EQ(code_to_string(0x80414243u), "0x80414243");
    EXPECT_EQ(code_from_string("ABCD"), abcd);
    EXPECT_EQ(code_from_string("0x010"), 16u);
    EXPECT_EQ(code_from_string("0x"), 0u);
    EXPECT_EQ(code_from_string("0x6B41506D"), 0x6B41506Du);
    EXPECT_EQ(code_from_string("0x1Fa"), code_from_string("0x1fA"));
    // Four characters are always characters, also when they begin with "0x".
    EXPECT_EQ(code_from_string("0x1A"), uint32_t('0' << 24 | 'x' << 16 | '1' << 8 | 'A'));
    EXPECT_EQ(code_from_string("ABC"), 0u);
    EXPECT_EQ(code_to_display(abcd), "'ABCD'");
    EXPECT_EQ(code_to_display(7), "0x7");
    for (uint32_t code : {0x6B41506Du /* kAPm */, 0x20202020u, 0x7E7E7E7Eu})
        EXPECT_EQ(code_from_string(code_to_string(code)), code);
}

TEST(ChannelNames, SemaphoresAreNamedAfterTheLastPathComponent)
{
    EXPECT_EQ(semaphoreName("/tmp/x/chan42", "_m"), "/chan42_m");
    EXPECT_EQ(semaphoreName("chan42", "_s"), "/chan42_s");
    EXPECT_EQ(semaphoreName("C:\\dir\\chan42", "_s"), "/chan42_s");
    EXPECT_EQ(semaphoreName("/a/b\\c/chan", "_m"), "/chan_m");
}

TEST(ChannelRecords, LoadChecksTheSizeField)
{
    struct Eight {
        uint32_t size = 8;
        int32_t value = 0;
    };
    unsigned char payload[16] = {8, 0, 0, 0, 42, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    Eight r;
    loadSimpleMessage(&r, r.size, payload, 16); // a longer payload is accepted
    EXPECT_EQ(r.value, 42);
    payload[0] = 12;
    EXPECT_EQ(thrownText([&] { loadSimpleMessage(&r, r.size, payload, 16); }),
              "SimpleMsgBase::load failed -- invalid size");
    payload[0] = 8;
    EXPECT_EQ(thrownText([&] { loadSimpleMessage(&r, r.size, payload, 4); }),
              "SimpleMsgBase::load failed -- small buffer");
    EXPECT_EQ(thrownText([&] { loadSimpleMessage(&r, r.size, payload, 2); }),
              "SimpleMsgBase::load failed -- small buffer");
}

TEST_F(Channel, MessageAndAnswerAlternate)
{
    open();
    MasterThread master(*master_, [](MasterChannel& m) {
        EXPECT_EQ(m.wait(MasterTimeout, nullptr), S2M_Inited);
        auto rec = m.load<S2M_InitedRecord>();
        EXPECT_EQ(rec.pid, 4242);
        Int32Record answer;
        answer.value = 99;
        m.postRecord(M2S_Int32, answer);
        EXPECT_EQ(m.wait(MasterTimeout, nullptr), S2M_TestAbort);
        EXPECT_EQ(m.dataSize(), 0u);
        m.post(M2S_Void);
    });
    S2M_InitedRecord inited;
    inited.pid = 4242;
    ASSERT_TRUE(broker().send_record(S2M_Inited, inited));
    EXPECT_EQ(broker().message_code(), M2S_Int32);
    Int32Record answer;
    broker().load_message(answer);
    EXPECT_EQ(answer.value, 99);
    ASSERT_TRUE(broker().send_message(S2M_TestAbort, nullptr, 0));
    EXPECT_EQ(broker().message_code(), M2S_Void);
    master.join();
    EXPECT_EQ(master.error(), "");
    EXPECT_NE(log().find("[S]: RpcSlaveBroker::send_message( 262 )\n"), std::string::npos);
}

TEST_F(Channel, CounterModeCarriesTheSameTurns)
{
    HostEmu::ChannelOptions options;
    options.counterMode = true;
    open(options);
    MasterThread master(*master_, [](MasterChannel& m) {
        for (int i = 0; i < 50; ++i) {
            EXPECT_EQ(m.wait(MasterTimeout, nullptr), S2M_Progress);
            m.post(M2S_Void);
        }
    });
    ProgressRecord progress;
    for (int i = 0; i < 50; ++i) {
        progress.done = i;
        ASSERT_TRUE(broker().send_record(S2M_Progress, progress));
        ASSERT_EQ(broker().message_code(), M2S_Void);
    }
    master.join();
    EXPECT_EQ(master.error(), "");
    EXPECT_NE(log().find("post_flag_master(), "), std::string::npos);
}

TEST_F(Channel, PayloadOfExactlyFourMebibytes)
{
    open();
    auto bytes = pattern(RpcMsgPad::MaxDataSize);
    MasterThread master(*master_, [&](MasterChannel& m) {
        EXPECT_EQ(m.wait(MasterTimeout, nullptr), S2M_DataStream);
        EXPECT_EQ(m.dataSize(), bytes.size());
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), m.data()));
        m.post(M2S_Void);
    });
    EXPECT_TRUE(broker().send_message(S2M_DataStream, bytes.data(), uint32_t(bytes.size())));
    master.join();
    EXPECT_EQ(master.error(), "");
}

TEST_F(Channel, OversizedPayloadIsRefusedBeforeAnythingIsWritten)
{
    HostEmu::ChannelOptions options;
    options.maxDataSize = 64 * 1024;
    open(options);
    std::vector<unsigned char> bytes(64 * 1024 + 1);
    std::string text = thrownText([&] { broker().send_message(S2M_DataStream, bytes.data(), uint32_t(bytes.size())); });
    EXPECT_EQ(text.rfind("ASSERTION FAILED: RPC/RpcSlaveBroker:", 0), 0u) << text;
    EXPECT_NE(text.find("buff_len <= pad()->get_max_data_size()"), std::string::npos) << text;
    EXPECT_EQ(master_->code(), 0);
    EXPECT_NE(log().find("buff_len <= pad()->get_max_data_size()"), std::string::npos);
    EXPECT_NE(thrownText([&] { broker().send_message(M2S_Void, nullptr, 0); }).find("S2M_First < id && id < S2M_Last"),
              std::string::npos);
    EXPECT_NE(thrownText([&] { broker().send_message(S2M_Progress, nullptr, 8); }).find("buff"), std::string::npos);
}

TEST_F(Channel, StopInTheFileRefusesEverySend)
{
    open();
    master_->post(M2S_Stop);
    ASSERT_TRUE(broker().slave_wait(1000));
    EXPECT_EQ(thrownText([&] { broker().send_message(S2M_TestAbort, nullptr, 0); }),
              "send_message: M2S_Stop encountered");
    EXPECT_EQ(master_->code(), M2S_Stop);
    EXPECT_FALSE(master_->tryTake());
}

TEST_F(Channel, SlaveWaitTimesOutWithoutASignal)
{
    open();
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(broker().slave_wait(100));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(90));
}

struct StreamCase {
    const char* name;
    uint64_t size;
    uint32_t maxDataSize;
    int blocks;
};

class ChannelStream : public Pelor::Test::ChannelFixture, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(ChannelStream, ReceivedBlocksArriveWhole)
{
    const StreamCase& c = GetParam();
    HostEmu::ChannelOptions options;
    options.maxDataSize = c.maxDataSize;
    open(options);
    auto bytes = pattern(size_t(c.size), 3);
    int clearToSend = 0;
    MasterThread master(*master_, [&](MasterChannel& m) {
        EXPECT_EQ(m.wait(MasterTimeout, nullptr), S2M_GetRectData);
        // the first block answers the request, each further one a clear-to-send
        const uint64_t limit = m.blockLimit();
        for (uint64_t off = 0, block = 0; off < bytes.size(); ++block) {
            if (block > 0) {
                EXPECT_EQ(m.wait(MasterTimeout, nullptr), S2M_ClearToSend);
                ++clearToSend;
            }
            uint32_t n = uint32_t(std::min<uint64_t>(limit, bytes.size() - off));
            m.post(M2S_DataStream, bytes.data() + off, n, uint32_t(block));
            off += n;
        }
        EXPECT_EQ(m.wait(MasterTimeout, nullptr), S2M_TestAbort);
        m.post(M2S_Void);
    });
    RectRecord request;
    broker().send_record(S2M_GetRectData, request);
    std::vector<unsigned char> received(bytes.size());
    EXPECT_TRUE(broker().receive_data_block(received.data(), received.size()));
    EXPECT_EQ(received, bytes);
    broker().send_message(S2M_TestAbort, nullptr, 0);
    master.join();
    EXPECT_EQ(master.error(), "");
    EXPECT_EQ(clearToSend, c.blocks - 1);
}

TEST_P(ChannelStream, SentBlocksFitTheDataArea)
{
    const StreamCase& c = GetParam();
    HostEmu::ChannelOptions options;
    options.maxDataSize = c.maxDataSize;
    open(options);
    auto bytes = pattern(size_t(c.size), 5);
    std::vector<unsigned char> got;
    MasterThread master(*master_, [&](MasterChannel& m) {
        EXPECT_EQ(m.wait(MasterTimeout, nullptr), S2M_SetRectData);
        m.post(M2S_ClearToSend);
        got = m.receiveStream(bytes.size(), MasterTimeout, nullptr);
        m.post(M2S_Void);
    });
    RectRecord request;
    broker().send_record(S2M_SetRectData, request);
    EXPECT_TRUE(broker().send_data_block(bytes.data(), bytes.size()));
    EXPECT_EQ(broker().message_code(), M2S_Void);
    master.join();
    EXPECT_EQ(master.error(), "");
    EXPECT_EQ(got, bytes);
    size_t blocks = 0;
    for (size_t pos = 0; (pos = log().find("send_message( 271 ", pos)) != std::string::npos; ++pos)
        ++blocks;
    EXPECT_EQ(blocks, size_t(c.blocks));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ChannelStream,
    ::testing::Values(StreamCase{"OneByte", 1, RpcMsgPad::MaxDataSize, 1},
                      StreamCase{"ExactlyFourMiB", RpcMsgPad::MaxDataSize, RpcMsgPad::MaxDataSize, 1},
                      StreamCase{"FourMiBAndOne", RpcMsgPad::MaxDataSize + 1, RpcMsgPad::MaxDataSize, 2},
                      StreamCase{"SmallDataArea", 200000, 65536, 4},
                      StreamCase{"LargerDataAreaStillFourMiBBlocks", 9u << 20, 8u << 20, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Channel, EmptyAndOversizedStreams)
{
    open();
    unsigned char byte = 0;
    EXPECT_FALSE(broker().receive_data_block(&byte, 0));
    EXPECT_FALSE(broker().receive_data_block(nullptr, 10));
    EXPECT_TRUE(broker().send_data_block(&byte, 0));
    EXPECT_FALSE(broker().send_data_block(nullptr, 10));
    EXPECT_EQ(master_->code(), 0); // nothing was sent
    EXPECT_EQ(thrownText([&] { broker().receive_data_block(&byte, RpcMsgPad::MaxDataStreamSize + 1); }),
              "RpcSlaveBroker: data size > RpcMsgPad::MaxDataStreamSize");
    EXPECT_EQ(thrownText([&] { broker().send_data_block(&byte, RpcMsgPad::MaxDataStreamSize + 1); }),
              "RpcSlaveBroker: data size > RpcMsgPad::MaxDataStreamSize");
}

struct BadBlock {
    const char* name;
    int32_t code;
    uint32_t size;
    uint32_t block;
    const char* condition;
};

class ChannelBadBlock : public Pelor::Test::ChannelFixture, public ::testing::WithParamInterface<BadBlock> {};

TEST_P(ChannelBadBlock, IsRefusedWithItsCheck)
{
    const BadBlock& c = GetParam();
    open();
    std::vector<unsigned char> block(c.size, 0xAB);
    master_->post(c.code, block.data(), c.size, c.block);
    ASSERT_TRUE(broker().slave_wait(1000));
    std::vector<unsigned char> into(100);
    std::string text = thrownText([&] { broker().receive_data_block(into.data(), into.size()); });
    EXPECT_NE(text.find(c.condition), std::string::npos) << text;
    EXPECT_NE(log().find(std::string("ASSERTION FAILED: RPC/RpcSlaveBroker:")), std::string::npos);
    EXPECT_EQ(into, std::vector<unsigned char>(100, 0)) << "nothing is copied from a refused block";
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, ChannelBadBlock,
    ::testing::Values(BadBlock{"WrongCode", M2S_Void, 10, 0, "message_code() == M2S_DataStream"},
                      BadBlock{"EmptyBlock", M2S_DataStream, 0, 0, "block_size > 0"},
                      BadBlock{"WrongBlockNumber", M2S_DataStream, 10, 1, "bnum == block_number"},
                      BadBlock{"LongerThanTheStream", M2S_DataStream, 101, 0, "block_size <= size"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Channel, BlockClaimingMoreThanTheDataAreaIsRefused)
{
    open();
    master_->pad().setDataSize(RpcMsgPad::MaxDataSize + 1);
    master_->pad().setMessageCode(M2S_DataStream);
    std::vector<unsigned char> into(RpcMsgPad::MaxDataSize + 100);
    EXPECT_NE(thrownText([&] { broker().receive_data_block(into.data(), into.size()); })
                  .find("block_size <= RpcMsgPad::MaxDataSize"),
              std::string::npos);
}

TEST_F(Channel, AnswersOutsideTheMasterRangeAreSynchronizationErrors)
{
    for (int32_t bad : {1, 130, 0, 5000}) {
        open();
        MasterThread master(*master_, [bad](MasterChannel& m) {
            m.wait(MasterTimeout, nullptr);
            m.post(bad);
        });
        EXPECT_EQ(thrownText([&] { broker().send_message(S2M_TestAbort, nullptr, 0); }),
                  "RpcSlaveBroker: Synchronization error")
            << bad;
        master.join();
        TearDown();
    }
}

TEST_F(Channel, SignalWithoutAnAnswerIsRetriedOnceThenRefused)
{
    open();
    // The master wakes the slave but leaves the slave's own code in the file.
    MasterThread master(*master_, [](MasterChannel& m) {
        m.wait(MasterTimeout, nullptr);
        m.post(S2M_TestAbort);
    });
    EXPECT_EQ(thrownText([&] { broker().send_message(S2M_TestAbort, nullptr, 0); }),
              "RpcSlaveBroker: Synchronization error");
    master.join();
    EXPECT_NE(log().find("___ slave sync: yield ___\n"), std::string::npos);
}

TEST_F(Channel, HostErrorEndsTheWait)
{
    open();
    master_->pad().setField(RpcMsgPad::OffHostError, 1);
    EXPECT_EQ(thrownText([&] { broker().send_message(S2M_TestAbort, nullptr, 0); }),
              "Fatal error in host process\nCan't continue");
}

TEST_F(Channel, SilentMasterTimesOutAndTheChannelStaysFailed)
{
    open();
    broker().setAnswerTimeout(1);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(thrownText([&] { broker().send_message(S2M_TestAbort, nullptr, 0); }), "RpcSlaveBroker: Timeout");
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1000));
    EXPECT_TRUE(master_->tryTake());
    // The timed-out channel is in no known state: a later message (a
    // destructor giving a handle back) fails at once, and posts nothing.
    EXPECT_EQ(thrownText([&] { broker().send_message(S2M_TestAbort, nullptr, 0); }), "RpcSlaveBroker: Timeout");
    EXPECT_FALSE(master_->tryTake());
}

TEST_F(Channel, UntimedWaitOutlastsTheTimeout)
{
    open();
    broker().setAnswerTimeout(1);

    // The master answers only once the slave has waited past its timeout
    // and said that it goes on waiting.
    const auto timeoutPassed = [this] { return log().find("... ignoring timeout ...\n") != std::string::npos; };
    MasterThread master(*master_, [&timeoutPassed](MasterChannel& m) {
        m.wait(MasterTimeout, nullptr);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(Pelor::Test::kEventWaitMs);
        while (!timeoutPassed() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        m.post(M2S_ColorServicesReply);
    });
    EXPECT_TRUE(broker().send_message(S2M_ColorServices, nullptr, 0, RpcSlaveBroker::AnswerWait::Untimed));
    EXPECT_EQ(broker().message_code(), M2S_ColorServicesReply);
    master.join();
    EXPECT_TRUE(timeoutPassed());
}

// One answer of a scripted master: its code and payload.
struct Answer {
    int32_t code;
    std::vector<unsigned char> payload;
    uint32_t block = 0;
};

template <typename Record>
Answer answerRecord(int32_t code, const Record& record)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    return {code, std::vector<unsigned char>(bytes, bytes + record.size)};
}

Int32Record int32Of(int32_t value)
{
    Int32Record r;
    r.value = value;
    return r;
}

// A host procedure whose exchange goes on with a data stream or ends with a
// typed reply, and a master that answers one message of it with another
// code of the same size. The procedure refuses at that answer, in words,
// and sends nothing more: no block goes to a master that did not ask for
// it, and no wrong reply is taken as the host's.
struct WrongAnswer {
    const char* name;
    std::function<void()> call;
    std::vector<Answer> answers;    // the master's answers, in turn; one is wrong
    std::vector<int32_t> sentUntil; // the slave's messages up to the wrong answer
    const char* condition;
    uint32_t maxDataSize = RpcMsgPad::MaxDataSize;
};

void PrintTo(const WrongAnswer& c, std::ostream* out) { *out << c.name; }

class ChannelWrongAnswer : public Pelor::Test::ChannelFixture,
                           public ::testing::WithParamInterface<WrongAnswer> {};

TEST_P(ChannelWrongAnswer, StopsTheExchangeInWords)
{
    const WrongAnswer& c = GetParam();
    HostEmu::ChannelOptions options;
    options.maxDataSize = c.maxDataSize;
    open(options);
    std::vector<int32_t> seen;
    MasterThread master(*master_, [&](MasterChannel& m) {
        size_t next = 0;
        for (;;) {
            const int32_t code = m.wait(MasterTimeout, nullptr);
            seen.push_back(code);
            // The test's closing message.
            if (code == S2M_TestAbort) {
                m.postRecord(M2S_Boolean, BooleanRecord{});
                return;
            }
            if (next < c.answers.size()) {
                const Answer& a = c.answers[next++];
                m.post(a.code, a.payload.data(), uint32_t(a.payload.size()), a.block);
            } else {
                m.post(M2S_Void);
            }
        }
    });
    const std::string text = thrownText(c.call);
    broker().send_message(S2M_TestAbort, nullptr, 0);
    master.join();
    EXPECT_EQ(master.error(), "");
    EXPECT_NE(text.find(c.condition), std::string::npos) << "refused with: \"" << text << "\"";
    EXPECT_NE(log().find(std::string("ASSERTION FAILED: RPC/")), std::string::npos);
    std::vector<int32_t> expected = c.sentUntil;
    expected.push_back(S2M_TestAbort);
    EXPECT_EQ(seen, expected) << "the slave sent nothing after the wrong answer";
}

const std::vector<unsigned char> fourBytes{1, 2, 3, 4};

// A procedure of a suite the slave acquires from the host first.
template <typename Suite>
const Suite& acquired(const char* name)
{
    const void* table = nullptr;
    EXPECT_EQ(Glue::basicSuite()->AcquireSuite(name, 2, &table), 0);
    return *static_cast<const Suite*>(table);
}
const char* const descriptorSuite = "df135115-c769-11d0-8079-00c04fd7ec47";
const char* const controlSuite = "bc1e4d70-f953-11d0-8d9f-00c04fd5f7ee";

boost::property_tree::ptree oneItem()
{
    boost::property_tree::ptree tree;
    tree.put("z.n", "kOSa");
    return tree;
}

INSTANTIATE_TEST_SUITE_P(
    Exchanges, ChannelWrongAnswer,
    ::testing::Values(
        // The host has no such handle: it answers the write-back at once.
        WrongAnswer{"HandleWriteBackAnsweredWithVoid",
                    [] {
                        ASSERT_NE(Glue::glueLockPIHandle(0x40, false), nullptr);
                        Glue::glueUnlockPIHandle(0x40);
                    },
                    {answerRecord(M2S_Int32, int32Of(4)), Answer{M2S_DataStream, fourBytes}, Answer{M2S_Void, {}},
                     Answer{M2S_Void, {}}},
                    {S2M_GetPIHandleSize, S2M_LockPIHandle, S2M_UnlockPIHandle},
                    "message_code() == M2S_ClearToSend"},
        // The host replies to a string put before it took the text.
        WrongAnswer{"StringPutAnsweredBeforeItsText",
                    [] { acquired<Glue::ActionDescriptorProcs>(descriptorSuite).PutString(0x10, 0x41424344, "hello"); },
                    {answerRecord(M2S_AcquireOrReleaseSuiteReply, ResultRecord{}),
                     answerRecord(M2S_ActionDescriptorProcs_PutStringReply, ResultRecord{}),
                     answerRecord(M2S_ActionDescriptorProcs_PutStringReply, ResultRecord{})},
                    {S2M_AcquireOrReleaseSuite, S2M_ActionDescriptorProcs_PutString},
                    "message_code() == M2S_ClearToSend"},
        // A text longer than one block: the second block needs its own
        // clear-to-send.
        WrongAnswer{"StringPutSecondBlockNotAskedFor",
                    [] {
                        const std::string text(700, 'a');
                        acquired<Glue::ActionDescriptorProcs>(descriptorSuite).PutString(0x10, 0x41424344,
                                                                                        text.c_str());
                    },
                    {answerRecord(M2S_AcquireOrReleaseSuiteReply, ResultRecord{}), Answer{M2S_ClearToSend, {}},
                     answerRecord(M2S_ActionDescriptorProcs_PutStringReply, ResultRecord{}),
                     answerRecord(M2S_ActionDescriptorProcs_PutStringReply, ResultRecord{})},
                    {S2M_AcquireOrReleaseSuite, S2M_ActionDescriptorProcs_PutString, S2M_DataStream},
                    "message_code() == M2S_ClearToSend",
                    MinDataSize},
        // This lookup's go-ahead for its stream is M2S_Void.
        WrongAnswer{"TypeIdLookupAnsweredBeforeItsText",
                    [] {
                        Glue::DescType id = 0;
                        acquired<Glue::ActionControlProcs>(controlSuite).StringIDToTypeID("layer", &id);
                    },
                    {answerRecord(M2S_AcquireOrReleaseSuiteReply, ResultRecord{}),
                     answerRecord(M2S_ActionControlProcs_StringIDToTypeIDReply, ObjectResultRecord{}),
                     answerRecord(M2S_ActionControlProcs_StringIDToTypeIDReply, ObjectResultRecord{})},
                    {S2M_AcquireOrReleaseSuite, S2M_ActionControlProcs_StringIDToTypeID},
                    "message_code() == M2S_Void"},
        WrongAnswer{"ParameterWriteAnsweredWithVoid", [] { Glue::write_parameters_to_host(oneItem()); },
                    {Answer{M2S_Void, {}}, answerRecord(M2S_Handle, HandleRecord{16, 0, 0x1230})},
                    {S2M_WriteParameters},
                    "message_code() == M2S_ClearToSend"},
        // A reply of the handle's size under another code is no handle.
        WrongAnswer{"ParameterWriteEndedWithoutAHandle", [] { Glue::write_parameters_to_host(oneItem()); },
                    {Answer{M2S_ClearToSend, {}}, answerRecord(M2S_Void, HandleRecord{16, 0, 0x1230})},
                    {S2M_WriteParameters, S2M_DataStream},
                    "message_code() == M2S_Handle"},
        // A boolean of the length record's size is no length.
        WrongAnswer{"ParameterReadAnsweredWithABoolean",
                    [] {
                        boost::property_tree::ptree tree;
                        Glue::read_parameters_from_host(tree);
                    },
                    {answerRecord(M2S_Boolean, int32Of(1)), Answer{M2S_DataStream, {'x'}}},
                    {S2M_ReadParameters},
                    "message_code() == M2S_Int32"},
        // A text sent after its length was announced as 0.
        WrongAnswer{"ParameterReadOfNoTextAnsweredWithAStream",
                    [] {
                        boost::property_tree::ptree tree;
                        Glue::read_parameters_from_host(tree);
                    },
                    {answerRecord(M2S_Int32, int32Of(0)), Answer{M2S_DataStream, {'x'}}},
                    {S2M_ReadParameters, S2M_ClearToSend},
                    "message_code() == M2S_Void"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every answer a master can give to each of the host procedures: its normal
// reply, a reply that reports an error, a reply of another kind, a record cut
// short, a record whose size field is wrong, a code no side knows (a
// corrupt header), M2S_Stop (the master closed the exchange) and no answer
// within the time limit. The normal and error replies come back as the
// host's values; every other answer is refused in words as a channel
// failure, the kind the slave loop ends on, and the slave sends nothing more.
enum class AnswerKind { Normal, ErrorReply, WrongKind, Truncated, BadSizeField, UnknownCode, Stop, Silent };

const char* kindName(AnswerKind k)
{
    switch (k) {
    case AnswerKind::Normal: return "Normal";
    case AnswerKind::ErrorReply: return "ErrorReply";
    case AnswerKind::WrongKind: return "WrongKind";
    case AnswerKind::Truncated: return "Truncated";
    case AnswerKind::BadSizeField: return "BadSizeField";
    case AnswerKind::UnknownCode: return "UnknownCode";
    case AnswerKind::Stop: return "Stop";
    case AnswerKind::Silent: return "Silent";
    }
    return "";
}

struct HostRequest {
    const char* name;
    std::function<std::string()> call; // the procedure's result as text
    std::vector<Answer> answers;       // the normal replies, in turn
    std::vector<int32_t> sent;         // the slave's messages of the normal exchange
    std::string result;                // what the normal replies give
    std::optional<Answer> errorReply;  // a first reply reporting an error, where the procedure has one
    std::string errorResult;
    // A stream's first block, not a record: cut short, it is a block that
    // leaves the rest to come, and the slave asks for it.
    bool stream = false;
};

// The filter record of an 8 x 8 RGB document whose input is the pixel at
// (0, 0) of plane 0; the request is widened to the whole 8 x 8 plane.
void rgbRecordAskingOnePixel()
{
    SelectorRecord r;
    std::fill(std::begin(r.present), std::end(r.present), uint8_t(1));
    r.imageWidth = r.imageHeight = r.wholeWidth = r.wholeHeight = 8;
    r.planes = 3;
    r.filterRect = {0, 0, 8, 8};
    r.imageMode = Glue::plugInModeRGBColor;
    Glue::initFilterRecord(r);
    Glue::filterRecord->inRect = {0, 0, 1, 1};
    Glue::filterRecord->inLoPlane = Glue::filterRecord->inHiPlane = 0;
}

std::vector<unsigned char> plane64()
{
    std::vector<unsigned char> bytes(64);
    std::iota(bytes.begin(), bytes.end(), uint8_t(100));
    return bytes;
}

HostRequest hostRequests[] = {
    {"TestAbort", [] { return std::to_string(Glue::glueTestAbort()); },
     {answerRecord(M2S_Boolean, BooleanRecord{8, 1})}, {S2M_TestAbort}, "1", {}, ""},
    {"Progress",
     [] {
         Glue::glueProgress(3, 10);
         return std::string("done");
     },
     {Answer{M2S_Void, {}}}, {S2M_Progress}, "done", {}, ""},
    {"NewHandle", [] { return std::to_string(Glue::glueNewPIHandle(16)); },
     {answerRecord(M2S_Handle, HandleRecord{16, 0, 0x1230})}, {S2M_NewPIHandle}, std::to_string(0x1230),
     // The host has no memory for it: no handle.
     answerRecord(M2S_Handle, HandleRecord{16, 0, 0}), "0"},
    {"HandleSize", [] { return std::to_string(Glue::glueGetPIHandleSize(0x40)); },
     {answerRecord(M2S_Int32, int32Of(4))}, {S2M_GetPIHandleSize}, "4", {}, ""},
    {"SetHandleSize", [] { return std::to_string(Glue::glueSetPIHandleSize(0x40, 8)); },
     {answerRecord(M2S_Int32, int32Of(0))}, {S2M_SetPIHandleSize}, "0",
     // memFullErr, told to the filter as the host's error.
     answerRecord(M2S_Int32, int32Of(-108)), "-108"},
    {"ReadParameters",
     [] {
         boost::property_tree::ptree tree;
         Glue::read_parameters_from_host(tree);
         return std::to_string(tree.size()) + " items";
     },
     {answerRecord(M2S_Int32, int32Of(0)), Answer{M2S_Void, {}}}, {S2M_ReadParameters, S2M_ClearToSend},
     "0 items", {}, ""},
    {"GetRect",
     [] {
         // The record and the caches go with the call, however it ends.
         struct Release {
             ~Release()
             {
                 Glue::discardRectCaches();
                 Glue::filterRecord = nullptr;
             }
         } release;
         rgbRecordAskingOnePixel();
         const Glue::OSErr e = Glue::glueAdvanceState();
         const auto* in = static_cast<const unsigned char*>(Glue::filterRecord->inData);
         return std::to_string(e) + " " + (in ? std::to_string(in[9]) : "no pixels");
     },
     {Answer{M2S_DataStream, plane64()}}, {S2M_GetRectData}, "0 109", {}, "", true},
};

struct RequestAnswer {
    const HostRequest* request;
    AnswerKind kind;
};

void PrintTo(const RequestAnswer& c, std::ostream* out) { *out << c.request->name << "/" << kindName(c.kind); }

std::vector<RequestAnswer> requestAnswers()
{
    std::vector<RequestAnswer> rows;
    for (const HostRequest& r : hostRequests)
        for (AnswerKind k : {AnswerKind::Normal, AnswerKind::ErrorReply, AnswerKind::WrongKind, AnswerKind::Truncated,
                             AnswerKind::BadSizeField, AnswerKind::UnknownCode, AnswerKind::Stop,
                             AnswerKind::Silent}) {
            // A reply of no payload has nothing to cut or mislabel.
            const bool record = !r.answers.front().payload.empty() && !r.stream;
            if ((k == AnswerKind::ErrorReply && !r.errorReply) ||
                (k == AnswerKind::Truncated && !record && !r.stream) || (k == AnswerKind::BadSizeField && !record))
                continue;
            rows.push_back({&r, k});
        }
    return rows;
}

// The first answer changed as the kind says; no answer for Silent.
std::optional<Answer> firstAnswer(const HostRequest& r, AnswerKind k)
{
    Answer a = r.answers.front();
    switch (k) {
    case AnswerKind::Normal: break;
    case AnswerKind::ErrorReply: a = *r.errorReply; break;
    case AnswerKind::WrongKind: a.code = a.code == M2S_Void ? int32_t(M2S_Int32) : int32_t(M2S_Void); break;
    case AnswerKind::Truncated: a.payload.resize(a.payload.size() / 2); break;
    case AnswerKind::BadSizeField: a.payload[0] = uint8_t(a.payload[0] - 4); break;
    case AnswerKind::UnknownCode: a.code = 0x7fff1234; break;
    case AnswerKind::Stop: a = Answer{M2S_Stop, {}}; break;
    case AnswerKind::Silent: return std::nullopt;
    }
    return a;
}

class ChannelRequestAnswer : public Pelor::Test::ChannelFixture,
                             public ::testing::WithParamInterface<RequestAnswer> {};

TEST_P(ChannelRequestAnswer, IsTheHostsValueOrAChannelFailureInWords)
{
    const HostRequest& r = *GetParam().request;
    const AnswerKind kind = GetParam().kind;
    open();
    // No wall-clock bound is asserted: the silent master is given up at the
    // first turn of the clock's second.
    if (kind == AnswerKind::Silent)
        broker().setAnswerTimeout(0);
    const std::optional<Answer> first = firstAnswer(r, kind);
    // The master answers in turn until the test's closing message, written
    // into the file by the test thread (the channel may refuse to send it).
    constexpr int32_t closing = S2M_DeletePIResource;
    std::vector<int32_t> seen;
    MasterThread master(*master_, [&](MasterChannel& m) {
        for (size_t next = 0;; ++next) {
            const int32_t code = m.wait(MasterTimeout, nullptr);
            if (code == closing)
                return;
            seen.push_back(code);
            if (next == 0 && !first)
                continue;
            const Answer& a = next == 0 ? *first : next < r.answers.size() ? r.answers[next] : Answer{M2S_Void, {}};
            m.post(a.code, a.payload.data(), uint32_t(a.payload.size()), a.block);
        }
    });
    std::string result, failure;
    bool channelFailure = false;
    try {
        result = r.call();
    } catch (const channel_error& e) {
        failure = e.what();
        channelFailure = true;
    } catch (const std::exception& e) {
        failure = e.what();
    }
    master_->pad().setDataSize(0);
    master_->pad().setMessageCode(closing);
    broker().post_master();
    master.join();
    EXPECT_EQ(master.error(), "");

    switch (kind) {
    case AnswerKind::Normal:
    case AnswerKind::ErrorReply:
        EXPECT_EQ(failure, "");
        EXPECT_EQ(result, kind == AnswerKind::Normal ? r.result : r.errorResult);
        EXPECT_EQ(seen, r.sent);
        return;
    case AnswerKind::WrongKind:
    case AnswerKind::Stop: EXPECT_NE(failure.find("message_code() == M2S_"), std::string::npos) << failure; break;
    case AnswerKind::Truncated:
        if (r.stream) {
            // The rest of the stream was asked for and never came.
            EXPECT_NE(failure.find("message_code() == M2S_DataStream"), std::string::npos) << failure;
            EXPECT_EQ(seen, (std::vector<int32_t>{r.sent.front(), S2M_ClearToSend}));
            EXPECT_TRUE(channelFailure);
            return;
        }
        EXPECT_EQ(failure, "SimpleMsgBase::load failed -- small buffer");
        break;
    case AnswerKind::BadSizeField: EXPECT_EQ(failure, "SimpleMsgBase::load failed -- invalid size"); break;
    case AnswerKind::UnknownCode: EXPECT_EQ(failure, "RpcSlaveBroker: Synchronization error"); break;
    case AnswerKind::Silent: EXPECT_EQ(failure, "RpcSlaveBroker: Timeout"); break;
    }
    EXPECT_TRUE(channelFailure) << "not told as the channel's failure: " << failure;
    EXPECT_EQ(result, "") << "no value came back";
    EXPECT_EQ(seen, std::vector<int32_t>{r.sent.front()}) << "the slave sent nothing after the answer";
}

INSTANTIATE_TEST_SUITE_P(Table, ChannelRequestAnswer, ::testing::ValuesIn(requestAnswers()),
                         [](const auto& info) {
                             return std::string(info.param.request->name) + "_" + kindName(info.param.kind);
                         });

// The host's side of the same table: each selector the host sends, and each
// answer the slave can give to it. The host takes the slave's return record
// (its result, an error among them, as the filter's); any other answer
// fails the call with words, and the host's state and document are as they
// were: nothing of a reply it could not read is applied.
class HostSelectorAnswer : public Pelor::Test::InProcessHost {
protected:
    // The host sends the selector to a fresh session over a 16 x 8 RGB
    // document; the slave takes it and answers with the code and payload
    // written into the file (nothing when `code` is empty: a silent slave,
    // which the host gives up at its first look). Returns the host's failure
    // in words, empty when the call ended.
    std::string exchange(int32_t selector, std::optional<int32_t> code, const std::vector<unsigned char>& payload)
    {
        serve(HostEmu::HostDocument::blank("rgb8", 16, 8, false), {}, [&code](HostEmu::SessionOptions& o) {
            if (!code)
                o.answerTimeout = std::chrono::milliseconds(0);
        });
        session_->parameterHandle = 0x77;
        before_ = session_->result();
        std::string failure;
        std::thread host([&] {
            try {
                outcome_ = session_->selector(selector);
            } catch (const HostEmu::ChannelError& e) {
                failure = e.what();
            }
        });
        EXPECT_TRUE(broker().slave_wait(Pelor::Test::kEventWaitMs));
        EXPECT_EQ(broker().message_code(), selector);
        if (code) {
            PadView pad = session_->channel().pad();
            if (!payload.empty())
                std::memcpy(pad.data(), payload.data(), payload.size());
            pad.setDataSize(uint32_t(payload.size()));
            // A slave leaving the channel wakes the host with the host's own
            // message still in the file.
            pad.setMessageCode(*code == M2S_First ? selector : *code);
            broker().post_master();
        }
        host.join();
        return failure;
    }
    // Whether the host's state and document are as they were.
    bool unchanged() const { return session_->parameterHandle == 0x77u && session_->result() == before_; }
    void TearDown() override
    {
        RpcSlaveBroker::instance().doneBroker();
        session_.reset();
        InProcessHost::TearDown();
    }

    HostEmu::SelectorOutcome outcome_;
    HostEmu::HostDocument before_;
};

template <typename Record>
std::vector<unsigned char> bytesOf(const Record& record)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    return std::vector<unsigned char>(bytes, bytes + record.size);
}

TEST_F(HostSelectorAnswer, IsTheSlavesReturnOrAFailureThatChangesNothing)
{
    const int32_t selectors[] = {M2S_Parameters, M2S_Prepare, M2S_Start, M2S_Continue, M2S_Finish};
    for (const int32_t selector : selectors)
        for (AnswerKind kind : {AnswerKind::Normal, AnswerKind::ErrorReply, AnswerKind::WrongKind,
                                AnswerKind::Truncated, AnswerKind::BadSizeField, AnswerKind::UnknownCode,
                                AnswerKind::Stop, AnswerKind::Silent}) {
            SCOPED_TRACE(std::to_string(selector) + " answered " + kindName(kind));
            ReturnRecord reply;
            reply.data = 7;
            reply.result = kind == AnswerKind::ErrorReply ? -108 : 0;
            reply.parameterHandle = 0x99;
            std::vector<unsigned char> payload = bytesOf(reply);
            std::optional<int32_t> code = S2M_Return;
            const char* words = "";
            switch (kind) {
            case AnswerKind::Normal:
            case AnswerKind::ErrorReply: break;
            case AnswerKind::WrongKind:
                code = S2M_Inited; // a slave message with no place in a call
                words = "unexpected slave message";
                break;
            case AnswerKind::Truncated:
                payload.resize(payload.size() / 2);
                words = "slave record too short";
                break;
            case AnswerKind::BadSizeField:
                payload[0] = uint8_t(payload[0] - 8);
                words = "has size";
                break;
            case AnswerKind::UnknownCode:
                code = 0x7fff1234;
                words = "slave disconnected";
                break;
            case AnswerKind::Stop:
                code = M2S_First;
                payload.clear();
                words = "slave disconnected";
                break;
            case AnswerKind::Silent:
                code.reset();
                words = "slave did not answer in time";
                break;
            }
            const std::string failure = exchange(selector, code, payload);
            if (*words) {
                EXPECT_NE(failure.find(words), std::string::npos) << failure;
                EXPECT_TRUE(unchanged()) << "nothing of the reply applied";
            } else {
                EXPECT_EQ(failure, "");
                EXPECT_EQ(outcome_.result, reply.result);
                EXPECT_EQ(outcome_.data, 7);
                EXPECT_EQ(session_->parameterHandle, 0x99u);
                EXPECT_TRUE(session_->result() == before_);
            }
            TearDown();
        }
}

// The slave's own requests during a call, as the host reads them: a record
// cut short or with another size field fails the call with words before
// the host acts on it, and leaves its state and document as they were.
TEST_F(HostSelectorAnswer, ARequestTheHostCannotReadFailsTheCallAndChangesNothing)
{
    RectRecord wholeImage;
    wholeImage.right = 16;
    wholeImage.bottom = 8;
    wholeImage.lastPlane = 2;
    wholeImage.which = 1;
    TreeLengthRecord tree;
    tree.length = 10;
    ProgressRecord progress;
    progress.done = 1;
    progress.total = 2;
    const struct {
        const char* name;
        int32_t code;
        std::vector<unsigned char> record;
    } requests[] = {
        {"SetRectData", S2M_SetRectData, bytesOf(wholeImage)},
        {"GetRectData", S2M_GetRectData, bytesOf(wholeImage)},
        {"WriteParameters", S2M_WriteParameters, bytesOf(tree)},
        {"Progress", S2M_Progress, bytesOf(progress)},
        {"GetPIHandleSize", S2M_GetPIHandleSize, bytesOf(HandleRecord{16, 0, 0x40})},
    };
    for (const auto& r : requests)
        for (const bool truncated : {true, false}) {
            SCOPED_TRACE(std::string(r.name) + (truncated ? " cut short" : " with another size field"));
            std::vector<unsigned char> payload = r.record;
            if (truncated)
                payload.resize(payload.size() / 2);
            else
                payload[0] = uint8_t(payload[0] - 4);
            const std::string failure = exchange(M2S_Start, r.code, payload);
            EXPECT_NE(failure.find(truncated ? "slave record too short" : "has size"), std::string::npos) << failure;
            EXPECT_EQ(session_->callbackCounts[r.code], 1);
            EXPECT_TRUE(unchanged());
            EXPECT_TRUE(session_->progress.empty()) << "no progress taken from a record it could not read";
            TearDown();
        }
}

// The output the slave sends goes into the host's document only once its
// stream is whole: a stream broken off after its first block (a tile row of
// 64 rows) leaves the document as it was, and the whole stream is taken.
TEST_F(HostSelectorAnswer, AnOutputStreamBrokenOffLeavesTheDocumentAsItWas)
{
    RectRecord rect;
    rect.right = 64;
    rect.bottom = 200;
    rect.which = 1;
    const std::vector<unsigned char> rows = pattern(64 * 200);
    for (const bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "the whole stream" : "its first block only");
        HostEmu::ChannelOptions channel;
        channel.maxDataSize = 64 * 64; // a tile row a block
        serve(HostEmu::HostDocument::blank("grey8", 64, 200, false), channel);
        const HostEmu::HostDocument before = session_->result();
        std::string failure;
        std::thread host([&] {
            try {
                session_->selector(M2S_Start);
            } catch (const HostEmu::ChannelError& e) {
                failure = e.what();
            }
        });
        ASSERT_TRUE(broker().slave_wait(Pelor::Test::kEventWaitMs));
        ASSERT_TRUE(broker().send_record(S2M_SetRectData, rect));
        ASSERT_EQ(broker().message_code(), M2S_ClearToSend);
        if (whole)
            ASSERT_TRUE(broker().send_data_block(rows.data(), rows.size()));
        else
            ASSERT_TRUE(broker().send_message(S2M_DataStream, rows.data(), 64 * 64));
        // The end of the call, where the host waits for the next block when
        // the stream is not whole.
        ReturnRecord end;
        PadView pad = session_->channel().pad();
        std::memcpy(pad.data(), &end, end.size);
        pad.setDataSize(end.size);
        pad.setMessageCode(S2M_Return);
        broker().post_master();
        host.join();
        if (whole) {
            EXPECT_EQ(failure, "");
            int differing = 0;
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 64; ++x)
                    differing += session_->result().at<uint8_t>(0, x, y) != rows[size_t(y) * 64 + size_t(x)];
            EXPECT_EQ(differing, 0);
        } else {
            EXPECT_NE(failure.find("expected S2M_DataStream"), std::string::npos) << failure;
            EXPECT_TRUE(session_->result() == before) << "the document is as it was";
        }
        TearDown();
    }
}

TEST(ChannelOpen, MissingFileOrSemaphoresFail)
{
    auto dir = Pelor::Test::makeTempDir("chan");
    RPC::set_log_files((dir / "log").c_str());
    EXPECT_EQ(thrownText([&] { RpcSlaveBroker::instance().initBroker((dir / "none").c_str()); }),
              "slave open failed");
    EXPECT_FALSE(RpcSlaveBroker::instance().initialised());

    // A channel file whose semaphores were never created.
    HostEmu::MasterChannel channel;
    std::string copy = (dir / "orphan").string();
    {
        std::ifstream in(channel.path(), std::ios::binary);
        std::ofstream out(copy, std::ios::binary);
        out << in.rdbuf();
    }
    EXPECT_THROW(RpcSlaveBroker::instance().initBroker(copy.c_str()), boost::interprocess::interprocess_exception);
    EXPECT_FALSE(RpcSlaveBroker::instance().initialised());
}

TEST(ChannelOpen, WrongVersionOrShortFileFailAfterTheSemaphoresOpen)
{
    auto dir = Pelor::Test::makeTempDir("chan");
    RPC::set_log_files((dir / "log").c_str());
    for (int32_t version : {4, 6}) {
        HostEmu::MasterChannel channel;
        channel.pad().setField(RpcMsgPad::OffDataVersion, version);
        EXPECT_EQ(thrownText([&] { RpcSlaveBroker::instance().initBroker(channel.path().c_str()); }),
                  "Incompatible RpcDataVersion " + std::to_string(version) + " [expected:5]");
        EXPECT_FALSE(RpcSlaveBroker::instance().initialised());
        EXPECT_NE(RpcSlaveBroker::instance().host_id(), 0u);
    }
    {
        HostEmu::MasterChannel channel;
        // The header claims a data area larger than the file.
        channel.pad().setField(RpcMsgPad::OffMaxDataSize, int32_t(RpcMsgPad::MaxDataSize + 1));
        std::string text = thrownText([&] { RpcSlaveBroker::instance().initBroker(channel.path().c_str()); });
        EXPECT_NE(text.find("does not fit"), std::string::npos) << text;
        EXPECT_FALSE(RpcSlaveBroker::instance().initialised());
        EXPECT_TRUE(channel.semaphoresExist()) << "the slave removes nothing it does not own";
    }
}

} // namespace RpcChannelTestFile
