// A 16-bit picture made by ImageMagick, holding every 16-bit value in each
// channel, saved by canvora-convert through every writer that stores 8-bit
// samples only (BMP, TGA, lossless WebP), grey, RGB and RGBA; each file read
// back by Pillow. Every 8-bit sample must be the nearest of its 16-bit
// source, floor(v x 255 / 65535 + 0.5) in double precision.
//
// ImageMagick 6.9.11's own "-depth 8" is no judge here: it rounds 16-bit
// samples down (256 gives 0, 32768 gives 127), and it shows a TGA stored
// bottom row first upside down; Pillow reads the 8-bit files as stored.

#include "tests/fileformat/raster/RasterTestSupport.h"
#include "tests/fileformat/tiff/TiffTestSupport.h"
#include "tests/tools/ConvertTestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace ConvertDepthTestFile {

namespace {

using Pelor::Test::Convert::ConvertRun;
using Pelor::Test::Tiff::haveTool;
using Pelor::Test::Tiff::runTool;

constexpr int kSide = 256; // 65536 pixels: every 16-bit value once a channel

int nearest8(unsigned v)
{
    return int(std::floor(v * 255.0 / 65535.0 + 0.5));
}

struct Layout {
    const char* name;
    const char* magick; // ImageMagick's raw layout
    int channels;
};

// Channel c of pixel i: the value i itself, its complement, a
// multiplicative scramble (every value once), and i again, each
// channel's 65536 values all different.
uint16_t sampleOf(int c, unsigned i)
{
    switch (c) {
    case 0: return uint16_t(i);
    case 1: return uint16_t(65535u - i);
    case 2: return uint16_t(i * 40503u);
    default: return uint16_t(i * 7919u);
    }
}

// The 16-bit PNG that ImageMagick makes from the samples.
bool magickPicture(const QString& path, const Layout& layout, const QTemporaryDir& dir)
{
    QByteArray raw;
    for (unsigned i = 0; i < kSide * kSide; ++i)
        for (int c = 0; c < layout.channels; ++c) {
            const uint16_t v = sampleOf(c, i);
            raw.append(char(v >> 8)).append(char(v & 0xFF));
        }
    const QString rawPath = dir.filePath(QStringLiteral("samples.raw"));
    QFile file(rawPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(raw) != raw.size())
        return false;
    file.close();
    return runTool(QStringLiteral("convert"),
                   {QStringLiteral("-size"), QStringLiteral("%1x%1").arg(kSide), QStringLiteral("-depth"),
                    QStringLiteral("16"), QStringLiteral("-endian"), QStringLiteral("MSB"),
                    QString::fromLatin1(layout.magick) + QLatin1Char(':') + rawPath, path});
}

} // namespace

TEST(ConvertDepth, EverySixteenBitValueIsSavedAtEightBitsAsTheNearest)
{
    if (!haveTool("convert"))
        GTEST_SKIP() << "ImageMagick is needed";
    if (!runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import PIL")}))
        GTEST_SKIP() << "Pillow (python3-pil) is needed";
    const Layout layouts[] = {{"grey", "gray", 1}, {"rgb", "rgb", 3}, {"rgba", "rgba", 4}};
    struct Writer {
        const char* extension;
        QStringList options;
    };
    const Writer writers[] = {{"bmp", {}},
                              {"tga", {}},
                              {"webp", {QStringLiteral("--save-option"), QStringLiteral("Webp/Lostless=true")}}};
    QTemporaryDir dir;
    for (const Layout& layout : layouts) {
        const QString source = dir.filePath(QStringLiteral("%1.png").arg(QLatin1String(layout.name)));
        ASSERT_TRUE(magickPicture(source, layout, dir)) << layout.name;
        // The source as ImageMagick reads it: the samples it was made of.
        const QByteArray read16 = Pelor::Test::Tiff::magickSamples(source, layout.magick, 16);
        ASSERT_EQ(read16.size(), kSide * kSide * layout.channels * 2) << layout.name;
        for (unsigned i = 0; i < 8; ++i)
            ASSERT_EQ((uint8_t(read16[2 * i]) << 8 | uint8_t(read16[2 * i + 1])),
                      sampleOf(int(i) % layout.channels, i / unsigned(layout.channels)));
        for (const Writer& writer : writers) {
            const std::string name = std::string(layout.name) + " " + writer.extension;
            SCOPED_TRACE(name);
            const QString out = dir.filePath(QStringLiteral("%1.%2").arg(QLatin1String(layout.name),
                                                                          QLatin1String(writer.extension)));
            const ConvertRun run = Pelor::Test::Convert::convertWith(writer.options + QStringList{source, out});
            ASSERT_EQ(run.code, 0) << run.errors.toStdString();
            const std::vector<uint8_t> rgba = Pelor::Test::Raster::pillowRgba(out);
            ASSERT_EQ(rgba.size(), size_t(kSide) * kSide * 4);
            int wrong = 0;
            for (unsigned i = 0; i < kSide * kSide; ++i) {
                for (int c = 0; c < 4; ++c) {
                    // Grey in all three colour bytes; alpha full without one.
                    const int from = layout.channels == 1 ? (c < 3 ? 0 : -1) : c < layout.channels ? c : -1;
                    const int want = from < 0 ? 255 : nearest8(sampleOf(from, i));
                    if (rgba[4 * i + c] != want && ++wrong <= 3)
                        ADD_FAILURE() << "pixel " << i << " channel " << c << ": 16-bit "
                                      << (from < 0 ? 65535 : sampleOf(from, i)) << " saved as " << int(rgba[4 * i + c])
                                      << ", nearest " << want;
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

} // namespace ConvertDepthTestFile
