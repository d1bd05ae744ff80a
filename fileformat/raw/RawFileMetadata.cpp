#include "fileformat/raw/RawFileMetadata.h"

#include "fileformat/raw/RawDecoderText.h"

namespace Pelor::Document::FileFormat {

namespace {

QVariant u64(unsigned long long v)
{
    return QVariant::fromValue<quint64>(quint64(v));
}

QVariant i64(int64_t v)
{
    return QVariant::fromValue<qint64>(qint64(v));
}

} // namespace

void AddDataValue(const ContainerNode::ptr& container, const char* key, const QVariant& value)
{
    container->AddData(DataNode::Create(QByteArray(key), value));
}

void AddGpsTriple(const ContainerNode::ptr& container, const char* name, const float (&values)[3])
{
    auto triple = ContainerNode::Create(QByteArray(name));
    AddDataValue(triple, "Deg", values[0]);
    AddDataValue(triple, "min", values[1]);
    AddDataValue(triple, "sec", values[2]);
    container->AddContainer(triple);
}

namespace {

// "LensInfo"'s "dng", "makernotes" and "nikon" containers.
ContainerNode::ptr dngLensContainer(const libraw_lensinfo_t& lens)
{
    auto dng = ContainerNode::Create("dng");
    AddDataValue(dng, "MaxAp4MaxFocal", lens.dng.MaxAp4MaxFocal);
    AddDataValue(dng, "MaxAp4MinFocal", lens.dng.MaxAp4MinFocal);
    AddDataValue(dng, "MaxFocal", lens.dng.MaxFocal);
    AddDataValue(dng, "MinFocal", lens.dng.MinFocal);
    return dng;
}

ContainerNode::ptr makernotesLensContainer(const libraw_makernotes_lens_t& m)
{
    auto makernotes = ContainerNode::Create("makernotes");
    AddDataValue(makernotes, "Adapter", decoderText(m.Adapter));
    AddDataValue(makernotes, "AdapterID", u64(m.AdapterID));
    AddDataValue(makernotes, "Attachment", decoderText(m.Attachment));
    AddDataValue(makernotes, "AttachmentID", u64(m.AttachmentID));
    AddDataValue(makernotes, "body", decoderText(m.body));
    AddDataValue(makernotes, "CameraFormat", int(m.CameraFormat));
    AddDataValue(makernotes, "CameraMount", int(m.CameraMount));
    AddDataValue(makernotes, "CamID", u64(m.CamID));
    AddDataValue(makernotes, "CurAp", m.CurAp);
    AddDataValue(makernotes, "CurFocal", m.CurFocal);
    AddDataValue(makernotes, "FocalLengthIn35mmFormat", m.FocalLengthIn35mmFormat);
    AddDataValue(makernotes, "FocalType", int(m.FocalType));
    AddDataValue(makernotes, "FocalUnits", int(m.FocalUnits));
    AddDataValue(makernotes, "FocusRangeIndex", m.FocusRangeIndex);
    AddDataValue(makernotes, "Lens", decoderText(m.Lens));
    AddDataValue(makernotes, "LensFeatures_pre", decoderText(m.LensFeatures_pre));
    AddDataValue(makernotes, "LensFeatures_suf", decoderText(m.LensFeatures_suf));
    AddDataValue(makernotes, "LensFormat", int(m.LensFormat));
    AddDataValue(makernotes, "LensFStops", m.LensFStops);
    AddDataValue(makernotes, "LensID", u64(m.LensID));
    AddDataValue(makernotes, "LensMount", int(m.LensMount));
    AddDataValue(makernotes, "MaxAp", m.MaxAp);
    AddDataValue(makernotes, "MaxAp4CurFocal", m.MaxAp4CurFocal);
    AddDataValue(makernotes, "MaxAp4MaxFocal", m.MaxAp4MaxFocal);
    AddDataValue(makernotes, "MaxAp4MinFocal", m.MaxAp4MinFocal);
    AddDataValue(makernotes, "MaxFocal", m.MaxFocal);
    AddDataValue(makernotes, "MinAp", m.MinAp);
    AddDataValue(makernotes, "MinAp4CurFocal", m.MinAp4CurFocal);
    AddDataValue(makernotes, "MinAp4MaxFocal", m.MinAp4MaxFocal);
    AddDataValue(makernotes, "MinAp4MinFocal", m.MinAp4MinFocal);
    AddDataValue(makernotes, "MinFocal", m.MinFocal);
    AddDataValue(makernotes, "MinFocusDistance", m.MinFocusDistance);
    AddDataValue(makernotes, "Teleconverter", decoderText(m.Teleconverter));
    AddDataValue(makernotes, "TeleconverterID", u64(m.TeleconverterID));
    return makernotes;
}

ContainerNode::ptr nikonLensContainer(const libraw_lensinfo_t& lens)
{
    auto nikon = ContainerNode::Create("nikon");
    AddDataValue(nikon, "EffectiveMaxAp", lens.nikon.EffectiveMaxAp);
    AddDataValue(nikon, "LensFStops", int(lens.nikon.LensFStops));
    AddDataValue(nikon, "LensIDNumber", int(lens.nikon.LensIDNumber));
    AddDataValue(nikon, "LensType", int(lens.nikon.LensType));
    AddDataValue(nikon, "MCUVersion", int(lens.nikon.MCUVersion));
    return nikon;
}

// "LensInfo": the lens fields, then the three containers.
ContainerNode::ptr lensInfoContainer(const libraw_lensinfo_t& lens)
{
    auto lensInfo = ContainerNode::Create("LensInfo");
    AddDataValue(lensInfo, "EXIF_MaxAp", lens.EXIF_MaxAp);
    AddDataValue(lensInfo, "FocalLengthIn35mmFormat", int(lens.FocalLengthIn35mmFormat));
    AddDataValue(lensInfo, "InternalLensSerial", decoderText(lens.InternalLensSerial));
    AddDataValue(lensInfo, "Lens", decoderText(lens.Lens));
    AddDataValue(lensInfo, "LensMake", decoderText(lens.LensMake));
    AddDataValue(lensInfo, "LensSerial", decoderText(lens.LensSerial));
    AddDataValue(lensInfo, "MaxAp4MaxFocal", lens.MaxAp4MaxFocal);
    AddDataValue(lensInfo, "MaxAp4MinFocal", lens.MaxAp4MinFocal);
    AddDataValue(lensInfo, "MaxFocal", lens.MaxFocal);
    AddDataValue(lensInfo, "MinFocal", lens.MinFocal);
    lensInfo->AddContainer(dngLensContainer(lens));
    lensInfo->AddContainer(makernotesLensContainer(lens.makernotes));
    lensInfo->AddContainer(nikonLensContainer(lens));
    return lensInfo;
}

ContainerNode::ptr stdContainer(const libraw_data_t& d)
{
    auto std = ContainerNode::Create("STD");
    AddDataValue(std, "Author", decoderText(d.other.artist));
    AddDataValue(std, "Software", decoderText(d.idata.software));
    AddDataValue(std, "Comment", decoderText(d.other.desc));
    AddDataValue(std, "CreationDate", i64(int64_t(d.other.timestamp)));
    AddDataValue(std, "DateTime", QVariant());
    AddDataValue(std, "Width", int(d.sizes.raw_width));
    AddDataValue(std, "Height", int(d.sizes.raw_height));
    AddDataValue(std, "Make", decoderText(d.idata.make));
    AddDataValue(std, "Model", decoderText(d.idata.model));
    return std;
}

// "XMP": the packet, cut at its first zero byte; empty without one.
ContainerNode::ptr xmpContainer(const libraw_data_t& d)
{
    auto xmp = ContainerNode::Create("XMP");
    QString packet;
    if (d.idata.xmpdata && d.idata.xmplen > 0)
        packet = QString::fromUtf8(d.idata.xmpdata, int(qstrnlen(d.idata.xmpdata, d.idata.xmplen)));
    AddDataValue(xmp, "XMLPacket", packet);
    return xmp;
}

ContainerNode::ptr gpsContainer(const libraw_gps_info_t& g)
{
    auto gps = ContainerNode::Create("GPS");
    AddGpsTriple(gps, "Longitude", g.longitude);
    AddGpsTriple(gps, "Latitude", g.latitude);
    AddGpsTriple(gps, "gpstimestamp ", g.gpstimestamp);
    AddDataValue(gps, "altitude", g.altitude);
    AddDataValue(gps, "altref", int(static_cast<signed char>(g.altref)));
    AddDataValue(gps, "latref", int(static_cast<signed char>(g.latref)));
    AddDataValue(gps, "longref", int(static_cast<signed char>(g.longref)));
    AddDataValue(gps, "gpsstatus", int(static_cast<signed char>(g.gpsstatus)));
    AddDataValue(gps, "gpsparsed", int(static_cast<signed char>(g.gpsparsed)));
    return gps;
}

ContainerNode::ptr exifContainer(const libraw_data_t& d)
{
    auto exif = ContainerNode::Create("EXIF");
    AddDataValue(exif, "ExifColorSpace", d.color.ExifColorSpace);
    AddDataValue(exif, "UniqueCameraModel", decoderText(d.color.UniqueCameraModel));
    AddDataValue(exif, "LocalizedCameraModel", decoderText(d.color.LocalizedCameraModel));
    AddDataValue(exif, "iso_speed", d.other.iso_speed);
    AddDataValue(exif, "shutter", d.other.shutter);
    AddDataValue(exif, "aperture", d.other.aperture);
    AddDataValue(exif, "focal_len", d.other.focal_len);
    AddDataValue(exif, "timestamp", i64(int64_t(d.other.timestamp)));
    AddDataValue(exif, "shot_order", uint(d.other.shot_order));
    AddDataValue(exif, "desc", decoderText(d.other.desc));
    AddDataValue(exif, "artist", decoderText(d.other.artist));
    AddDataValue(exif, "width", int(d.sizes.raw_width));
    AddDataValue(exif, "height", int(d.sizes.raw_height));
    AddDataValue(exif, "flip", d.sizes.flip);
    AddDataValue(exif, "pixel_aspect", d.sizes.pixel_aspect);
    AddDataValue(exif, "make", decoderText(d.idata.make));
    AddDataValue(exif, "model", decoderText(d.idata.model));
    AddDataValue(exif, "maker_index", uint(d.idata.maker_index));
    AddDataValue(exif, "normalized_make", decoderText(d.idata.normalized_make));
    AddDataValue(exif, "normalized_model", decoderText(d.idata.normalized_model));
    AddDataValue(exif, "software", decoderText(d.idata.software));
    AddDataValue(exif, "dng_version", uint(d.idata.dng_version));
    AddDataValue(exif, "colors", d.idata.colors);
    return exif;
}

} // namespace

void ReadRawFileMetadata(const ContainerNode::ptr& root, const libraw_data_t& d)
{
    if (!root)
        return;
    auto tmp = ContainerNode::Create("TMP");
    tmp->AddContainer(lensInfoContainer(d.lens));
    root->AddContainer(tmp);
    root->AddContainer(stdContainer(d));
    root->AddContainer(xmpContainer(d));
    root->AddContainer(gpsContainer(d.other.parsed_gps));
    root->AddContainer(exifContainer(d));
}

} // namespace Pelor::Document::FileFormat
