#include "app/SaveFileCommit.h"

#include <QSaveFile>

namespace Pelor {

QString writeFailure(QSaveFile& file)
{
    // What is still buffered is written now, where the failure may lie; a
    // flush that wrote part of the buffer has no reason of its own
    // ("Unknown error"), and writing the rest fails with the system's.
    if (file.isOpen() && !file.flush())
        file.flush();
    return file.error() == QFileDevice::NoError ? QString() : file.errorString();
}

bool commitWhole(QSaveFile& file)
{
    // A failed flush leaves the file uncommitted: the QSaveFile removes its
    // temporary file when it goes.
    if (file.isOpen() && !file.flush()) {
        file.flush();
        return false;
    }
    return file.commit();
}

} // namespace Pelor
