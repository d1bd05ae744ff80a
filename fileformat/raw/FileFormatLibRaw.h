#pragma once
// Camera raw files through LibRaw: the probe (LibRaw opens the bytes), image
// information and thumbnails from LibRaw's own processing, the file's
// metadata, and LoadPlane, which takes the unpacked sensor data from LibRaw
// and develops them itself (DevelopRawImage) into 16-bit sRGB red, green,
// blue and alpha. Load only; registered last, so its probe meets every file
// that no other format took.
//
// Every entry point reads the whole file into memory and hands it to the
// camera raw decoder, a process of its own that runs LibRaw and the
// development (RawDecoder.h): files above kMaxRawFileBytes are refused
// before they are read, and frames beyond the library's image limits before
// LibRaw unpacks them. Every refusal names its cause (LibRaw's words and
// error code, the directory or tag at fault, the limit the decoder met).

#include "datastorage/core/ProgressData.h"
#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/PlaneMetaType.h"
#include "fileformat/metadata/MetadataNodes.h"
#include "fileformat/raw/RawDevelopState.h"

#include <libraw/libraw_types.h>

#include <QImage>
#include <QMetaType>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace Pelor::Document::FileFormat {

struct RawRequest;
struct RawReply;

inline constexpr qint64 kMaxRawFileBytes = qint64(1) << 30;

class FileFormatLibRaw : public FileFormatBase {
public:
    int ReservedA() override { return 0; }
    const char* Extension() override { return "raw"; }
    const char* FilterText() override
    {
        return "RAW Images(*.3fr *.arq *.arw *.cr2 *.cr3 *.crw *.dcr *.dng *.erf *.fff *.iiq *.kdc *.mdc *.mef *.mos "
               "*.mrw *.nef *.nrw *.orf *.ori *.pef *.raf *.raw *.rw2 *.rwl *.sr2 *.srf *.srw *.x3f)";
    }
    bool Probe(QIODevice* device) override;
    int Capabilities() override { return eFeature::Load | eFeature::ExifIptc; }
    int FormatId() override { return 12; }

    bool LoadPlane(QIODevice* device, DataStorage::PixelPlane& plane, CMM::cProfile::ptr_t& profile,
                   MetaData::ptr& metadata, QImage* preview, DataStorage::ProgressData* progress) override;
    bool LoadMetaInfo(QIODevice* device, const MetaData::ptr& metadata) override;
    bool GetImageInfo(QIODevice* device, ImageInfo& info) override;
    // LibRaw 0.20 reports one thumbnail: a list of its size, or empty.
    QList<ISize> GetThumbnailSizes(QIODevice* device) override;
    // False with an error text when the file holds no usable thumbnail.
    bool LoadThumbnail(QIODevice* device, QImage& image, int largestSide,
                       DataStorage::ProgressData* progress) override;

    FileSaveOptionsPtr CreateSaveOptions(int, int, const ISize&, unsigned, unsigned, const QString&) override
    {
        return {};
    }
    FileSaveOptionsPtr CreateSaveOptionsWithPanel(int, int, const ISize&, unsigned, unsigned, const QString&) override
    {
        return {};
    }
    bool Save(const FileSaveOptionsPtr&, DataStorage::ProgressData*) override { return false; }

private:
    // The probe, its decoder's wait ended by the record's cancel; the file's
    // bytes as it read and checked them.
    bool probe(QIODevice* device, DataStorage::ProgressData* progress, QByteArray& bytes);
    // The probe, then the task on the file's bytes in the camera raw
    // decoder; false with the refusal's words.
    bool runTask(QIODevice* device, const RawRequest& request, RawReply& reply,
                 DataStorage::ProgressData* progress);
};

// The name of the tag directory of a TIFF-based file ("IFD0", "SubIFD1")
// that holds a raw image LibRaw reads: the one whose first strip begins at
// LibRaw's data offset (its low 32 bits), else the one whose ImageWidth and
// ImageLength are the frame's, else the main image (NewSubfileType 0) among
// several; empty where none or more than one does, or the file is not
// TIFF-based.
QString RawImageDirectoryName(const QByteArray& bytes, int rawWidth, int rawHeight, qint64 dataOffset);

// The pixels of LibRaw's thumbnail record (JPEG, or 8-bit bitmaps of one or
// three colours holding at least width x height x colours bytes), scaled
// into maxSide x maxSide and turned upright by LibRaw's flip (as
// RawFlipToExifOrientation reads it); null (logged) otherwise.
QImage ThumbnailToImage(const libraw_thumbnail_t& thumbnail, int maxSide, int flip);

// The development of LoadPlane after unpacking, on LibRaw's data record:
// metadata, the record, the reader, linearisation, white balance, the
// demosaic, scaling, highlights, orientation, ProPhoto ("rawData" when
// storeRawData and a metadata object are given), the tone curve, sRGB and
// gamma; then the metadata (the handle detached first, so that another
// holder of its object keeps it unchanged) and the embedded profile. The
// weighted progress stages are opened on `progress` (the caller's stage).
// `releaseDecoder`, when given, is called once the record is no longer read
// (after the reader and the colour data; the embedded profile is copied
// first), so that the caller can free LibRaw's buffers while the
// development runs. False after a logged reader or demosaic failure; other
// failures throw (the format's errors, "Canceled by user",
// Pelor::MatrixError).
// An embedded profile that cannot be used is left out and told in `damage`.
bool DevelopRawImage(const libraw_data_t& decoder, RawDevelopState& state, DataStorage::PixelPlane& plane,
                     CMM::cProfile::ptr_t& profile, MetaData::ptr& metadata, bool storeRawData, QStringList& damage,
                     DataStorage::ProgressData* progress, const std::function<void()>& releaseDecoder = {});

// The same in two halves: the development of the picture from the decoder's
// record (the camera raw decoder's part; the linear picture kept when
// `keepRawData`), and the rest in the caller's process: the metadata with
// the linear picture, and the embedded profile.
struct RawDevelopment {
    ContainerNode::ptr root;
    bool hasRawData = false;
    DataStorage::PixelPlane rawData;
    QByteArray embeddedProfile;
};
bool DevelopRawPicture(const libraw_data_t& decoder, RawDevelopState& state, DataStorage::PixelPlane& plane,
                       bool keepRawData, RawDevelopment& out, DataStorage::ProgressData* progress,
                       const std::function<void()>& releaseDecoder = {});
void ApplyRawDevelopment(const RawDevelopment& development, DataStorage::PixelPlane& plane,
                         CMM::cProfile::ptr_t& profile, MetaData::ptr& metadata, QStringList& damage);

// The weights of the named progress steps of a load ("unpack", "ReadImage",
// "Linearize", "RawDeMosaic", "ScaleRaw", "SetToneCurve", "FromProPhoto",
// "SetGamma"; they sum to 60.1).
const DataStorage::StageWeights& RawStageWeights();

// The steps of the pipeline that choose among several: the reader by the
// sensor layout, the demosaic (its code: 0 none, 1 diagonal with resampling,
// 2 X-Trans, 3 GMCY, 4 directional, -1 none fits), the rescaling of
// non-square pixels and LibRaw's flip as an EXIF orientation.
bool ReadImage(RawDevelopState& state, DataStorage::PixelPlane& plane, const libraw_data_t& decoder);
int RawDeMosaic(RawDevelopState& state, DataStorage::PixelPlane& plane, DataStorage::ProgressData* progress);
void ScaleRaw(RawDevelopState& state, DataStorage::PixelPlane& plane, DataStorage::ProgressData* progress);
void ApplyRawOrientation(DataStorage::PixelPlane& plane, uint16_t orientation);

// LibRaw's flip (bit 0 mirrors left-right, bit 1 top-bottom, bit 2
// transposes first: what LibRaw reads from a TIFF orientation 1..8 as 0, 1,
// 3, 2, 4, 6, 7, 5) as the EXIF orientation that turns the picture upright;
// other values leave it as it is (1).
unsigned RawFlipToExifOrientation(int flip);

} // namespace Pelor::Document::FileFormat
