#pragma once

// The emulator's result picture written as a host saves it: through the
// library's format of the file name's extension (canvora-convert's writers,
// which take the picture from its tiles), through a temporary file renamed
// over the path only when the whole picture was written, so a failed write
// leaves no file behind and an existing one as it was. A picture with a side
// above what that format stores (JPEG 65500, WebP 16383, ...) is refused
// before anything is written, with the limit in words.

#include "datastorage/planes/PixelPlane.h"

#include <QString>

#include <functional>

namespace Pelor::HostEmu {

// True when the picture was written; false with the reason in `error`.
bool writeResultImage(const QString& path, const DataStorage::PixelPlane& picture, QString& error);

// The end of a run: `write` (the result's write, its words empty when the
// picture was written) on a thread of its own while `waitExit` waits for
// the program to end (it gives its memory back then), and the program's
// exit code with the write's words. A write that cannot be started beside
// the wait (no thread, no memory for one) is made on this thread once the
// program has ended, never taken for one that finished. What the wait
// throws passes once the write has ended; what the write throws passes
// once the program has ended.
struct RunEnd {
    int exitCode = 0;
    QString writeError;
};
RunEnd writeWhileTheProgramEnds(const std::function<QString()>& write, const std::function<int()>& waitExit);

} // namespace Pelor::HostEmu
