// Fuzzing of what the host sends the slave: the first byte chooses the
// decoder, the rest is its input.
//   0: parameter-tree text (INFO), then every reader of its items
//   1: the bytes of the parameter record kept in the host's handle
//   2: a message payload as the selector record and the records of callbacks

#include "RPC/GlueAPI.h"
#include "RPC/HostParameters.h"
#include "RPC/RpcLog.h"
#include "RPC/RpcSlaveBroker.h"
#include "app/ParameterTree.h"

#include <boost/property_tree/info_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

using namespace Pelor::Glue;
using namespace Pelor::RPC;
using boost::property_tree::ptree;

namespace {

void quietMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

// Every reader gets the same tree, whichever items it holds, and fills its own part of one set.
// The written text is discarded, so only a crash or an escaping exception counts as a failure.
void readEveryItem(const ptree& tree)
{
    FilterParameters set;
    readOilstrParams(set.oil, tree);
    readPosterParams(set.comics, tree);
    readOutlineParams(set.penInk, tree);
    Linotype::readParams(set.linocut, tree);
    readWatercolorParams(set.watercolor, tree);
    readPastelParams(set.pastel, tree);
    readGouacheParams(set.gouache, tree);
    Points::readParams(set.points, tree);
    readStencilParams(set.stencil, tree);
    StoredParameters record;
    // Post-art settings take a detour: the tree fills the stored record, and the options in the
    // set are derived from that record.
    PostArtReadParams(record.postArt, tree);
    PostArtParamsToOptions(record.postArt, set.postArt);
    record.copyStylesFrom(set);
    ptree out;
    PostArtWriteParams(record.postArt, out);
    std::ostringstream text;
    boost::property_tree::info_parser::write_info(text, out);
}

// Only the parse may throw ptree_error. The readers run outside the try block, so an exception
// from one of them ends the run as a finding.
void fuzzTree(const uint8_t* data, size_t size)
{
    ptree tree;
    try {
        std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
        readParameterTree(in, tree);
    } catch (const boost::property_tree::ptree_error&) {
        return;
    }
    readEveryItem(tree);
}

void fuzzRecord(const uint8_t* data, size_t size)
{
    StoredParameters record;
    // A short input overwrites just the front of the record and leaves the rest as constructed; a
    // long one is cut at the record's size.
    std::memcpy(static_cast<void*>(&record), data, std::min(size, sizeof record));
    FilterParameters set;
    record.copyStylesTo(set);
    PostArtParamsToOptions(record.postArt, set.postArt);
    StoredParameters again;
    again.copyStylesFrom(set);
    PostArtOptionsToParams(again.postArt, set.postArt);
}

// Returns false when the payload is refused with a std::exception. The length is clamped before it
// is narrowed, since a plain cast would turn 2^32 + 1 bytes into 1.
template <class Record>
bool load(const uint8_t* data, size_t size, Record& record)
{
    try {
        loadSimpleMessage(&record, record.size, data, uint32_t(std::min<size_t>(size, UINT32_MAX)));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void fuzzMessage(const uint8_t* data, size_t size)
{
    SelectorRecord selector;
    if (load(data, size, selector)) {
        initFilterRecord(selector);
        ReturnRecord changes;
        collectRecordChanges(changes);
        releaseDescriptorState();
        // The global outlives this call while the selector does not, so it is cleared before the
        // next input.
        filterRecord = nullptr;
    }
    // The same bytes go to each remaining record, and a refusal by one does not stop the next.
    RectRecord rect;
    load(data, size, rect);
    M2S_AutomationRecord automation;
    load(data, size, automation);
    ColorServicesRecord colours;
    load(data, size, colours);
    TreeLengthRecord length;
    load(data, size, length);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A static initializer runs on the first input only.
    static const bool once = [] {
        qInstallMessageHandler(quietMessages);
        set_log_files("/dev/null");
        return true;
    }();
    (void)once;
    // Without this check data[0] would be read out of bounds and size - 1 would wrap.
    if (size == 0)
        return 0;
    // The remainder gives every byte value a decoder: 7 % 3 is 1, the stored record.
    switch (data[0] % 3) {
    case 0:
        fuzzTree(data + 1, size - 1);
        break;
    case 1:
        fuzzRecord(data + 1, size - 1);
        break;
    default:
        fuzzMessage(data + 1, size - 1);
        break;
    }
    return 0;
}
