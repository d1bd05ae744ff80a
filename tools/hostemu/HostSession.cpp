/*
 * Plays the host's side of a conversation with a slave process over a message channel. A caller
 * launches the slave, takes its handshake, sends selectors one at a time (runFilter gives the
 * usual order) and then waits for the exit. While a selector is out, the slave sends callbacks for
 * pixels, handles, parameters and descriptors, and serveUntil answers them until the return
 * message comes. Pixels are read from source_ or result_ and written to result_ alone. What a
 * selector returns, its rectangles and planes above all, is kept and sent back with the next
 * selector, and that is what drives the Continue loop.
 */
#include "tools/hostemu/HostSession.h"

#include "tools/hostemu/PlaneInterleave.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace Pelor::HostEmu {

using namespace Pelor::RPC;

namespace {

// Packs four characters with the first in the top byte, so "8BIM" gives 0x3842494D. The array type
// takes a literal of exactly four characters and its terminator, and the cast through uint8_t
// keeps a negative char from spreading its sign over the higher bytes.
constexpr uint32_t fourCC(const char (&t)[5])
{
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
           uint32_t(uint8_t(t[3]));
}

// The result answerProperty gives for each property but the document's title.
constexpr int32_t errPropertyUndefined = -30901;

// An inverted rectangle counts as empty too, not just one of zero width or height.
bool empty(const WireRect32& r) { return r.right <= r.left || r.bottom <= r.top; }

} // namespace

// result_ starts as a copy of source_, so pixels the slave does not write keep the source's
// values. The initialisers read one another: options_ must be declared before channel_, and
// source_ before result_, as members are initialised in order of declaration.
HostSession::HostSession(SessionOptions options, HostDocument document)
    : options_(std::move(options)), source_(std::move(document)), result_(source_),
      channel_([&] {
          ChannelOptions c = options_.channel;
          // The fallback is put into a copy, so that options_ stays as the caller gave it.
          if (c.directory.empty())
              c.directory = options_.workDirectory;
          return c;
      }())
{
    // The profile gets one handle for the whole session, which each selector record then names.
    // Without a profile iccHandle_ stays unset and selectorRecord leaves the profile fields alone.
    if (!options_.iccProfile.empty()) {
        iccHandle_ = newHandle(options_.iccProfile.size());
        handles[iccHandle_] = options_.iccProfile;
    }
}

HostSession::~HostSession()
{
    // A slave whose exit status is already known has been reaped, and its process number may
    // belong to another process by now, so it must not be signalled.
    if (pid_ > 0 && !exitStatus_) {
        ::kill(pid_, SIGKILL);
        // Killing is not enough: the wait collects the dead child, which would otherwise stay
        // behind as a zombie.
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

void HostSession::launch()
{
    // Posted before the process is started, so the init message does not depend on how fast the
    // slave comes up.
    if (options_.sendInit) {
        M2S_InitRecord init;
        init.entryPoint = options_.entryPoint;
        channel_.postRecord(M2S_Init, init);
    }

    // Holds the strings that envp points into. It must be complete before the first pointer is
    // taken, as a later push_back could move the strings and leave the pointers dangling.
    std::vector<std::string> env;
    // Names to drop from the inherited environment: the two set below and those the options set.
    // PELOR_HEADLESS is dropped even when the session is not headless, so a value from the
    // caller's shell does not reach the slave.
    auto overridden = [&](const std::string& name) {
        if (name == "PELOR_RPC_LOG" || name == "PELOR_HEADLESS")
            return true;
        for (const auto& [n, v] : options_.environment)
            if (n == name)
                return true;
        return false;
    };
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        // The name ends at the first '=', so "A=1=2" is A; an entry without one is compared whole.
        if (!overridden(entry.substr(0, entry.find('='))))
            env.push_back(entry);
    }
    env.push_back(std::string("PELOR_RPC_LOG=") + (options_.channelTrace ? "1" : "0"));
    if (options_.headless)
        env.push_back("PELOR_HEADLESS=1");
    // An empty value in the options removes a variable: the inherited entry was dropped above and
    // nothing is added in its place.
    for (const auto& [n, v] : options_.environment)
        if (!v.empty())
            env.push_back(n + "=" + v);
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    // posix_spawn finds the end of both arrays by a null pointer.
    envp.push_back(nullptr);

    std::vector<std::string> args = {options_.slavePath, channel_.path(), channelLogPath(), mainLogPath()};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 2 is the slave's standard error; it is appended to a file that only its owner can
    // read and write.
    posix_spawn_file_actions_addopen(&actions, 2, stderrPath().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // posix_spawn returns the error number itself and need not set errno, hence strerror(rc)
    // below.
    const int rc = posix_spawn(&pid_, options_.slavePath.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        // After a failed spawn the contents of pid_ are unspecified; -1 makes the destructor and
        // slaveRunning treat the session as one without a process.
        pid_ = -1;
        throw ChannelError("cannot start " + options_.slavePath + ": " + std::strerror(rc));
    }
}

// Asks without blocking, and also reaps the slave when it has ended. A child can be reaped once
// only, so the status is kept in exitStatus_ and later calls answer from that.
bool HostSession::slaveRunning()
{
    if (pid_ <= 0 || exitStatus_)
        return false;
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        // One number holds both kinds of end: exit code 3 is stored as 3, death by signal 9 as
        // -1009. Exit codes run from 0 to 255, so the two cannot meet.
        exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1000 - WTERMSIG(status);
        return false;
    }
    // 0 means the child has not changed state; -1, a failed wait, counts as not running and leaves
    // exitStatus_ empty.
    return r == 0;
}

// Polls every 5 ms until slaveRunning has stored a status, and returns it in that encoding. The
// steady clock keeps the deadline right when the system time is changed.
int HostSession::waitExit(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (slaveRunning()) {
        if (std::chrono::steady_clock::now() > deadline)
            throw ChannelError("slave did not end in time");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The loop also ends at once when there is no process, and then there is no status to return.
    if (!exitStatus_)
        throw ChannelError("slave was never started");
    return *exitStatus_;
}

int32_t HostSession::waitMessage()
{
    // Without a started slave process the slave is a thread of this process.
    return channel_.wait(timeout(), slaveAlive());
}

// Must be the first wait after launch: any message but S2M_Inited is an error here, and callbacks
// are not served yet.
void HostSession::handshake()
{
    const int32_t code = waitMessage();
    if (code != S2M_Inited)
        throw ChannelError("expected S2M_Inited, got " + std::to_string(code));
    const auto inited = channel_.load<S2M_InitedRecord>();
    // The slave must name the very process that was started, so an answer from some other process
    // on the channel is refused.
    if (inited.pid != pid_)
        throw ChannelError("S2M_Inited names process " + std::to_string(inited.pid));
}

void HostSession::post(int32_t code)
{
    channel_.post(code);
}

// Serves callbacks until one of the given codes arrives. An awaited code returns before it is
// counted or shown to intercept, and its record is still in the channel, so the caller must load
// it before posting anything.
int32_t HostSession::serveUntil(std::initializer_list<int32_t> codes)
{
    for (;;) {
        const int32_t code = waitMessage();
        if (std::find(codes.begin(), codes.end(), code) != codes.end())
            return code;
        ++callbackCounts[code];
        // True from intercept means it has answered the message itself. When it returns false it
        // must not have posted a reply, as serveCallback then sends one.
        if (intercept && intercept(*this, code))
            continue;
        serveCallback(code);
    }
}

// Builds the record afresh for each selector from the document, the options and what applyChanges
// kept of the last return.
SelectorRecord HostSession::selectorRecord() const
{
    SelectorRecord r;
    // Sets every flag first; the descriptor flag is then put right by the next line, so the order
    // matters.
    std::fill(std::begin(r.present), std::end(r.present), uint8_t(1));
    r.present[SelectorRecord::DescriptorParameters] = options_.descriptorParameters ? 1 : 0;
    r.parameterHandle = parameterHandle;
    r.imageWidth = source_.width;
    r.imageHeight = source_.height;
    r.planes = int16_t(source_.planeCount());
    // The order is top, left, bottom, right, so height comes before width.
    r.filterRect = {0, 0, source_.height, source_.width};
    r.backgroundColor[0] = r.backgroundColor[1] = r.backgroundColor[2] = 65535;
    r.inRect = inRect_;
    r.inLoPlane = inLo_;
    r.inHiPlane = inHi_;
    r.outRect = outRect_;
    r.outLoPlane = outLo_;
    r.outHiPlane = outHi_;
    r.maskRect = maskRect_;
    r.backColor[0] = r.backColor[1] = r.backColor[2] = 255;
    r.hostSig = fourCC("8BIM");
    r.imageMode = source_.mode;
    // 16.16 fixed point: 72 pixels per inch is sent as 4718592. The rates below are 1.0 in the
    // same form.
    r.imageHRes = r.imageVRes = 72 << 16;
    r.wholeWidth = source_.width;
    r.wholeHeight = source_.height;
    r.inputRate = r.maskRate = 1 << 16;
    const int16_t colour = int16_t(source_.colourPlanes), alpha = source_.transparency ? 1 : 0;
    // Each base names a pair of slots, the colour planes and right after them the transparency
    // planes: an RGB document with transparency gives 3 and 1. All three groups get the same pair.
    for (int base : {SelectorRecord::InLayerPlanes, SelectorRecord::OutLayerPlanes, SelectorRecord::AbsLayerPlanes}) {
        r.layerCounts[base] = colour;
        r.layerCounts[base + 1] = alpha;
    }
    r.descriptorId = 0;
    r.playInfo = options_.showDialog ? 1 : 0;
    r.descriptorHandle = descriptorHandle;
    r.pluginRef = 0x5EED;
    r.depth = source_.depth();
    r.canUseICCProfiles = 1;
    // A size of 0 or more in the options is sent as it stands, even when it differs from the bytes
    // in the handle; a negative one means the profile's real size.
    if (iccHandle_) {
        r.iccProfileHandle = iccHandle_;
        r.iccProfileSize =
            options_.iccProfileSize >= 0 ? options_.iccProfileSize : int32_t(options_.iccProfile.size());
    }
    return r;
}

// Keeps what the slave returned, for the next selectorRecord to send back. The three rectangles
// also decide whether runFilter sends another Continue.
void HostSession::applyChanges(const ReturnRecord& c)
{
    parameterHandle = c.parameterHandle;
    inRect_ = c.inRect;
    outRect_ = c.outRect;
    maskRect_ = c.maskRect;
    inLo_ = c.inLoPlane;
    inHi_ = c.inHiPlane;
    outLo_ = c.outLoPlane;
    outHi_ = c.outHiPlane;
    // A slave that was not offered descriptors does not change the handle.
    if (options_.descriptorParameters)
        descriptorHandle = c.descriptorHandle;
}

// One full exchange: post the record, serve callbacks until S2M_Return, load the answer. The
// changes are kept even when the result is not 0; what a failure means is left to the caller.
SelectorOutcome HostSession::selector(int32_t command)
{
    channel_.postRecord(command, selectorRecord());
    untimed_ = command == M2S_Start && options_.untimedStart;
    // Clears the flag on every way out, an exception from serveUntil included, so that a Start
    // without a time limit does not lift it from later calls.
    struct Timed {
        bool& flag;
        ~Timed() { flag = false; }
    } timed{untimed_};
    serveUntil({S2M_Return});
    SelectorOutcome outcome;
    outcome.changes = channel_.load<ReturnRecord>();
    outcome.result = outcome.changes.result;
    outcome.data = outcome.changes.data;
    applyChanges(outcome.changes);
    return outcome;
}

// Sends a smaller record than a selector and gets a shorter answer. It does not call applyChanges,
// so the rectangles and handles of a running filter stay as they are.
SelectorOutcome HostSession::about()
{
    M2S_AboutRecord record;
    record.pluginRef = 0x5EED;
    channel_.postRecord(M2S_About, record);
    // The About box waits for the user as the window does.
    untimed_ = options_.untimedStart;
    struct Timed {
        bool& flag;
        ~Timed() { flag = false; }
    } timed{untimed_};
    serveUntil({S2M_Return});
    if (channel_.dataSize() != ReturnRecord::AboutSize)
        throw ChannelError("about answered with " + std::to_string(channel_.dataSize()) + " bytes");
    SelectorOutcome outcome;
    // The short answer is not a whole ReturnRecord, so its two fields are copied out by position:
    // data from bytes 8 to 15, the result from bytes 16 and 17. memcpy asks nothing of the
    // alignment.
    std::memcpy(&outcome.data, channel_.data() + 8, 8);
    std::memcpy(&outcome.result, channel_.data() + 16, 2);
    return outcome;
}

// Runs Parameters (if asked for), Prepare, Start, Continue as often as needed, and Finish. The
// first of them before Finish with a result other than 0 ends the run: M2S_Stop is posted and that
// result returned.
int16_t HostSession::runFilter(bool withParameters)
{
    if (withParameters) {
        const auto p = selector(M2S_Parameters);
        if (p.result != 0) {
            post(M2S_Stop);
            return p.result;
        }
    }
    const auto prepare = selector(M2S_Prepare);
    if (prepare.result != 0) {
        post(M2S_Stop);
        return prepare.result;
    }
    auto start = selector(M2S_Start);
    const int16_t result = start.result;
    if (result != 0) {
        post(M2S_Stop);
        return result;
    }
    // Continue is repeated while any of the three rectangles still asks for data. A slave that
    // does all its work in Start leaves them empty and gets no Continue. The guard ends the loop
    // after a million rounds should the rectangles never become empty.
    for (int guard = 0; guard < 1000000 && !(empty(inRect_) && empty(outRect_) && empty(maskRect_)); ++guard) {
        const auto c = selector(M2S_Continue);
        if (c.result != 0) {
            post(M2S_Stop);
            return c.result;
        }
    }
    selector(M2S_Finish);
    post(M2S_Void);
    return result;
}

// Makes a zero-filled handle. Its number comes from the counter that also numbers descriptors,
// references and strings, so no two objects of a session share a number.
uint64_t HostSession::newHandle(size_t size)
{
    const uint64_t h = nextObject_;
    nextObject_ += 16;
    handles[h].assign(size, 0);
    return h;
}

namespace {

// Reverses the bytes of each sample in place: 01 02 03 04 becomes 04 03 02 01 for 4-byte samples.
// One-byte samples have no order and are left alone.
void swapRow(unsigned char* bytes, size_t size, int width)
{
    if (width == 2) {
        for (size_t i = 0; i + 1 < size; i += 2)
            std::swap(bytes[i], bytes[i + 1]);
    } else if (width == 4) {
        // Written as i + 3 < size because size - 3 would wrap round for a row shorter than 3
        // bytes.
        for (size_t i = 0; i + 3 < size; i += 4) {
            std::swap(bytes[i], bytes[i + 3]);
            std::swap(bytes[i + 1], bytes[i + 2]);
        }
    }
}

// A rectangle travels row by row, but the blocks of its data stream end
// anywhere in a row: whole rows are made or read in place in the block, a
// row cut by a block boundary goes through one row of scratch.
class RowSplitter {
public:
    // rowBytes must not be 0, as offsets are divided by it; empty rectangles are turned away
    // before a splitter is made.
    explicit RowSplitter(size_t rowBytes) : rowBytes_(rowBytes), scratch_(rowBytes) {}

    // Writes stream bytes [offset, offset + n) with makeRow(y, out), which
    // writes whole row y.
    template <class MakeRow>
    void produce(unsigned char* out, uint64_t offset, uint32_t n, MakeRow&& makeRow)
    {
        // With rows of 100 bytes, a block of 200 bytes at offset 250 takes the last 50 bytes of
        // row 2, the whole of row 3 and the first 50 bytes of row 4.
        while (n > 0) {
            const uint64_t y = offset / rowBytes_;
            const size_t x = size_t(offset % rowBytes_);
            const size_t part = size_t(std::min<uint64_t>(rowBytes_ - x, n));
            // A part can be a full row only when it starts at the row's first byte, so x is 0
            // here.
            if (part == rowBytes_) {
                makeRow(y, out);
            } else {
                // The rest of a cut row is usually wanted at the start of the next block;
                // remembering which row is in scratch saves making it twice.
                if (scratchRow_ != y)
                    makeRow(y, scratch_.data());
                scratchRow_ = y;
                std::memcpy(out, scratch_.data() + x, part);
            }
            out += part;
            offset += part;
            n -= uint32_t(part);
        }
    }

    // Reads stream bytes [offset, offset + n), handing each completed row
    // to takeRow(y, in).
    template <class TakeRow>
    void consume(const unsigned char* in, uint64_t offset, uint32_t n, TakeRow&& takeRow)
    {
        while (n > 0) {
            const uint64_t y = offset / rowBytes_;
            const size_t x = size_t(offset % rowBytes_);
            const size_t part = size_t(std::min<uint64_t>(rowBytes_ - x, n));
            if (part == rowBytes_) {
                takeRow(y, in);
            } else {
                // The pieces of a cut row gather in scratch, and the row is handed on when its
                // last byte arrives. This relies on blocks coming in order and without gaps.
                std::memcpy(scratch_.data() + x, in, part);
                if (x + part == rowBytes_)
                    takeRow(y, scratch_.data());
            }
            in += part;
            offset += part;
            n -= uint32_t(part);
        }
    }

private:
    size_t rowBytes_;
    std::vector<unsigned char> scratch_;
    // A row number that does not occur, so the first cut row is always made.
    uint64_t scratchRow_ = UINT64_MAX;
};

// The document's rows move a band of one tile row at a time between its
// tiled planes and the rectangle's interleaved rows.
constexpr int kBandRows = 64;

} // namespace

// Rows of the rectangle are the document's planes interleaved; pixels
// outside the document, planes it lacks and the mask (this host has none)
// are zero.
void HostSession::sendRect(const RectRecord& r)
{
    MasterChannel& c = channel_;
    // 1 reads back what the slave has written so far, 2 is the mask, and other values read the
    // untouched source.
    const HostDocument& doc = r.which == 1 ? result_ : source_;
    const int sample = r.which == 2 ? 1 : doc.bytesPerSample;
    const int planes = r.which == 2 ? 1 : int(r.lastPlane) - int(r.firstPlane) + 1;
    // The slave is waiting for an answer, so an empty request still gets a data message, with no
    // stream behind it.
    if (r.right <= r.left || r.bottom <= r.top || planes <= 0) {
        c.post(M2S_DataStream);
        return;
    }
    const size_t rowBytes = size_t(r.right - r.left) * size_t(planes) * size_t(sample);
    const int x0 = std::max(r.left, 0), x1 = std::min(r.right, doc.width);
    // How many of the wanted planes exist: planes 2 to 4 of a 3-plane document are 3 wanted and 1
    // available. It is 0 or negative when the first plane lies past the last one, hence the clamps
    // below.
    const int available = r.which == 2 ? 0 : std::min(planes, doc.planeCount() - int(r.firstPlane));
    // True when the document fills every byte of a row, so that the row need not be cleared first.
    const bool wholeRows = x0 == r.left && x1 == r.right && available == planes;
    const bool swap = c.byteOrderDiffers();
    const size_t bandStride = size_t(std::max(0, x1 - x0)) * size_t(sample);
    std::vector<std::vector<unsigned char>> band(size_t(std::max(available, 0)),
                                                 std::vector<unsigned char>(bandStride * kBandRows));
    int bandTop = 0, bandRows = 0;
    std::vector<const unsigned char*> rows(size_t(std::max(available, 0)));
    auto makeRow = [&](uint64_t y, unsigned char* out) {
        // The rectangle may begin above the document, so this can be negative; such rows are sent
        // as zeros.
        const int docY = r.top + int(y);
        if (docY < 0 || docY >= doc.height || x1 <= x0 || available <= 0) {
            std::memset(out, 0, rowBytes);
            return;
        }
        // bandRows starts at 0, so the first row inside the document loads a band. Rows are asked
        // for in rising order, so each band is read once.
        if (docY < bandTop || docY >= bandTop + bandRows) {
            bandTop = docY;
            // The band stops at the document's end and the rectangle's. For rows 10 to 89 of a
            // 100-row document the first band is rows 10 to 73 and the second min(64, 26, 16) = 16
            // rows.
            bandRows = std::min({kBandRows, doc.height - docY, r.bottom - docY});
            for (int p = 0; p < available; ++p)
                doc.readPlane(int(r.firstPlane) + p, IRect(x0, docY, x1, docY + bandRows), band[size_t(p)].data(),
                              bandStride);
        }
        if (!wholeRows)
            std::memset(out, 0, rowBytes);
        for (int p = 0; p < available; ++p)
            rows[size_t(p)] = band[size_t(p)].data() + size_t(docY - bandTop) * bandStride;
        // Skips the columns left of the document: with r.left = -2, 3 planes and 2-byte samples
        // the first real pixel is 12 bytes in.
        unsigned char* row = out + size_t(x0 - r.left) * size_t(planes) * size_t(sample);
        // With planes missing, the samples are placed one by one at the spacing of the full pixel,
        // and the missing ones keep the zeros set above.
        if (available == planes)
            interleavePlanes(row, rows.data(), planes, x1 - x0, sample);
        else
            for (int x = 0; x < x1 - x0; ++x)
                for (int p = 0; p < available; ++p)
                    std::memcpy(row + (size_t(x) * planes + p) * sample, rows[size_t(p)] + size_t(x) * sample,
                                size_t(sample));
        // Done last, on the finished row, so the band keeps this machine's byte order.
        if (swap)
            swapRow(out, rowBytes, sample);
    };
    RowSplitter splitter(rowBytes);
    c.sendStream(
        rowBytes * size_t(r.bottom - r.top),
        [&](unsigned char* out, uint64_t offset, uint32_t n) { splitter.produce(out, offset, n, makeRow); },
        timeout(), slaveAlive());
}

// Called with a size above 0, so the rectangle and the plane range are not empty here. The data
// goes to result_ whatever r.which says.
void HostSession::receiveRect(const RectRecord& r, uint64_t size)
{
    const int sample = result_.bytesPerSample;
    const int planes = int(r.lastPlane) - int(r.firstPlane) + 1;
    const size_t rowBytes = size_t(r.right - r.left) * size_t(planes) * size_t(sample);
    const int x0 = std::max(r.left, 0), x1 = std::min(r.right, result_.width);
    const int available = std::min(planes, result_.planeCount() - int(r.firstPlane));
    const bool swap = channel_.byteOrderDiffers();
    // The incoming bytes are const, so swapping needs a row of its own; without a swap it stays
    // empty.
    std::vector<unsigned char> swapped(swap ? rowBytes : 0);
    const size_t bandStride = size_t(std::max(0, x1 - x0)) * size_t(sample);
    std::vector<std::vector<unsigned char>> band(size_t(std::max(available, 0)),
                                                 std::vector<unsigned char>(bandStride * kBandRows));
    // -1 means that no band is open; the next row taken sets the top.
    int bandTop = -1, bandRows = 0;
    // The rows gathered so far are kept a tile row at a time; they go into
    // the document's planes only once the whole stream is in, so that a
    // stream the slave breaks off leaves the document as it was.
    struct Band {
        int plane;
        IRect rect;
        std::vector<unsigned char> rows;
    };
    std::vector<Band> received;
    auto flush = [&] {
        // Copies just the rows that were filled. With none gathered it adds nothing, so the flush
        // after the stream does no harm when the last row has already closed its band.
        for (int p = 0; p < available && bandRows > 0; ++p)
            received.push_back({int(r.firstPlane) + p, IRect(x0, bandTop, x1, bandTop + bandRows),
                                std::vector<unsigned char>(band[size_t(p)].begin(),
                                                           band[size_t(p)].begin() +
                                                               std::ptrdiff_t(bandStride * size_t(bandRows)))});
        bandTop = -1;
        bandRows = 0;
    };
    // The last row of the rectangle that lies in the document. Rows below it are dropped before
    // they are counted, so the band is closed here.
    const int lastRow = std::min(r.bottom, result_.height) - 1;
    std::vector<unsigned char*> rows(size_t(std::max(available, 0)));
    auto takeRow = [&](uint64_t y, const unsigned char* in) {
        const int docY = r.top + int(y);
        if (docY < 0 || docY >= result_.height || x1 <= x0 || available <= 0)
            return;
        if (swap) {
            std::memcpy(swapped.data(), in, rowBytes);
            swapRow(swapped.data(), rowBytes, sample);
            in = swapped.data();
        }
        if (bandTop < 0)
            bandTop = docY;
        for (int p = 0; p < available; ++p)
            rows[size_t(p)] = band[size_t(p)].data() + size_t(docY - bandTop) * bandStride;
        const unsigned char* row = in + size_t(x0 - r.left) * size_t(planes) * size_t(sample);
        if (available == planes)
            deinterleavePlanes(rows.data(), row, planes, x1 - x0, sample);
        else
            for (int x = 0; x < x1 - x0; ++x)
                for (int p = 0; p < available; ++p)
                    std::memcpy(rows[size_t(p)] + size_t(x) * sample, row + (size_t(x) * planes + p) * sample,
                                size_t(sample));
        ++bandRows;
        // Bands end on the document's tile rows, not on the rectangle's: a rectangle from row 50
        // gives a first band of rows 50 to 63, then 64 to 127. Each later write therefore touches
        // one row of tiles.
        if ((docY + 1) % kBandRows == 0 || bandRows == kBandRows || docY == lastRow)
            flush();
    };
    RowSplitter splitter(rowBytes);
    channel_.receiveStream(
        size, [&](const unsigned char* in, uint64_t offset, uint32_t n) { splitter.consume(in, offset, n, takeRow); },
        timeout(), slaveAlive());
    flush();
    for (const Band& b : received)
        result_.writePlane(b.plane, b.rect, b.rows.data(), bandStride);
}

// Each group returns false, having posted nothing, for a code it does not know, so the next one
// can try. A code that none of them knows ends the session with an error rather than leaving the
// slave waiting.
void HostSession::serveCallback(int32_t code)
{
    if (serveHostCallback(code) || serveHandleCallback(code) || serveDescriptorCallback(code) ||
        serveActionCallback(code))
        return;
    throw ChannelError("unexpected slave message " + std::to_string(code));
}

bool HostSession::serveHostCallback(int32_t code)
{
    MasterChannel& c = channel_;
    switch (code) {
    case S2M_TestAbort: {
        BooleanRecord reply;
        reply.value = abortRequested ? 1 : 0;
        c.postRecord(M2S_Boolean, reply);
        return true;
    }
    case S2M_Progress: {
        const auto p = c.load<ProgressRecord>();
        progress.emplace_back(p.done, p.total);
        c.post(M2S_Void);
        return true;
    }
    case S2M_GetRectData:
        sendRect(c.load<RectRecord>());
        return true;
    case S2M_SetRectData:
        receiveRectData(c.load<RectRecord>());
        return true;
    case S2M_ReadParameters:
        sendParameters();
        return true;
    case S2M_WriteParameters:
        receiveParameters(c.load<TreeLengthRecord>());
        return true;
    case S2M_GetProperty:
        answerProperty(c.load<PropertyRequestRecord>());
        return true;
    // Property writes and plug-in resources are answered but not stored.
    case S2M_SetProperty:
    case S2M_CountPIResources:
    case S2M_AddPIResource:
        c.postRecord(M2S_Int32, Int32Record{});
        return true;
    case S2M_GetPIResource:
        c.postRecord(M2S_Handle, HandleRecord{});
        return true;
    case S2M_DeletePIResource:
        c.post(M2S_Void);
        return true;
    // The request's record goes back with its colours unchanged, marked as converted without error
    // and in gamut.
    case S2M_ColorServices: {
        auto record = c.load<ColorServicesRecord>();
        record.result = 0;
        record.resultGamutInfoValid = 1;
        record.resultInGamut = 1;
        c.postRecord(M2S_ColorServicesReply, record);
        return true;
    }
    case S2M_AcquireOrReleaseSuite:
        c.postRecord(M2S_AcquireOrReleaseSuiteReply, Int32Record{});
        return true;
    default:
        return false;
    }
}

bool HostSession::serveHandleCallback(int32_t code)
{
    MasterChannel& c = channel_;
    switch (code) {
    case S2M_NewPIHandle: {
        const auto request = c.load<Int32Record>();
        HandleRecord reply;
        // A size that is negative or over the stream limit makes no handle, and the reply goes out
        // as constructed.
        if (request.value >= 0 && uint64_t(request.value) <= RpcMsgPad::MaxDataStreamSize)
            reply.handle = newHandle(size_t(request.value));
        c.postRecord(M2S_Handle, reply);
        return true;
    }
    case S2M_DisposePIHandle:
    case S2M_DisposeRegularHandlePIHandle:
        // Erasing an unknown handle does nothing, so a second dispose is answered like the first.
        handles.erase(c.load<HandleRecord>().handle);
        c.post(M2S_Void);
        return true;
    case S2M_GetPIHandleSize: {
        const auto it = handles.find(c.load<HandleRecord>().handle);
        Int32Record reply;
        reply.value = it == handles.end() ? 0 : int32_t(it->second.size());
        c.postRecord(M2S_Int32, reply);
        return true;
    }
    case S2M_SetPIHandleSize: {
        const auto request = c.load<HandleSizeRecord>();
        Int32Record reply;
        // A new size keeps the bytes that still fit and fills any growth with zeros.
        auto it = handles.find(request.handle);
        if (it == handles.end() || request.newSize < 0)
            reply.value = -109; // the host's bad-handle code
        else
            it->second.resize(size_t(request.newSize), 0);
        c.postRecord(M2S_Int32, reply);
        return true;
    }
    // Locking sends the slave a copy of the bytes, and unlocking brings its copy back. An empty or
    // unknown handle has nothing to stream, and both calls answer it with M2S_Void.
    case S2M_LockPIHandle: {
        const auto it = handles.find(c.load<HandleRecord>().handle);
        if (it == handles.end() || it->second.empty())
            c.post(M2S_Void);
        else
            c.sendStream(it->second.data(), it->second.size(), timeout(), slaveAlive());
        return true;
    }
    case S2M_UnlockPIHandle: {
        const auto it = handles.find(c.load<HandleRecord>().handle);
        if (it == handles.end() || it->second.empty()) {
            c.post(M2S_Void);
            return true;
        }
        // The slave sends after this go-ahead, exactly as many bytes as the handle holds; the
        // closing M2S_Void tells it that they have been stored.
        c.post(M2S_ClearToSend);
        it->second = c.receiveStream(it->second.size(), timeout(), slaveAlive());
        c.post(M2S_Void);
        return true;
    }
    default:
        return false;
    }
}

void HostSession::receiveRectData(const RectRecord& r)
{
    // Each factor is held at 0 or more before it is widened, as a negative one would become a huge
    // unsigned number. 10 x 4 pixels of planes 0 to 2 at 2 bytes a sample make 240 bytes.
    const uint64_t size = uint64_t(std::max(0, r.right - r.left)) * uint64_t(std::max(0, r.bottom - r.top)) *
                          uint64_t(std::max(0, int(r.lastPlane) - int(r.firstPlane) + 1)) *
                          uint64_t(result_.bytesPerSample);
    channel_.post(M2S_ClearToSend);
    // For an empty rectangle the go-ahead is the whole answer: no stream is read and no M2S_Void
    // follows.
    if (size > 0) {
        receiveRect(r, size);
        channel_.post(M2S_Void);
    }
}

// Takes two rounds: the length first, so that the slave can make room, then the text once the
// slave asks for it. The wait is made directly on the channel, so a callback in between is an
// error and is not served.
void HostSession::sendParameters()
{
    MasterChannel& c = channel_;
    TreeLengthRecord reply;
    reply.length = uint32_t(parameterText.size());
    c.postRecord(M2S_Int32, reply);
    const int32_t next = c.wait(timeout(), slaveAlive());
    if (next != S2M_ClearToSend)
        throw ChannelError("expected S2M_ClearToSend after S2M_ReadParameters, got " + std::to_string(next));
    if (parameterText.empty())
        c.post(M2S_Void);
    else
        c.sendStream(reinterpret_cast<const unsigned char*>(parameterText.data()), parameterText.size(), timeout(),
                     slaveAlive());
}

void HostSession::receiveParameters(const TreeLengthRecord& request)
{
    MasterChannel& c = channel_;
    c.post(M2S_ClearToSend);
    // At least one byte is read, even for a length of 0; the assign below takes request.length
    // bytes, so that extra byte is not kept.
    auto bytes = c.receiveStream(std::max<uint64_t>(request.length, 1), timeout(),
                                 slaveAlive());
    parameterText.assign(reinterpret_cast<const char*>(bytes.data()), request.length);
    HandleRecord reply;
    // A fresh number alone: no bytes are entered in handles for it, so its size would be answered
    // as 0.
    reply.handle = nextObject_;
    nextObject_ += 16;
    c.postRecord(M2S_Handle, reply);
}

void HostSession::answerProperty(const PropertyRequestRecord& request)
{
    PropertyReplyRecord reply;
    if (request.signature == fourCC("8BIM") && request.key == fourCC("titl")) {
        // Every request makes a new handle, which stays until the slave disposes of it. The title
        // is stored without a terminator; the handle's size gives its length.
        const uint64_t h = newHandle(options_.documentTitle.size());
        std::memcpy(handles[h].data(), options_.documentTitle.data(), options_.documentTitle.size());
        reply.complexHandle = h;
    } else {
        reply.result = errPropertyUndefined;
    }
    channel_.postRecord(M2S_PropertyReply, reply);
}

// Descriptors are kept as a map from object to key to text. References are numbered but hold
// nothing, so freeing one needs no lookup.
bool HostSession::serveDescriptorCallback(int32_t code)
{
    MasterChannel& c = channel_;
    switch (code) {
    case S2M_ActionDescriptorProcs_Make:
    case S2M_ActionReferenceProcs_Make: {
        ObjectResultRecord reply;
        reply.object = nextObject_;
        nextObject_ += 16;
        // Naming the entry is enough to create an empty store for the new descriptor.
        if (code == S2M_ActionDescriptorProcs_Make)
            descriptors_[reply.object];
        c.postRecord(code == S2M_ActionDescriptorProcs_Make ? M2S_ActionDescriptorProcs_MakeReply
                                                            : M2S_ActionReferenceProcs_MakeReply,
                     reply);
        return true;
    }
    case S2M_ActionDescriptorProcs_Free:
        descriptors_.erase(c.load<ObjectRecord>().object);
        c.postRecord(M2S_ActionDescriptorProcs_FreeReply, ResultRecord{});
        return true;
    case S2M_ActionReferenceProcs_Free:
        c.postRecord(M2S_ActionReferenceProcs_FreeReply, ResultRecord{});
        return true;
    case S2M_ActionDescriptorProcs_HasKey: {
        const auto request = c.load<ObjectKeyRecord>();
        ObjectResultRecord reply;
        // An object that was not made here gets an empty store by this lookup, so the answer is 0
        // and not an error.
        reply.object = descriptors_[request.object].count(request.key) ? 1 : 0;
        c.postRecord(M2S_ActionDescriptorProcs_HasKeyReply, reply);
        return true;
    }
    case S2M_ActionDescriptorProcs_PutInteger:
    case S2M_ActionDescriptorProcs_PutDouble:
    case S2M_ActionDescriptorProcs_PutUnitDouble:
    case S2M_ActionDescriptorProcs_PutBoolean:
    case S2M_ActionDescriptorProcs_PutEnumerated:
        putDescriptorValue(code, c.load<DescriptorValueRecord>());
        return true;
    case S2M_ActionDescriptorProcs_PutString:
        putDescriptorString(c.load<DescriptorValueRecord>());
        return true;
    case S2M_ActionDescriptorProcs_GetInteger:
    case S2M_ActionDescriptorProcs_GetDouble:
    case S2M_ActionDescriptorProcs_GetStringLength:
    case S2M_ActionDescriptorProcs_GetEnumerated:
        getDescriptorValue(code, c.load<ObjectKeyRecord>());
        return true;
    case S2M_ActionDescriptorProcs_GetString:
        getDescriptorString(c.load<DescriptorValueRecord>());
        return true;
    default:
        return false;
    }
}

// Every value is kept as decimal text, whatever its type, and turned back by getDescriptorValue. A
// double goes through std::to_string with six decimals, so 1.5 is stored as "1.500000".
void HostSession::putDescriptorValue(int32_t code, const DescriptorValueRecord& request)
{
    auto& store = descriptors_[request.object];
    int32_t reply = 0;
    switch (code) {
    case S2M_ActionDescriptorProcs_PutInteger:
        store[request.key] = std::to_string(request.value);
        reply = M2S_ActionDescriptorProcs_PutIntegerReply;
        break;
    case S2M_ActionDescriptorProcs_PutDouble:
        store[request.key] = std::to_string(request.number);
        reply = M2S_ActionDescriptorProcs_PutDoubleReply;
        break;
    case S2M_ActionDescriptorProcs_PutUnitDouble:
        store[request.key] = std::to_string(request.number);
        reply = M2S_ActionDescriptorProcs_PutUnitDoubleReply;
        break;
    case S2M_ActionDescriptorProcs_PutBoolean:
        store[request.key] = std::to_string(request.value);
        reply = M2S_ActionDescriptorProcs_PutBooleanReply;
        break;
    // Enumerated values carry their key in field32 and their value in field36, unlike the numbers
    // above, which use key and value.
    default:
        store[request.field32] = std::to_string(request.field36);
        reply = M2S_ActionDescriptorProcs_PutEnumeratedReply;
        break;
    }
    channel_.postRecord(reply, ResultRecord{});
}

void HostSession::putDescriptorString(const DescriptorValueRecord& request)
{
    std::string text;
    // An empty string skips the go-ahead and the stream and goes straight to the reply.
    if (request.field36 > 0) {
        channel_.post(M2S_ClearToSend);
        auto bytes = channel_.receiveStream(request.field36, timeout(), slaveAlive());
        text.assign(bytes.begin(), bytes.end());
    }
    descriptors_[request.object][request.field32] = text;
    channel_.postRecord(M2S_ActionDescriptorProcs_PutStringReply, ResultRecord{});
}

// Reads the stored text as the type asked for, not the one it was put as. A missing key is
// reported in field40 and the value fields stay as constructed.
void HostSession::getDescriptorValue(int32_t code, const ObjectKeyRecord& request)
{
    DescriptorValueRecord reply;
    const auto& store = descriptors_[request.object];
    const auto it = store.find(request.key);
    if (it == store.end()) {
        reply.field40 = -1715; // the host's missing-key error
    } else if (code == S2M_ActionDescriptorProcs_GetDouble) {
        reply.number = std::stod(it->second);
    } else if (code == S2M_ActionDescriptorProcs_GetStringLength) {
        reply.value = int32_t(it->second.size());
    } else {
        // stoll stops at the first character that is not a digit, so a double stored as "2.500000"
        // comes back as 2.
        reply.value = int32_t(std::stoll(it->second));
    }
    const int32_t replyCode = code == S2M_ActionDescriptorProcs_GetInteger ? M2S_ActionDescriptorProcs_GetIntegerReply
                              : code == S2M_ActionDescriptorProcs_GetDouble ? M2S_ActionDescriptorProcs_GetDoubleReply
                              : code == S2M_ActionDescriptorProcs_GetStringLength
                                  ? M2S_ActionDescriptorProcs_GetStringLengthReply
                                  : M2S_ActionDescriptorProcs_GetEnumeratedReply;
    channel_.postRecord(replyCode, reply);
}

// The slave asks twice for one string: the first request gets the result and the length, the
// second gets the bytes. Both rounds are handled in this one call, so serveUntil counts the pair
// as one callback.
void HostSession::getDescriptorString(const DescriptorValueRecord& request)
{
    MasterChannel& c = channel_;
    const auto& store = descriptors_[request.object];
    const auto it = store.find(request.key);
    GetStringReplyRecord reply;
    std::string text;
    if (it == store.end()) {
        reply.result = -1715;
    } else {
        text = it->second;
        // The terminator is sent and counted: "abc" is announced as 4 bytes here, while
        // GetStringLength gives 3.
        text.push_back('\0');
        reply.length = int32_t(text.size());
    }
    c.postRecord(M2S_ActionDescriptorProcs_GetStringReply, reply);
    const int32_t next = c.wait(timeout(), slaveAlive());
    if (next != S2M_ActionDescriptorProcs_GetString)
        throw ChannelError("expected the second S2M_ActionDescriptorProcs_GetString");
    // The second request is answered for a missing key as well, with M2S_Void, so that the slave
    // does not wait for a stream.
    if (reply.result == 0 && !text.empty())
        c.sendStream(reinterpret_cast<const unsigned char*>(text.data()), text.size(), timeout(), slaveAlive());
    else
        c.post(M2S_Void);
}

// Acknowledges actions without carrying them out: nothing is played and no reference is filled in.
// Names and strings are handed out as fresh numbers with no text behind them.
bool HostSession::serveActionCallback(int32_t code)
{
    MasterChannel& c = channel_;
    switch (code) {
    case S2M_ActionDescriptorProcs_GetZString:
    case S2M_UIHooksSuite_GetPluginName: {
        ObjectResultRecord reply;
        reply.object = nextObject_;
        nextObject_ += 16;
        c.postRecord(code == S2M_UIHooksSuite_GetPluginName ? M2S_UIHooksSuite_GetPluginNameReply
                                                           : M2S_ActionDescriptorProcs_GetZStringReply,
                     reply);
        return true;
    }
    case S2M_ASZStringSuite_Release:
        c.postRecord(M2S_ASZStringSuite_ReleaseReply, ResultRecord{});
        return true;
    case S2M_ActionReferenceProcs_PutIndex:
        c.postRecord(M2S_ActionReferenceProcs_PutIndexReply, ResultRecord{});
        return true;
    case S2M_ActionReferenceProcs_PutProperty:
        c.postRecord(M2S_ActionReferenceProcs_PutPropertyReply, ResultRecord{});
        return true;
    case S2M_ActionReferenceProcs_PutEnumerated:
        c.postRecord(M2S_ActionReferenceProcs_PutEnumeratedReply, ResultRecord{});
        return true;
    case S2M_ActionControlProcs_Play:
    case S2M_ActionControlProcs_Get:
        c.postRecord(code == S2M_ActionControlProcs_Play ? M2S_ActionControlProcs_PlayReply
                                                        : M2S_ActionControlProcs_GetReply,
                     ObjectResultRecord{});
        return true;
    case S2M_ActionControlProcs_StringIDToTypeID:
        answerTypeId(c.load<Int32Record>());
        return true;
    case S2M_ActionControlProcs_SuspendHistory: {
        c.post(M2S_ActionControlProcs_SuspendHistoryCallback);
        // The slave now runs its own work, which may send callbacks of any kind, so this is a
        // serve loop inside the outer one. Its answer must be loaded before the final reply is
        // posted.
        serveUntil({S2M_ActionControlProcs_SuspendHistoryCallbackReply});
        ResultRecord reply;
        reply.result = c.load<Int32Record>().value;
        c.postRecord(M2S_ActionControlProcs_SuspendHistoryReply, reply);
        return true;
    }
    default:
        return false;
    }
}

void HostSession::answerTypeId(const Int32Record& request)
{
    // Here M2S_Void is the go-ahead for the string, where the other transfers use M2S_ClearToSend.
    channel_.post(M2S_Void);
    auto bytes = channel_.receiveStream(uint64_t(std::max(request.value, 1)), timeout(),
                                        slaveAlive());
    ObjectResultRecord reply;
    // The number is computed from the bytes, so equal strings get equal ids without a table: bytes
    // 97 and 98 give 97 * 31 + 98 = 3105. Long strings wrap round at 32 bits, which is well
    // defined for unsigned numbers.
    uint32_t id = 0;
    for (unsigned char b : bytes)
        id = id * 31 + b;
    reply.object = id;
    channel_.postRecord(M2S_ActionControlProcs_StringIDToTypeIDReply, reply);
}

} // namespace Pelor::HostEmu
