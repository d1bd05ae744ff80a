/*
 * Copies what LibRaw reports about a raw image into a RawDevelopState and turns that state into
 * metadata nodes. FillFromDecoder has to run before FillColorData, which takes its branch and its
 * matrix sizes from the isMonochrome, isGmcy and colorCount set there. Both append to vectors of
 * the state, so a second run on the same state would double those entries. WriteRawFilterRecord
 * only reads the state and skips several entries that are still empty; values such as mosaicType
 * and colorPattern are written but not set here, so they must be in place before it runs.
 */
#include "fileformat/raw/RawDevelopState.h"

#include "fileformat/raw/RawDecoderText.h"

#include <libraw/libraw.h>

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Pelor::Document::FileFormat {

namespace {

MatrixD identity3()
{
    MatrixD m(3, 3);
    for (int k = 0; k < 3; ++k)
        m(k, k) = 1.0;
    return m;
}

bool endsWithExr(const QString& text)
{
    return text.endsWith(QLatin1String("EXR"), Qt::CaseInsensitive);
}

// The filter code at a position of the visible image, LibRaw's layout.
int filterCode(unsigned filters, int row, int column)
{
    // Each code takes two bits and the layout repeats every 8 rows and 2 columns. Row 1, column 1
    // gives (2 | 1) << 1 = 6, so bits 6 and 7 are returned; row 9 gives the same.
    return int(filters >> ((((row << 1) & 14) | (column & 1)) << 1) & 3);
}

// Black level per colour: the common level, the per-channel correction and
// the mean of the black pattern over the pattern positions of that colour
// (every position when none has that colour, for example on X-Trans and
// full-colour sensors). Empty when the decoder reports no black at all,
// unless the file is a DNG, whose black level is its own (0 when it
// states none) and is never guessed from the picture.
std::vector<uint16_t> decoderBlackLevels(const libraw_data_t& d, int colors)
{
    const libraw_colordata_t& c = d.color;
    const unsigned rows = c.cblack[4], cols = c.cblack[5];
    // The pattern starts at cblack[6], so rows * cols may not exceed the entries left after the
    // first six. The 64-bit product keeps two large dimensions from wrapping round to a small,
    // acceptable value.
    const bool pattern = rows > 0 && cols > 0 && uint64_t(rows) * cols <= LIBRAW_CBLACK_SIZE - 6;
    bool any = c.black != 0;
    for (int k = 0; k < 4; ++k)
        any = any || c.cblack[k] != 0;
    if (pattern)
        for (unsigned i = 0; i < rows * cols; ++i)
            any = any || c.cblack[6 + i] != 0;
    std::vector<uint16_t> levels;
    if (!any && d.idata.dng_version == 0)
        return levels;

    const unsigned filters = d.idata.filters;
    const bool mosaic = filters != 0 && filters != 9;
    for (int j = 0; j < colors && j < 4; ++j) {
        // Summing in double keeps large unsigned levels from wrapping before the clamp below. With
        // black 500 and a 2 x 2 pattern 10, 12, 14, 16 over red, green, green, blue, the three
        // levels become 510, 513 and 516.
        double level = double(c.black) + double(c.cblack[j]);
        if (pattern) {
            double sum = 0.0, all = 0.0;
            unsigned count = 0;
            for (unsigned r = 0; r < rows; ++r)
                for (unsigned k = 0; k < cols; ++k) {
                    const double v = c.cblack[6 + r * cols + k];
                    all += v;
                    // Without a two-by-two style mosaic the code is -1, which matches no colour,
                    // so count stays 0 and the mean of the whole pattern is used.
                    int code = mosaic ? filterCode(filters, int(r), int(k)) : -1;
                    // With three colours the second green, code 3, is averaged together with the
                    // first.
                    if (code == 3 && colors == 3)
                        code = 1;
                    if (code == j) {
                        sum += v;
                        ++count;
                    }
                }
            level += count ? sum / count : all / double(rows * cols);
        }
        // Rounds halves up, then clamps before the cast, because converting an out-of-range double
        // to uint16_t is undefined.
        levels.push_back(uint16_t(std::clamp(std::floor(level + 0.5), 0.0, 65535.0)));
    }
    return levels;
}

// Looks at no more than the first three columns of the first `count` rows; values in a fourth
// column do not make the result false. The array bounds come from the argument type, so a larger
// `count` cannot read past the end.
template <int R, int C>
bool allZero(const float (&rows)[R][C], int count)
{
    for (int r = 0; r < count && r < R; ++r)
        for (int k = 0; k < 3 && k < C; ++k)
            if (rows[r][k] != 0.0f)
                return false;
    return true;
}

// A matrix of three columns and `rows` rows whose first rows take the first
// three values of the source's first `used` rows; the rest stays zero.
template <int R, int C>
void fillRows(MatrixD& m, int rows, const float (&source)[R][C], int used)
{
    // The column count comes first in resize, while element access is row first. With `rows` 0 the
    // matrix ends up empty and the loops below do nothing.
    m.resize(3, rows);
    std::fill(m.storage.begin(), m.storage.end(), 0.0);
    for (int r = 0; r < rows && r < used && r < R; ++r)
        for (int k = 0; k < 3 && k < C; ++k)
            m(r, k) = double(source[r][k]);
}

void addValue(const ContainerNode::ptr& container, const char* key, const QVariant& value)
{
    container->AddData(DataNode::Create(QByteArray(key), value));
}

// Stores the whole sequence as several values of one node, in iteration order, where addValue
// makes a node with a single value.
template <class Values>
void addValues(const ContainerNode::ptr& container, const char* key, const Values& values)
{
    auto node = std::make_shared<DataNode>(QByteArray(key));
    for (const auto& v : values)
        node->AddValue(QVariant(v));
    container->AddData(node);
}

void addMatrix(const ContainerNode::ptr& container, const char* key, const MatrixD& m)
{
    auto node = std::make_shared<DataNode>(QByteArray(key));
    for (double v : m.storage)
        node->AddValue(QVariant(v));
    container->AddData(node);
}

// The child container of that name, created and attached when the parent
// has none or only an empty one.
ContainerNode::ptr childContainer(const ContainerNode::ptr& parent, const char* name)
{
    // The result is used without a null check, so Container has to return an object even for an
    // unknown name; IsEmpty then covers both the absent and the empty case.
    ContainerNode::ptr child = parent->Container(QByteArray(name));
    if (child->IsEmpty()) {
        child = ContainerNode::Create(QByteArray(name));
        parent->AddContainer(child);
    }
    return child;
}

} // namespace

// The table size has to agree with the 4096 samples WriteRawFilterRecord copies out of
// toneCurveTable. The curve function is only pointed to, not owned by the state.
RawDevelopState::RawDevelopState() : toneCurveTable(4096)
{
    toneCurveFunction = &DataStorage::raw_tone_curve_acr3_default::Get();
    std::fill(std::begin(whiteBalance), std::end(whiteBalance), 1.0f);
}

void RawDevelopState::FillFromDecoder(const libraw_data_t& d)
{
    temperature1 = 2850.0;
    temperature2 = 7500.0;

    orientation = uint16_t(uint32_t(d.sizes.flip) & 0xFFFF);
    bitsPerSample = d.color.raw_bps;
    rawCount = d.idata.raw_count;
    // The decoder's speed is a float; NaN becomes 0 and a value beyond int32 is saturated, where a
    // plain cast would be undefined.
    iso = saturatingInt(d.other.iso_speed);
    focalLength = d.other.focal_len;
    apertureValue = d.other.aperture;
    topMargin = d.sizes.top_margin;
    leftMargin = d.sizes.left_margin;
    rightMargin = d.sizes.iheight;
    bottomMargin = d.sizes.iwidth;
    model = decoderText(d.idata.model);
    make = decoderText(d.idata.make);

    camId = int32_t(uint32_t(d.lens.makernotes.CamID & 0xFFFFFFFFu));
    colorCount = d.idata.colors;
    baselineExposure = d.color.dng_levels.baseline_exposure;
    if (apertureValue > 0.0f)
        fNumber = focalLength / apertureValue;

    fujiWidth = d.rawdata.ioparams.fuji_width;
    // LibRaw marks an X-Trans sensor with the filter value 9 and an image without a mosaic with 0;
    // other values are packed patterns that filterCode can read.
    isXTrans = d.idata.filters == 9;
    isFullColor = d.idata.filters == 0;
    const QByteArray letters = decoderBytes(d.idata.cdesc);
    isGmcy = d.idata.colors == 4 && letters == "GMCY";
    isBayer = letters == "RGBG";
    dngVersion = d.idata.dng_version;
    isRaf = dngVersion == 0 && fujiWidth != 0;
    isDirectRaf = camId == 392001 || camId == 383501 || camId == 392201 || camId == 389701;
    isExr = endsWithExr(model) || endsWithExr(decoderText(d.idata.normalized_model));

    whiteLevel = d.color.maximum;
    for (int k = 0; k < 4; ++k)
        whiteBalance[k] = d.color.cam_mul[k];

    // A GMCY camera gets no levels here, so blackLevels stays as it was. For four-colour RGBG,
    // colorCount is still 4 at this point, so 3 is passed explicitly to merge both greens into one
    // level.
    if (!isGmcy) {
        const std::vector<uint16_t> levels = decoderBlackLevels(d, colorCount == 4 && isBayer ? 3 : colorCount);
        blackLevels.insert(blackLevels.end(), levels.begin(), levels.end());
    }

    isMonochrome = colorCount == 1;
    hasNonSquarePixels = !(d.sizes.pixel_aspect == 1.0);
    pixelAspect = float(d.sizes.pixel_aspect);

    // Reduced only after the decoder's own count has been used above. From here on RGBG counts as
    // three colours, and FillColorData sizes its matrices by that.
    if (colorCount == 4 && isBayer)
        colorCount = 3;
}

void RawDevelopState::FillColorData(const libraw_data_t& d)
{
    // A single-channel image needs no colour conversion. The early return leaves the crop, the
    // analog balance and cameraToPcs untouched, so an otherwise unfilled cameraToPcs is omitted
    // from the written record.
    if (isMonochrome) {
        colorMatrix1 = identity3();
        colorMatrix2 = colorMatrix1;
        return;
    }
    // The count becomes the number of matrix rows. With four colours the forward and calibration
    // matrices still take three source rows, leaving their fourth row zero.
    const int n = std::clamp(colorCount, 0, 4);
    fillRows(forwardMatrix1, n, d.color.dng_color[0].forwardmatrix, 3);
    fillRows(forwardMatrix2, n, d.color.dng_color[1].forwardmatrix, 3);
    fillRows(cameraCalibration1, n, d.color.dng_color[0].calibration, 3);
    fillRows(cameraCalibration2, n, d.color.dng_color[1].calibration, 3);
    analogBalance.resize(1, 4);
    for (int k = 0; k < 4; ++k)
        analogBalance(k, 0) = double(d.color.dng_levels.analogbalance[k]);
    for (unsigned v : d.color.dng_levels.default_crop)
        defaultCrop.push_back(v);

    // LibRaw fills the camera matrix from its camera tables; a DNG file
    // brings its own matrices in its colour records instead.
    const int matrixRows = 3 + (isGmcy ? 1 : 0);
    // Both conditions matter: if the DNG record is zero as well, the other branch copies the zero
    // camera matrix and the call below replaces it with the identity.
    const bool fromDng = allZero(d.color.cam_xyz, matrixRows) && !allZero(d.color.dng_color[0].colormatrix, matrixRows);
    if (fromDng) {
        fillRows(colorMatrix1, n, d.color.dng_color[0].colormatrix, matrixRows);
        // A file with only one DNG colour record uses it for both matrices, so colorMatrix2 is not
        // left at zero.
        const bool second = !allZero(d.color.dng_color[1].colormatrix, matrixRows);
        fillRows(colorMatrix2, n, d.color.dng_color[second ? 1 : 0].colormatrix, matrixRows);
    } else {
        fillRows(colorMatrix1, n, d.color.cam_xyz, matrixRows);
        fillRows(colorMatrix2, n, d.color.cam_xyz, matrixRows);
    }
    // Must follow the filling of both colour matrices, as it tests colorMatrix1. It does not touch
    // cameraToPcs, which is filled afterwards from the decoder's values and therefore stays zero
    // when no source has a matrix.
    FillCameraSensorWithExtendedData();
    // Every value of the camera matrix, four rows of a four-colour camera
    // included.
    fillRows(cameraToPcs, matrixRows, fromDng ? d.color.dng_color[0].colormatrix : d.color.cam_xyz, matrixRows);
}

void RawDevelopState::FillCameraSensorWithExtendedData()
{
    // The first three rows of 3 + isGmcy values each, in storage order (the
    // whole matrix of a four-colour camera).
    const size_t count = std::min(colorMatrix1.storage.size(), size_t(3 * (3 + (isGmcy ? 1 : 0))));
    // An empty storage leaves this true, so a matrix of zero rows, as from colorCount 0, also gets
    // the identity.
    bool zero = true;
    for (size_t i = 0; i < count; ++i)
        zero = zero && colorMatrix1.storage[i] == 0.0;
    if (!zero)
        return;
    qCritical("FillCameraSensorWithExtendedData: empty ColorMatrix, use default");
    colorMatrix1 = identity3();
    colorMatrix2 = colorMatrix1;
}

// Entries that depend on optional data are added only when that data is present, so a reader of
// the record has to expect missing keys. A null root makes the call do nothing.
void WriteRawFilterRecord(const RawDevelopState& s, const ContainerNode::ptr& root, bool full)
{
    if (!root)
        return;
    // The inner call attaches "TMP" to the root first, so the record created under it is already
    // reachable from the tree while the values below are added.
    const ContainerNode::ptr record = childContainer(childContainer(root, "TMP"), "FILTER_Raw");

    addValue(record, "Type", QStringLiteral("Pelor::Document::Filters::PostProcessing"));
    addValue(record, "Orientation", int(s.orientation));
    addValue(record, "BitsPerSample", uint(s.bitsPerSample));
    addValue(record, "WhiteBalance0", s.whiteBalance[0]);
    addValue(record, "WhiteBalance1", s.whiteBalance[1]);
    addValue(record, "WhiteBalance2", s.whiteBalance[2]);
    // The fourth multiplier is written for four-colour GMCY cameras only; an RGBG image has one in
    // the state too, but it is not recorded.
    if (s.isGmcy)
        addValue(record, "WhiteBalance3", s.whiteBalance[3]);
    addValue(record, "ExposureTime", s.exposureTime);
    addValue(record, "ColorTempAsShot", int(s.colorTempAsShot));
    addValue(record, "TintAsShot", int(s.tintAsShot));
    addValue(record, "ISO", uint(s.iso));
    addValue(record, "FocalLength", s.focalLength);
    addValue(record, "ApertureValue", s.apertureValue);
    addValue(record, "FNumber", s.fNumber);
    addValue(record, "Make", s.make);
    addValue(record, "Model", s.model);
    addValue(record, "DefaultScaleH", s.defaultScaleH);
    addValue(record, "DefaultScaleV", s.defaultScaleV);
    addValue(record, "MosaicType", int(s.mosaicType));
    if (s.mosaicType != 0) {
        addValue(record, "CFAPattern", s.colorPattern);
        addValues(record, "CFARepeatPatternDIM", std::vector<uint>{s.cfaRepeatRows, s.cfaRepeatCols});
    }
    if (!s.lensInfo.isEmpty())
        addValues(record, "LensInfo", s.lensInfo);
    if (s.rawCount != 0)
        addValue(record, "ShutterCount", uint(s.rawCount));
    // Two entries are needed for an origin; the check keeps the index 1 inside the vector when
    // FillColorData returned early or never ran.
    if (s.defaultCrop.size() > 1)
        addValues(record, "DefaultCropOrigin", std::vector<uint>{s.defaultCrop[0], s.defaultCrop[1]});
    if (s.defaultCropSize.size() > 1)
        addValues(record, "DefaultCropSize", std::vector<uint>{s.defaultCropSize[0], s.defaultCropSize[1]});
    if (full) {
        const float* samples = s.toneCurveTable.Values();
        addValues(record, "ToneCurve", std::vector<float>(samples, samples + 4096));
        if (s.colorMatrix1.rows > 0 && s.colorMatrix1.cols > 0)
            addMatrix(record, "ColorMatrix1", s.colorMatrix1);
        if (s.colorMatrix2.rows > 0 && s.colorMatrix2.cols > 0)
            addMatrix(record, "ColorMatrix2", s.colorMatrix2);
        addValue(record, "Temperature1", s.temperature1);
        addValue(record, "Temperature2", s.temperature2);
        addValue(record, "ColorTempAuto", int(s.colorTempAuto));
        addValue(record, "TintAuto", int(s.tintAuto));
    }
    if (s.cameraToPcs.rows > 0 && s.cameraToPcs.cols > 0) {
        // The matrix itself is stored as a flat list, so its shape is written separately: 3 by 3
        // as a rule, 4 by 3 for a GMCY camera.
        addValues(record, "CameraToPCS_Size", std::vector<int>{s.cameraToPcs.rows, s.cameraToPcs.cols});
        addMatrix(record, "CameraToPCS", s.cameraToPcs);
    }
}

} // namespace Pelor::Document::FileFormat
