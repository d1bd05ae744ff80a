// The plug-in entry point's selectors that need no application object: the
// parameter record it creates in the host's handle, prepare's memory offer,
// continue and finish, and selectors the interface does not know.

#include "tests/RPC/InProcessHost.h"

#include "tests/common/FailureKinds.h"
#include "tests/common/ScopedEnvironment.h"

#include "RPC/GlueMain.h"
#include "RPC/HostCalls.h"
#include "RPC/HostParameters.h"
#include "app/Logger.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

// Qt's offscreen platform keeps its screen objects when the application
// object a start makes is destroyed (a leak of that plug-in, outside this
// program).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libqoffscreen\n";
}

// Names of this file, apart from those of the files it is compiled with.
namespace EntryPointTestFile {

using namespace Pelor;
using namespace Pelor::Glue;
using namespace Pelor::RPC;
using Pelor::HostEmu::HostDocument;

namespace {

const bool traceOn = [] {
    ::setenv("PELOR_RPC_LOG", "1", 1);
    return true;
}();

// A start makes the application, which installs the program's logger for the
// process once, its rules letting only critical messages through: the cases
// after it in the same process would capture no warning. The logger is
// installed before every case instead, letting every message through as a
// process without it does, so that each case logs alike whatever ran first.
class LoggerFirst : public ::testing::Environment {
public:
    void SetUp() override
    {
        const Pelor::Test::ScopedEnvironment rules("PELOR_LOG_RULES", QByteArray("*=debug"));
        initLogger();
    }
};
[[maybe_unused]] ::testing::Environment* const loggerFirst = ::testing::AddGlobalTestEnvironment(new LoggerFirst);

class EntryPoint : public Pelor::Test::InProcessHost {
protected:
    void SetUp() override
    {
        serve(HostDocument::blank("rgb8", 8, 8, false));
        startMaster();
        initRecord();
    }
    int16_t call(int16_t selector, int16_t result = 77)
    {
        int64_t data = 0;
        slave_ENTRYPOINT(selector, filterRecord, &data, &result);
        EXPECT_EQ(currentFilterRecord(), nullptr) << "the record is published only during the call";
        return result;
    }
};

// A start without the window, on the offscreen platform. The environment is
// set before the host's thread starts and given back after it has ended:
// setting a variable beside a thread that reads the environment (the
// channel's clock reads TZ) can end the program.
class HeadlessEntryPoint : public EntryPoint {
protected:
    void SetUp() override
    {
        headless_.emplace("PELOR_HEADLESS", QByteArray("1"));
        offscreen_.emplace("QT_QPA_PLATFORM", QByteArray("offscreen"));
        EntryPoint::SetUp();
    }
    void TearDown() override
    {
        EntryPoint::TearDown();
        offscreen_.reset();
        headless_.reset();
    }

private:
    std::optional<Pelor::Test::ScopedEnvironment> headless_, offscreen_;
};

} // namespace

TEST_F(EntryPoint, ParametersCreatesTheRecordAndAsksForTheDialog)
{
    EXPECT_EQ(call(filterSelectorParameters), 0);
    const PIHandle h = filterRecord->parameters;
    ASSERT_NE(h, 0u);
    EXPECT_EQ(call(filterSelectorParameters), 0);
    EXPECT_EQ(filterRecord->parameters, h) << "a record is created once";
    EXPECT_FALSE(isHandleLocked(h)) << "every way out unlocks the record";
    finish();
    const auto& bytes = session_->handles.at(h);
    ASSERT_EQ(bytes.size(), sizeof(StoredParameters));
    StoredParameters r;
    std::memcpy(static_cast<void*>(&r), bytes.data(), sizeof r);
    EXPECT_EQ(r.showDialog, 1);
    EXPECT_EQ(r.applyStored, 0);
    EXPECT_EQ(r.styleCode, 0);
    EXPECT_EQ(count(S2M_NewPIHandle), 1);
}

TEST_F(EntryPoint, PrepareOffersTwentyMebibytes)
{
    EXPECT_EQ(call(filterSelectorPrepare), 0);
    EXPECT_EQ(filterRecord->maxSpace, 20971520);
    EXPECT_EQ(filterRecord->bufferSpace, 0);
    finish();
}

TEST_F(EntryPoint, ContinueClearsTheRectanglesAndFinishTouchesNothing)
{
    filterRecord->inRect = {1, 2, 3, 4};
    filterRecord->outRect = {1, 2, 3, 4};
    filterRecord->maskRect = {1, 2, 3, 4};
    EXPECT_EQ(call(filterSelectorContinue, 55), 55);
    EXPECT_EQ(filterRecord->inRect.bottom, 0);
    EXPECT_EQ(filterRecord->outRect.right, 0);
    EXPECT_EQ(filterRecord->maskRect.top, 0);
    filterRecord->inRect = {1, 2, 3, 4};
    EXPECT_EQ(call(filterSelectorFinish, 56), 56);
    EXPECT_EQ(filterRecord->inRect.bottom, 3);
    finish();
}

TEST_F(EntryPoint, UnknownSelectorsAreBadParameters)
{
    EXPECT_EQ(call(6), filterBadParameters);
    EXPECT_EQ(call(-1), filterBadParameters);
    finish();
}

TEST_F(EntryPoint, WithoutHandleProceduresNoRecordIsUsed)
{
    filterRecord->handleProcs = nullptr;
    EXPECT_EQ(call(filterSelectorParameters), filterBadParameters);
    EXPECT_EQ(filterRecord->parameters, 0u);
    finish();
}

// A host whose parameter handle first reports the size of a record and then,
// when the lock asks again, the size it really has. A handle smaller than a
// record goes back as it came and there is no record; one of a record's size
// or more is the record.
struct HandleSizeCase {
    const char* name;
    int32_t size; // the handle's real size
    bool used;
};

void PrintTo(const HandleSizeCase& c, std::ostream* out) { *out << c.name; }

class EntryPointHandleSize : public EntryPoint, public ::testing::WithParamInterface<HandleSizeCase> {};

TEST_P(EntryPointHandleSize, RecordIsTakenOnlyFromAHandleItFits)
{
    const HandleSizeCase& c = GetParam();
    constexpr int32_t recordSize = int32_t(sizeof(StoredParameters));
    std::vector<unsigned char> bytes(size_t(c.size), 0);
    StoredParameters fresh;
    std::memcpy(bytes.data(), static_cast<const void*>(&fresh), std::min(sizeof fresh, bytes.size()));
    for (size_t i = sizeof fresh; i < bytes.size(); ++i)
        bytes[i] = 0xA5;
    const PIHandle h = 0x5550;
    session_->handles[h] = bytes;
    filterRecord->parameters = h;
    int queries = 0;
    session_->intercept = [&queries](HostEmu::HostSession& host, int32_t code) {
        if (code != S2M_GetPIHandleSize || queries++ > 0)
            return false;
        Int32Record reply;
        reply.value = recordSize;
        host.channel().postRecord(M2S_Int32, reply);
        return true;
    };
    EXPECT_EQ(call(filterSelectorParameters), c.used ? noErr : filterBadParameters);
    EXPECT_EQ(filterRecord->parameters, h);
    EXPECT_FALSE(isHandleLocked(h));
    finish();
    EXPECT_EQ(queries, 2);
    const auto& after = session_->handles.at(h);
    ASSERT_EQ(after.size(), bytes.size());
    if (!c.used) {
        EXPECT_EQ(after, bytes) << "the host's handle is untouched";
        return;
    }
    StoredParameters r;
    std::memcpy(static_cast<void*>(&r), after.data(), sizeof r);
    EXPECT_EQ(r.showDialog, 1);
    EXPECT_TRUE(std::equal(after.begin() + sizeof r, after.end(), bytes.begin() + sizeof r))
        << "the bytes past the record are the host's";
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, EntryPointHandleSize,
    ::testing::Values(HandleSizeCase{"SixteenBytes", 16, false},
                      HandleSizeCase{"OneByteShort", int32_t(sizeof(StoredParameters)) - 1, false},
                      HandleSizeCase{"ExactlyARecord", int32_t(sizeof(StoredParameters)), true},
                      HandleSizeCase{"LargerThanARecord", int32_t(sizeof(StoredParameters)) + 8, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The failure the host's advance-state procedure raises in the start's test.
std::exception_ptr injectedFailure;

// Every kind of failure that ends a start (here where the start without the
// window reads the host image: a want of memory, a thread that cannot start,
// a standard or other exception, a format error) gives -128 and tells the
// user in its words, in the message box (standard error, as boxes may not
// block here): "Error processing image: not enough memory (...)".
TEST_F(HeadlessEntryPoint, EveryFailureThatEndsAStartIsToldInWords)
{
    for (const Pelor::Test::FailureKind& kind : Pelor::Test::failureKinds()) {
        SCOPED_TRACE(kind.name);
        injectedFailure = kind.failure;
        filterRecord->advanceState = []() -> OSErr { std::rethrow_exception(injectedFailure); };
        testing::internal::CaptureStderr();
        const int16_t result = call(filterSelectorStart);
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, userCanceledErr);
        EXPECT_NE(told.find(": Error processing image: " + kind.words + "\n"), std::string::npos) << told;
    }
    finish();
}

} // namespace EntryPointTestFile
