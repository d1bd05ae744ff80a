#pragma once

// The format library's one gateway to libjpeg (interface 62): a structure
// holds either a decompressor reading a JPEG stream from a QIODevice (or from
// a region of another file structure, position 0 being the region's start)
// or a compressor writing one to a QIODevice.
//
// Reading collects the metadata segments while the header is read: Exif and
// XMP (APP1), ICC profile chunks (APP2), the IPTC resource of a Photoshop
// segment (APP13) and comments. Every header read starts again at position 0
// (the readers stay installed, so repeated reads collect again).
//
// Failures: every fatal library error becomes a FileFormatError carrying
// the library's message ("Not a JPEG file: starts with 0x.. 0x.." for data
// that is not JPEG). Fatal errors return through the C shim (JpegShim.c),
// never by unwinding C++ frames. A stream that ends early, or whose data is
// corrupt, decodes with the library's fill for the missing part; Damaged()
// then tells, and WarningText() gives the library's first warning. An
// unknown Adobe colour transform code is no damage to the data:
// TransformWarning() tells it apart.
// ReadPlane refuses a header above 300000 pixels a side or 2^30 pixels with
// "Damaged file!" before anything is allocated, and the library's working
// memory is capped at 1 GiB (a larger demand is the library's memory error).
// Decoded rows reach the plane in strips of 64 lines.

#include "document/core/MetaData.h"
#include "fileformat/core/BaseReadWrite.h"
#include "fileformat/metadata/MetadataNodes.h"
#include "fileformat/jpeg/JpegShim.h"

#include "datastorage/planes/PixelPlane.h"

#include <QByteArray>
#include <QStringList>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class QIODevice;

namespace Pelor::DataStorage {
class ProgressData;
}

namespace Pelor::Document::FileFormat {

// The stream source of a reading structure, with the segments collected
// while the header is read. Later Exif, XMP and IPTC segments replace
// earlier ones (an Exif segment without a TIFF header of its own continues
// the block before it); comments and ICC chunks accumulate. The image resources of
// the Photoshop segments are one sequence, continued from segment to
// segment (a resource may be cut between two); every resource of it is
// walked, whatever comes before, and the last IPTC-NAA resource (0x0404)
// of a signature of the editor's family is the IPTC block. Extended XMP
// segments are kept by their GUID; after the header, the chunks of the
// GUID the XMP packet names become the extension when they cover its whole
// stated size once (in any order) and it merges into the packet as XML.
class MyJpegSourceMgr {
public:
    virtual ~MyJpegSourceMgr() = default;
    virtual bool Seek(qint64 position) = 0;
    virtual qint64 Pos() = 0;
    // Bytes read; 0 or less at the end or on an error.
    virtual qint64 Read(char* data, qint64 count) = 0;
    virtual bool GetChar(char* c) = 0;

    // One metadata segment (marker code and payload after the length).
    void ReadSegment(int marker, const uint8_t* data, unsigned length);
    // Before a header read: the resource sequence starts again.
    void StartSegments();
    // After a header read: an IPTC resource cut short at the end of the
    // sequence becomes the block of the bytes present.
    void FinishSegments();
    // What became of the later segments of a kind JPEG holds once, told in
    // words: all merged into the first, or how many were not and why.
    static QString LaterSegmentsWords(int later, int merged, const char* one, const char* many, const QString& why);

    PelorJpegSource m_library{};
    // Entry i holds the data of ICC chunk number i + 1.
    std::vector<QByteArray> m_iccChunks;
    // The ICC chunks that numbering leaves out (numbered 0, of the count 0,
    // or above the first chunk's count), with their numbers, in file order:
    // the profile of a writer that counts from 0 or writes no count, where
    // no chunk is numbered.
    std::vector<std::pair<unsigned, QByteArray>> m_iccUnnumbered;
    // From the TIFF header on.
    QByteArray m_exif;
    // The APP1 EXIF blocks after the first that begin with a TIFF header
    // of their own (JPEG has one; exiftool reads each), in file order: the
    // load reads their fields over the first's, as exiftool reads them.
    std::vector<QByteArray> m_exifLater;
    QStringList m_comments;
    QByteArray m_iptc;
    QByteArray m_xmp;
    // The extended XMP the packet names, whole; empty without one.
    QByteArray m_xmpExtended;
    // Why an extension the packet names is not kept; empty when it is.
    QString m_xmpExtensionDamage;
    // What became of standard XMP packets after the first (JPEG has one;
    // exiftool reads each, "Duplicate XMP"); empty without any.
    QString m_xmpDuplicateDamage;
    // Where the image resources of the Photoshop segments end inside a
    // resource; empty when they end with a whole one.
    QString m_resourceDamage;
    // The profile (1039) and the XMP packet (1060) of the Photoshop
    // segments' resources, the last whole one of each; empty without one.
    // The load takes each where the file's own segments (APP2, APP1) hold
    // none, as ImageMagick and exiftool read them.
    QByteArray m_resourceProfile;
    QByteArray m_resourceXmp;
    // The resolution resource (1005) likewise, which the load takes where
    // neither the JFIF density nor the EXIF block gives a resolution in a
    // unit.
    QByteArray m_resourceResolution;
    // The EXIF resource (1058, else 1059) likewise, from its TIFF header on,
    // which becomes m_exif where no APP1 segment holds EXIF data.
    QByteArray m_resourceExif;
    // The ids of the image resources of the Photoshop segments that no
    // save writes (the copyright flag, a URL, the caption digest...), in
    // the order met, each once.
    std::vector<uint16_t> m_resourcesLeftOut;
    // The pictures the multi-picture index (an APP2 "MPF" segment) counts,
    // the one the stream opens with among them; 0 without an index.
    uint32_t m_mpfPictures = 0;

private:
    void ReadIccMarker(const uint8_t* data, unsigned length);
    void ReadMpfMarker(const uint8_t* data, unsigned length);
    void ReadApp1Marker(const uint8_t* data, unsigned length);
    void ReadPhotoshopMarker(const uint8_t* data, unsigned length);
    // Walks the whole resources of m_resources and drops them; with
    // atEnd, an IPTC resource left incomplete is taken as it stands.
    void WalkResources(bool atEnd);

    void ReadXmpExtension(const uint8_t* data, unsigned length);
    void JoinXmpExtension();
    // Merges the standard packets after the first into it, each where both
    // read as XML and the first names no extension; the rest are told.
    void MergeLaterXmpPackets();
    // The standard packets after the first, in file order.
    std::vector<QByteArray> m_xmpLater;

    // The extended XMP chunks read, by GUID: the full size each states and
    // the chunks by their offset.
    struct XmpChunks {
        std::vector<uint32_t> sizes;
        std::map<uint32_t, QByteArray> parts;
        bool clash = false; // two chunks of one offset differ
    };
    std::map<QByteArray, XmpChunks> m_xmpChunks;
    // The resource bytes not yet walked, from a resource's header on.
    QByteArray m_resources;
    // The last resource walked had odd data whose pad byte was not there
    // yet: a zero byte that continues the sequence is that pad.
    bool m_padPending = false;
};

class FileJpegSourceMgr : public MyJpegSourceMgr {
public:
    explicit FileJpegSourceMgr(QIODevice* device) : m_device(device) {}
    bool Seek(qint64 position) override;
    qint64 Pos() override;
    qint64 Read(char* data, qint64 count) override;
    bool GetChar(char* c) override;

    QIODevice* m_device;
};

class ExternalJpegSourceMgr : public MyJpegSourceMgr {
public:
    ExternalJpegSourceMgr(BaseReadWrite* structure, quint32 baseOffset)
        : m_structure(structure), m_baseOffset(baseOffset)
    {
    }
    bool Seek(qint64 position) override;
    qint64 Pos() override;
    qint64 Read(char* data, qint64 count) override;
    bool GetChar(char* c) override;

    BaseReadWrite* m_structure;
    quint32 m_baseOffset;
};

class JpegFileStruct : public BaseReadWrite {
public:
    // Tag of the writing constructor.
    struct ForWriting {};

    // Reading from a device (throws "Can not create JpegFileStruct!" for null).
    explicit JpegFileStruct(QIODevice* device);
    // Reading the stream that starts at offset in another structure.
    JpegFileStruct(BaseReadWrite* structure, quint32 offset);
    // Writing to a device; nothing is written until compression starts.
    JpegFileStruct(QIODevice* device, ForWriting);
    ~JpegFileStruct() override;
    JpegFileStruct(const JpegFileStruct&) = delete;
    JpegFileStruct& operator=(const JpegFileStruct&) = delete;

    // 1: an image header was read; 2: only tables (possible when withProfile
    // is false). Throws the library's error otherwise.
    int ReadHeader(bool withProfile, bool withMetadata);
    // Decodes after ReadHeader, reduced by scaleDenominator (1, 2, 4, 8;
    // other values count as 1): gray 0x2, RGB 0x1C or CMYK 0x1E0 (samples
    // inverted, the Adobe convention), plus opaque alpha with withAlpha; the
    // orientation is applied last. Throws "Unsupported color space!" for
    // other colour spaces, "Canceled by user" between rows.
    void ReadPlane(DataStorage::PixelPlane& plane, int scaleDenominator, bool withAlpha, quint16 orientation,
                   DataStorage::ProgressData* progress);
    unsigned Width() const;
    unsigned Height() const;
    // Colour model of the output colour space: 1 gray, 2 RGB, 3 CMYK, 0 other.
    int ColorModel() const;

    // After ReadHeader: both resolutions from the setting "Units/
    // ScreenResolution" (72 without one), unit 2 (inch); then a JFIF density
    // of two values above 0 replaces them: per inch (unit 1) or per
    // centimetre (unit 2, giving unit 3), or an aspect ratio of no size
    // (unit 0, giving 1); other density units keep the setting.
    void ReadResolution();
    // Joins the ICC chunks in chunk order; where none is numbered, the
    // chunks numbering leaves out, by their numbers; empty when none was
    // seen.
    QByteArray IccProfileBytes() const;
    // Whether the stream ended early or held corrupt data, and the library's
    // first warning then.
    bool Damaged() const;
    QString WarningText() const;
    // After ReadHeader, for an Adobe segment whose colour transform code the
    // library does not know: what the components are read as, in words
    // ("the Adobe segment's ... read as YCbCr ..."); empty otherwise.
    QString TransformWarning() const;

    // Writing: the caller sets image_width, image_height, input_components
    // and in_color_space on m_compress first.
    void SetDefaults();
    void SetQuality(int quality);
    void StartCompress(bool writeAllTables);
    void WriteScanlines(unsigned char** rows, unsigned count);
    void FinishCompress();
    // APP2 chunks of at most 65519 bytes; nothing for 0 bytes. A profile of
    // more than 255 chunks does not fit the chunk numbering and is not written.
    void WriteIccMarkers(const uint8_t* data, uint32_t size);
    // One segment through the library (fails above 65533 bytes).
    void WriteMarker(int marker, const QByteArray& payload);
    // APP1 "Exif\0\0" and a big-endian TIFF block of IFD0 (with its Exif
    // and GPS containers) followed by IFD1. A payload above the 65530 bytes
    // of one segment goes without IFD1 (the thumbnail's), then without the
    // largest of IFD0's fields one after another until it fits. Returns the
    // names of the fields left out so ("UserComment", "GPS/GPSAreaInformation"),
    // and in *wholeSize the payload's size with all of them.
    QStringList WriteExifMarker(const std::shared_ptr<ContainerNode>& ifd0, const std::shared_ptr<ContainerNode>& ifd1,
                                int64_t* wholeSize = nullptr);
    // APP1 XMP: the "XMP" "XMLPacket" of 1 to 65503 bytes, well-formed
    // UTF-8, behind the namespace identifier; nothing otherwise. Returns the
    // line that names a longer packet, which is left out, and its size.
    QString WriteXmpMarker(const Pelor::SharedPtr<MetaData>& metadata);
    // A COM segment for each comment a JPEG was read with ("/TMP/TEXT"),
    // in UTF-8, in their order; one longer than a segment holds keeps the
    // whole characters that fit. Returns a line for each comment cut so,
    // with its size and what was kept.
    QStringList WriteCommentMarkers(const Pelor::SharedPtr<MetaData>& metadata);
    // APP13 "Photoshop 3.0" with one 8BIM IPTC-NAA resource (id 0x0404) of
    // the metadata's IPTC block; nothing for an empty block. A resource
    // that does not fit one segment goes on in the next APP13 segments,
    // each under the identifier again.
    void WritePhotoshopMarker(const Pelor::SharedPtr<MetaData>& metadata);

    // Base operations that go straight to the source, past the library's buffer.
    int64_t Pos() override;
    bool Seek(int64_t position) override;
    uint8_t ReadU8() override;

    static constexpr unsigned kMaxIccChunk = 65519;

    double m_xResolution = 72.0;
    double m_yResolution = 72.0;
    int m_resolutionUnit = 2;
    // Whether the resolution is the JFIF density's (ReadResolution).
    bool m_jfifDensity = false;
    // The first directory's Orientation as the tag reader reads the Exif
    // blocks (the later blocks' over the first's), where it reads one;
    // without one, the XMP packet's tiff:Orientation of 1 to 8; else 1
    // (jpegReadMetadata).
    quint16 m_orientation = 1;
    QString m_model;
    QString m_make;
    QString m_artist;
    QString m_copyright;

    jpeg_decompress_struct* m_decompress = nullptr;
    jpeg_compress_struct* m_compress = nullptr;
    PelorJpegError m_errorManager{};
    MyJpegSourceMgr* m_source = nullptr;
    PelorJpegDestination* m_destination = nullptr;
    QIODevice* m_output = nullptr;

private:
    void CreateDecompressor();
    // Throws the library's message when a shim call failed.
    void Check(int result);
};

// A baseline JPEG stream (RGB, 72 dpi, optimised Huffman codes, Adobe
// marker, no metadata segments) of the plane reduced to maxSide on its
// larger side and flattened over white: the embedded thumbnails of JPEG
// and PSD files. Empty when the plane gives no image; `size` (may be null)
// receives the thumbnail's size.
QByteArray MakeJpegThumbnail(const DataStorage::PixelPlane& plane, int maxSide, int quality, ISize* size = nullptr);

} // namespace Pelor::Document::FileFormat
