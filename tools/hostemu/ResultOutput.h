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

// True when the picture was written; false with the reason in `error`. A
// grey or RGB picture without a profile holds sRGB's colours, as the
// emulator's documents without one do: it is written as the converter
// writes a picture read from a file without a profile (grey without a
// profile wherever it stays grey, into RGB as those greys; RGB with the
// built-in sRGB).
bool writeResultImage(const QString& path, const DataStorage::PixelPlane& picture, QString& error);

// Why a result of the picture's size could not be written at the path: no
// format saves its extension, or a side is past the format's limit; empty
// when it can.
QString resultWriteRefusal(const QString& path, const ISize& size);

// Whether a result of the size and of the kind of `kind` (its colour model,
// depth, alpha and profile; a small picture) is written at the path: the
// path's own place takes the file (its folder exists and can be written, a
// file there may be replaced; nothing is left there), and `kind` written
// into `folder` is taken by the format (that file goes again), so that a
// result that cannot be written is told before the painting starts; false
// with the reason in `error`.
bool writableResult(const QString& path, const ISize& size, const DataStorage::PixelPlane& kind, const QString& folder,
                    QString& error);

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
