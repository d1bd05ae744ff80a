// One table over every format of the library: the largest side a format
// saves is its MaxDimension (JPEG's 65,500 and WebP's 16,383 as the README
// gives them, the others from the format table), and the refusal of a
// larger one is that limit in one text with the format's short name. A
// format with a limit a picture can pass writes a picture of limit - 1 and
// of limit pixels a side, and refuses limit + 1 (either side) in words
// before a byte is written; the limits of the others lie past what a
// picture can be, and their refusal holds there alike.

#include "datastorage/core/ImageLimits.h"
#include "fileformat/bmp/FileFormatBMP.h"
#include "fileformat/core/FileSaveOptions.h"
#include "fileformat/hdr/FileFormatHDR.h"
#include "fileformat/jpeg/FileFormatJpeg.h"
#include "fileformat/native/FileFormatPelor.h"
#include "fileformat/odi/FileFormatODI.h"
#include "fileformat/pdf/FileFormatPDF.h"
#include "fileformat/png/FileFormatPNG.h"
#include "fileformat/psd/FileFormatPSD.h"
#include "fileformat/raw/FileFormatLibRaw.h"
#include "fileformat/svg/FileFormatSVG.h"
#include "fileformat/tga/FileFormatTGA.h"
#include "fileformat/tiff/FileFormatTiff.h"
#include "fileformat/webp/FileFormatWebp.h"
#include "tests/common/TestApplication.h"
#include "tests/common/TestSupport.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace SideLimitTestFile {

namespace {

namespace FF = Pelor::Document::FileFormat;
using Pelor::DataStorage::PixelPlane;

struct LimitCase {
    const char* name;
    std::function<std::unique_ptr<FF::FileFormatBase>()> make;
    int64_t limit;
};

class SideLimit : public ::testing::TestWithParam<LimitCase> {};

std::string refusal(const LimitCase& c, int64_t w, int64_t h)
{
    return std::string(c.name) + " stores pictures of at most " + std::to_string(c.limit) +
           " pixels a side; this one is " + std::to_string(w) + " x " + std::to_string(h) + " pixels";
}

TEST_P(SideLimit, ASideAboveMaxDimensionIsRefusedInWordsBeforeAnythingIsWritten)
{
    Pelor::Test::coreApplication();
    const LimitCase& c = GetParam();
    const std::unique_ptr<FF::FileFormatBase> format = c.make();
    EXPECT_EQ(int64_t(format->MaxDimension()), c.limit);
    EXPECT_STREQ(format->FormatName(), c.name);
    for (const int64_t side : {c.limit - 1, c.limit, c.limit + 1}) {
        for (const bool wide : {true, false}) {
            const int64_t w = wide ? side : 1, h = wide ? 1 : side;
            SCOPED_TRACE(testing::Message() << w << " x " << h);
            const bool fits = side <= c.limit;
            EXPECT_EQ(format->SideLimitRefusal(w, h).toStdString(), fits ? std::string() : refusal(c, w, h));
            // Pictures of that side, where a picture can have it.
            if (side > Pelor::DataStorage::kMaxImageSide || !(format->Capabilities() & FF::Save))
                continue;
            const PixelPlane plane(Pelor::DataStorage::ChannelSet(0x1C), -1, Pelor::ISize(int(w), int(h)));
            const FF::FileSaveOptionsPtr options = format->CreateSaveOptions(
                2, -1, plane.size(), unsigned(format->Capabilities()), 0, QStringLiteral("SideLimitTest"));
            ASSERT_TRUE(options);
            format->SetPlaneForSave(options, plane, {}, {});
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            options->m_device = &buffer;
            format->m_error.clear();
            EXPECT_EQ(format->Save(options, nullptr), fits) << format->m_error.toStdString();
            if (fits) {
                EXPECT_FALSE(bytes.isEmpty());
            } else {
                EXPECT_EQ(format->m_error.toStdString(), refusal(c, w, h));
                EXPECT_TRUE(bytes.isEmpty());
            }
        }
    }
}

template <class Format>
std::unique_ptr<FF::FileFormatBase> make()
{
    return std::make_unique<Format>();
}

constexpr int64_t kNoLimit = 4294967295;

INSTANTIATE_TEST_SUITE_P(
    Formats, SideLimit,
    ::testing::Values(LimitCase{"JPEG", make<FF::FileFormatJpeg>, 65500}, LimitCase{"WebP", make<FF::FileFormatWebp>, 16383},
                      LimitCase{"TGA", make<FF::FileFormatTGA>, 64535},
                      LimitCase{"Radiance HDR", make<FF::FileFormatHDR>, 32767},
                      LimitCase{"PSD", make<FF::FileFormatPSD>, 30000}, LimitCase{"PSB", make<FF::FileFormatPSB>, 300000},
                      LimitCase{"BMP", make<FF::FileFormatBMP>, 2147483647},
                      LimitCase{"PNG", make<FF::FileFormatPNG>, kNoLimit},
                      LimitCase{"TIFF", make<FF::FileFormatTiff>, kNoLimit},
                      LimitCase{"ODI", make<FF::FileFormatODI>, kNoLimit},
                      LimitCase{"SVG", make<FF::FileFormatSVG>, kNoLimit},
                      LimitCase{"PDF", make<FF::FileFormatPDF>, kNoLimit},
                      LimitCase{"camera RAW", make<FF::FileFormatLibRaw>, kNoLimit},
                      LimitCase{"PELOR", make<FF::FileFormatPelor>, kNoLimit}),
    [](const auto& info) { return Pelor::Test::caseNameOf(info.param.name); });

} // namespace

} // namespace SideLimitTestFile
