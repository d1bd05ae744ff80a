#pragma once
// The record of one camera raw load: filled from LibRaw's data record after
// unpacking (FillFromDecoder, then FillColorData after the raw image
// reader), extended by the readers and the development steps, and finally
// written into the metadata node tree as "TMP" / "FILTER_Raw"
// (WriteRawFilterRecord).
//
// Black levels come from LibRaw's layout: per filter colour c the common
// level `black`, the channel correction cblack[c] and the mean of the black
// pattern (cblack[4] rows by cblack[5] columns from cblack[6]) over the
// pattern positions of that colour; when all of them are zero the readers
// estimate the levels from their histograms. DNG files, whose camera matrix
// LibRaw leaves at zero, take their colour matrices from the DNG colour
// records.

#include "app/MatrixDynamic.h"
#include "fileformat/metadata/MetadataNodes.h"
#include "fileformat/raw/RawCurves.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <vector>

#include <libraw/libraw_types.h>

namespace Pelor::Document::FileFormat {

struct RawDevelopState {
    RawDevelopState();
    RawDevelopState(const RawDevelopState&) = delete;
    RawDevelopState& operator=(const RawDevelopState&) = delete;

    // Scalars, layout flags, margins, levels and multipliers.
    void FillFromDecoder(const libraw_data_t& decoder);
    // Matrices, analog balance and default crop.
    void FillColorData(const libraw_data_t& decoder);
    // An all-zero camera matrix becomes the identity (logged once).
    void FillCameraSensorWithExtendedData();

    uint16_t orientation = 1;
    uint32_t bitsPerSample = 0;
    float whiteBalance[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    uint16_t colorTempAsShot = 0;
    int16_t tintAsShot = 0;
    uint16_t colorTempAuto = 0;
    int16_t tintAuto = 0;
    float exposureTime = 0.0f;
    int32_t iso = 0;
    float focalLength = 0.0f;
    float apertureValue = 0.0f;
    float fNumber = 0.0f;
    uint32_t rawCount = 0;
    int32_t topMargin = 0;
    int32_t leftMargin = 0;
    int32_t rightMargin = 0;
    int32_t bottomMargin = 0;
    QString model;
    QString make;
    int32_t camId = 0;
    bool isGmcy = false;
    int32_t colorCount = 0;
    bool isXTrans = false;
    bool isExr = false;
    double temperature1 = 5000.0;
    double temperature2 = 5000.0;
    double baselineExposure = 0.0;
    float defaultScaleH = 1.0f;
    float defaultScaleV = 1.0f;
    uint32_t whiteLevel = 0;
    QByteArray colorPattern;
    uint32_t cfaRepeatRows = 0;
    uint32_t cfaRepeatCols = 0;
    int32_t patternLayout = 1;
    int32_t mosaicType = 0;
    QList<float> lensInfo;
    double whiteXY[2] = {0.3324, 0.3474};
    std::vector<std::vector<int32_t>> histograms;
    std::vector<uint16_t> blackLevels;
    std::vector<double> balanceRatios;
    std::vector<double> channelRangeRatios;
    std::vector<float> linearizeTable;
    std::vector<uint32_t> defaultCrop;
    std::vector<uint32_t> defaultCropSize;
    std::vector<double> cameraWhite;
    std::vector<uint32_t> linearizeCurve;
    MatrixD cameraToPcs;
    MatrixD colorMatrix1;
    MatrixD colorMatrix2;
    MatrixD forwardMatrix1;
    MatrixD forwardMatrix2;
    MatrixD cameraCalibration1;
    MatrixD cameraCalibration2;
    MatrixD reductionMatrix1;
    MatrixD reductionMatrix2;
    MatrixD analogBalance;
    const DataStorage::raw_1d_function* toneCurveFunction = nullptr;
    DataStorage::raw_1d_table toneCurveTable;
    bool isFullColor = false;
    int32_t fujiWidth = 0;
    int32_t outputWidth = 0;
    int32_t outputHeight = 0;
    float pixelAspect = 0.0f;
    bool isBayer = false;
    uint32_t dngVersion = 0;
    bool isRaf = false;
    bool isDirectRaf = false;
    bool isMonochrome = false;
    bool hasNonSquarePixels = false;
};

// Writes the record into root / "TMP" / "FILTER_Raw"; `full` adds the tone
// curve, the colour matrices, the calibration temperatures and the automatic
// white.
void WriteRawFilterRecord(const RawDevelopState& state, const ContainerNode::ptr& root, bool full);

} // namespace Pelor::Document::FileFormat
