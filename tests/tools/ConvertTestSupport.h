#pragma once

// canvora-convert run as users run it, and ImageMagick's readings of the
// files it writes.

#include "tests/common/ChildProcess.h"
#include "tests/fileformat/tiff/TiffTestSupport.h"

#include <QByteArray>
#include <QString>

namespace Pelor::Test::Convert {

struct ConvertRun {
    int code = -1;
    QByteArray errors;
    QByteArray output;
};

// canvora-convert run with the arguments.
inline ConvertRun convertWith(const QStringList& arguments)
{
    const ChildRun ran = runChild(QStringLiteral(PELOR_CONVERT), arguments);
    ConvertRun run;
    if (!ran.finished)
        return run;
    run.code = ran.exited ? ran.exitCode : -1;
    run.errors = ran.errors;
    run.output = ran.output;
    return run;
}

inline ConvertRun convert(const QString& in, const QString& out) { return convertWith({in, out}); }

using Tiff::magickSamples;

// ImageMagick's reading of a file as 8-bit samples, turned upright (a TGA
// stored bottom row first is read as stored).
inline QByteArray uprightSamples(const QString& path, const char* layout)
{
    QByteArray out;
    Tiff::runTool(QStringLiteral("convert"), {path, QStringLiteral("-auto-orient"), QStringLiteral("-depth"),
                                              QStringLiteral("8"), QStringLiteral("%1:-").arg(QLatin1String(layout))},
                  &out);
    return out;
}

} // namespace Pelor::Test::Convert
