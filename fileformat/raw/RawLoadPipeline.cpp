// The development of a camera raw load after LibRaw has unpacked the file:
// the steps in their fixed order with their progress weights.

#include "fileformat/raw/FileFormatLibRaw.h"

#include "datastorage/core/ProgressData.h"
#include "fileformat/core/ExifOrientation.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/metadata/MetadataBridge.h"
#include "fileformat/raw/RawCameraColor.h"
#include "fileformat/raw/RawColorSteps.h"
#include "fileformat/raw/RawDemosaic.h"
#include "fileformat/raw/RawDevelopSteps.h"
#include "fileformat/raw/RawFileMetadata.h"
#include "fileformat/raw/RawImageReaders.h"

#include <cmath>

namespace Pelor::Document::FileFormat {

namespace {

using namespace DataStorage;

void next(ProgressData* progress, const char* step)
{
    if (progress)
        progress->nextStage(RawStageWeights().share(QString::fromLatin1(step)));
}

// A monochrome plane as float red, green and blue sharing its grey channel,
// with its alpha.
void grayToRgb(PixelPlane& plane)
{
    PixelPlane gray(plane);
    if (gray.channelType(ChannelId::Gray) != ElementType::Float)
        gray.addChannel(ChannelId::Gray, ElementType::Float);
    if (gray.channelType(ChannelId::Alpha) != ElementType::Float)
        gray.addChannel(ChannelId::Alpha, ElementType::Float);
    PixelPlane rgb(ChannelSet(0x201C), ElementType::Float, plane.size());
    for (int id : {ChannelId::Red, ChannelId::Green, ChannelId::Blue})
        rgb.setChannel(id, *gray.channel(ChannelId::Gray));
    rgb.setChannel(ChannelId::Alpha, *gray.channel(ChannelId::Alpha));
    plane.swap(rgb);
}

} // namespace

const StageWeights& RawStageWeights()
{
    static const StageWeights weights = [] {
        StageWeights w;
        const std::pair<const char*, double> steps[] = {{"unpack", 5.0},     {"ReadImage", 4.5},  {"Linearize", 2.7},
                                                        {"RawDeMosaic", 17.2}, {"ScaleRaw", 18.8},  {"SetToneCurve", 5.0},
                                                        {"FromProPhoto", 1.9}, {"SetGamma", 5.0}};
        for (const auto& [name, weight] : steps)
            w.add(QString::fromLatin1(name), weight);
        return w;
    }();
    return weights;
}

bool ReadImage(RawDevelopState& s, PixelPlane& plane, const libraw_data_t& d)
{
    if (s.isFullColor)
        return ReadFullColorImage(s, plane, d);
    if (s.isRaf)
        return s.isDirectRaf ? ReadDirectRafImage(s, plane, d) : ReadRafImage(s, plane, d);
    if (s.isGmcy)
        return ReadGMCYImage(s, plane, d);
    if (s.isBayer)
        return ReadBayerImage(s, plane, d);
    qCCritical(logCategory(), "ReadImage: unknown colorspace type");
    return false;
}

int RawDeMosaic(RawDevelopState& s, PixelPlane& plane, ProgressData* progress)
{
    if (s.isFullColor)
        return 0;
    if (!s.isBayer) {
        if (s.isGmcy) {
            DeMosaicGMCY(plane, s.colorPattern, progress);
            return 3;
        }
        return -1;
    }
    if (s.fujiWidth <= 0) {
        if (s.isXTrans) {
            DeMosaicXTrans(plane, s.colorPattern, progress);
            return 2;
        }
        DeMosaicDirectional(plane, s.colorPattern, progress);
        return 4;
    }
    ProgressStage stage(progress);
    auto fold = [progress] {
        if (!progress)
            return;
        std::lock_guard lock(progress->mutex());
        progress->nextStage(progress->weight());
    };
    fold();
    DeMosaicDiagonal(plane, s.colorPattern, progress);
    fold();
    ResampleDiagonal(plane, progress);
    return 1;
}

void ScaleRaw(RawDevelopState& s, PixelPlane& plane, ProgressData* progress)
{
    // A sensor's pixel is `a` times as wide as it is high: as in LibRaw's
    // own development, narrower pixels stretch the picture's height by 1/a
    // and wider ones its width by a, whichever way the sensor is turned.
    const float a = s.pixelAspect;
    if (a > 0.0f && a != 1.0f && std::isfinite(a) && s.outputWidth > 0 && s.outputHeight > 0) {
        s.defaultScaleH = a > 1.0f ? a : 1.0f;
        s.defaultScaleV = a < 1.0f ? 1.0f / a : 1.0f;
    }
    if (!(s.defaultScaleH == 1.0f) || !(s.defaultScaleV == 1.0f))
        ScalePlane(plane, s.defaultScaleH, s.defaultScaleV, progress);
}

unsigned RawFlipToExifOrientation(int flip)
{
    // LibRaw's own development transposes (4), then mirrors top-bottom (2),
    // then left-right (1); index i holds the EXIF value of flip i.
    static constexpr unsigned kExif[8] = {1, 2, 4, 3, 5, 8, 6, 7};
    return flip >= 0 && flip < 8 ? kExif[flip] : 1;
}

void ApplyRawOrientation(PixelPlane& plane, uint16_t orientation)
{
    ApplyExifOrientation(plane, RawFlipToExifOrientation(orientation));
}

namespace {

// The file's metadata and the decoder's picture, with its colour data and
// embedded profile; the decoder is released after, as the rest of the
// development reads nothing more of it.
bool takeFromDecoder(const libraw_data_t& d, RawDevelopState& s, PixelPlane& plane, RawDevelopment& out,
                     ProgressData* progress, const std::function<void()>& releaseDecoder)
{
    CheckCanceled(progress);
    out.root = ContainerNode::Create();
    ReadRawFileMetadata(out.root, d);
    s.FillFromDecoder(d);
    CheckCanceled(progress);

    next(progress, "ReadImage");
    if (!ReadImage(s, plane, d)) {
        qCCritical(logCategory(), "LoadPlane: error reading image ");
        return false;
    }
    CheckCanceled(progress);
    s.FillColorData(d);
    if (d.color.profile_length != 0 && d.color.profile)
        out.embeddedProfile = QByteArray(static_cast<const char*>(d.color.profile), int(d.color.profile_length));
    if (releaseDecoder)
        releaseDecoder();
    CheckCanceled(progress);
    return true;
}

// The linear values, white balanced (but for a monochrome picture).
void linearizeAndBalance(RawDevelopState& s, PixelPlane& plane, ProgressData* progress)
{
    next(progress, "Linearize");
    Linearize(s, plane, progress);
    CheckCanceled(progress);
    ComputeWhiteBalance(s);
    CheckCanceled(progress);
    if (!s.isMonochrome) {
        ApplyWhiteBalance(plane, s.whiteBalance, nullptr);
        CheckCanceled(progress);
    }
}

// The mosaic's colours, and the white balance taken out again.
bool demosaic(RawDevelopState& s, PixelPlane& plane, ProgressData* progress)
{
    next(progress, "RawDeMosaic");
    if (RawDeMosaic(s, plane, progress) == -1) {
        qCCritical(logCategory(), "LoadPlane: error in image demosaic");
        return false;
    }
    CheckCanceled(progress);
    if (!s.isMonochrome) {
        RemoveWhiteBalance(plane, s.whiteBalance, nullptr);
        CheckCanceled(progress);
    }
    return true;
}

// The pixels scaled to their aspect, the highlights rolled off, the picture
// turned upright.
void scaleAndTurn(RawDevelopState& s, PixelPlane& plane, ProgressData* progress)
{
    next(progress, "ScaleRaw");
    ScaleRaw(s, plane, progress);
    CheckCanceled(progress);
    if (!s.isMonochrome) {
        CompressHighlights(s, plane, nullptr);
        CheckCanceled(progress);
    }
    ApplyRawOrientation(plane, s.orientation);
    CheckCanceled(progress);
}

// An opaque alpha where the picture has none, and the colours in linear
// ProPhoto RGB (a monochrome picture's grey in each of them).
void opaqueProPhoto(const RawDevelopState& s, PixelPlane& plane, ProgressData* progress)
{
    if (!plane.hasChannel(ChannelId::Alpha)) {
        plane.addChannel(ChannelId::Alpha, plane.commonType());
        plane.channelForWrite(ChannelId::Alpha)->fillRectMax(plane.rect());
    }
    CheckCanceled(progress);
    if (s.isMonochrome)
        grayToRgb(plane);
    else
        CameraToProPhoto(plane, s.cameraToPcs, nullptr);
    CheckCanceled(progress);
}

// The tone curve, then ProPhoto to sRGB and its gamma.
void toneAndGamma(const RawDevelopState& s, PixelPlane& plane, ProgressData* progress)
{
    next(progress, "SetToneCurve");
    SetToneCurve(plane, s.toneCurveTable, progress);
    CheckCanceled(progress);
    next(progress, "FromProPhoto");
    FromProPhoto(plane, progress);
    CheckCanceled(progress);
    next(progress, "SetGamma");
    SetGamma(plane, ColorSpace_sRGB::Get().GammaEncode(), progress);
    CheckCanceled(progress);
}

} // namespace

bool DevelopRawPicture(const libraw_data_t& d, RawDevelopState& s, PixelPlane& plane, bool keepRawData,
                       RawDevelopment& out, ProgressData* progress, const std::function<void()>& releaseDecoder)
{
    if (!takeFromDecoder(d, s, plane, out, progress, releaseDecoder))
        return false;
    BuildLinearizeTable(s);
    CheckCanceled(progress);
    BuildToneCurveTable(s);
    CheckCanceled(progress);
    linearizeAndBalance(s, plane, progress);
    if (!demosaic(s, plane, progress))
        return false;
    scaleAndTurn(s, plane, progress);
    opaqueProPhoto(s, plane, progress);
    if (keepRawData) {
        out.hasRawData = true;
        out.rawData = PixelPlane(plane);
    } else
        qCCritical(logCategory(), "LoadPlane: without raw-data");
    CheckCanceled(progress);
    toneAndGamma(s, plane, progress);
    WriteRawFilterRecord(s, out.root, keepRawData);
    CheckCanceled(progress);
    return true;
}

void ApplyRawDevelopment(const RawDevelopment& development, PixelPlane& plane, CMM::cProfile::ptr_t& profile,
                         MetaData::ptr& metadata, QStringList& damage)
{
    // The caller's handle is detached before anything is written into it:
    // another holder of the same metadata object keeps it as it was.
    if (metadata && development.hasRawData) {
        metadata.Detach();
        metadata->GetSectionRW("/TMP/FILTER_Raw").Detach()->SetValue("rawData",
                                                                     QVariant::fromValue(development.rawData));
    }
    NodeToMetaData(metadata, development.root);
    if (CMM::cProfile::ptr_t embedded = ReadEmbeddedProfile(development.embeddedProfile, 2, damage)) {
        plane.setProfile(embedded);
        profile = embedded;
    }
}

bool DevelopRawImage(const libraw_data_t& d, RawDevelopState& s, PixelPlane& plane, CMM::cProfile::ptr_t& profile,
                     MetaData::ptr& metadata, bool storeRawData, QStringList& damage, ProgressData* progress,
                     const std::function<void()>& releaseDecoder)
{
    RawDevelopment development;
    if (!DevelopRawPicture(d, s, plane, metadata && storeRawData, development, progress, releaseDecoder))
        return false;
    ApplyRawDevelopment(development, plane, profile, metadata, damage);
    CheckCanceled(progress);
    return true;
}

} // namespace Pelor::Document::FileFormat
