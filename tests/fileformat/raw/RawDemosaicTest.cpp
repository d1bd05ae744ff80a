// The five demosaics on planes: uniform mosaics stay uniform up to the
// edges, the size guards, the directional Bayer demosaic of a photograph
// against bilinear interpolation and OpenCV's edge-aware and VNG demosaics,
// X-Trans against a neighbourhood mean, the SuperCCD resampling geometry,
// bands of rows that join without a seam, and cancellation.

#include "datastorage/core/ProgressData.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/raw/RawDemosaic.h"
#include "tests/fileformat/raw/RawTestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <QImage>

#include <cmath>
#include <functional>

// Names of this file, apart from those of the files it is compiled with.
namespace RawDemosaicTestFile {

using namespace Pelor;
using namespace Pelor::Document::FileFormat;
using namespace Pelor::Test::Raw;
using Pelor::DataStorage::PixelPlane;

using ColourAt = std::function<int(int x, int y)>;

// Turns a list of colour codes into the byte-per-code form the demosaics take as their pattern.
// Appending a char at a time keeps the zero bytes, so code 0 is as good an entry as the others.
QByteArray pattern(const std::vector<int>& codes)
{
    QByteArray p;
    for (int c : codes)
        p.append(char(c));
    return p;
}

// Red, green and blue of a Bayer RGGB sensor in the 2 x 8 view.
const QByteArray kBayer = pattern({0, 1, 1, 2, 0, 1, 1, 2, 0, 1, 1, 2, 0, 1, 1, 2});
// Indexed row first, with 0 red, 1 green and 2 blue. Of the 36 cells 20 are green, 8 red and 8
// blue, and the pattern repeats every six rows and columns.
const int kXTrans[6][6] = {{1, 1, 0, 1, 1, 2}, {1, 1, 2, 1, 1, 0}, {2, 0, 1, 0, 2, 1},
                           {1, 1, 2, 1, 1, 0}, {1, 1, 0, 1, 1, 2}, {0, 2, 1, 2, 0, 1}};
QByteArray xtransPattern()
{
    // Flattened row by row, so cell (x, y) becomes byte y * 6 + x of 36.
    std::vector<int> codes;
    for (const auto& row : kXTrans)
        codes.insert(codes.end(), std::begin(row), std::end(row));
    return pattern(codes);
}
// SuperCCD, green first: G R G B / G B G R.
const QByteArray kDiagonal = pattern({1, 0, 1, 2, 1, 2, 1, 0, 1, 0, 1, 2, 1, 2, 1, 0});
// GMCY: codes 0, 1 on even rows, 2, 3 on odd rows.
const QByteArray kGmcy = pattern({0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3});

// A 16-bit mosaic: each pixel keeps its own colour of the image.
PixelPlane mosaic(int w, int h, const ColourAt& colour, const std::function<uint16_t(int, int, int)>& value)
{
    // The plane has room for three samples per pixel, although a mosaic fills only one of them.
    PixelPlane plane(0x1C, DataStorage::ElementType::UInt16, ISize{w, h});
    std::vector<uint16_t> rgb(size_t(w) * size_t(h) * 3, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The two colours a pixel doesn't have stay 0. With the Bayer pattern, pixel (1, 0)
            // has code 1, so only sample (0 * w + 1) * 3 + 1 = 4 is set.
            const int c = colour(x, y);
            rgb[size_t(y * w + x) * 3 + size_t(c)] = value(x, y, c);
        }
    DataStorage::setData(plane, plane.rect(), rgb.data(), 0, DataStorage::PixelFormat(0x1C, DataStorage::ElementType::UInt16));
    return plane;
}

int bayerColour(int x, int y)
{
    // The pattern is two columns wide and eight rows high, so the masks wrap the coordinates.
    // Pixel (1, 3) reads entry 3 * 2 + 1 = 7, which is 2, blue.
    return uint8_t(kBayer[(y & 7) * 2 + (x & 1)]);
}
int xtransColour(int x, int y)
{
    // Coordinates must not be negative: the remainder would be negative too and index outside the
    // table.
    return kXTrans[y % 6][x % 6];
}
int diagonalColour(int x, int y)
{
    // A 4 x 4 pattern read row by row: pixel (3, 1) reads entry 1 * 4 + 3 = 7, which is 0, red.
    return uint8_t(kDiagonal[(y & 3) * 4 + (x & 3)]);
}

// Three clearly different levels, so a colour put in the wrong channel is far outside the
// tolerance of one step.
const uint16_t kLevels[3] = {21000, 33000, 12000};

// The fatal assertion leaves this helper at the first bad sample, but not the calling test, which
// goes on to its next demosaic.
void expectUniform(const PixelPlane& plane, const uint16_t (&levels)[3], const char* what)
{
    const std::vector<uint16_t> rgb = samples16Of(plane, 0x1C);
    for (size_t i = 0; i < rgb.size(); ++i)
        ASSERT_NEAR(rgb[i], levels[i % 3], 1) << what << " pixel " << i / 3 << " channel " << i % 3;
}

TEST(RawDemosaic, UniformMosaicsStayUniformToTheEdges)
{
    auto level = [](int, int, int c) { return kLevels[c]; };
    // Sizes that aren't multiples of the pattern cut it off partway at the right and bottom edges.
    // Here 37 columns end half way through a column pair and 29 rows half way through a row pair.
    PixelPlane bayer = mosaic(37, 29, bayerColour, level);
    DeMosaicDirectional(bayer, kBayer, nullptr);
    expectUniform(bayer, kLevels, "directional");

    // 38 = 6 * 6 + 2 and 31 = 5 * 6 + 1, so the last X-Trans tile is incomplete in both
    // directions.
    PixelPlane xtrans = mosaic(38, 31, xtransColour, level);
    DeMosaicXTrans(xtrans, xtransPattern(), nullptr);
    expectUniform(xtrans, kLevels, "x-trans");

    PixelPlane diagonal = mosaic(40, 30, diagonalColour, level);
    DeMosaicDiagonal(diagonal, kDiagonal, nullptr);
    expectUniform(diagonal, kLevels, "diagonal");
    // Runs on the plane just demosaiced, which is already uniform in all three channels.
    // Resampling the raw mosaic would blend in its zeros and miss the levels.
    ResampleDiagonal(diagonal, nullptr);
    const std::vector<float> rgba = samplesOf(diagonal, 0x201C);
    // Every fourth sample is alpha and must be 1. The others are levels on a 0 to 1 scale, such as
    // 21000 / 65535 = 0.3204; the tolerance is about 1.3 steps of 16 bits.
    for (size_t i = 0; i < rgba.size(); ++i)
        ASSERT_NEAR(rgba[i], i % 4 == 3 ? 1.0f : kLevels[i % 4] / 65535.0f, 2e-5) << "resampled " << i / 4;

    // Four equal codes give every slot that value.
    static const int ids[] = {DataStorage::ChannelId::Green, DataStorage::ChannelId::Cyan,
                              DataStorage::ChannelId::Magenta, DataStorage::ChannelId::Yellow, -1};
    // Four samples per pixel, matching the 23 * 17 * 4 values of the buffer below.
    const DataStorage::PixelFormat gmcy(ids, DataStorage::ElementType::UInt16);
    PixelPlane four(gmcy, ISize{23, 17});
    std::vector<uint16_t> v(23 * 17 * 4, 0);
    // Only the slot of the pixel's own code is filled. Pixel (1, 1) reads pattern entry 1 * 2 + 1
    // = 3, so its fourth sample gets 30000 and the other three stay 0.
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 23; ++x)
            v[size_t(y * 23 + x) * 4 + size_t(uint8_t(kGmcy[(y & 7) * 2 + (x & 1)]))] = 30000;
    DataStorage::setData(four, four.rect(), v.data(), 0, gmcy);
    DeMosaicGMCY(four, kGmcy, nullptr);
    // The input buffer is reused and overwritten with the result, so the loop below checks
    // demosaiced values.
    DataStorage::getData(four, four.rect(), v.data(), 0, gmcy);
    for (size_t i = 0; i < v.size(); ++i)
        ASSERT_NEAR(v[i], 30000, 1) << "gmcy " << i / 4;
}

// One plane size on either side of a demosaic's minimum.
struct GuardCase {
    // Serves twice: its prefix picks the demosaic to run, and the whole text becomes the test's
    // name, so it must be unique and hold only letters, digits and underscores.
    const char* name;
    int width, height;
    // True if the plane is big enough for the demosaic to alter its samples or its size.
    bool changes;
};

class RawDemosaicGuards : public testing::TestWithParam<GuardCase> {};

// Planes too small for a demosaic's neighbourhood pass through unchanged.
TEST_P(RawDemosaicGuards, SmallPlanesPassThrough)
{
    const GuardCase& g = GetParam();
    const std::string name = g.name;
    auto level = [](int, int, int c) { return kLevels[c]; };
    PixelPlane plane;
    std::function<void(PixelPlane&)> run;
    // rfind with position 0 can match only at the start, so this is a prefix test. A name that
    // matches none of the prefixes falls through to the GMCY demosaic.
    if (name.rfind("Directional", 0) == 0) {
        plane = mosaic(g.width, g.height, bayerColour, level);
        run = [](PixelPlane& p) { DeMosaicDirectional(p, kBayer, nullptr); };
    } else if (name.rfind("XTrans", 0) == 0) {
        plane = mosaic(g.width, g.height, xtransColour, level);
        run = [](PixelPlane& p) { DeMosaicXTrans(p, xtransPattern(), nullptr); };
    } else if (name.rfind("Diagonal", 0) == 0) {
        plane = mosaic(g.width, g.height, diagonalColour, level);
        run = [](PixelPlane& p) { DeMosaicDiagonal(p, kDiagonal, nullptr); };
    } else if (name.rfind("Resample", 0) == 0) {
        plane = mosaic(g.width, g.height, diagonalColour, level);
        run = [](PixelPlane& p) { ResampleDiagonal(p, nullptr); };
    } else {
        // The GMCY case gets a three-colour plane with a diagonal stripe mosaic. That is enough
        // here, because only whether the plane changes is checked, not the colours that come out.
        plane = mosaic(g.width, g.height, [](int x, int y) { return (x + y) % 3; }, level);
        run = [](PixelPlane& p) { DeMosaicGMCY(p, kGmcy, nullptr); };
    }
    // Both the samples and the size are taken before the run, since the demosaics work in place.
    const std::vector<uint16_t> before = samples16Of(plane, 0x1C);
    const ISize size = plane.size();
    run(plane);
    // The size is compared first because ResampleDiagonal gives the plane new dimensions; the
    // samples are then read only if the size is unchanged.
    const bool changed = plane.size() != size || samples16Of(plane, 0x1C) != before;
    EXPECT_EQ(changed, g.changes);
}

// Most cases come in pairs around a limit: seven rows must leave a directional plane alone and
// eight must change it. The other dimension is kept large enough not to interfere, except where it
// is the one under test.
INSTANTIATE_TEST_SUITE_P(Sizes, RawDemosaicGuards,
                         testing::Values(GuardCase{"Directional7Rows", 16, 7, false},
                                         GuardCase{"Directional8Rows", 16, 8, true},
                                         GuardCase{"Directional1Column", 1, 12, false},
                                         GuardCase{"XTrans7Rows", 12, 7, false}, GuardCase{"XTrans8Rows", 12, 8, true},
                                         GuardCase{"XTrans5Columns", 5, 12, false},
                                         GuardCase{"XTrans6Columns", 6, 12, true},
                                         GuardCase{"Gmcy2Rows", 8, 2, false}, GuardCase{"Gmcy3Rows", 8, 3, true},
                                         GuardCase{"Diagonal5Rows", 16, 5, false},
                                         GuardCase{"Diagonal6Rows", 16, 6, true},
                                         GuardCase{"Diagonal7Columns", 7, 12, false},
                                         GuardCase{"Diagonal8Columns", 8, 12, true},
                                         GuardCase{"Resample5Rows", 16, 5, false},
                                         GuardCase{"Resample6Rows", 16, 6, true},
                                         GuardCase{"Resample7Columns", 7, 12, false}),
                         [](const testing::TestParamInfo<GuardCase>& info) { return std::string(info.param.name); });

// The photograph as 16-bit RGB.
std::vector<uint16_t> photo(int& w, int& h)
{
    QImage image(QString::fromStdString(Pelor::Test::dataFile("astronaut.png").string()));
    // Fixes the layout at three bytes per pixel in red, green, blue order, which the loop below
    // relies on. An image that failed to load stays null and gives a width and height of 0.
    image = image.convertToFormat(QImage::Format_RGB888);
    w = image.width();
    h = image.height();
    std::vector<uint16_t> rgb(size_t(w) * size_t(h) * 3);
    // Rows are fetched one at a time because QImage pads its scan lines to four bytes. Multiplying
    // by 257 maps 0 to 0 and 255 to exactly 65535.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 3; ++x)
            rgb[size_t(y * w * 3 + x)] = uint16_t(image.constScanLine(y)[x] * 257);
    return rgb;
}

// PSNR over the pixels at least `border` from every edge, 16-bit scale.
double psnr(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b, int w, int h, int border, int top = 0)
{
    // `top` raises the first row only; the other three sides keep `border`. Equal images give
    // infinity. If the border leaves no pixels the result is NaN, which fails any greater-than
    // check.
    double sum = 0;
    size_t n = 0;
    for (int y = std::max(border, top); y < h - border; ++y)
        for (int x = border; x < w - border; ++x)
            for (int k = 0; k < 3; ++k) {
                const double d = double(a[size_t(y * w + x) * 3 + size_t(k)]) - double(b[size_t(y * w + x) * 3 + size_t(k)]);
                sum += d * d;
                ++n;
            }
    // Peak squared over the mean squared error, in decibels: an error of 655.35 in every sample,
    // one hundredth of the peak, gives 40.
    return 10 * std::log10(65535.0 * 65535.0 / (sum / double(n)));
}

// The mean of the same colour's sites in the 3 x 3 (Bayer) or 5 x 5
// neighbourhood: the plain interpolation every demosaic should beat.
std::vector<uint16_t> neighbourhoodMean(const std::vector<uint16_t>& original, int w, int h, const ColourAt& colour,
                                        int radius)
{
    std::vector<uint16_t> out(original.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k) {
                // A pixel's own colour is known and copied, so errors come only from the two
                // interpolated channels.
                if (colour(x, y) == k) {
                    out[size_t(y * w + x) * 3 + size_t(k)] = original[size_t(y * w + x) * 3 + size_t(k)];
                    continue;
                }
                double sum = 0;
                int n = 0;
                // The window grows by one only if the first held no site of the colour. In the top
                // left corner of an X-Trans image the 2 x 2 pixels within radius 1 are all green,
                // so red and blue are taken from radius 2.
                for (int r = radius; n == 0 && r <= radius + 1; ++r)
                    for (int dy = -r; dy <= r; ++dy)
                        for (int dx = -r; dx <= r; ++dx) {
                            const int xx = x + dx, yy = y + dy;
                            // The bounds are tested before the colour is looked up, so the pattern
                            // functions never see a negative coordinate.
                            if (xx < 0 || yy < 0 || xx >= w || yy >= h || colour(xx, yy) != k)
                                continue;
                            sum += original[size_t(yy * w + xx) * 3 + size_t(k)];
                            ++n;
                        }
                // The maximum avoids dividing by zero if even the larger window held no site; the
                // sample is then 0.
                out[size_t(y * w + x) * 3 + size_t(k)] = uint16_t(std::lround(sum / std::max(n, 1)));
            }
    return out;
}

TEST(RawDemosaic, DirectionalBeatsBilinearAndNearsOpenCv)
{
    int w = 0, h = 0;
    const std::vector<uint16_t> original = photo(w, h);
    // Stops here if the photograph could not be loaded, before empty data reaches the demosaics.
    ASSERT_GT(w, 0);
    PixelPlane plane = mosaic(w, h, bayerColour,
                              [&](int x, int y, int c) { return original[size_t(y * w + x) * 3 + size_t(c)]; });
    DeMosaicDirectional(plane, kBayer, nullptr);
    const std::vector<uint16_t> ours = samples16Of(plane, 0x1C);
    // The same four-pixel border is left out of every score in this test, so differences in edge
    // handling don't count.
    const double oursPsnr = psnr(ours, original, w, h, 4);
    const double bilinear = psnr(neighbourhoodMean(original, w, h, bayerColour, 1), original, w, h, 4);

    // OpenCV's edge-aware demosaic on the same 16-bit mosaic, and VNG on its
    // 8-bit form; the conversion code whose pattern matches gives the best.
    cv::Mat raw16(h, w, CV_16UC1), raw8(h, w, CV_8UC1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // OpenCV takes a single-channel mosaic, so only the pixel's own colour is copied. As
            // the photograph's values are a byte times 257, the shift by 8 recovers that byte
            // exactly.
            const uint16_t v = original[size_t(y * w + x) * 3 + size_t(bayerColour(x, y))];
            raw16.at<uint16_t>(y, x) = v;
            raw8.at<uint8_t>(y, x) = uint8_t(v >> 8);
        }
    // Tries all four Bayer phases, as a wrong phase mixes up the colours and scores lower.
    // `offset` moves a plain conversion code to its counterpart in the EA or VNG family, which
    // relies on the families listing the phases in the same order.
    auto best = [&](const cv::Mat& raw, int offset, bool eightBit) {
        double top = 0;
        for (int code : {cv::COLOR_BayerBG2RGB, cv::COLOR_BayerGB2RGB, cv::COLOR_BayerRG2RGB, cv::COLOR_BayerGR2RGB}) {
            cv::Mat rgb;
            cv::demosaicing(raw, rgb, code + offset);
            std::vector<uint16_t> v(size_t(w) * size_t(h) * 3);
            // Read through row pointers, as 8-bit or 16-bit samples by the type of the input;
            // 8-bit results are scaled by 257 to compare with the original.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w * 3; ++x)
                    v[size_t(y * w * 3 + x)] = eightBit ? uint16_t(rgb.ptr<uint8_t>(y)[x] * 257) : rgb.ptr<uint16_t>(y)[x];
            top = std::max(top, psnr(v, original, w, h, 4));
        }
        return top;
    };
    const double ea = best(raw16, cv::COLOR_BayerBG2RGB_EA - cv::COLOR_BayerBG2RGB, false);
    const double vng = best(raw8, cv::COLOR_BayerBG2RGB_VNG - cv::COLOR_BayerBG2RGB, true);
    // VNG worked on 8 bits, so our result is cut to the same precision before that comparison:
    // 33000 becomes 128 * 257 = 32896.
    std::vector<uint16_t> ours8(ours.size());
    for (size_t i = 0; i < ours.size(); ++i)
        ours8[i] = uint16_t((ours[i] >> 8) * 257);
    const double ours8Psnr = psnr(ours8, original, w, h, 4);
    // The scores are recorded before the checks, so the test report has them whether or not a
    // check fails.
    RecordProperty("psnr_directional", std::to_string(oursPsnr));
    RecordProperty("psnr_bilinear", std::to_string(bilinear));
    RecordProperty("psnr_opencv_ea", std::to_string(ea));
    RecordProperty("psnr_opencv_vng", std::to_string(vng));
    // The lead over bilinear must be 2 dB, a mean squared error about 1.6 times smaller. Against
    // OpenCV's two methods falling up to 1 dB behind is accepted.
    EXPECT_GT(oursPsnr, bilinear + 2.0) << "bilinear " << bilinear;
    EXPECT_GT(oursPsnr, ea - 1.0) << "OpenCV EA " << ea;
    EXPECT_GT(ours8Psnr, vng - 1.0) << "OpenCV VNG " << vng;
}

TEST(RawDemosaic, XTransBeatsTheNeighbourhoodMeanFromRow12)
{
    int w = 0, h = 0;
    const std::vector<uint16_t> original = photo(w, h);
    PixelPlane plane = mosaic(w, h, xtransColour,
                              [&](int x, int y, int c) { return original[size_t(y * w + x) * 3 + size_t(c)]; });
    DeMosaicXTrans(plane, xtransPattern(), nullptr);
    // Scored from row 12 down, with a border of 6 on the other sides. The mean below uses the same
    // region, so the two scores can be compared.
    const double ours = psnr(samples16Of(plane, 0x1C), original, w, h, 6, 12);
    const double mean = psnr(neighbourhoodMean(original, w, h, xtransColour, 1), original, w, h, 6, 12);
    EXPECT_GT(ours, mean + 1.0) << "mean " << mean;
}

// A band of rows gives the same rows as the whole image once it is seven
// rows from its start: the passes over bands of 256 rows join seamlessly.
TEST(RawDemosaic, BandsJoinWithoutASeam)
{
    // 600 rows make the whole image span three bands, with joins at rows 256 and 512. The Bayer
    // crop's own join falls at row 356 of the whole, so a visible seam in either would show as a
    // difference.
    const int w = 40, h = 600, cut = 100;
    // A busy texture without smooth areas, so the choices the demosaics make depend on the
    // neighbourhood. The remainder is at most 310, so values end at 8000 + 97 * 310 = 38070 and
    // fit 16 bits.
    auto value = [](int x, int y, int c) { return uint16_t(8000 + 97 * ((x * 7 + y * 13 + c * 5) % 311)); };
    for (const bool xtrans : {false, true}) {
        const ColourAt colour = xtrans ? ColourAt(xtransColour) : ColourAt(bayerColour);
        PixelPlane whole = mosaic(w, h, colour, value);
        // The crop starts at a row of the same phase (cut is a multiple of 2 and 6... 102 for X-Trans).
        const int start = xtrans ? 102 : cut;
        // Both colour and value are looked up at y + start, which makes the crop an exact copy of
        // the whole mosaic's lower rows.
        PixelPlane part = mosaic(w, h - start, [&](int x, int y) { return colour(x, y + start); },
                                 [&](int x, int y, int c) { return value(x, y + start, c); });
        if (xtrans) {
            DeMosaicXTrans(whole, xtransPattern(), nullptr);
            // The pattern needs no shift: 102 is 17 * 6, so row 0 of the crop has the colours of
            // the pattern's row 0.
            QByteArray shifted = xtransPattern();
            DeMosaicXTrans(part, shifted, nullptr);
        } else {
            DeMosaicDirectional(whole, kBayer, nullptr);
            DeMosaicDirectional(part, kBayer, nullptr);
        }
        const std::vector<uint16_t> a = samples16Of(whole, 0x1C), b = samples16Of(part, 0x1C);
        // The first eight rows are skipped, since the crop has an edge there where the whole image
        // has neighbours. Both end at the same bottom row, so the comparison runs to the end and
        // asks for exact equality.
        for (int y = 8; y < h - start; ++y)
            for (int i = 0; i < w * 3; ++i)
                ASSERT_EQ(a[size_t((y + start) * w * 3 + i)], b[size_t(y * w * 3 + i)])
                    << (xtrans ? "x-trans" : "directional") << " row " << y + start;
    }
}

TEST(RawDemosaic, DiagonalResamplingGeometryAndOpaqueAlpha)
{
    PixelPlane plane(0x1C, DataStorage::ElementType::UInt16, ISize{1000, 1000});
    std::vector<uint16_t> rgb(1000 * 1000 * 3);
    // A horizontal ramp, equal in all rows, so blending between rows can't alter a value and only
    // the column positions matter. The largest sample, 999 * 60 + 200 = 60140, fits 16 bits.
    for (int y = 0; y < 1000; ++y)
        for (int x = 0; x < 1000; ++x)
            for (int k = 0; k < 3; ++k)
                rgb[size_t(y * 1000 + x) * 3 + size_t(k)] = uint16_t(x * 60 + k * 100);
    DataStorage::setData(plane, plane.rect(), rgb.data(), 0, DataStorage::PixelFormat(0x1C, DataStorage::ElementType::UInt16));
    ResampleDiagonal(plane, nullptr);
    // The width shrinks and the height grows by the square root of 2: 1000 / 1.4142 = 707.1 and
    // 1000 * 1.4142 = 1414.2, both cut to whole pixels.
    ASSERT_EQ(plane.size(), (ISize{707, 1414}));
    EXPECT_EQ(plane.profile(), DataStorage::PixelPlane::ProfilePtr());
    const std::vector<float> rgba = samplesOf(plane, 0x201C);
    for (int y = 0; y < 1414; y += 101) {
        // The last column is source column W - 2 of the half row: the mean of
        // source columns 998 and 999.
        const float last = rgba[size_t(y * 707 + 706) * 4];
        // In 16-bit terms the expected red is (59880 + 59940) / 2 = 59910. Neighbouring source
        // columns are 60 steps apart, so even a small shift in position exceeds the tolerance of
        // under one step.
        EXPECT_NEAR(last, (998 * 60 + 999 * 60) / 2.0f / 65535.0f, 1e-5) << y;
        for (int x = 0; x < 707; x += 50)
            ASSERT_EQ(rgba[size_t(y * 707 + x) * 4 + 3], 1.0f) << x << "," << y;
    }
}

TEST(RawDemosaic, CancelEndsTheDemosaicWithRowsWrittenSoFar)
{
    auto level = [](int, int, int c) { return kLevels[c]; };
    PixelPlane plane = mosaic(64, 64, bayerColour, level);
    const std::vector<uint16_t> before = samples16Of(plane, 0x1C);
    DataStorage::ProgressData progress;
    // Set before the call, so the demosaic meets the cancellation the first time it looks.
    progress.setCanceled(true);
    try {
        // Must leave by the exception; returning normally reaches FAIL.
        DeMosaicDirectional(plane, kBayer, &progress);
        FAIL() << "no cancellation";
    } catch (const FileFormatError& e) {
        EXPECT_EQ(e.m_message.toStdString(), "Canceled by user");
    }
    // The first row is demosaiced, the last still a mosaic.
    const std::vector<uint16_t> after = samples16Of(plane, 0x1C);
    // The plane keeps its partial result after the exception. A row is 64 * 3 = 192 samples: the
    // first 192 must differ from the mosaic, and the last 192, compared below, must not.
    EXPECT_NE(std::vector<uint16_t>(after.begin(), after.begin() + 64 * 3),
              std::vector<uint16_t>(before.begin(), before.begin() + 64 * 3));
    EXPECT_EQ(std::vector<uint16_t>(after.end() - 64 * 3, after.end()),
              std::vector<uint16_t>(before.end() - 64 * 3, before.end()));
}

} // namespace RawDemosaicTestFile
