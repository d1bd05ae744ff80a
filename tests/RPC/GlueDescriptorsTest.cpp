// Descriptor parameters served from parameter trees, the tree transfers with
// their refusals, suites acquired by name and the forwarded action, property
// and colour-service procedures.

#include "tests/RPC/InProcessHost.h"

#include "RPC/RpcErrors.h"

#include <boost/property_tree/info_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <cstdlib>
#include <cstring>

// Names of this file, apart from those of the files it is compiled with.
namespace GlueDescriptorsTestFile {

using namespace Pelor;
using namespace Pelor::Glue;
using namespace Pelor::RPC;
using Pelor::HostEmu::HostDocument;
using Pelor::Test::thrownText;
using boost::property_tree::ptree;

namespace {

// The tests below it in this file are registered after this initialiser has run, so the variable
// is set before they start. The last argument replaces a value inherited from the shell.
const bool traceOn = [] {
    ::setenv("PELOR_RPC_LOG", "1", 1);
    return true;
}();

// Tests follow one order: set the host's data in session_, start the master, pass a record, use
// the procedures, then call finish() before judging what the host received.
class Descriptors : public Pelor::Test::InProcessHost {
protected:
    void SetUp() override { serve(HostDocument::blank("rgb8", 8, 8, false)); }
    // A record whose host passed a descriptor.
    void initWithDescriptor()
    {
        // 0x777 is a recognisable non-zero handle; the write test later checks that the host's new
        // descriptor differs from it.
        initRecord([](SelectorRecord& r) {
            r.descriptorHandle = 0x777;
            r.playInfo = 1;
        });
    }
};

// Each z node is one item: n is the key, t the type, f the flags and v the value. The order
// matters, since the walk below reads them in turn. The values are picked for the limits it
// applies: 150 and -5 lie outside 0 to 100, and 0.25 lies below 0.5.
const char* const hostTree = "z\n{\n    n kOSa\n    t long\n    f 0\n    v 150\n}\n"
                             "z\n{\n    n kOSi\n    t doub\n    f 0\n    v 0.25\n}\n"
                             "z\n{\n    n kAPm\n    t TEXT\n    f 0\n    v \"Pen & Ink\"\n}\n"
                             "z\n{\n    n kPiE\n    t bool\n    f 0\n    v 1\n}\n"
                             "z\n{\n    n kNeg\n    t long\n    f 0\n    v -5\n}\n";

} // namespace

TEST_F(Descriptors, ReadDescriptorWalksTheHostTree)
{
    session_->parameterText = hostTree;
    startMaster();
    initWithDescriptor();
    const ReadDescriptorProcs& r = *filterRecord->descriptorParameters->readDescriptorProcs;
    EXPECT_EQ(r.numProcs, 18);
    // The handle passed in the record opens the tree. The token returned is a fixed constant, so
    // it still serves after the close and second open below.
    const PIReadDescriptor token = r.openReadDescriptor(filterRecord->descriptorParameters->descriptor, nullptr);
    EXPECT_EQ(token, SPD_Token);
    r.closeReadDescriptor(token);
    // Reopening by the name of the tree already read starts the walk at its first item.
    r.openReadDescriptor(SPD_ReadedList, nullptr); // the tree is read once

    DescKey key = 0;
    DescType type = 0;
    int32_t flags = -1;
    // getKey steps to the next item and describes it; the value getters then read that current
    // item without moving on.
    ASSERT_TRUE(r.getKey(token, &key, &type, &flags));
    EXPECT_EQ(key, fourCC("kOSa"));
    EXPECT_EQ(type, fourCC("long"));
    EXPECT_EQ(flags, 0);
    int32_t pinned = 0;
    // The item holds 150, so the upper bound 100 is returned.
    r.getPinnedInteger(token, 0, 100, &pinned);
    EXPECT_EQ(pinned, 100);
    // Null outputs are accepted when the caller just wants to advance.
    ASSERT_TRUE(r.getKey(token, nullptr, nullptr, nullptr));
    double value = 0;
    r.getFloat(token, &value);
    EXPECT_EQ(value, 0.25);
    const double low = 0.5;
    // A null bound means no limit on that side. The lower bound still applies and raises 0.25 to
    // 0.5.
    r.getPinnedFloat(token, &low, nullptr, &value);
    EXPECT_EQ(value, 0.5);
    ASSERT_TRUE(r.getKey(token, nullptr, nullptr, nullptr));
    PIHandle text = 0;
    r.getText(token, &text);
    EXPECT_EQ(text, SPD_TextHandle);
    const HandleProcs& h = *filterRecord->handleProcs;
    // The nine characters of "Pen & Ink" are counted without a terminator, so the string is built
    // with an explicit length.
    EXPECT_EQ(h.getSize(text), 9);
    EXPECT_EQ(std::string(h.lock(text, false), 9), "Pen & Ink");
    h.unlock(text);
    unsigned char str[256] = {};
    // The same item is read a second time, now as a Pascal string with its length in byte 0.
    r.getString(token, str);
    EXPECT_EQ(str[0], 9);
    ASSERT_TRUE(r.getKey(token, nullptr, nullptr, nullptr));
    uint8_t flag = 0;
    r.getBoolean(token, &flag);
    EXPECT_EQ(flag, 1);
    ASSERT_TRUE(r.getKey(token, nullptr, nullptr, nullptr));
    // A null result pointer is tolerated and still reports noErr.
    EXPECT_EQ(r.getInteger(token, nullptr), noErr);
    // The item holds -5, which is raised to the lower bound 0.
    r.getPinnedInteger(token, 0, 100, &pinned);
    EXPECT_EQ(pinned, 0);
    EXPECT_FALSE(r.getKey(token, &key, nullptr, nullptr)) << "after the last item";
    // Once getKey has returned false there is no current item, so a getter throws instead of
    // returning an old value.
    EXPECT_NE(thrownText([&] { r.getInteger(token, &pinned); }).find("r_parameters_iterator"), std::string::npos);
    // 0x1234 is neither the record's descriptor nor SPD_ReadedList, and opening it throws.
    EXPECT_NE(thrownText([&] { r.openReadDescriptor(0x1234, nullptr); }).find("SPD_ReadedList"), std::string::npos);
    EXPECT_NE(thrownText([&] { r.getUnitFloat(token, nullptr, nullptr); }).find("false"), std::string::npos);
    finish();
    EXPECT_EQ(count(S2M_ReadParameters), 1);
}

TEST_F(Descriptors, LongStringsAreCutAt255Characters)
{
    // 300 characters exceed what the single length byte of a Pascal string can express.
    session_->parameterText = "z\n{\n    n abcd\n    t TEXT\n    f 0\n    v " + std::string(300, 'q') + "\n}\n";
    startMaster();
    initWithDescriptor();
    const ReadDescriptorProcs& r = *filterRecord->descriptorParameters->readDescriptorProcs;
    // SPD_ReadedList also works for the first open, without the record's own handle.
    const PIReadDescriptor token = r.openReadDescriptor(SPD_ReadedList, nullptr);
    ASSERT_TRUE(r.getKey(token, nullptr, nullptr, nullptr));
    unsigned char str[256] = {};
    r.getString(token, str);
    EXPECT_EQ(str[0], 255);
    // Length byte plus 255 characters fill the 256-byte buffer exactly, leaving no room for a
    // terminator.
    EXPECT_EQ(str[255], 'q');
    finish();
}

// The host's text handle of four bytes, whose size the host reports larger
// after the lock copied it: the item holds the four bytes.
TEST_F(Descriptors, TextItemHoldsNoMoreThanTheLockedCopy)
{
    const PIHandle h = 0x6660;
    session_->handles[h] = {'a', 'b', 'c', 'd'};
    int queries = 0;
    // Returning false leaves the request to the host's normal handling; true means it was answered
    // here. The first size query gets the real size 4, later ones get 4096. Other codes leave the
    // counter alone because the first test of the condition short-circuits.
    session_->intercept = [&queries](HostEmu::HostSession& host, int32_t code) {
        if (code != S2M_GetPIHandleSize || queries++ == 0)
            return false;
        Int32Record reply;
        reply.value = 4096;
        host.channel().postRecord(M2S_Int32, reply);
        return true;
    };
    startMaster();
    initWithDescriptor();
    const WriteDescriptorProcs& w = *filterRecord->descriptorParameters->writeDescriptorProcs;
    const PIWriteDescriptor token = w.openWriteDescriptor();
    w.putText(token, fourCC("kTxt"), h);
    finish();
    // Two queries prove that the inflated size was really delivered; with one, the check of the
    // text below would show nothing.
    EXPECT_EQ(queries, 2);
    const ptree* tree = writtenParameters();
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->size(), 1u);
    EXPECT_EQ(tree->begin()->second.get<std::string>("v"), "abcd");
}

TEST_F(Descriptors, WriteDescriptorCollectsItemsAndSendsThemAfterStart)
{
    startMaster();
    initWithDescriptor();
    const WriteDescriptorProcs& w = *filterRecord->descriptorParameters->writeDescriptorProcs;
    EXPECT_EQ(w.numProcs, 16);
    const PIWriteDescriptor token = w.openWriteDescriptor();
    w.putInteger(token, fourCC("kOSa"), 5);
    const double half = 0.5;
    w.putFloat(token, fourCC("kOSi"), &half);
    w.putBoolean(token, fourCC("kPiE"), 1);
    // A Pascal string of length zero is just its length byte.
    const unsigned char empty[1] = {0};
    w.putString(token, fourCC("kEmp"), empty);
    // An enumerated item carries two codes: the value 7 goes to v and the enumeration's type to an
    // extra field e.
    w.putEnumerated(token, fourCC("kEnu"), fourCC("Type"), 7);
    PIDescriptorHandle written = 0;
    w.closeWriteDescriptor(token, &written);
    EXPECT_EQ(written, SPD_WrittenList);

    const ptree* tree = writtenParameters();
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->size(), 5u);
    auto it = tree->begin();
    // Each call checks one item and steps the shared iterator, so the calls below must follow the
    // order of the puts.
    auto item = [&](const char* v, const char* t) {
        EXPECT_EQ(it->first, "z");
        EXPECT_EQ(it->second.get<std::string>("v"), v);
        EXPECT_EQ(it->second.get<std::string>("t"), t);
        EXPECT_EQ(it->second.get<std::string>("f"), "0");
        ++it;
    };
    item("5", "long");
    item("0.5", "doub");
    item("1", "bool");
    item("", "TEXT");
    item("7", "enum");
    // The type code is stored as a decimal number, not as its four characters.
    EXPECT_EQ(std::prev(tree->end())->second.get<std::string>("e"), std::to_string(fourCC("Type")));

    ASSERT_TRUE(write_parameters_to_host(*tree));
    // Sending does not change the record's own descriptor field; the host's handle is reported
    // through collectRecordChanges instead.
    EXPECT_EQ(filterRecord->descriptorParameters->descriptor, SPD_WrittenList);
    ReturnRecord c;
    collectRecordChanges(c);
    EXPECT_NE(c.descriptorHandle, 0x777u) << "the host's new descriptor";
    // This drops the collected tree, so the pointer taken from writtenParameters() is not used
    // after it.
    releaseDescriptorState();
    EXPECT_EQ(writtenParameters(), nullptr);
    finish();
    // Parsing the text the host holds shows that the items survived the transfer and kept their
    // order.
    ptree back;
    std::istringstream in(session_->parameterText);
    boost::property_tree::info_parser::read_info(in, back);
    EXPECT_EQ(back.size(), 5u);
    EXPECT_EQ(back.begin()->second.get<std::string>("n"), "kOSa");
}

TEST_F(Descriptors, EmptyTreesCrossTheChannel)
{
    startMaster();
    initRecord();
    ASSERT_TRUE(write_parameters_to_host(ptree()));
    ptree tree;
    // The stale entry shows that a read replaces the tree's contents, even when the host sends
    // nothing to put there.
    tree.put("stale", 1);
    EXPECT_TRUE(read_parameters_from_host(tree));
    EXPECT_TRUE(tree.empty());
    finish();
    EXPECT_EQ(session_->parameterText, "");
}

// The name becomes the suffix of the test's name, so it may hold only letters, digits and
// underscores.
struct BadText {
    const char* name;
    std::string text;
};

class DescriptorsBadText : public Descriptors, public ::testing::WithParamInterface<BadText> {};

TEST_P(DescriptorsBadText, IsRefusedAndLeavesTheTreeEmpty)
{
    session_->parameterText = GetParam().text;
    startMaster();
    initRecord();
    ptree tree;
    tree.put("stale", 1);
    // The parse error is turned into a false result and a log line, not passed on as an exception.
    // The stale entry must be gone as well, so a caller cannot mistake old items for the host's.
    EXPECT_FALSE(read_parameters_from_host(tree));
    EXPECT_TRUE(tree.empty());
    // The channel stays in step.
    EXPECT_FALSE(filterRecord->abortProc());
    finish();
    EXPECT_NE(log().find("read_parameters_from_host : ptree_error caught"), std::string::npos);
}

// The info format's include directive names a file for the parser to open, hence the two include
// cases, one of them indented. The first also has a complete item before the directive, which must
// not survive in the tree. The other two break the nesting of braces, by one too few and one too
// many.
INSTANTIATE_TEST_SUITE_P(
    Texts, DescriptorsBadText,
    ::testing::Values(BadText{"Include", "z\n{\n    v 1\n}\n#include \"/etc/passwd\"\n"},
                      BadText{"IndentedInclude", "  \t#include \"/etc/hostname\"\n"},
                      BadText{"Truncated", "z\n{\n    n kOSa\n    v 5\n"},
                      BadText{"UnbalancedBrace", "}\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Descriptors, SuitesAreKnownByNameAndVersion)
{
    startMaster();
    initRecord();
    const SPBasicSuite& basic = *filterRecord->sSPBasic;
    const void* suite = nullptr;
    EXPECT_EQ(basic.AcquireSuite("AS ZString Suite", 2, &suite), kSPSuiteNotFoundError);
    // The name alone is not enough: version 1 is refused, while the same name with version 2
    // succeeds below.
    EXPECT_EQ(basic.AcquireSuite("df135115-c769-11d0-8079-00c04fd7ec47", 1, &suite), kSPSuiteNotFoundError);
    EXPECT_EQ(suite, nullptr);
    ASSERT_EQ(basic.AcquireSuite("df135115-c769-11d0-8079-00c04fd7ec47", 2, &suite), 0);
    ASSERT_NE(suite, nullptr);
    EXPECT_EQ(basic.ReleaseSuite("no such suite", 9), 0);
    finish();
    // Four calls were made, but just two messages reached the host.
    EXPECT_EQ(count(S2M_AcquireOrReleaseSuite), 2);
}

TEST_F(Descriptors, ActionDescriptorsAreForwarded)
{
    startMaster();
    initRecord();
    const void* table = nullptr;
    ASSERT_EQ(filterRecord->sSPBasic->AcquireSuite("df135115-c769-11d0-8079-00c04fd7ec47", 2, &table), 0);
    // The untyped table must be cast to the structure belonging to the suite name and version it
    // was acquired with.
    const auto& ad = *static_cast<const ActionDescriptorProcs*>(table);
    PIActionDescriptor d = 0;
    ASSERT_EQ(ad.Make(&d), 0);
    EXPECT_EQ(ad.PutInteger(d, fourCC("abcd"), 42), 0);
    EXPECT_EQ(ad.PutString(d, fourCC("strg"), "hello"), 0);
    EXPECT_EQ(ad.PutString(d, fourCC("empt"), ""), 0);
    uint8_t has = 0;
    EXPECT_EQ(ad.HasKey(d, fourCC("abcd"), &has), 0);
    EXPECT_EQ(has, 1);
    int32_t value = 0;
    EXPECT_EQ(ad.GetInteger(d, fourCC("abcd"), &value), 0);
    EXPECT_EQ(value, 42);
    uint32_t length = 0;
    EXPECT_EQ(ad.GetStringLength(d, fourCC("strg"), &length), 0);
    // The length leaves out the terminator, so a caller needs a buffer one byte larger.
    EXPECT_EQ(length, 5u);
    char text[16] = {};
    EXPECT_EQ(ad.GetString(d, fourCC("strg"), text, sizeof text), 0);
    EXPECT_STREQ(text, "hello");
    // A reply longer than the buffer is refused, and the channel stays in step.
    char small[3] = {'x', 'x', 'x'};
    // "hello" does not fit in three bytes. The buffer is left untouched rather than filled with a
    // shortened text.
    EXPECT_EQ(ad.GetString(d, fourCC("strg"), small, sizeof small), paramErr);
    EXPECT_EQ(small[0], 'x');
    EXPECT_EQ(ad.GetInteger(d, fourCC("none"), &value), -1715) << "the host's code passes through";
    EXPECT_NE(thrownText([&] { ad.GetType(); }).find("false"), std::string::npos);
    // A reserved slot holds a callable function that returns an error, not a null pointer.
    EXPECT_EQ(ad.reserved[0](), -1);
    EXPECT_EQ(ad.Free(d), 0);
    finish();
    EXPECT_EQ(count(S2M_ActionDescriptorProcs_PutString), 2);
    EXPECT_EQ(count(S2M_ActionDescriptorProcs_GetString), 2) << "the second request of each is inside the call";
}

TEST_F(Descriptors, ControlProceduresRunTheCallbackBetweenTheirExchanges)
{
    startMaster();
    initRecord();
    const void* table = nullptr;
    ASSERT_EQ(filterRecord->sSPBasic->AcquireSuite("bc1e4d70-f953-11d0-8d9f-00c04fd5f7ee", 2, &table), 0);
    const auto& control = *static_cast<const ActionControlProcs*>(table);
    DescType id = 0;
    EXPECT_EQ(control.StringIDToTypeID("layer", &id), 0);
    EXPECT_NE(id, 0u);
    // The counter is static, so it is set to zero again in case the tests are repeated in one
    // process.
    static int calls = 0;
    calls = 0;
    // The callback gets the caller's pointer unchanged, and its result 7 becomes the result of
    // SuspendHistory.
    EXPECT_EQ(control.SuspendHistory(
                  1, [](void* data) -> SPErr { ++*static_cast<int*>(data); return 7; }, &calls, 2),
              7);
    EXPECT_EQ(calls, 1);
    finish();
}

TEST_F(Descriptors, PropertiesAndColourServices)
{
    startMaster();
    initRecord();
    PIHandle title = 0;
    intptr_t simple = 99;
    // A property held as a handle also overwrites the simple value, here 99, with 0.
    ASSERT_EQ(filterRecord->propertyProcs->getProperty(fourCC("8BIM"), fourCC("titl"), 0, &simple, &title), 0);
    ASSERT_NE(title, 0u);
    EXPECT_EQ(simple, 0);
    EXPECT_EQ(filterRecord->handleProcs->getSize(title), int32_t(std::strlen("Untitled-1")));

    EXPECT_EQ(filterRecord->colorServices(nullptr), paramErr);
    ColorServicesInfo info;
    info.infoSize = sizeof info;
    info.selector = 4;
    EXPECT_EQ(filterRecord->colorServices(&info), paramErr);
    info.selector = 0;
    // The prompt is a Pascal string: length 5, then "Pick!".
    unsigned char prompt[8] = {5, 'P', 'i', 'c', 'k', '!'};
    info.selectorParameter.pickerPrompt = prompt;
    info.colorComponents[0] = 12;
    EXPECT_EQ(filterRecord->colorServices(&info), 0);
    EXPECT_EQ(info.colorComponents[0], 12);
    EXPECT_EQ(info.resultInGamut, 1);
    info.infoSize = 40;
    // A size that does not match the structure throws, unlike the null pointer and the selector 4,
    // which return paramErr.
    EXPECT_NE(thrownText([&] { filterRecord->colorServices(&info); }).find("infoSize"), std::string::npos);
    finish();
    // Of the four calls a single one crossed the channel, so the refused ones were settled on this
    // side.
    EXPECT_EQ(count(S2M_ColorServices), 1);
}

} // namespace GlueDescriptorsTestFile
