#pragma once

// Small pieces every format's entry points share: opening a device for the
// probe, and running an entry point that reports failures through the
// error text without a log line (the information and thumbnail calls).

#include "fileformat/core/FileFormatError.h"

#include <QIODevice>
#include <QString>

namespace Pelor::Document::FileFormat {

// Opens the device read-only unless it is already open and readable; on
// failure the error text becomes "Can not open file". Null gives false.
inline bool openForProbe(QIODevice* device, QString& error)
{
    if (!device)
        return false;
    if (device->isOpen() && device->isReadable())
        return true;
    if (device->isOpen())
        device->close();
    if (device->open(QIODevice::ReadOnly))
        return true;
    error = formatText("Can not open file");
    return false;
}

// What `body` returns; a failure's text (caughtFailureText: a format
// error's message, else its words) becomes the error text and gives `failed`.
template <class T, class Body>
T runQuietly(QString& error, T failed, Body body)
{
    try {
        return body();
    } catch (...) {
        error = caughtFailureText();
    }
    return failed;
}

} // namespace Pelor::Document::FileFormat
