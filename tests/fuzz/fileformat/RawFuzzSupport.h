#pragma once

// The camera raw decoder's tasks in a harness's own process. The program
// runs LibRaw and the development in the decoder, a child process whose
// crash it refuses; a harness runs the tasks itself, so that a crash or a
// sanitizer's report in LibRaw or the development is a finding, and every
// reply goes through the program's reading of replies (the bytes the
// decoder would write, read back with every size checked).
//
// The work one input may ask for is bounded: a task past identification on
// a file whose frame LibRaw reports above 256 x 256 sites is refused without
// running (LibRaw allocates and the development walks every site of the
// frame a header claims, which in an unoptimised build takes seconds per
// megapixel and says nothing new), and LibRaw's own processing runs on one
// OpenMP thread (its threads would spin on the cores the other harnesses of
// the stage use). No time limit ends a task here: the task's read budget
// (RawReadBudget, which the decoder's tasks give every file) does, so that
// a parser of LibRaw's that loops while it reads (LibRaw 0.20's Ricoh maker
// notes, faults/raw_ricoh_gxr_makernote_loop.dng, and what a few changed
// bytes of raw_ricoh_gxr_makernote_0x2c.dng make) is a refusal, not a
// timeout.

#include "fileformat/raw/RawDecoder.h"

#include <libraw/libraw.h>

#include <QBuffer>
#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace Pelor::Test::Fuzz {

constexpr int64_t kMaxRawSites = 256 * 256;

// Whether LibRaw opens the bytes with a frame of at most kMaxRawSites sites.
// LibRaw's own stream has no read budget: only for bytes whose
// identification ended within one (LibRaw reads the same bytes the same
// way).
inline bool smallRawFrame(const char* data, size_t size)
{
    auto raw = std::make_unique<LibRaw>(0);
    raw->set_dataerror_handler([](void*, const char*, const int) {}, nullptr);
    if (raw->open_buffer(const_cast<char*>(data), size) != 0)
        return false;
    const libraw_image_sizes_t& s = raw->imgdata.sizes;
    return int64_t(s.raw_width) * s.raw_height <= kMaxRawSites && int64_t(s.width) * s.height <= kMaxRawSites;
}

// The reply written by the decoder's writer and read back by the program's
// reader; a reply either refuses is a finding (the abort).
inline Document::FileFormat::RawReply writtenAndReadBack(const Document::FileFormat::RawRequest& request,
                                                         const Document::FileFormat::RawReply& reply)
{
    using namespace Document::FileFormat;
    QByteArray written;
    QBuffer out(&written);
    out.open(QIODevice::WriteOnly);
    if (!WriteRawReply(out, request, reply))
        std::abort();
    RawReply read;
    QString why;
    if (!ReadRawReply(written, request, read, why))
        std::abort(); // the program would refuse its own decoder's reply
    return read;
}

// A task in this process, its reply written and read back as between the
// decoder and the program.
inline Document::FileFormat::RawReply runRawTaskHere(const Document::FileFormat::RawRequest& request,
                                                     const QByteArray& bytes, DataStorage::ProgressData* progress)
{
    using namespace Document::FileFormat;
    RawRequest bounded = request;
    bounded.readBudget = Document::FileFormat::RawReadBudget(bytes.size());
    if (request.task != RawTask::Identify) {
        RawRequest identify;
        identify.task = RawTask::Identify;
        identify.readBudget = bounded.readBudget;
        const RawReply identified = RunRawTask(identify, bytes, nullptr);
        if (identified.outcome != RawOutcome::Done)
            return writtenAndReadBack(request, identified);
        if (!smallRawFrame(bytes.constData(), size_t(bytes.size()))) {
            RawReply refused;
            refused.outcome = RawOutcome::Damaged;
            refused.error = QStringLiteral("a frame the harness does not develop");
            return refused;
        }
    }
    return writtenAndReadBack(request, RunRawTask(bounded, bytes, progress));
}

// Once per process: the camera raw tasks run here.
inline void runRawTasksHere()
{
    static const bool installed = [] {
        setenv("OMP_NUM_THREADS", "1", 1);
        Document::FileFormat::setRawDecoderRunner(&runRawTaskHere);
        return true;
    }();
    (void)installed;
}

} // namespace Pelor::Test::Fuzz
