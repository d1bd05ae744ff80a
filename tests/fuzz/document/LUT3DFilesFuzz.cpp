// Hostile table text: the first byte picks the ".cube" or the ".3dl" reader,
// the rest is the file. A table that reads must evaluate without leaving
// its grid (both interpolations, hostile inputs) and write in both formats;
// what was written reads back with the same grid size when it reads (at
// least that size from a ".3dl" that holds the look on a finer grid; a
// ".3dl" of dark values, or a domain narrower than six digits, may not); a
// failed read must carry its error text and no data.

#include "document/adjustments/LUT3DLibrary.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace {

using namespace Pelor::Document;
using sParams = Adjustment_LUT3D::sParams;

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

bool readText(QByteArray text, bool cube, sParams& p)
{
    QBuffer buffer(&text);
    buffer.open(QIODevice::ReadOnly | QIODevice::Text);
    return LUT3DLibrary::ReadDevice(buffer, cube, p);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qInstallMessageHandler(quiet);
    static QCoreApplication* app = new QCoreApplication(*argc, *argv);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    const bool cube = data[0] & 1;
    sParams p;
    p.Name = QStringLiteral("fuzz");
    const bool ok = readText(QByteArray(reinterpret_cast<const char*>(data + 1), int(size - 1)), cube, p);
    if (!p.Table)
        __builtin_trap();
    if (!ok) {
        if (p.Table->ErrorText.isEmpty() || p.Table->HasData())
            __builtin_trap();
        return 0;
    }
    const cLUT_1D3_3D& t = *p.Table;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inputs[][3] = {{0, 0, 0}, {1, 1, 1}, {0.3f, 0.7f, 0.5f}, {nan, -1e38f, 1e38f}, {-0.0f, 2, -2}};
    for (const auto& in : inputs)
        for (const bool trilinear : {true, false}) {
            float out[3];
            t.Evaluate(in, out, trilinear);
        }
    for (const bool toCube : {true, false}) {
        QByteArray written;
        QBuffer out(&written);
        out.open(QIODevice::WriteOnly | QIODevice::Text);
        const bool wrote = toCube ? LUT3DLibrary::WriteCube(out, p) : LUT3DLibrary::Write3dl(out, p);
        out.close();
        if (!wrote)
            continue;
        sParams back;
        if (!readText(written, toCube, back))
            continue;
        // A written grid of n >= 2 reads back with n points a side, or, from
        // a ".3dl" that holds a domain or curves by channel as the look on a
        // grid, with at least n.
        const int n = t.Size3D(), backN = back.Table->Size3D();
        if ((t.UsedTables & 2) && t.Valid3D && n >= 2 && (toCube ? backN != n : backN < n))
            __builtin_trap();
    }
    return 0;
}
