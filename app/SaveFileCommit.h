#pragma once

// The end of a save through a QSaveFile: the target is replaced only by a
// file that holds every byte written. QSaveFile::commit() renames its
// temporary file even when the last flush of its write buffer failed (a full
// disk, a file size limit), which left a cut-off file told as saved.

#include <QString>

class QSaveFile;

namespace Pelor {

// Flushes the buffer and commits; false when a write, the flush or the
// rename failed, with file.errorString() saying why. The target is then
// as it was (absent, or the old file), and the temporary file is removed
// (at once, or when the QSaveFile goes).
bool commitWhole(QSaveFile& file);

// The system's words for a write to the file that failed (a full disk, a
// file too large), empty when none failed.
QString writeFailure(QSaveFile& file);

} // namespace Pelor
