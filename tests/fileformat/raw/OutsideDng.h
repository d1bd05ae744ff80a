#pragma once

// A camera raw file as an outside tool writes it, for the end-to-end tests
// of the converter and the host emulator: a Bayer RGGB DNG written by
// tifffile (data/raw/make_dng.py) whose mosaic samples a smooth colour
// picture, with a colour matrix and as-shot neutral, so that LibRaw opens it
// and a development shows colours and gradients.

#include "tests/common/ResidentPython.h"
#include "tests/fileformat/tiff/TiffTestSupport.h"
#include "tests/fileformat/FormatTestData.h"

#include <QString>

namespace Pelor::Test::Raw {

// Writes the DNG of w x h sites (both even) to `path`; false when python3
// with numpy and tifffile is missing or the writer fails.
inline bool makeOutsideDng(const QString& path, int w, int h)
{
    const QString samples = path + QStringLiteral(".samples");
    const QString description = path + QStringLiteral(".json");
    if (!Tiff::runPython(QStringLiteral("import sys, json, numpy as np\n"
                                        "w, h = int(sys.argv[3]), int(sys.argv[4])\n"
                                        "y, x = np.mgrid[0:h, 0:w].astype(float)\n"
                                        "r = 400 + 3000 * x / w\n"
                                        "g = 300 + 2500 * y / h\n"
                                        "b = 200 + 1500 * (1 - x / w) * (1 - y / h)\n"
                                        "m = np.where((y % 2 == 0) & (x % 2 == 0), r,\n"
                                        "     np.where((y % 2 == 1) & (x % 2 == 1), b, g))\n"
                                        "m.astype('<u2').tofile(sys.argv[1])\n"
                                        "json.dump({'kind': 'bayer', 'width': w, 'height': h, 'raw': sys.argv[1],\n"
                                        "           'white': 4095, 'asShotNeutral': [0.5, 1.0, 0.7],\n"
                                        "           'colorMatrix1': [0.7, -0.1, -0.05, -0.4, 1.2, 0.2, -0.05, 0.15, 0.6]},\n"
                                        "          open(sys.argv[2], 'w'))\n"),
                         {samples, description, QString::number(w), QString::number(h)}))
        return false;
    return runResidentPython(Tiff::python(), {Pelor::Test::formatDataPath("raw/make_dng.py"), description, path},
                             {QStringLiteral("numpy"), QStringLiteral("tifffile")})
        .ok();
}

} // namespace Pelor::Test::Raw
