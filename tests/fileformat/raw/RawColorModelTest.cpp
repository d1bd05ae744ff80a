// The development record and the camera colour model: the fill from LibRaw's
// data record (flags, black levels in LibRaw's layout, colour matrices), the
// FILTER_Raw record, and the white balance: matrices blended by inverse
// temperature, the white from a neutral, multipliers and camera-to-XYZ.

#include "fileformat/raw/RawCameraColor.h"
#include "fileformat/raw/RawDevelopState.h"
#include "tests/fileformat/raw/RawTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

// Names of this file, apart from those of the files it is compiled with.
namespace RawColorModelTestFile {

using namespace Pelor;
using namespace Pelor::Document::FileFormat;
using namespace Pelor::Test::Raw;

MatrixD diagonal(double a, double b, double c)
{
    MatrixD m(3, 3);
    m(0, 0) = a;
    m(1, 1) = b;
    m(2, 2) = c;
    return m;
}

TEST(RawRecordFill, BlackLevelsFollowLibRawsLayout)
{
    // The common level plus each channel's correction.
    DecoderRecord canon(8, 8);
    canon.data->color.black = 127;
    const unsigned corrections[4] = {1, 2, 3, 0};
    std::copy(std::begin(corrections), std::end(corrections), canon.data->color.cblack);
    RawDevelopState a;
    a.FillFromDecoder(*canon.data);
    EXPECT_EQ(a.blackLevels, (std::vector<uint16_t>{128, 129, 130}));

    // A 2 x 2 black pattern from entry 6 on, its entries by filter colour
    // (RGGB): red 10, green the mean of 20 and 30, blue 40.
    DecoderRecord patterned(8, 8);
    patterned.data->color.black = 100;
    patterned.data->color.cblack[4] = 2;
    patterned.data->color.cblack[5] = 2;
    const unsigned pattern[4] = {10, 20, 30, 40};
    std::copy(std::begin(pattern), std::end(pattern), patterned.data->color.cblack + 6);
    RawDevelopState b;
    b.FillFromDecoder(*patterned.data);
    EXPECT_EQ(b.blackLevels, (std::vector<uint16_t>{110, 125, 140}));

    // No black anywhere: the readers estimate the levels.
    DecoderRecord none(8, 8);
    RawDevelopState c;
    c.FillFromDecoder(*none.data);
    EXPECT_TRUE(c.blackLevels.empty());
}

TEST(RawRecordFill, LayoutFlagsAndShootingData)
{
    DecoderRecord r(8, 8);
    libraw_data_t& d = *r.data;
    d.idata.colors = 4; // RGBG with four decoder colours is a three-colour mosaic
    std::strcpy(d.idata.model, "FinePix S5Pro exr");
    d.sizes.flip = 0x10006;
    d.other.focal_len = 50.0f;
    d.other.aperture = 0.0f;
    d.other.iso_speed = 199.9f;
    d.lens.makernotes.CamID = 0x100000000ull + 392001;
    RawDevelopState s;
    s.FillFromDecoder(d);
    EXPECT_EQ(s.colorCount, 3);
    EXPECT_TRUE(s.isBayer);
    EXPECT_FALSE(s.isGmcy);
    EXPECT_FALSE(s.isMonochrome);
    EXPECT_TRUE(s.isExr);
    EXPECT_EQ(s.orientation, 6);
    EXPECT_EQ(s.fNumber, 0.0f);
    EXPECT_EQ(s.iso, 199);
    EXPECT_EQ(s.camId, 392001);
    EXPECT_TRUE(s.isDirectRaf);
    EXPECT_FALSE(s.isRaf);
    EXPECT_EQ(s.temperature1, 2850.0);
    EXPECT_EQ(s.temperature2, 7500.0);

    std::strcpy(d.idata.model, "EXR-like model");
    std::strcpy(d.idata.normalized_model, "plain");
    d.sizes.pixel_aspect = std::nan("");
    d.idata.filters = 9;
    RawDevelopState x;
    x.FillFromDecoder(d);
    EXPECT_FALSE(x.isExr);
    EXPECT_TRUE(x.isXTrans);
    EXPECT_TRUE(x.hasNonSquarePixels);

    d.idata.colors = 4;
    std::memcpy(d.idata.cdesc, "GMCY", 5);
    d.color.black = 64;
    RawDevelopState g;
    g.FillFromDecoder(d);
    EXPECT_TRUE(g.isGmcy);
    EXPECT_EQ(g.colorCount, 4);
    EXPECT_TRUE(g.blackLevels.empty()); // GMCY finds its levels itself
}

TEST(RawRecordFill, ColourMatricesFromTheDecoder)
{
    // A four-colour camera: the camera matrix keeps all twelve values.
    DecoderRecord r(8, 8);
    libraw_data_t& d = *r.data;
    d.idata.colors = 4;
    std::memcpy(d.idata.cdesc, "GMCY", 5);
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k)
            d.color.cam_xyz[i][k] = float(1 + i * 3 + k);
    RawDevelopState g;
    g.FillFromDecoder(d);
    g.FillColorData(d);
    ASSERT_EQ(g.cameraToPcs.rows, 4);
    ASSERT_EQ(g.cameraToPcs.cols, 3);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(g.cameraToPcs.storage[size_t(i)], double(i + 1)) << i;
    EXPECT_EQ(g.colorMatrix1.rows, 4);
    EXPECT_EQ(g.analogBalance.rows, 4);
    EXPECT_EQ(g.analogBalance.cols, 1);

    // A DNG: LibRaw leaves the camera matrix at zero and the file's two
    // colour matrices in its colour records.
    DecoderRecord dng(8, 8);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) {
            dng.data->color.cam_xyz[i][k] = 0.0f;
            dng.data->color.dng_color[0].colormatrix[i][k] = float(i == k ? 2 : 0);
            dng.data->color.dng_color[1].colormatrix[i][k] = float(i == k ? 3 : 0);
        }
    RawDevelopState s;
    s.FillFromDecoder(*dng.data);
    s.FillColorData(*dng.data);
    EXPECT_EQ(s.colorMatrix1(1, 1), 2.0);
    EXPECT_EQ(s.colorMatrix2(1, 1), 3.0);

    // Nothing at all: the identity, logged once.
    DecoderRecord zero(8, 8);
    for (int i = 0; i < 3; ++i)
        zero.data->color.cam_xyz[i][i] = 0.0f;
    LogCapture log;
    RawDevelopState z;
    z.FillFromDecoder(*zero.data);
    z.FillColorData(*zero.data);
    EXPECT_EQ(log.count("FillCameraSensorWithExtendedData: empty ColorMatrix, use default"), 1);
    EXPECT_EQ(z.colorMatrix1.storage, diagonal(1, 1, 1).storage);
    EXPECT_EQ(z.colorMatrix2.storage, diagonal(1, 1, 1).storage);

    // Monochrome: identities and nothing else.
    DecoderRecord mono(8, 8);
    mono.data->idata.colors = 1;
    RawDevelopState m;
    m.FillFromDecoder(*mono.data);
    m.FillColorData(*mono.data);
    EXPECT_TRUE(m.isMonochrome);
    EXPECT_EQ(m.colorMatrix1.storage, diagonal(1, 1, 1).storage);
    EXPECT_EQ(m.forwardMatrix1.rows, 0);
    EXPECT_EQ(m.analogBalance.rows, 0);
}

QStringList dataNames(const ContainerNode::ptr& c)
{
    QStringList names;
    for (const auto& d : c->m_data)
        names << QString::fromUtf8(d->m_name);
    return names;
}

TEST(RawFilterRecord, KeysInOrderAndTheFullPartOnlyWhenAsked)
{
    RawDevelopState s;
    s.isGmcy = true;
    s.rawCount = 12;
    s.defaultCrop = {1, 2, 30, 40};
    s.cameraToPcs = diagonal(1, 2, 3);
    s.colorMatrix1 = diagonal(1, 1, 1);
    s.colorMatrix2 = diagonal(1, 1, 1);
    s.colorTempAsShot = 5502;
    s.tintAsShot = -7;

    const ContainerNode::ptr lean = ContainerNode::Create();
    WriteRawFilterRecord(s, lean, false);
    const ContainerNode::ptr record = lean->Container("TMP")->Container("FILTER_Raw");
    EXPECT_EQ(dataNames(record),
              (QStringList{"Type", "Orientation", "BitsPerSample", "WhiteBalance0", "WhiteBalance1", "WhiteBalance2",
                           "WhiteBalance3", "ExposureTime", "ColorTempAsShot", "TintAsShot", "ISO", "FocalLength",
                           "ApertureValue", "FNumber", "Make", "Model", "DefaultScaleH", "DefaultScaleV", "MosaicType",
                           "ShutterCount", "DefaultCropOrigin", "CameraToPCS_Size", "CameraToPCS"}));
    EXPECT_EQ(record->Data("TintAsShot")->Value(0).toInt(), -7);
    EXPECT_EQ(record->Data("CameraToPCS_Size")->m_values.size(), 2u);
    EXPECT_EQ(record->Data("CameraToPCS")->m_values.size(), 9u);

    const ContainerNode::ptr full = ContainerNode::Create();
    WriteRawFilterRecord(s, full, true);
    const QStringList fullNames = dataNames(full->Container("TMP")->Container("FILTER_Raw"));
    for (const char* key : {"ToneCurve", "ColorMatrix1", "ColorMatrix2", "Temperature1", "Temperature2",
                            "ColorTempAuto", "TintAuto"})
        EXPECT_TRUE(fullNames.contains(key)) << key;
    EXPECT_EQ(full->Container("TMP")->Container("FILTER_Raw")->Data("ToneCurve")->m_values.size(), 4096u);

    // A second write replaces what it writes and keeps the rest.
    s.rawCount = 0;
    s.colorTempAsShot = 6000;
    WriteRawFilterRecord(s, full, false);
    const ContainerNode::ptr again = full->Container("TMP")->Container("FILTER_Raw");
    EXPECT_EQ(again->Data("ColorTempAsShot")->Value(0).toInt(), 6000);
    EXPECT_EQ(again->Data("ShutterCount")->Value(0).toUInt(), 12u);
    EXPECT_TRUE(dataNames(again).contains("ToneCurve"));
}

void threeColours(RawDevelopState& s, const MatrixD& m1, const MatrixD& m2)
{
    s.colorCount = 3;
    s.temperature1 = 2850.0;
    s.temperature2 = 7500.0;
    s.colorMatrix1 = m1;
    s.colorMatrix2 = m2;
}

TEST(RawWhiteBalance, MatricesBlendByInverseTemperature)
{
    RawDevelopState s;
    threeColours(s, diagonal(1, 1, 1), diagonal(0, 0, 0));
    auto weightAt = [&](const Chromaticity& w) { return InterpolateColorMatrices(s, w)(0, 0); };
    // A white of about 2854.9 K and one of 6503.7 K.
    const double tA = CMM::Raw::ChromaticityToTempTint({0.4476, 0.4074}).temperature;
    EXPECT_NEAR(weightAt({0.4476, 0.4074}), (1 / tA - 1 / 7500.0) / (1 / 2850.0 - 1 / 7500.0), 1e-12);
    EXPECT_EQ(weightAt({0.6, 0.35}), 1.0);  // 1666.7 K: matrix 1 alone
    EXPECT_EQ(weightAt({0.25, 0.25}), 0.0); // far beyond 7500 K: matrix 2 alone
    const double t50 = CMM::Raw::ChromaticityToTempTint(CMM::Raw::D50Chromaticity()).temperature;
    EXPECT_NEAR(weightAt(CMM::Raw::D50Chromaticity()), (1 / t50 - 1 / 7500.0) / (1 / 2850.0 - 1 / 7500.0), 1e-12);
    EXPECT_NEAR((1 / 5000.0 - 1 / 7500.0) / (1 / 2850.0 - 1 / 7500.0), 0.3065, 1e-4);

    RawDevelopState same;
    threeColours(same, diagonal(1, 1, 1), diagonal(0, 0, 0));
    same.temperature1 = same.temperature2 = 5000.0;
    EXPECT_EQ(InterpolateColorMatrices(same, {0.4476, 0.4074})(0, 0), 1.0);
    EXPECT_EQ(InterpolateColorMatrices(same, {0.3127, 0.3290})(0, 0), 0.0);
}

TEST(RawWhiteBalance, CameraWhiteGivesTheMultipliers)
{
    // Colour matrices that answer the white with the camera response
    // (0.5, 1, 0.25), and one channel far below the others.
    const Chromaticity w{0.3324, 0.3474};
    const std::vector<double> xyz = CMM::Raw::ChromaticityToXYZ(w);
    const MatrixD m = diagonal(0.5 / xyz[0], 1.0 / xyz[1], 0.25 / xyz[2]);
    RawDevelopState s;
    threeColours(s, m, m);
    ComputeWhiteBalance(s);
    EXPECT_NEAR(s.whiteBalance[0], 2.0f, 1e-6);
    EXPECT_NEAR(s.whiteBalance[1], 1.0f, 1e-6);
    EXPECT_NEAR(s.whiteBalance[2], 4.0f, 1e-6);
    EXPECT_EQ(s.whiteBalance[3], 1.0f);
    EXPECT_EQ(s.colorTempAsShot, 5502);
    EXPECT_EQ(s.tintAsShot, 10);
    EXPECT_EQ(s.colorTempAuto, 0); // no range ratios: no automatic white
    EXPECT_EQ(s.tintAuto, 0);
    // cameraToPcs maps the camera's answer to D50 white back to D50.
    ASSERT_EQ(s.cameraToPcs.rows, 3);
    const std::vector<double> d50 = CMM::Raw::D50XYZ();
    MatrixD p = m * CMM::Raw::WhiteAdaptationMatrix(CMM::Raw::D50Chromaticity(), w);
    const std::vector<double> camera = p * d50;
    const std::vector<double> back = s.cameraToPcs * camera;
    const double k = *std::max_element(camera.begin(), camera.end());
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(back[size_t(i)] / k, d50[size_t(i)], 1e-9);

    RawDevelopState faint;
    threeColours(faint, diagonal(0.0002 / xyz[0], 1.0 / xyz[1], 1.0 / xyz[2]), MatrixD());
    faint.colorMatrix2 = faint.colorMatrix1;
    SetWhiteChromaticity(faint, w);
    EXPECT_EQ(faint.cameraWhite[0], 0.001);
    EXPECT_NEAR(faint.whiteBalance[0], 1000.0f, 1e-3);
}

TEST(RawWhiteBalance, NeutralsTintsAndFourColours)
{
    RawDevelopState s;
    threeColours(s, diagonal(1, 1, 1), diagonal(1, 1, 1));
    const Chromaticity one = NeutralToChromaticity(s, {0.7});
    EXPECT_EQ(one.x, 0.3457);
    EXPECT_EQ(one.y, 0.3585);
    // With identity matrices the neutral is an XYZ value.
    const std::vector<double> xyz = CMM::Raw::ChromaticityToXYZ({0.31, 0.33});
    const Chromaticity found = NeutralToChromaticity(s, xyz);
    EXPECT_NEAR(found.x, 0.31, 1e-9);
    EXPECT_NEAR(found.y, 0.33, 1e-9);

    // A white whose tint rounds to -7 is stored as the word 0xFFF9.
    double y = 0.3585;
    while (std::lround(CMM::Raw::ChromaticityToTempTint({0.3457, y}).tint) != -7 && y > 0.3)
        y -= 0.00001;
    RawDevelopState t;
    threeColours(t, diagonal(1, 1, 1), diagonal(1, 1, 1));
    t.whiteXY[0] = 0.3457;
    t.whiteXY[1] = y;
    ComputeWhiteBalance(t);
    EXPECT_EQ(uint16_t(t.tintAsShot), 0xFFF9);
    // The automatic white comes from the range ratios.
    t.channelRangeRatios = xyz;
    ComputeWhiteBalance(t);
    EXPECT_EQ(t.colorTempAuto, uint16_t(std::lround(CMM::Raw::ChromaticityToTempTint({0.31, 0.33}).temperature)));

    // Four camera colours: a 3 x 4 camera-to-XYZ matrix through the
    // pseudo-inverse, and through (R x P)^-1 x R with a reduction matrix.
    RawDevelopState f;
    f.colorCount = 4;
    f.temperature1 = 2850.0;
    f.temperature2 = 7500.0;
    f.colorMatrix1 = MatrixD(3, 4);
    const double values[12] = {0.6, 0.3, 0.1, 0.2, 0.7, 0.1, 0.1, 0.2, 0.7, 0.3, 0.3, 0.3};
    std::copy(std::begin(values), std::end(values), f.colorMatrix1.storage.begin());
    f.colorMatrix2 = f.colorMatrix1;
    SetWhiteChromaticity(f, {0.3324, 0.3474});
    EXPECT_EQ(f.cameraToPcs.rows, 3);
    EXPECT_EQ(f.cameraToPcs.cols, 4);
    f.reductionMatrix1 = MatrixD(4, 3);
    for (int i = 0; i < 12; ++i)
        f.reductionMatrix1.storage[size_t(i)] = (i % 5 == 0) ? 1.0 : 0.25;
    f.reductionMatrix2 = f.reductionMatrix1;
    SetWhiteChromaticity(f, {0.3324, 0.3474});
    EXPECT_EQ(f.cameraToPcs.rows, 3);
    EXPECT_EQ(f.cameraToPcs.cols, 4);
    // An empty colour matrix fails at the camera white.
    RawDevelopState e;
    e.colorCount = 3;
    EXPECT_THROW(ComputeWhiteBalance(e), MatrixError);
}

} // namespace RawColorModelTestFile
