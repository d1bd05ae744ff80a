#include "app/SaveFileCommit.h"

#include <QSaveFile>

namespace Pelor {

QString writeFailure(QSaveFile& file)
{
    if (file.error() == QFileDevice::NoError)
        return QString();
    // A flush that wrote part of the buffer has no reason of its own
    // ("Unknown error"); writing the rest fails with the system's.
    if (file.isOpen())
        file.flush();
    return file.errorString();
}

bool commitWhole(QSaveFile& file)
{
    // A failed flush leaves the file uncommitted: the QSaveFile removes its
    // temporary file when it goes.
    if (file.isOpen() && !file.flush()) {
        writeFailure(file);
        return false;
    }
    return file.commit();
}

} // namespace Pelor
