// Descriptor parameters served from two parameter trees (the read tree
// fetched from the master as INFO text, the write tree sent after start), the
// suites acquired by name, and the forwarded action, property, resource and
// colour-service procedures: one request record, one checked reply each.

#include "RPC/GlueAPI.h"
#include "RPC/HostPlane.h"

#include "RPC/RpcErrors.h"
#include "RPC/RpcLog.h"
#include "RPC/RpcSlaveBroker.h"
#include "app/ParameterTree.h"
#include "app/VisibleText.h"

#include <QLoggingCategory>

#include <boost/property_tree/info_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <locale>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

namespace Pelor::Glue {

using namespace Pelor::RPC;
using boost::property_tree::ptree;

namespace {

// Answers the filter's descriptor, suite, resource, property and colour calls from inside the
// slave. Reading walks a property tree fetched from the master as text; writing gathers items in a
// second tree, which write_parameters_to_host sends as text. Suites are found by name and version
// in static tables, whose offered procedures mostly make one request and check its reply. The two
// trees, the read position and the current text are statics shared by these procedures:
// installDescriptorParameters prepares the parameters of a call, and releaseDescriptorState drops
// the trees and the text.
constexpr const char* Source = "RPC/GlueAPI";


// A macro and not a function, so that the failure text can name the expected code through #code.
// Use it straight after a send and before load_message, because message_code() speaks of the
// message that has just arrived.
#define EXPECT_REPLY(code) RPC_CHECK(broker().message_code() == code, Source, "message_code() == " #code)

// Descriptor state of the current call.
std::unique_ptr<ptree> r_parameters;
// Empty means opened but no key fetched yet, end() means the keys are used up, and other positions
// are the current item. It points into r_parameters, so it has to be reset before that tree is
// destroyed.
std::optional<ptree::iterator> r_parameters_iterator;
// Made by glueOpenWriteDescriptor and kept after the close, so that writtenParameters can still
// hand it out; null until a write descriptor has been opened.
std::unique_ptr<ptree> w_parameters;
// One string serves SPD_TextHandle, so the next glueGetText replaces the text of the one before. A
// filter has to copy a text before it reads another.
std::unique_ptr<std::string> cur_text;

PIDescriptorParameters theDescriptorParameters;
// The host's own handle, kept here because the descriptor field the filter sees holds one of the
// slave's values instead.
PIDescriptorHandle theHostDescriptor = 0;

void* ptr(uint64_t v) { return reinterpret_cast<void*>(uintptr_t(v)); }

// A child's value as a number, read as the property tree reads it (classic
// locale, the whole text, surrounding blanks allowed); a missing child or a
// text that is no such number raises the tree's errors.
template <class T>
T treeValue(const ptree& item, const char* key)
{
    const std::string& text = item.get_child(key).data();
    std::istringstream in(text);
    // The stream would otherwise take the global locale. With a decimal comma there, reading "0.5"
    // would stop at the dot and the text would be refused.
    in.imbue(std::locale::classic());
    T value{};
    in >> value;
    // Reading "12" already reaches the end of the stream, and skipping blanks from there can set
    // the fail bit, so blanks are skipped only when something is left.
    if (!in.eof())
        in >> std::ws;
    // The final get() must meet the end: "12" and "12 " pass, while "12x" leaves an x behind and
    // is refused. An empty text fails at the extraction itself.
    if (in.fail() || in.bad() || in.get() != std::char_traits<char>::eof())
        throw boost::property_tree::ptree_bad_data("conversion of data to type failed", text);
    return value;
}

// ---------------------------------------------------------------------------
// Read descriptor, served from r_parameters.

void checkReadToken(PIReadDescriptor d) { RPC_CHECK(d == PIReadDescriptor(SPD_Token), Source, "d == PIReadDescriptor( SPD_Token )"); }

// The gate that the value getters pass. It fails the check when the token is wrong, when no tree
// has been opened, when a getter runs before the first glueGetKey, and when one runs after
// glueGetKey has returned false.
const ptree& currentItem(PIReadDescriptor d)
{
    checkReadToken(d);
    RPC_CHECK(r_parameters, Source, "r_parameters");
    RPC_CHECK(r_parameters_iterator && *r_parameters_iterator != r_parameters->end(), Source,
              "r_parameters_iterator");
    return (*r_parameters_iterator)->second;
}

// The tree is fetched at the first open of a call. A filled tree is used again by later opens
// without another transfer, while an empty one is asked for again. A failed read leaves the tree
// empty, and the filter then finds no keys.
PIReadDescriptor glueOpenReadDescriptor(PIDescriptorHandle d, const DescKey*)
{
    RPC_CHECK(d == PIDescriptorHandle(SPD_ReadedList), Source, "d == PIDescriptorHandle( SPD_ReadedList )");
    if (!r_parameters) {
        r_parameters = std::make_unique<ptree>();
        read_parameters_from_host(*r_parameters);
    } else if (r_parameters->empty()) {
        read_parameters_from_host(*r_parameters);
    }
    // With no position set, the next glueGetKey starts at the first item, so opening again
    // restarts the walk.
    r_parameters_iterator.reset();
    return SPD_Token;
}

OSErr glueCloseReadDescriptor(PIReadDescriptor d)
{
    checkReadToken(d);
    // Drops the position but keeps the tree and the current text, so a text handle given out
    // earlier still works after the close.
    r_parameters_iterator.reset();
    return noErr;
}

bool glueGetKey(PIReadDescriptor d, DescKey* key, DescType* type, int32_t* flags)
{
    checkReadToken(d);
    RPC_CHECK(r_parameters, Source, "r_parameters");
    // The first call goes to the first item and later calls step on. At end() the position stays,
    // since stepping past it is undefined. With two items the calls return true, true, false, and
    // false again however often they are repeated.
    if (!r_parameters_iterator)
        r_parameters_iterator = r_parameters->begin();
    else if (*r_parameters_iterator != r_parameters->end())
        ++*r_parameters_iterator;
    if (*r_parameters_iterator == r_parameters->end())
        return false;
    const ptree& item = (*r_parameters_iterator)->second;
    // The three children are read before an output is written. If one is missing, or the flags are
    // no number, the tree's error leaves with the caller's variables untouched.
    const std::string n = item.get_child("n").data();
    const std::string t = item.get_child("t").data();
    const int32_t f = treeValue<int32_t>(item, "f");
    if (key)
        *key = code_from_string(n);
    if (type)
        *type = code_from_string(t);
    if (flags)
        *flags = f;
    rpc_trace("glueGetKey( %p ) -> %s, %s, %d\n", ptr(d), visibleText(n).c_str(), visibleText(t).c_str(), f);
    return true;
}

OSErr glueGetInteger(PIReadDescriptor d, int32_t* value)
{
    // Reading does not move the position, so a value can be read twice. With a null pointer the
    // checks still run, but the text is not converted.
    const ptree& item = currentItem(d);
    if (value)
        *value = treeValue<int32_t>(item, "v");
    return noErr;
}

OSErr glueGetFloat(PIReadDescriptor d, double* value)
{
    const ptree& item = currentItem(d);
    if (value)
        *value = treeValue<double>(item, "v");
    return noErr;
}

OSErr glueGetBoolean(PIReadDescriptor d, uint8_t* value)
{
    const ptree& item = currentItem(d);
    // Read as a 32-bit number and then narrowed, because a stream extracts a uint8_t as a
    // character: the text "1" would give 49.
    if (value)
        *value = uint8_t(treeValue<int32_t>(item, "v"));
    return noErr;
}

OSErr glueGetEnumerated(PIReadDescriptor d, uint32_t* value)
{
    const ptree& item = currentItem(d);
    if (value)
        *value = uint32_t(treeValue<int32_t>(item, "v"));
    return noErr;
}

// The filter gets SPD_TextHandle and not a host handle. The size, resize, lock and unlock
// procedures know this value and work on cur_text without asking the master.
OSErr glueGetText(PIReadDescriptor d, PIHandle* value)
{
    const ptree& item = currentItem(d);
    if (value)
        *value = SPD_TextHandle;
    if (!cur_text)
        cur_text = std::make_unique<std::string>();
    *cur_text = item.get_child("v").data();
    return noErr;
}

OSErr glueGetStringRD(PIReadDescriptor d, unsigned char* value)
{
    const ptree& item = currentItem(d);
    if (value) {
        const std::string text = item.get_child("v").data();
        // The length has to fit the first byte, so a longer text is cut: 300 bytes give a length
        // of 255 and the first 255 bytes. The caller's array must hold up to 256 bytes, and no
        // terminating zero is added.
        const size_t length = std::min<size_t>(text.size(), 255);
        value[0] = static_cast<unsigned char>(length);
        std::memcpy(value + 1, text.data(), length);
    }
    return noErr;
}

OSErr glueGetPinnedInteger(PIReadDescriptor d, int32_t min, int32_t max, int32_t* value)
{
    int32_t v = 0;
    glueGetInteger(d, &v);
    // Raised to min first and then lowered to max: 12 within 0 to 10 gives 10, and -3 gives 0. If
    // min is above max, the result is max. A value that was moved still returns noErr.
    v = std::min(std::max(v, min), max);
    if (value)
        *value = v;
    rpc_trace("glueGetPinnedInteger( %p, %d, %d ) -> [%d] %d\n", ptr(d), min, max, 0, v);
    return noErr;
}

OSErr glueGetPinnedFloat(PIReadDescriptor d, const double* min, const double* max, double* value)
{
    double v = 0;
    glueGetFloat(d, &v);
    // The bounds come as pointers, and a null one leaves that side open.
    if (min && v < *min)
        v = *min;
    if (max && v > *max)
        v = *max;
    if (value)
        *value = v;
    rpc_trace("glueGetPinnedFloat( %p, %f, %f ) -> [%d] %f\n", ptr(d), min ? *min : 0.0, max ? *max : 0.0, 0, v);
    return noErr;
}

// Ends the call through assertionFailed with the slot's name. __LINE__ is the line of this helper
// whichever slot was called, so the name is what tells them apart. As it does not return, the
// stubs that follow need no return value.
[[noreturn]] void unofferedDescriptorSlot(const char* name) { assertionFailed(Source, __LINE__, name, "false"); }
OSErr glueGetUnitFloat(PIReadDescriptor, DescType*, double*) { unofferedDescriptorSlot("glueGetUnitFloat"); }
OSErr glueGetAlias(PIReadDescriptor, PIHandle*) { unofferedDescriptorSlot("glueGetAlias"); }
OSErr glueGetClass(PIReadDescriptor, DescType*) { unofferedDescriptorSlot("glueGetClass"); }
OSErr glueGetSimpleReference(PIReadDescriptor, void*) { unofferedDescriptorSlot("glueGetSimpleReference"); }
OSErr glueGetObject(PIReadDescriptor, DescType*, PIDescriptorHandle*) { unofferedDescriptorSlot("glueGetObject"); }
OSErr glueGetCount(PIReadDescriptor, uint32_t*) { unofferedDescriptorSlot("glueGetCount"); }
OSErr glueGetPinnedUnitFloat(PIReadDescriptor, const double*, const double*, DescType*, double*)
{
    unofferedDescriptorSlot("glueGetUnitFloat");
}

// The initialisers are positional, and the 18 equals the number of procedures after it. A slot
// that is not served still gets a function, so a call to it is reported by name and does not jump
// through a null pointer.
ReadDescriptorProcs theReadProcs{0,
                                 18,
                                 glueOpenReadDescriptor,
                                 glueCloseReadDescriptor,
                                 glueGetKey,
                                 glueGetInteger,
                                 glueGetFloat,
                                 glueGetUnitFloat,
                                 glueGetBoolean,
                                 glueGetText,
                                 glueGetAlias,
                                 glueGetEnumerated,
                                 glueGetClass,
                                 glueGetSimpleReference,
                                 glueGetObject,
                                 glueGetCount,
                                 glueGetStringRD,
                                 glueGetPinnedInteger,
                                 glueGetPinnedFloat,
                                 glueGetPinnedUnitFloat};

// ---------------------------------------------------------------------------
// Write descriptor, collected in w_parameters.

void checkWrite(PIWriteDescriptor d)
{
    // The token is a constant, so it says nothing about whether a descriptor is open. The second
    // check does: the tree exists only once glueOpenWriteDescriptor has run.
    RPC_CHECK(d == PIWriteDescriptor(SPD_Token), Source, "d == PIWriteDescriptor( SPD_Token )");
    RPC_CHECK(w_parameters, Source, "w_parameters");
}

// Completes an item in which the caller has already put "v", and appends a copy of it. Each item
// has the same name "z", so order is what counts, and a key put twice appears twice. The n, t and
// f written here are the children glueGetKey reads.
void glue_add_prm(DescKey key, DescType type, ptree& item)
{
    RPC_CHECK(w_parameters, Source, "w_parameters");
    item.put("n", code_to_string(key));
    item.put("t", code_to_string(type));
    item.put("f", 0);
    w_parameters->push_back(ptree::value_type("z", item));
}

PIWriteDescriptor glueOpenWriteDescriptor()
{
    // Opening again throws away whatever an earlier write descriptor had collected.
    w_parameters = std::make_unique<ptree>();
    return SPD_Token;
}

OSErr glueCloseWriteDescriptor(PIWriteDescriptor d, PIDescriptorHandle* descriptor)
{
    checkWrite(d);
    if (descriptor)
        *descriptor = SPD_WrittenList;
    return noErr;
}

// The common end of the typed puts: check the token, store the value as text under "v", then let
// glue_add_prm add the name and type.
template <class T>
OSErr putValue(PIWriteDescriptor d, DescKey key, DescType type, const T& value)
{
    checkWrite(d);
    ptree item;
    item.put("v", value);
    glue_add_prm(key, type, item);
    return noErr;
}

// code_to_string writes these codes as the item's "t" text, and code_from_string gives a reader
// the same number back.
constexpr DescType typeLong = fourCC("long"), typeDouble = fourCC("doub"), typeBoolean = fourCC("bool"),
                   typeEnumerated = fourCC("enum"), typeText = fourCC("TEXT");

OSErr gluePutIntegerWD(PIWriteDescriptor d, DescKey key, int32_t value) { return putValue(d, key, typeLong, value); }
OSErr gluePutFloatWD(PIWriteDescriptor d, DescKey key, const double* value)
{
    // The value comes by pointer, and a null one is stored as 0.0 and not refused.
    return putValue(d, key, typeDouble, value ? *value : 0.0);
}
OSErr gluePutBooleanWD(PIWriteDescriptor d, DescKey key, uint8_t value)
{
    // Passed on as an int, because a byte type would be written as a character and not as digits.
    // A nonzero value becomes 1, so 7 is stored as "1".
    return putValue(d, key, typeBoolean, int(value ? 1 : 0));
}
OSErr gluePutText(PIWriteDescriptor d, DescKey key, PIHandle text)
{
    // Checked here although putValue does so again: a bad token is then caught before the handle
    // is locked, which may cost a transfer from the host.
    checkWrite(d);
    std::string contents;
    // A lock that returns null, as it does for an empty host handle, skips the copy and stores an
    // empty text.
    if (char* bytes = glueLockPIHandle(text, false)) {
        // The size the host gives now may exceed the copy its lock made.
        int32_t size = std::max(0, glueGetPIHandleSize(text));
        // Example: a handle locked at 10 bytes and since grown to 20 in the host reports 20, but
        // the copy has 10, so 10 are taken. SPD_TextHandle has no list entry, and there the size
        // of the string is the right one.
        if (isHandleLocked(text))
            size = std::min(size, lockedHandleSize(text));
        contents.assign(bytes, size_t(size));
        // Comes after the assign, because the last unlock frees the copy that bytes points into.
        glueUnlockPIHandle(text);
    }
    return putValue(d, key, typeText, contents);
}
OSErr gluePutStringWD(PIWriteDescriptor d, DescKey key, const unsigned char* value)
{
    // The first byte is the length, so the text needs no terminating zero and may contain zeros. A
    // null pointer gives an empty text.
    std::string text = value ? std::string(reinterpret_cast<const char*>(value + 1), value[0]) : std::string();
    return putValue(d, key, typeText, text);
}
OSErr gluePutEnumeratedWD(PIWriteDescriptor, DescKey key, DescType type, uint32_t value)
{
    ptree item;
    item.put("v", value);
    // The item's "t" holds the general enum code, so the particular enumeration is kept apart
    // under "e", as a number.
    item.put("e", type);
    glue_add_prm(key, typeEnumerated, item);
    return noErr;
}

OSErr gluePutUnitFloatWD(PIWriteDescriptor, DescKey, DescType, const double*) { unofferedDescriptorSlot("gluePutUnitFloat"); }
OSErr gluePutAlias(PIWriteDescriptor, DescKey, PIHandle) { unofferedDescriptorSlot("gluePutAlias"); }
OSErr gluePutClass(PIWriteDescriptor, DescKey, DescType) { unofferedDescriptorSlot("gluePutClass"); }
OSErr gluePutSimpleReference(PIWriteDescriptor, DescKey, const void*) { unofferedDescriptorSlot("gluePutSimpleReference"); }
OSErr gluePutObject(PIWriteDescriptor, DescKey, DescType, PIDescriptorHandle) { unofferedDescriptorSlot("gluePutObject"); }
OSErr gluePutCount(PIWriteDescriptor, DescKey, uint32_t) { unofferedDescriptorSlot("gluePutCount"); }
OSErr gluePutScopedClass(PIWriteDescriptor, DescKey, DescType) { unofferedDescriptorSlot("gluePutScopedClass"); }
OSErr gluePutScopedObject(PIWriteDescriptor, DescKey, DescType, PIDescriptorHandle*)
{
    unofferedDescriptorSlot("gluePutScopedObject");
}

// Positional like the read table, and the 16 equals the number of procedures after it.
WriteDescriptorProcs theWriteProcs{0,
                                   16,
                                   glueOpenWriteDescriptor,
                                   glueCloseWriteDescriptor,
                                   gluePutIntegerWD,
                                   gluePutFloatWD,
                                   gluePutUnitFloatWD,
                                   gluePutBooleanWD,
                                   gluePutText,
                                   gluePutAlias,
                                   gluePutEnumeratedWD,
                                   gluePutClass,
                                   gluePutSimpleReference,
                                   gluePutObject,
                                   gluePutCount,
                                   gluePutStringWD,
                                   gluePutScopedClass,
                                   gluePutScopedObject};

// ---------------------------------------------------------------------------
// Forwarded action procedures.

SPErr result16(int32_t field) { return SPErr(int16_t(field)); }

// Sends a bare message code, as there is nothing to describe, and receives an object value and a
// result. The object belongs to the master's side and is just a number here, to be sent back in
// later requests.
SPErr glueMake(PIActionDescriptor* descriptor)
{
    rpc_trace("> glueMake\n");
    broker().send_message(S2M_ActionDescriptorProcs_Make, nullptr, 0);
    EXPECT_REPLY(M2S_ActionDescriptorProcs_MakeReply);
    ObjectResultRecord reply;
    broker().load_message(reply);
    if (descriptor)
        *descriptor = reply.object;
    // result16 keeps the low 16 bits with their sign, so a field of 0x0000FFFF is returned as -1.
    return result16(reply.result);
}

// Nothing is freed in the slave, which holds no copy of the descriptor. The value must not be used
// in a request after this.
SPErr glueFree(PIActionDescriptor descriptor)
{
    rpc_trace("> glueFree descriptor:%p\n", ptr(descriptor));
    ObjectRecord request;
    request.object = descriptor;
    broker().send_record(S2M_ActionDescriptorProcs_Free, request);
    EXPECT_REPLY(M2S_ActionDescriptorProcs_FreeReply);
    ResultRecord reply;
    broker().load_message(reply);
    return result16(reply.result);
}

SPErr glueHasKey(PIActionDescriptor descriptor, DescKey key, uint8_t* hasKey)
{
    rpc_trace("> glueHasKey: descriptor:%p key:%d\n", ptr(descriptor), int(key));
    ObjectKeyRecord request;
    request.object = descriptor;
    request.key = key;
    broker().send_record(S2M_ActionDescriptorProcs_HasKey, request);
    EXPECT_REPLY(M2S_ActionDescriptorProcs_HasKeyReply);
    ObjectResultRecord reply;
    broker().load_message(reply);
    // The reply uses the general object-and-result record, so the yes or no arrives in the object
    // field, of which the low byte is taken.
    if (hasKey)
        *hasKey = uint8_t(reply.object & 0xFF);
    return result16(reply.result);
}

// A 48-byte put whose reply is the 8-byte result.
SPErr putRequest(int32_t code, const DescriptorValueRecord& request, int32_t replyCode, const char* check)
{
    // A caller fills just the fields its request uses. It also passes the check's text, because
    // the expected code is a variable here and the macro could not name it.
    broker().send_record(code, request);
    RPC_CHECK(broker().message_code() == replyCode, Source, check);
    ResultRecord reply;
    broker().load_message(reply);
    return result16(reply.result);
}

SPErr gluePutInteger(PIActionDescriptor descriptor, DescKey key, int32_t value)
{
    rpc_trace("> gluePutInteger descriptor: %p key:%d value:%d\n", ptr(descriptor), int(key), value);
    DescriptorValueRecord request;
    request.object = descriptor;
    request.key = key;
    request.value = value;
    return putRequest(S2M_ActionDescriptorProcs_PutInteger, request, M2S_ActionDescriptorProcs_PutIntegerReply,
                      "message_code() == M2S_ActionDescriptorProcs_PutIntegerReply");
}

SPErr gluePutFloat(PIActionDescriptor descriptor, DescKey key, double value)
{
    rpc_trace("> gluePutFloat descriptor: %p key:%d value:%f\n", ptr(descriptor), int(key), value);
    DescriptorValueRecord request;
    request.object = descriptor;
    request.key = key;
    // Floating values travel in number, while integers and booleans travel in value; the request
    // code tells the receiver which one counts.
    request.number = value;
    return putRequest(S2M_ActionDescriptorProcs_PutDouble, request, M2S_ActionDescriptorProcs_PutDoubleReply,
                      "message_code() == M2S_ActionDescriptorProcs_PutDoubleReply");
}

SPErr gluePutUnitFloat(PIActionDescriptor descriptor, DescKey key, DescType unit, double value)
{
    rpc_trace("> gluePutUnitFloat descriptor: %p key:%d unit:%d value:%f\n", ptr(descriptor), int(key), int(unit),
              value);
    DescriptorValueRecord request;
    request.object = descriptor;
    request.key = key;
    request.number = value;
    // The unit goes in field32, as the number and the key have fields of their own.
    request.field32 = unit;
    return putRequest(S2M_ActionDescriptorProcs_PutUnitDouble, request,
                      M2S_ActionDescriptorProcs_PutUnitDoubleReply,
                      "message_code() == M2S_ActionDescriptorProcs_PutUnitDoubleReply");
}

SPErr gluePutBoolean(PIActionDescriptor descriptor, DescKey key, uint8_t value)
{
    rpc_trace("> gluePutBoolean descriptor: %p key:%d value:%d\n", ptr(descriptor), int(key), int(value));
    DescriptorValueRecord request;
    request.object = descriptor;
    request.key = key;
    // Brought to 0 or 1 before it is sent, so the receiver does not meet other nonzero values.
    request.value = value ? 1 : 0;
    return putRequest(S2M_ActionDescriptorProcs_PutBoolean, request, M2S_ActionDescriptorProcs_PutBooleanReply,
                      "message_code() == M2S_ActionDescriptorProcs_PutBooleanReply");
}

SPErr gluePutEnumerated(PIActionDescriptor descriptor, DescKey key, DescType type, uint32_t value)
{
    rpc_trace("> gluePutEnumerated descriptor: %p key:%d type:%d value:%d\n", ptr(descriptor), int(key), int(type),
              int(value));
    DescriptorValueRecord request;
    request.object = descriptor;
    // The key goes in field32 here and not in request.key as in gluePutInteger, with the value in
    // field36 and the type in field40. Both sides must agree on this, since nothing in the record
    // says which fields are in use.
    request.field32 = key;
    request.field36 = value;
    request.field40 = int32_t(type);
    return putRequest(S2M_ActionDescriptorProcs_PutEnumerated, request,
                      M2S_ActionDescriptorProcs_PutEnumeratedReply,
                      "message_code() == M2S_ActionDescriptorProcs_PutEnumeratedReply");
}

SPErr gluePutString(PIActionDescriptor descriptor, DescKey key, const char* text)
{
    rpc_trace("> gluePutString descriptor: %p key:%d cstrValue:%s\n", ptr(descriptor), int(key), text ? text : "");
    // Counts the bytes without the terminating zero, and a null text counts as empty.
    const size_t length = text ? std::strlen(text) : 0;
    // Checked before the send, so that a text too long for the stream is refused while no exchange
    // is under way.
    RPC_CHECK(length <= RpcMsgPad::MaxDataStreamSize, Source, "length <= RpcMsgPad::MaxDataStreamSize");
    DescriptorValueRecord request;
    request.object = descriptor;
    request.field32 = key;
    request.field36 = uint32_t(length);
    broker().send_record(S2M_ActionDescriptorProcs_PutString, request);
    // The record has already announced the length. For an empty text no block follows, and the
    // reply answers the record itself.
    if (length > 0)
        broker().send_data_block(text, length);
    EXPECT_REPLY(M2S_ActionDescriptorProcs_PutStringReply);
    ResultRecord reply;
    broker().load_message(reply);
    return result16(reply.result);
}

// A 24-byte get whose reply is the 48-byte value record.
DescriptorValueRecord getRequest(int32_t code, PIActionDescriptor descriptor, DescKey key, int32_t replyCode,
                                 const char* check)
{
    // The common part of the simple gets. The whole reply record is returned, because each getter
    // picks its own fields from it; the result stands in field40.
    ObjectKeyRecord request;
    request.object = descriptor;
    request.key = key;
    broker().send_record(code, request);
    RPC_CHECK(broker().message_code() == replyCode, Source, check);
    DescriptorValueRecord reply;
    broker().load_message(reply);
    return reply;
}

SPErr glueGetIntegerAD(PIActionDescriptor descriptor, DescKey key, int32_t* value)
{
    rpc_trace("> glueGetInteger descriptor:%p key:%d\n", ptr(descriptor), int(key));
    auto reply = getRequest(S2M_ActionDescriptorProcs_GetInteger, descriptor, key,
                            M2S_ActionDescriptorProcs_GetIntegerReply,
                            "message_code() == M2S_ActionDescriptorProcs_GetIntegerReply");
    // Written whatever the result says, so the caller must look at the result before it trusts the
    // value. The other getters built on getRequest do the same.
    if (value)
        *value = reply.value;
    return result16(reply.field40);
}

SPErr glueGetFloatAD(PIActionDescriptor descriptor, DescKey key, double* value)
{
    rpc_trace("> glueGetFloat descriptor:%p key:%d\n", ptr(descriptor), int(key));
    auto reply = getRequest(S2M_ActionDescriptorProcs_GetDouble, descriptor, key,
                            M2S_ActionDescriptorProcs_GetDoubleReply,
                            "message_code() == M2S_ActionDescriptorProcs_GetDoubleReply");
    if (value)
        *value = reply.number;
    return result16(reply.field40);
}

SPErr glueGetStringLength(PIActionDescriptor descriptor, DescKey key, uint32_t* length)
{
    rpc_trace("> glueGetStringLength descriptor:%p key:%d\n", ptr(descriptor), int(key));
    auto reply = getRequest(S2M_ActionDescriptorProcs_GetStringLength, descriptor, key,
                            M2S_ActionDescriptorProcs_GetStringLengthReply,
                            "message_code() == M2S_ActionDescriptorProcs_GetStringLengthReply");
    if (length)
        *length = uint32_t(reply.value);
    return result16(reply.field40);
}

SPErr glueGetEnumeratedAD(PIActionDescriptor descriptor, DescKey key, DescType* type, uint32_t* value)
{
    rpc_trace("> glueGetStringLength descriptor:%p key:%d\n", ptr(descriptor), int(key));
    auto reply = getRequest(S2M_ActionDescriptorProcs_GetEnumerated, descriptor, key,
                            M2S_ActionDescriptorProcs_GetEnumeratedReply,
                            "message_code() == M2S_ActionDescriptorProcs_GetEnumeratedReply");
    if (value)
        *value = uint32_t(reply.value);
    // The enumeration's type comes back in field36 and its value in value, which differs from the
    // places gluePutEnumerated uses for sending.
    if (type)
        *type = reply.field36;
    return result16(reply.field40);
}

SPErr glueGetZString(PIActionDescriptor descriptor, DescKey key, ASZString* text)
{
    rpc_trace("> glueGetStringLength descriptor:%p key:%d\n", ptr(descriptor), int(key));
    ObjectKeyRecord request;
    request.object = descriptor;
    request.key = key;
    broker().send_record(S2M_ActionDescriptorProcs_GetZString, request);
    EXPECT_REPLY(M2S_ActionDescriptorProcs_GetZStringReply);
    ObjectResultRecord reply;
    broker().load_message(reply);
    // The string itself stays on the other side. This is a number that stands for it, which
    // glueRelease later sends back to be let go.
    if (text)
        *text = reply.object;
    return result16(reply.result);
}

// Takes two steps: the first reply brings the result and the length, and a second message fetches
// the text. Exactly the announced number of bytes is written to the buffer, and no terminating
// zero is added here.
SPErr glueGetString(PIActionDescriptor descriptor, DescKey key, char* text, uint32_t maxLength)
{
    rpc_trace("> glueGetString descriptor:%p key:%d maxLength:%d\n", ptr(descriptor), int(key), int(maxLength));
    DescriptorValueRecord request;
    request.object = descriptor;
    request.key = key;
    request.value = int32_t(maxLength);
    broker().send_record(S2M_ActionDescriptorProcs_GetString, request);
    EXPECT_REPLY(M2S_ActionDescriptorProcs_GetStringReply);
    GetStringReplyRecord reply;
    broker().load_message(reply);
    // The same code without a body is the go-ahead for the data. It is sent even when the first
    // reply reported an error or no length, which keeps the number of messages the same in each
    // case.
    broker().send_message(S2M_ActionDescriptorProcs_GetString, nullptr, 0);
    if (reply.result == 0 && reply.length > 0) {
        const uint64_t length = uint64_t(uint32_t(reply.length));
        if (!text || length > maxLength) {
            // A reply longer than the caller's buffer is read and dropped.
            rpc_log("glueGetString : reply of %u bytes refused, buffer holds %u\n", unsigned(length),
                    unsigned(maxLength));
            // The length comes from the other side, so it is held to the stream's limit before
            // memory is allocated for it.
            if (length > RpcMsgPad::MaxDataStreamSize)
                throw channel_error("RpcSlaveBroker: data size > RpcMsgPad::MaxDataStreamSize");
            std::vector<unsigned char> drain(static_cast<size_t>(length));
            // The bytes are on their way already and have to be taken off the channel, or the next
            // request would find them in place of its reply. With a buffer of 16 and a reply of
            // 40, the 40 bytes are read and dropped and the caller gets paramErr.
            broker().receive_data_block(drain.data(), length);
            return paramErr;
        }
        broker().receive_data_block(text, length);
    }
    return result16(reply.result);
}

// Works like glueMake with the codes of the reference suite. References and descriptors are both
// plain numbers here, so the message code alone tells the receiver which kind is meant.
SPErr glueMakeReference(PIActionReference* reference)
{
    rpc_trace("> glueMake reference:%p\n", static_cast<void*>(reference));
    broker().send_message(S2M_ActionReferenceProcs_Make, nullptr, 0);
    EXPECT_REPLY(M2S_ActionReferenceProcs_MakeReply);
    ObjectResultRecord reply;
    broker().load_message(reply);
    if (reference)
        *reference = reply.object;
    return result16(reply.result);
}

SPErr glueFreeReference(PIActionReference reference)
{
    rpc_trace("> glueFree reference:%p\n", ptr(reference));
    ObjectRecord request;
    request.object = reference;
    broker().send_record(S2M_ActionReferenceProcs_Free, request);
    EXPECT_REPLY(M2S_ActionReferenceProcs_FreeReply);
    ResultRecord reply;
    broker().load_message(reply);
    return result16(reply.result);
}

SPErr gluePutIndex(PIActionReference reference, DescType desiredClass, uint32_t index)
{
    rpc_trace("> gluePutIndex reference:%p\n", ptr(reference));
    DescriptorValueRecord request;
    request.object = reference;
    // In the reference puts, key carries the desired class, and what is looked for inside that
    // class goes into the remaining fields.
    request.key = desiredClass;
    request.value = int32_t(index);
    return putRequest(S2M_ActionReferenceProcs_PutIndex, request, M2S_ActionReferenceProcs_PutIndexReply,
                      "message_code() == M2S_ActionReferenceProcs_PutIndexReply");
}

SPErr gluePutEnumeratedReference(PIActionReference reference, DescType desiredClass, DescType type, uint32_t value)
{
    rpc_trace("> gluePutEnumerated reference:%p\n", ptr(reference));
    DescriptorValueRecord request;
    request.object = reference;
    request.key = desiredClass;
    request.value = int32_t(value);
    // For a reference the type goes in field36 and the value in value, unlike gluePutEnumerated
    // for descriptors, so the two cannot share the code that fills the record.
    request.field36 = type;
    return putRequest(S2M_ActionReferenceProcs_PutEnumerated, request, M2S_ActionReferenceProcs_PutEnumeratedReply,
                      "message_code() == M2S_ActionReferenceProcs_PutEnumeratedReply");
}

SPErr gluePutProperty(PIActionReference reference, DescType desiredClass, DescKey key)
{
    rpc_trace("> gluePutEnumerated reference:%p\n", ptr(reference));
    DescriptorValueRecord request;
    request.object = reference;
    request.key = desiredClass;
    // The property's key takes the value field, because the class already occupies key.
    request.value = int32_t(key);
    return putRequest(S2M_ActionReferenceProcs_PutProperty, request, M2S_ActionReferenceProcs_PutPropertyReply,
                      "message_code() == M2S_ActionReferenceProcs_PutPropertyReply");
}

SPErr gluePlay(PIActionDescriptor* result, uint32_t event, PIActionDescriptor descriptor, uint32_t options)
{
    rpc_trace("> gluePlay event:%d descriptor:%p options:%d\n", int(event), ptr(descriptor), int(options));
    DescriptorValueRecord request;
    // The descriptor holds the event's parameters. The one the event gives back is a separate
    // object that arrives in the reply and is stored through result.
    request.object = descriptor;
    request.field32 = event;
    request.field36 = options;
    broker().send_record(S2M_ActionControlProcs_Play, request);
    EXPECT_REPLY(M2S_ActionControlProcs_PlayReply);
    ObjectResultRecord reply;
    broker().load_message(reply);
    if (result)
        *result = reply.object;
    return result16(reply.result);
}

SPErr glueGet(PIActionDescriptor* result, PIActionReference reference)
{
    rpc_trace("> glueGet reference:%p\n", ptr(reference));
    ObjectRecord request;
    request.object = reference;
    broker().send_record(S2M_ActionControlProcs_Get, request);
    EXPECT_REPLY(M2S_ActionControlProcs_GetReply);
    ObjectResultRecord reply;
    broker().load_message(reply);
    if (result)
        *result = reply.object;
    return result16(reply.result);
}

SPErr glueStringIDToTypeID(const char* stringID, DescType* typeID)
{
    rpc_trace("> glueStringIDToTypeID stringID:'%s'\n", visibleText(std::string(stringID ? stringID : "")).c_str());
    const std::string text = stringID ? stringID : "";
    // Counts the terminating zero, so "abc" is sent as 4 bytes. A null or empty string still sends
    // one byte, and the block is therefore never empty.
    const size_t length = text.size() + 1;
    // The length travels in a 32-bit signed field, so a longer text could not be announced
    // correctly.
    RPC_CHECK(length <= size_t(std::numeric_limits<int>::max()), Source,
              "length <= (size_t)std::numeric_limits<int>::max()");
    Int32Record request;
    request.value = int32_t(length);
    broker().send_record(S2M_ActionControlProcs_StringIDToTypeID, request);
    // The length is announced first, and the master answers with an empty message before the text
    // goes out. The type is in the reply that follows the text.
    EXPECT_REPLY(M2S_Void);
    broker().send_data_block(text.c_str(), length, M2S_Void);
    EXPECT_REPLY(M2S_ActionControlProcs_StringIDToTypeIDReply);
    ObjectResultRecord reply;
    broker().load_message(reply);
    if (typeID)
        *typeID = DescType(reply.object);
    return result16(reply.result);
}

// Four messages pass: the request, the master's call for the callback, the callback's result, and
// the final reply. The callback runs here between the second and the third, so requests it makes
// go over the same broker while this exchange is still open.
SPErr glueSuspendHistory(PIActionReference reference, SuspendHistoryCallback proc, void* data, ASZString name)
{
    rpc_trace(" *** glueSuspendHistory called: reference:%p proc:%p procData:%p operationName:%p \n", ptr(reference),
              reinterpret_cast<void*>(proc), data, ptr(name));
    SuspendHistoryRecord request;
    request.reference = reference;
    request.operationName = name;
    broker().send_record(S2M_ActionControlProcs_SuspendHistory, request);
    rpc_trace("glueSuspendHistory: step (1) message: %d\n", broker().message_code());
    EXPECT_REPLY(M2S_ActionControlProcs_SuspendHistoryCallback);
    Int32Record callbackReply;
    // The callback message is used for its code alone and its body is not loaded. A missing
    // callback counts as one that returned 0.
    callbackReply.value = proc ? proc(data) : 0;
    broker().send_record(S2M_ActionControlProcs_SuspendHistoryCallbackReply, callbackReply);
    rpc_trace("glueSuspendHistory: step (2) message: %d\n", broker().message_code());
    EXPECT_REPLY(M2S_ActionControlProcs_SuspendHistoryReply);
    ResultRecord reply;
    broker().load_message(reply);
    return result16(reply.result);
}

SPErr glueGetPluginName(SPPluginRef plugin, ASZString* name)
{
    rpc_trace("> glueGetPluginName pluginRef: %p\n", ptr(plugin));
    if (name)
        *name = 0;
    ObjectRecord request;
    request.object = plugin;
    broker().send_record(S2M_UIHooksSuite_GetPluginName, request);
    EXPECT_REPLY(M2S_UIHooksSuite_GetPluginNameReply);
    ObjectResultRecord reply;
    broker().load_message(reply);
    if (name)
        *name = reply.object;
    rpc_trace(" *** gluePluginName: result: %d, pluginName:%p\n", reply.result, ptr(reply.object));
    // Returned in its full 32 bits, without the narrowing that result16 does for the action
    // procedures.
    return reply.result;
}

SPErr glueRelease(ASZString text)
{
    // Just sends the number back. The slave holds nothing for the string, so the value is spent
    // once this returns.
    ObjectRecord request;
    request.object = text;
    broker().send_record(S2M_ASZStringSuite_Release, request);
    EXPECT_REPLY(M2S_ASZStringSuite_ReleaseReply);
    ResultRecord reply;
    broker().load_message(reply);
    return reply.result;
}

// Slots of the action suites that are not offered.
#define UNOFFERED_ACTION_SLOT(name)                                                                  \
    SPErr name()                                                                                     \
    {                                                                                                \
        rpc_trace("%s,%d: %s - NOT IMPLEMENTED!!!\n", Source, __LINE__, #name);                      \
        assertionFailed(Source, __LINE__, #name, "false");                                           \
    }
// Differs from the action form only in its trace text. __LINE__ inside a macro is the line where
// the macro is used, so each slot reports its own line.
#define UNOFFERED_CONTROL_SLOT(name)                                                                 \
    SPErr name()                                                                                     \
    {                                                                                                \
        rpc_trace("> %s, %d -- NOT IMPLEMENTED!! \n", #name, __LINE__);                              \
        assertionFailed(Source, __LINE__, #name, "false");                                           \
    }
// These functions fill their table slots, so that a call to one leaves a trace with its name and
// stops in assertionFailed instead of jumping through a null pointer.
UNOFFERED_ACTION_SLOT(glueGetType)
UNOFFERED_ACTION_SLOT(glueGetKeyAD)
UNOFFERED_ACTION_SLOT(glueGetCountAD)
UNOFFERED_ACTION_SLOT(glueIsEqual)
UNOFFERED_ACTION_SLOT(glueErase)
UNOFFERED_ACTION_SLOT(glueClear)
UNOFFERED_ACTION_SLOT(gluePutList)
UNOFFERED_ACTION_SLOT(gluePutObjectAD)
UNOFFERED_ACTION_SLOT(gluePutGlobalObject)
UNOFFERED_ACTION_SLOT(gluePutReference)
UNOFFERED_ACTION_SLOT(gluePutClassAD)
UNOFFERED_ACTION_SLOT(gluePutGlobalClass)
UNOFFERED_ACTION_SLOT(gluePutAliasAD)
UNOFFERED_ACTION_SLOT(glueGetUnitFloatAD)
UNOFFERED_ACTION_SLOT(glueGetBooleanAD)
UNOFFERED_ACTION_SLOT(glueGetList)
UNOFFERED_ACTION_SLOT(glueGetObjectAD)
UNOFFERED_ACTION_SLOT(glueGetGlobalObject)
UNOFFERED_ACTION_SLOT(glueGetReference)
UNOFFERED_ACTION_SLOT(glueGetClassAD)
UNOFFERED_ACTION_SLOT(glueGetGlobalClass)
UNOFFERED_ACTION_SLOT(glueGetAliasAD)
UNOFFERED_ACTION_SLOT(glueHasKeys)
UNOFFERED_ACTION_SLOT(gluePutIntegers)
UNOFFERED_ACTION_SLOT(glueGetIntegers)
UNOFFERED_ACTION_SLOT(glueAsHandle)
UNOFFERED_ACTION_SLOT(glueHandleToDescriptor)
UNOFFERED_ACTION_SLOT(gluePutZString)
UNOFFERED_ACTION_SLOT(gluePutData)
UNOFFERED_ACTION_SLOT(glueGetDataLength)
UNOFFERED_ACTION_SLOT(glueGetData)
UNOFFERED_ACTION_SLOT(gluePutInteger64)
UNOFFERED_ACTION_SLOT(glueGetInteger64)
UNOFFERED_ACTION_SLOT(glueMakeWithClass)
UNOFFERED_ACTION_SLOT(glueGetDescriptorClass)
UNOFFERED_ACTION_SLOT(glueGetForm)
UNOFFERED_ACTION_SLOT(glueGetDesiredClass)
UNOFFERED_ACTION_SLOT(gluePutName)
UNOFFERED_ACTION_SLOT(gluePutIdentifier)
UNOFFERED_ACTION_SLOT(gluePutOffset)
UNOFFERED_ACTION_SLOT(gluePutClassRef)
UNOFFERED_ACTION_SLOT(glueGetNameLength)
UNOFFERED_ACTION_SLOT(glueGetName)
UNOFFERED_ACTION_SLOT(glueGetIndex)
UNOFFERED_ACTION_SLOT(glueGetIdentifier)
UNOFFERED_ACTION_SLOT(glueGetOffset)
UNOFFERED_ACTION_SLOT(glueGetEnumeratedRef)
UNOFFERED_ACTION_SLOT(glueGetPropertyRef)
UNOFFERED_ACTION_SLOT(glueGetContainer)
UNOFFERED_ACTION_SLOT(gluePutNameZString)
UNOFFERED_ACTION_SLOT(glueGetNameZString)
UNOFFERED_CONTROL_SLOT(glueTypeIDToStringID)
UNOFFERED_CONTROL_SLOT(glueAddNotify)
UNOFFERED_CONTROL_SLOT(glueRemoveNotify)
UNOFFERED_CONTROL_SLOT(glueMakeStringAlias)
SPErr glueReturnsMinusOne() { return -1; }

// Positional, and many of these stubs share one type, so the compiler does not notice two that are
// swapped. The slots of the trailing array return -1, where the named stubs stop with an
// assertion.
ActionDescriptorProcs theActionDescriptorProcs{
    glueMake,           glueFree,           glueGetType,          glueGetKeyAD,       glueHasKey,
    glueGetCountAD,     glueIsEqual,        glueErase,            glueClear,          gluePutInteger,
    gluePutFloat,       gluePutUnitFloat,   gluePutString,        gluePutBoolean,     gluePutList,
    gluePutObjectAD,    gluePutGlobalObject, gluePutEnumerated,   gluePutReference,   gluePutClassAD,
    gluePutGlobalClass, gluePutAliasAD,     glueGetIntegerAD,     glueGetFloatAD,     glueGetUnitFloatAD,
    glueGetStringLength, glueGetString,     glueGetBooleanAD,     glueGetList,        glueGetObjectAD,
    glueGetGlobalObject, glueGetEnumeratedAD, glueGetReference,   glueGetClassAD,     glueGetGlobalClass,
    glueGetAliasAD,     glueHasKeys,        gluePutIntegers,      glueGetIntegers,    glueAsHandle,
    glueHandleToDescriptor, gluePutZString, glueGetZString,       gluePutData,        glueGetDataLength,
    glueGetData,        gluePutInteger64,   glueGetInteger64,     glueMakeWithClass,  glueGetDescriptorClass,
    {glueReturnsMinusOne, glueReturnsMinusOne, glueReturnsMinusOne}};

// SuspendHistory stands after the notify stubs and before the alias stub; its place matters, as a
// filter reaches it by its position in the table.
ActionControlProcs theActionControlProcs{gluePlay,
                                         glueGet,
                                         glueStringIDToTypeID,
                                         glueTypeIDToStringID,
                                         glueAddNotify,
                                         glueRemoveNotify,
                                         glueSuspendHistory,
                                         glueMakeStringAlias,
                                         {glueReturnsMinusOne, glueReturnsMinusOne, glueReturnsMinusOne,
                                          glueReturnsMinusOne, glueReturnsMinusOne, glueReturnsMinusOne,
                                          glueReturnsMinusOne}};

// Takes the reference versions of make, free and the enumerated put. Their descriptor namesakes
// fill other fields or send other codes and do not belong here.
ActionReferenceProcs theActionReferenceProcs{
    glueMakeReference, glueFreeReference, glueGetForm,        glueGetDesiredClass,        gluePutName,
    gluePutIndex,      gluePutIdentifier, gluePutOffset,      gluePutEnumeratedReference, gluePutProperty,
    gluePutClassRef,   glueGetNameLength, glueGetName,        glueGetIndex,               glueGetIdentifier,
    glueGetOffset,     glueGetEnumeratedRef, glueGetPropertyRef, glueGetContainer,        gluePutNameZString,
    glueGetNameZString};

void glueLockPiHandle2(PIHandle h, bool lock, char** address, bool* oldLock)
{
    rpc_trace("> glueLockPiHandle2 h:%p\n", ptr(h));
    // Read before the lock changes: afterwards a host handle that was just locked would count as
    // locked before.
    if (oldLock)
        *oldLock = isHandleLocked(h);
    if (lock) {
        // A refused lock gives null, which is passed on through address. That pointer is the only
        // sign of failure, as the procedure returns nothing.
        char* p = glueLockPIHandle(h, false);
        if (address)
            *address = p;
    } else {
        // Lowers the count by one. The contents go back to the host at the unlock that matches the
        // first lock.
        glueUnlockPIHandle(h);
    }
}

void glueRecoverSpace2(int32_t)
{
    rpc_trace(" *** [PSHandleSuite2] %s - NOT IMPLEMENTED YET ***\n", "glueRecoverSpace2");
    assertionFailed(Source, __LINE__, "glueRecoverSpace2", "false");
}

// Uses the same handle procedures as the table of the filter record, so a handle locked through
// one can be unlocked through the other: both count in the same list.
HandleSuite theHandleSuite{glueNewPIHandle,   glueDisposePIHandle, glueDisposeRegularHandlePIHandle,
                           glueLockPiHandle2, glueGetPIHandleSize, glueSetPIHandleSize,
                           glueRecoverSpace2};

// Built by a lambda so that GetPluginName can be set by name. The other slots hold what the
// suite's own definition gives them.
UIHooksSuite theUIHooksSuite = [] {
    UIHooksSuite s;
    s.GetPluginName = glueGetPluginName;
    return s;
}();

ZStringSuite theZStringSuite = [] {
    ZStringSuite s;
    s.Release = glueRelease;
    return s;
}();

// ---------------------------------------------------------------------------
// Property, resource and colour-service procedures.

int16_t glueCountPIResources(uint32_t type)
{
    ResourceTypeRecord request;
    request.type = type;
    broker().send_record(S2M_CountPIResources, request);
    EXPECT_REPLY(M2S_Int32);
    Int32Record reply;
    broker().load_message(reply);
    // Narrowed to the 16 bits of the procedure's return type, so a count above 32767 would not
    // come through unchanged.
    return int16_t(reply.value);
}

// The result is a host handle, so the resource's bytes are reached through glueLockPIHandle like
// those of other handles.
PIHandle glueGetPIResource(uint32_t type, int16_t index)
{
    ResourceRecord request;
    request.type = type;
    request.index = index;
    broker().send_record(S2M_GetPIResource, request);
    EXPECT_REPLY(M2S_Handle);
    HandleRecord reply;
    broker().load_message(reply);
    return reply.handle;
}

void glueDeletePIResource(uint32_t type, int16_t index)
{
    ResourceRecord request;
    request.type = type;
    request.index = index;
    broker().send_record(S2M_DeletePIResource, request);
    // There is no result to return, but the answer must still be awaited before the next request
    // uses the channel.
    EXPECT_REPLY(M2S_Void);
}

OSErr glueAddPIResource(uint32_t type, PIHandle data)
{
    AddResourceRecord request;
    request.type = type;
    // The handle is sent as a number and its bytes are not. Edits in a locked copy reach the host
    // only with the last unlock, so unlock the handle before adding it.
    request.handle = data;
    broker().send_record(S2M_AddPIResource, request);
    EXPECT_REPLY(M2S_Int32);
    Int32Record reply;
    broker().load_message(reply);
    return OSErr(reply.value);
}

ResourceProcs theResourceProcs{3, 4, glueCountPIResources, glueGetPIResource, glueDeletePIResource,
                               glueAddPIResource};
PropertyProcs thePropertyProcs{1, 2, glueGetProperty, glueSetProperty};

} // namespace

ResourceProcs* resourceProcs() { return &theResourceProcs; }
PropertyProcs* propertyProcs() { return &thePropertyProcs; }
ReadDescriptorProcs* readDescriptorProcs() { return &theReadProcs; }
WriteDescriptorProcs* writeDescriptorProcs() { return &theWriteProcs; }
// Null until the first glueGetText of a call, and the pointer ends with releaseDescriptorState, so
// fetch it afresh and do not store it.
std::string* currentText() { return cur_text.get(); }

// Name and version must both match exactly: "AS ZString Suite" with version 2 gives null. The
// tables are static objects, so the pointer stays valid for as long as the slave runs.
const void* suiteTable(const char* name, int32_t version)
{
    struct Entry {
        const char* name;
        int32_t version;
        const void* table;
    };
    static const Entry suites[] = {
        {"df135115-c769-11d0-8079-00c04fd7ec47", 2, &theActionDescriptorProcs},
        {"bc1e4d70-f953-11d0-8d9f-00c04fd5f7ee", 2, &theActionControlProcs},
        {"df135117-c769-11d0-8079-00c04fd7ec47", 2, &theActionReferenceProcs},
        {"Photoshop Handle Suite for Plug-ins", 2, &theHandleSuite},
        {"Photoshop UIHooks Suite for Plug-ins", 1, &theUIHooksSuite},
        {"AS ZString Suite", 1, &theZStringSuite},
    };
    // strcmp must not be given a null name, so this is settled before the search.
    if (!name)
        return nullptr;
    for (const Entry& e : suites)
        if (version == e.version && std::strcmp(name, e.name) == 0)
            return e.table;
    return nullptr;
}

namespace {

SuiteRecord suiteRecord(bool acquire, const char* name, int32_t version)
{
    SuiteRecord request;
    request.acquire = acquire ? 1 : 0;
    // The copy stops at the size of the record's field, so a longer name is sent cut off.
    if (name)
        std::memcpy(request.name, name, std::min(std::strlen(name), sizeof request.name));
    request.version = version;
    return request;
}

} // namespace

SPErr glueSPAcquireSuite(const char* name, int32_t version, const void** suite)
{
    rpc_trace("glueSPAcquireSuite. name:%s version:%ld\n", name ? name : "", long(version));
    // The slave's own list is asked first. A suite it has no table for is refused here, and the
    // master is not told of the attempt.
    const void* table = suiteTable(name, version);
    if (!table)
        return kSPSuiteNotFoundError;
    // Set before the master has answered, so a caller must go by the returned result and not by
    // whether the pointer was filled.
    if (suite)
        *suite = table;
    broker().send_record(S2M_AcquireOrReleaseSuite, suiteRecord(true, name, version));
    EXPECT_REPLY(M2S_AcquireOrReleaseSuiteReply);
    Int32Record reply;
    broker().load_message(reply);
    return reply.value;
}

SPErr glueSPReleaseSuite(const char* name, int32_t version)
{
    rpc_trace("glueSPAcquireRelease. name:%s version:%ld\n", name ? name : "", long(version));
    // Just passes the release on. There is no local count to lower, and the table itself stays
    // where it is.
    broker().send_record(S2M_AcquireOrReleaseSuite, suiteRecord(false, name, version));
    EXPECT_REPLY(M2S_AcquireOrReleaseSuiteReply);
    Int32Record reply;
    broker().load_message(reply);
    return reply.value;
}

// A property answers either with a plain number or with a handle, and the reply record carries
// both. Each is written if its pointer is given, whatever the result, so the caller has to know
// which one its key uses.
OSErr glueGetProperty(uint32_t signature, uint32_t key, int32_t index, intptr_t* simple, PIHandle* complex)
{
    PropertyRequestRecord request;
    request.signature = signature;
    request.key = key;
    request.index = index;
    broker().send_record(S2M_GetProperty, request);
    EXPECT_REPLY(M2S_PropertyReply);
    PropertyReplyRecord reply;
    broker().load_message(reply);
    if (simple)
        *simple = intptr_t(reply.simpleValue);
    if (complex)
        *complex = reply.complexHandle;
    return OSErr(reply.result);
}

OSErr glueSetProperty(uint32_t signature, uint32_t key, int32_t index, intptr_t simple, PIHandle complex)
{
    PropertyRequestRecord request;
    request.signature = signature;
    request.key = key;
    request.index = index;
    // The wire field has 32 bits, so a wider number is cut: 0x100000001 arrives as 1.
    request.simpleValue = int32_t(simple);
    request.complexHandle = complex;
    broker().send_record(S2M_SetProperty, request);
    EXPECT_REPLY(M2S_Int32);
    Int32Record reply;
    broker().load_message(reply);
    return OSErr(reply.value);
}

OSErr glueColorServices(ColorServicesInfo* info)
{
    if (!info)
        return paramErr;
    // The structure belongs to the filter and states its own size. The check makes sure that the
    // fields read and written below lie within it.
    RPC_CHECK(info->infoSize >= int(sizeof(ColorServicesInfo)), Source,
              "info->infoSize >= (int)sizeof( ColorServicesInfo )");
    // Selectors above 3 are refused before a request is built.
    if (info->selector > 3)
        return paramErr;
    ColorServicesRecord request;
    request.selector = info->selector;
    request.sourceSpace = info->sourceSpace;
    request.resultSpace = info->resultSpace;
    std::memcpy(request.components, info->colorComponents, sizeof request.components);
    // A timed wait is the rule, and case 0 changes it because a person may take as long as they
    // like over a picker.
    auto wait = RpcSlaveBroker::AnswerWait::Timed;
    switch (info->selector) {
    case 0: // choose a colour: the host's picker waits for the user
        if (const unsigned char* prompt = info->selectorParameter.pickerPrompt) {
            // The first byte is the length, so length + 1 bytes are copied. A prompt of 5 takes 6
            // bytes and gets a zero at index 6; one of 255 gets no zero.
            std::memcpy(request.pickerPrompt, prompt, size_t(prompt[0]) + 1);
            if (prompt[0] < 255)
                request.pickerPrompt[prompt[0] + 1] = 0;
        }
        wait = RpcSlaveBroker::AnswerWait::Untimed;
        break;
    case 2:
        // Without a point, the request keeps the coordinates it was created with.
        if (const Point16* point = info->selectorParameter.globalSamplePoint) {
            request.samplePointH = point->h;
            request.samplePointV = point->v;
        }
        break;
    case 3:
        // selectorParameter is read by selector: prompt, point or colour ID. Selector 1 uses none
        // of them and falls to the default.
        request.specialColorID = info->selectorParameter.specialColorID;
        break;
    default:
        break;
    }
    broker().send_record(S2M_ColorServices, request, wait);
    EXPECT_REPLY(M2S_ColorServicesReply);
    ColorServicesRecord reply;
    broker().load_message(reply);
    // Written back into the filter's structure whatever the result. The components sent are
    // replaced by those received, so a filter that still needs the originals must copy them first.
    info->resultSpace = reply.resultSpace;
    std::memcpy(info->colorComponents, reply.components, sizeof reply.components);
    info->resultGamutInfoValid = reply.resultGamutInfoValid;
    info->resultInGamut = reply.resultInGamut;
    return reply.result;
}

// ---------------------------------------------------------------------------
// Parameter trees.

bool read_parameters_from_host(ptree& tree)
{
    // The exchange: ask, learn the length, give the go-ahead, then receive the text. Parsing
    // starts once the last message is in, so a text that cannot be parsed does not put the channel
    // out of step.
    broker().send_message(S2M_ReadParameters, nullptr, 0);
    EXPECT_REPLY(M2S_Int32);
    TreeLengthRecord announced;
    broker().load_message(announced);
    // The length comes from the master: refuse a stream the channel could
    // not carry before asking for it or allocating anything.
    if (announced.length > RpcMsgPad::MaxDataStreamSize)
        throw channel_error("RpcSlaveBroker: data size > RpcMsgPad::MaxDataStreamSize");
    broker().send_message(S2M_ClearToSend, nullptr, 0);
    std::string text(announced.length, '\0');
    if (announced.length > 0)
        broker().receive_data_block(text.data(), announced.length);
    else
        EXPECT_REPLY(M2S_Void); // a stream after an announced empty text is not ours to drop
    // Parameters left from an earlier read must not mix with the new ones, and an empty text has
    // to end as an empty tree.
    tree.clear();
    try {
        if (!text.empty()) {
            // Text from the host: no directives, no unbounded nesting.
            std::istringstream in(text);
            readParameterTree(in, tree);
        }
    } catch (const boost::property_tree::ptree_error& e) {
        // The parser may have filled part of the tree before it failed. Clearing it means the
        // caller sees the whole set or nothing.
        tree.clear();
        rpc_trace("read_parameters_from_host : ptree_error caught, %s\n", e.what());
        rpc_log("read_parameters_from_host : parameter text of %u bytes refused, %s\n", unsigned(text.size()),
                e.what());
        qCCritical(hostPluginLogCategory(), "The host's parameter tree of %u bytes cannot be read (%s): its stored "
                   "options are not used\n", unsigned(text.size()), e.what());
        return false;
    }
    rpc_trace("read_parameters_from_host : serialized as %d bytes, %d parameters parsed\n", int(text.size()),
              int(tree.size()));
    return true;
}

// Returns false only if the tree cannot be turned into text, and nothing has been sent by then.
// Trouble on the channel shows as a failed check or an exception.
bool write_parameters_to_host(const ptree& tree)
{
    std::string text;
    try {
        std::ostringstream out;
        boost::property_tree::info_parser::write_info(
            out, tree, boost::property_tree::info_parser::info_writer_settings<char>(' ', 4));
        text = out.str();
    } catch (const boost::property_tree::ptree_error& e) {
        rpc_trace("write_parameters_to_host : ptree_error caught, %s\n", e.what());
        return false;
    }
    rpc_trace("write_parameters_to_host : %d parameters serialized into %d bytes\n", int(tree.size()),
              int(text.size()));
    // Tested before the request goes out, because once a length is announced the receiver waits
    // for that many bytes.
    if (text.size() > RpcMsgPad::MaxDataStreamSize)
        throw channel_error("RpcSlaveBroker: data size > RpcMsgPad::MaxDataStreamSize");
    TreeLengthRecord request;
    request.length = uint32_t(text.size());
    broker().send_record(S2M_WriteParameters, request);
    if (text.empty()) {
        const char zero = 0;
        // An empty text is announced with length 0, yet one zero byte is sent, so that a data
        // block follows the request in both cases.
        broker().send_data_block(&zero, 1);
    } else {
        broker().send_data_block(text.data(), text.size());
    }
    EXPECT_REPLY(M2S_Handle);
    HandleRecord reply;
    broker().load_message(reply);
    if (filterRecord && filterRecord->descriptorParameters) {
        // The host's new handle is kept for the return record, while the filter is shown
        // SPD_WrittenList. This must happen before collectRecordChanges, which picks the handle
        // up. When the call has no descriptor parameters, the handle in the reply is not stored.
        theHostDescriptor = reply.handle;
        filterRecord->descriptorParameters->descriptor = SPD_WrittenList;
    }
    return true;
}

void installDescriptorParameters(const SelectorRecord& record)
{
    // Cleared before the early return, so a call without descriptor parameters does not report the
    // handle of the call before it.
    theHostDescriptor = 0;
    if (!record.present[SelectorRecord::DescriptorParameters])
        return;
    theDescriptorParameters = PIDescriptorParameters{};
    theDescriptorParameters.descriptorID = record.descriptorId;
    theDescriptorParameters.playInfo = record.playInfo;
    theDescriptorParameters.recordInfo = record.recordInfo;
    // A host handle of 0x1234 shows the filter SPD_ReadedList, with 0x1234 kept in
    // theHostDescriptor; a handle of 0 shows 0, meaning there is nothing to read.
    // glueOpenReadDescriptor accepts just that one value.
    theDescriptorParameters.descriptor = record.descriptorHandle ? SPD_ReadedList : 0;
    theDescriptorParameters.writeDescriptorProcs = &theWriteProcs;
    theDescriptorParameters.readDescriptorProcs = &theReadProcs;
    theHostDescriptor = record.descriptorHandle;
    // Needs filterRecord to be set already, as initFilterRecord does before it calls this.
    filterRecord->descriptorParameters = &theDescriptorParameters;
    rpc_trace("glue descriptorParameters descriptor = %p playInfo = %d recordInfo = %d\n",
              ptr(theDescriptorParameters.descriptor), record.playInfo, record.recordInfo);
}

PIDescriptorHandle hostDescriptorHandle() { return theHostDescriptor; }

// Lends the tree without giving it up: null before a write descriptor was opened, and no longer
// valid after the next open or releaseDescriptorState.
ptree* writtenParameters() { return w_parameters.get(); }

void releaseDescriptorState()
{
    // Goes first because it points into the tree freed on the next line. Once the read tree is
    // gone, the next glueOpenReadDescriptor fetches the parameters anew; theHostDescriptor is left
    // as it is.
    r_parameters_iterator.reset();
    r_parameters.reset();
    w_parameters.reset();
    cur_text.reset();
}

} // namespace Pelor::Glue
