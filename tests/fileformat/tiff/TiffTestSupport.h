#pragma once

// Shared pieces of the TIFF tests: the outside tools (a python3 that has
// tifffile and numpy, libtiff's tools), the case generator of
// data/tiff/make_tiff_cases.py, planes read back as raw samples, and loads
// through the format from a file or from bytes.

#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "fileformat/tiff/FileFormatTiff.h"
#include "tests/common/TestApplication.h"
#include "tests/common/TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace Pelor::Test::Tiff {

inline QString dataDir() { return QString::fromUtf8(PELOR_TIFF_DATA_DIR); }

// Runs a program; true when it exits with 0. Output and errors are kept.
inline bool runTool(const QString& program, const QStringList& args, QByteArray* output = nullptr,
                    QByteArray* errors = nullptr, int timeoutMs = 60000)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted(10000))
        return false;
    process.waitForFinished(timeoutMs);
    if (output)
        *output = process.readAllStandardOutput();
    if (errors)
        *errors = process.readAllStandardError();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A python3 that imports tifffile and numpy (the system's first), or empty.
inline const QString& python()
{
    static const QString found = [] {
        QStringList candidates{QStringLiteral("/usr/bin/python3")};
        const QString onPath = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (!onPath.isEmpty())
            candidates << onPath;
        for (const QString& candidate : candidates)
            if (QFile::exists(candidate) &&
                runTool(candidate, {QStringLiteral("-c"), QStringLiteral("import tifffile, numpy")}))
                return candidate;
        return QString();
    }();
    return found;
}

inline bool haveTool(const char* name) { return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty(); }

// Runs a python snippet with arguments; true on success.
inline bool runPython(const QString& code, const QStringList& args = {}, QByteArray* output = nullptr)
{
    QByteArray errors;
    const bool ok = runTool(python(), QStringList{QStringLiteral("-c"), code} + args, output, &errors);
    if (!ok)
        qWarning("python failed: %s", errors.constData());
    return ok;
}

// The plane's channels 1 to 17 (colour, then alpha) as raw samples.
inline std::vector<uint8_t> planeSamples(const DataStorage::PixelPlane& plane)
{
    const DataStorage::PixelFormat format = plane.pixelFormat(0x3FFFE);
    std::vector<uint8_t> out(size_t(plane.width()) * size_t(plane.height()) * size_t(format.pixelSize()));
    DataStorage::getData(plane, plane.rect(), out.data(), unsigned(plane.width() * format.pixelSize()), format);
    return out;
}

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A load of the file's page through the format; the preview is filled
// when asked for.
inline bool loadFile(const QString& path, DataStorage::PixelPlane& plane, QString* error = nullptr,
                     QImage* preview = nullptr, const Document::MetaData::ptr& metadata = {})
{
    Document::FileFormat::FileFormatTiff format;
    QFile file(path);
    CMM::cProfile::ptr_t profile;
    const bool ok = format.LoadPlane(&file, plane, profile, metadata, preview, nullptr);
    if (error)
        *error = format.m_error;
    return ok;
}

inline bool loadBytes(const QByteArray& bytes, DataStorage::PixelPlane& plane, QString* error = nullptr)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    Document::FileFormat::FileFormatTiff format;
    CMM::cProfile::ptr_t profile;
    const bool ok = format.LoadPlane(&buffer, plane, profile, {}, nullptr, nullptr);
    if (error)
        *error = format.m_error;
    return ok;
}

// Float samples equal, NaN equal to NaN.
inline bool sameFloat(float a, float b) { return a == b || (a != a && b != b); }

} // namespace Pelor::Test::Tiff
