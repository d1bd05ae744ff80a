// Line files from users' folders: reading must never crash, hang or loop;
// every coordinate read is finite and within the reader's bound (a million
// image sizes either way: lines past the edge are kept as written), never
// more segments than the line tool holds, and a list that reads writes back
// into a document that reads again with as many segments.

#include "filter/brushes/LineFiles.h"

#include <QBuffer>
#include <QByteArray>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <QtGlobal>

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

void quietMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

const Pelor::ISize kImage{640, 480};

bool sane(float v, int extent)
{
    const float bound = 1.0e6f * float(extent);
    return std::isfinite(v) && std::fabs(v) <= bound * (1.0f + 1e-6f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = (qInstallMessageHandler(quietMessages), true);
    (void)quiet;
    QByteArray input(reinterpret_cast<const char*>(data), int(size));
    QBuffer device(&input);
    device.open(QIODevice::ReadOnly);
    Pelor::OutlineList lines;
    QXmlStreamReader xml;
    if (!Pelor::readLines(xml, device, kImage, lines))
        return 0;
    if (lines.size() > Pelor::kMaxLineSegments)
        __builtin_trap();
    for (const Pelor::OutlineLine& s : lines)
        if (!sane(s.x1, kImage.w) || !sane(s.y1, kImage.h) || !sane(s.x2, kImage.w) || !sane(s.y2, kImage.h))
            __builtin_trap();

    QByteArray written;
    QBuffer out(&written);
    out.open(QIODevice::WriteOnly);
    QXmlStreamWriter writer;
    if (!Pelor::writeLines(writer, out, kImage, lines))
        __builtin_trap();
    out.close();
    out.open(QIODevice::ReadOnly);
    Pelor::OutlineList again;
    QXmlStreamReader second;
    if (!Pelor::readLines(second, out, kImage, again) || again.size() != lines.size())
        __builtin_trap();
    return 0;
}
