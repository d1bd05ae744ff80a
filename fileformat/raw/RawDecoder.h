#pragma once
// LibRaw runs in a process of its own: the camera raw decoder
// (canvora-rawdecode, RawDecoderMain.cpp), started for each task with
// posix_spawn, never by forking this multithreaded program. It reads the
// file's bytes from a memory file, runs one task (identification, image
// information, thumbnails, metadata or the whole development) and writes its
// reply into a second memory file; progress comes back through a pipe. A
// file LibRaw loops on while it reads is refused at the task's read budget
// (RawReadBudget); one it loops on otherwise, crashes on or runs out of
// memory on ends the child, within a time limit and a memory limit
// (RLIMIT_AS), and is refused in words; the program goes on. The decoder
// dies with the thread that started it (PR_SET_PDEATHSIG) and within a
// processor-time limit of its own, so no
// decoder runs on for a program that has ended; at every end of the
// decoder the program kills its process group before it reaps it, so that
// nothing the decoder started outlives it.
//
// The reply is a boundary: the program trusts none of it. Its layout is the
// program's own (RawDecoderReply.cpp): tagged values of the few types the
// metadata tree holds, to a fixed depth, never a self-describing Qt stream;
// its size is checked against what the task can produce and every byte of
// it must have been written before it is mapped, every count against the
// bytes left, every picture against the image limits and the element types
// the task makes, the metadata tree's cost once read against its budget;
// the decoder's words are read as plain text.
//
// The tasks' own code (RunRawTask) is the child's body; the fuzz harnesses
// run it in their own process (setRawDecoderRunner), so that the sanitizers
// see what LibRaw does.

#include "app/Geometry.h"
#include "datastorage/planes/PixelPlane.h"
#include "fileformat/metadata/MetadataNodes.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QIODevice;

namespace Pelor::DataStorage {
class ProgressData;
}

namespace Pelor::Document::FileFormat {

// What the decoder is asked to do. The test tasks prove the limits: one
// spins for ever, one sleeps for ever, one allocates until it is refused
// memory, one dies of SIGSEGV.
enum class RawTask : int {
    Identify = 1,
    ImageInfo = 2,
    ThumbnailSizes = 3,
    Thumbnail = 4,
    MetaInfo = 5,
    Develop = 6,
    // The spin and the sleep report one step of progress once they have
    // begun, so that a test can wait for that event.
    TestSpin = 100,
    TestSleep = 101,
    TestAllocate = 102,
    TestCrash = 103,
};

// How a task ended. The first four come from the decoder's reply; the
// others the program tells from how the child ended.
enum class RawOutcome : int {
    Done = 0,     // identified as camera raw / the task's answer is there
    NotRaw = 1,   // LibRaw does not take the bytes for a camera raw file
    Damaged = 2,  // refused; `error` names the cause
    NoMemory = 3, // an allocation failed (`bytesAsked` when known)
    Crashed,      // SIGSEGV, SIGBUS, SIGABRT, SIGFPE or SIGILL (`signal`)
    Killed,       // ended by another signal from outside (`signal`)
    Stopped,      // stopped from outside (`signal`); it is ended then
    OverTime,     // killed at the time limit, or its processor-time limit
    Canceled,     // killed for the caller's cancel
    NoDecoder,    // no child could be started
    Failed,       // ended otherwise or with a reply that does not read
};

struct RawRequest {
    RawTask task = RawTask::Identify;
    // Develop: the caller takes metadata; with storeRawData also the linear
    // picture ("rawData"); a preview from the thumbnail.
    bool metadata = false;
    bool storeRawData = false;
    bool preview = false;
    // MetaInfo: the raw filter record with its raw-data flag.
    // Thumbnail: the largest side.
    int side = 0;
    // TestAllocate: the bytes after which the task stops asking (where no
    // memory limit applies, as in the sanitizer builds).
    quint64 testBytes = 0;
    // The reads LibRaw may make of the file, each call on its stream one
    // and each byte it asks for one more; 0 for the file's own budget
    // (RawReadBudget). The task is refused past it, so that a parser of
    // LibRaw's that loops while it reads ends by the work it has done, in
    // the decoder within a fraction of its time limit and in the fuzz
    // harnesses, where no time limit ends it. The decoder's command line
    // carries none.
    quint64 readBudget = 0;
};

struct RawReply {
    RawOutcome outcome = RawOutcome::Failed;
    // The refusal's words (Damaged: the format's text with its cause).
    QString error;
    quint64 bytesAsked = 0;
    // The address-space limit in force in the decoder (0 where it set none:
    // the task ran in this process) and whether it was inherited, lower
    // than the one asked for.
    quint64 memoryLimit = 0;
    bool memoryLimitInherited = false;
    int signal = 0;
    // The decoder's log lines, logged again by the program.
    QStringList log;
    // Develop: what was read with damage.
    QStringList warnings;
    // ImageInfo: LibRaw's developed size, bits and colours.
    int width = 0, height = 0, bits = 0, colors = 0;
    // ThumbnailSizes: those within the image limits.
    QList<ISize> sizes;
    // Thumbnail, and Develop's preview from the thumbnail.
    QImage image;
    // Develop: the developed picture, the linear one when asked for, the
    // metadata tree and the embedded profile's bytes. MetaInfo: the tree.
    DataStorage::PixelPlane plane;
    bool hasRawData = false;
    DataStorage::PixelPlane rawData;
    ContainerNode::ptr root;
    QByteArray profile;
    // What the program's reading left out of the reply (a thumbnail past its
    // limits), in words.
    QStringList skipped;
};

// The read budget of a task on a file of `size` bytes: 64 reads for every
// byte and at least 2^20. A sound file takes at most a few reads a byte (a
// 12-megapixel CR2 two), and LibRaw 0.20's loop on a Ricoh maker note
// without its end tag (faults/raw_ricoh_gxr_makernote_loop.dng) spends the
// least of it in a few hundredths of a second.
quint64 RawReadBudget(qint64 size);

// The child's body: runs the task on the bytes in this process and answers;
// throws nothing (a want of memory is NoMemory, any other failure Damaged
// with its words).
RawReply RunRawTask(const RawRequest& request, const QByteArray& bytes, DataStorage::ProgressData* progress);

// The reply as the decoder writes it and the program reads it, for the
// task of `request`. The writer leaves out what the reader's limits refuse
// (a thumbnail larger than the task asks for, texts past their length);
// the reader checks every count against the bytes left and every size
// against the limits, takes only what the task makes, skips a thumbnail
// past its limits (told in `skipped`) and is false with the reason when the
// bytes are no whole reply. RawReplyBytesLimit is the most a reply of the
// task can take.
bool WriteRawReply(QIODevice& device, const RawRequest& request, const RawReply& reply);
bool ReadRawReply(const char* data, size_t size, const RawRequest& request, RawReply& reply, QString& why);
bool ReadRawReply(const QByteArray& bytes, const RawRequest& request, RawReply& reply, QString& why);
quint64 RawReplyBytesLimit(const RawRequest& request);

// The decoder executable's main: the task from the command line, the bytes
// on descriptor 3, the reply to descriptor 4, progress to descriptor 5.
int RawDecoderMain(int argc, char** argv);

// The limits of one task: wall-clock seconds and the child's address space.
struct RawDecoderLimits {
    int seconds = 0;
    quint64 memoryBytes = 0;
};

// The decoder's command line for a task under these limits, started by the
// process `spawner` (its last argument: the decoder ends at once under
// another parent). For the tests that start the decoder themselves.
std::vector<std::string> RawDecoderCommandLine(const std::string& program, const RawRequest& request,
                                               const RawDecoderLimits& limits, long spawner);
// The defaults: 120 s, about nine times the 12.5 s (16 s with the linear
// picture kept) a 100-megapixel DNG takes to develop on one core here; the
// address space of the largest picture the image limits let in (its pixels
// at 40 bytes, the development's peak, and 2 GB for the decoder's code and
// threads: 45 GB).
RawDecoderLimits defaultRawDecoderLimits();
// The limits in force: the application's settings "CameraRaw/TimeLimitSeconds"
// (1 to 3600) and "CameraRaw/MemoryLimitMB" (at least 256), else the
// defaults; an override (tests) before both. The settings are read from the
// store by loadRawDecoderSettings, which every executable calls once at its
// start; a process that did not is read at its first use, once. Any thread.
// forgetRawDecoderSettings (tests) makes the next use read the store again,
// as in a process that never read it.
RawDecoderLimits rawDecoderLimits();
void setRawDecoderLimitsOverride(const RawDecoderLimits* limits);
void loadRawDecoderSettings();
void forgetRawDecoderSettings();

// The decoder executable: PELOR_RAW_DECODER, else canvora-rawdecode next to
// the running executable, else in the installed binaries' folder; empty
// when none exists.
QString rawDecoderPath();

// Runs a task: in a child process (the default), or through the runner a
// harness set (null restores the child). Waiting processes the GUI thread's
// events in 10 ms steps; the progress record's cancel ends the child.
using RawDecoderRunner =
    std::function<RawReply(const RawRequest&, const QByteArray&, DataStorage::ProgressData*)>;
RawReply RunRawDecoder(const RawRequest& request, const QByteArray& bytes, DataStorage::ProgressData* progress);
void setRawDecoderRunner(RawDecoderRunner runner);
// The child process alone, whatever runner is set.
RawReply RunRawDecoderProcess(const RawRequest& request, const QByteArray& bytes,
                              DataStorage::ProgressData* progress);

// The program's reading of a reply file (a memory file that allows seals)
// of a decoder that exited 0, as RunRawDecoderProcess reads it: sealed
// against any change, its size held to what the task can produce and every
// byte of it written (no hole) before it is mapped, read (ReadRawReply),
// and the memory limit it names held to `askedMemory`, the limit the
// decoder was given; a Failed reply saying why where it does not read. The
// fuzz harness of replies reads them through it.
RawReply ReadRawReplyFile(int replyFd, const RawRequest& request, quint64 askedMemory);

// The words of an outcome other than Done as a refusal of the task:
// the reply's own (NotRaw, Damaged, NoDecoder, Failed), the memory owner's
// for NoMemory with the limit in force (and whether it was inherited), the
// signal for a crash, a kill or a stop, the limit for OverTime.
QString rawOutcomeText(const RawReply& reply, RawTask task);

} // namespace Pelor::Document::FileFormat
