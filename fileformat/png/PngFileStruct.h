#pragma once

// The file structure of PNG: the chunk layer of a PNG file read and written
// without a PNG library (always big-endian, "MM").
//
// Reading: ReadStructure indexes the chunks (type -> position of the length
// field, file order kept per type) and validates IHDR, PLTE and pHYs; the
// other readers seek straight to the first chunk of their type. The pixel
// loaders install the deflate codec over the joined IDAT data (ReadBytes,
// which checks each IDAT CRC when its last byte is delivered) and convert
// rows of every colour type and bit depth into 8 or 16-bit planes of gray or
// RGB plus alpha.
//
// Writing: the caller sets the header fields, then WriteHeader, WriteSoftware,
// WriteResolution, WriteProfile, WritePlane8/16 (IDAT chunks cut by
// WriteBytes, more than 16384 bytes each but the last), WriteEnd; no tIME
// chunk, so that two saves of one picture give the same bytes.
//
// Edge rules (outside data):
//  - Every chunk length is checked against the bytes present; an image above
//    kMaxImageSide a side or kMaxImagePixels pixels is "Damaged file!".
//  - The pixel loaders refuse image data too small to hold the pixels
//    (more than deflate's 1032:1) with "Damaged file!" before any plane.
//  - Palette indexes without a PLTE entry are refused; a bit depth PNG does
//    not give the colour type (a palette at 16 bits, colour or alpha below
//    8) is refused ("Invalid bit depth!").
//  - A colour-keyed pixel (tRNS) stays transparent also when bKGD exists.
//  - Image data that ends before the last row that is read fails the load
//    with "Read error!" instead of repeating rows.
//  - The iCCP name is at most 79 bytes inside its chunk and the method 0,
//    else the chunk is passed over as damage; the inflated profile is capped
//    at kMaxProfileBytes; a failed inflate keeps the caller's profile.
//  - The colour chunks: iCCP over sRGB over cHRM with gAMA; gAMA alone is
//    sRGB's primaries under its curve; a gamma libpng takes as sRGB's
//    (within 5 % of 1/2.2) leaves the profile as it was. An iCCP chunk that
//    gives no usable profile (damaged, cut short, of another colour space)
//    is passed over and the others read, as libpng reads them; the sRGB
//    chunk is the built-in sRGB under the chunk's rendering intent (a gAMA
//    or cHRM beside it that says otherwise told, as libpng tells it); a
//    gray picture reads no cHRM.
//  - The chunks read are judged as libpng judges them (noteChunkRules): a
//    wrong length or a second chunk of its type is passed over, one out of
//    its place told and read.
//  - A CgBI file's blue and red are exchanged after unfiltering, in the
//    converted samples: the rows the filters predict from stay as stored.

#include "cmm/profile/Profile.h"
#include "datastorage/planes/PixelPlane.h"
#include "document/core/MetaData.h"
#include "fileformat/core/BaseReadWrite.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>

#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace Pelor::DataStorage {
class ProgressData;
class cManagerCMM_Profile;
}

namespace Pelor::Document::FileFormat {

namespace Codecs {
class PngZipCodec;
}

class PngFileStruct : public BaseReadWrite {
public:
    static constexpr uint32_t kIHDR = 0x49484452;
    static constexpr uint32_t kPLTE = 0x504C5445;
    static constexpr uint32_t kIDAT = 0x49444154;
    static constexpr uint32_t kIEND = 0x49454E44;
    static constexpr uint32_t kCgBI = 0x43674249;
    static constexpr uint32_t kEXIF = 0x65584966; // eXIf
    static constexpr uint32_t kpHYs = 0x70485973;
    static constexpr uint32_t kiCCP = 0x69434350;
    static constexpr uint32_t ksRGB = 0x73524742;
    static constexpr uint32_t kcHRM = 0x6348524D;
    static constexpr uint32_t kgAMA = 0x67414D41;
    static constexpr uint32_t ktIME = 0x74494D45;
    static constexpr uint32_t ktRNS = 0x74524E53;
    static constexpr uint32_t kbKGD = 0x624B4744;
    static constexpr uint32_t kIdatCrc = 0x35AF061E; // CRC-32 of "IDAT"
    static constexpr uint32_t kIendCrc = 0xAE426082;
    static constexpr uint32_t kWriteBufferSize = 16384;
    static constexpr int64_t kMaxProfileBytes = int64_t(16) << 20;

    explicit PngFileStruct(QIODevice* device);
    ~PngFileStruct() override;

    // --- Reading.
    void ReadStructure();
    void ReadProfile(CMM::cProfile::ptr_t& profile);
    bool ReadTime();
    bool ReadTransparency();
    bool ReadBackground();
    // One plane reduced by g (1, 2, 4, 8), reading only what it needs.
    void LoadPlaneSubsampled(DataStorage::PixelPlane& plane, int g, DataStorage::ProgressData* progress);
    // The whole image and a preview reduced by the power of two chosen
    // against maxSide, in one pass.
    void LoadPlaneAndPreview(DataStorage::PixelPlane& plane, DataStorage::PixelPlane& preview, int maxSide,
                             DataStorage::ProgressData* progress);
    void ReadRowsSubsampled(DataStorage::PixelPlane& plane, int g, bool hasAlpha, DataStorage::ProgressData* progress);
    void ReadRowsAndPreview(DataStorage::PixelPlane& plane, DataStorage::PixelPlane& preview, int g, bool hasAlpha,
                            DataStorage::ProgressData* progress);
    // One unfiltered row (depth 1 to 8) into the buffer, which holds the
    // previous row on entry; rowBytes without the filter byte. Image data
    // that end early are "Read error!", a filter type other than 0 to 4
    // "Damaged file!", each naming the scanline.
    void ReadRow(uint8_t* row, int64_t rowBytes);
    // The same for 16-bit rows of `count` samples, left in host order.
    void ReadRow16(uint16_t* row, int64_t count);

    // The power-of-two reduction (1, 2, 4, 8) for a largest side.
    static int ReductionFactor(uint32_t width, uint32_t height, int maxSide);

    // The IDAT stream (the codec's traffic only).
    int64_t ReadBytes(void* buffer, int64_t count) override;
    int64_t WriteBytes(const void* buffer, int64_t count) override;

    // --- Writing.
    void WriteHeader();
    void WriteSoftware();
    // pHYs of unit 1 (per metre) or 0 (an aspect ratio, no size).
    void WriteResolution(uint32_t x, uint32_t y, uint8_t unit = 1);
    // The profile as a save writes it (ProfileBytesForSave: the file's own
    // bytes where the metadata note them as read).
    void WriteProfile(const CMM::cProfile::ptr_t& profile, const MetaData::ptr& metadata = MetaData::ptr());
    void WritePlane8(const DataStorage::PixelPlane& plane, bool alpha, int level, DataStorage::ProgressData* progress);
    void WritePlane16(const DataStorage::PixelPlane& plane, bool alpha, int level,
                      DataStorage::ProgressData* progress);
    void WriteEnd();

    // Image description.
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint8_t m_bitDepth = 0;
    uint8_t m_colorType = 0;
    uint8_t m_compression = 0;
    uint8_t m_filter = 0;
    uint8_t m_interlace = 0;
    uint8_t m_samplesPerPixel = 0;
    double m_xResolution = 72.0;
    double m_yResolution = 72.0;
    // 2 (per inch), or 1 (no unit) from a pHYs of unit 0 whose values are
    // the pixels' aspect ratio, as read; an eXIf chunk's 2 or 3 (per
    // centimetre) without a pHYs chunk.
    uint8_t m_resolutionUnit = 2;
    uint8_t m_backgroundIndex = 0;
    uint16_t m_backgroundGray = 0;
    uint16_t m_backgroundRed = 0, m_backgroundGreen = 0, m_backgroundBlue = 0;
    uint16_t m_keyGray = 0;
    uint16_t m_keyRed = 0, m_keyGreen = 0, m_keyBlue = 0;
    std::vector<uint8_t> m_paletteAlpha;
    std::multimap<int32_t, int64_t> m_chunks;
    int32_t m_colorModel = 0;
    int32_t m_depthCode = -1;
    std::vector<uint8_t> m_palette;
    QDateTime m_dateTime;
    // The eXIf chunk's Orientation where it turns or mirrors the pixels (2
    // to 8), which the reader keeps with the pixels read as stored; else 0.
    unsigned m_exifOrientation = 0;
    // The eXIf chunk's resolution (its XResolution, YResolution and
    // ResolutionUnit 2 or 3, the values above 0), which a file without a
    // pHYs chunk is read with, as GIMP reads it; the unit 0 where there
    // is none.
    double m_exifXResolution = 0, m_exifYResolution = 0;
    unsigned m_exifResolutionUnit = 0;
    bool m_cgbi = false;
    std::vector<uint64_t> m_idat;
    // What the read passed over that is no damage, one line each: the text
    // chunks, which no reader takes (the software's aside, every writer's
    // own).
    QStringList m_notes;

private:
    // Chunk fields read with the running CRC (big-endian).
    uint8_t crcU8();
    uint16_t crcU16();
    uint32_t crcU32();
    void crcBytes(void* buffer, int64_t count);
    // Starts a chunk: seeks to the first chunk of the type that is not passed
    // over, reads its length and type (into the CRC); false when the file has
    // none (a chunk whose CRC does not match its data, of a length its type
    // does not have or a second of a type PNG allows once is passed over as
    // damage).
    bool enterChunk(uint32_t type, uint32_t& length);
    bool storedCrcMatches();
    void writeChunk(uint32_t type, const QByteArray& data);
    void flushIdat();

    // Where a chunk begins, its type and its length.
    struct ChunkPlace {
        int64_t position = -1;
        uint32_t type = 0;
        uint32_t length = 0;
    };
    void scanToHeader();
    ChunkPlace scanChunks();
    void chooseColourModel();
    // The chunks as libpng checks every chunk, before any is read: a type
    // that is not four letters, a critical chunk of no type PNG defines, the
    // CRC of every ancillary chunk and of IEND (a chunk whose CRC does not
    // match is passed over by its reader); and the text chunks, noted.
    void noteChunkFaults();
    // The rules of length, number and place of the chunks the reader reads,
    // over the chunks in file order (position, type), as libpng judges them:
    // a chunk of a length its type (and the colour type) does not have, and
    // a second of a type PNG allows once, is passed over as damage; one out
    // of its place (after PLTE or the image data) is told and read.
    void noteChunkRules(const std::vector<std::pair<int64_t, uint32_t>>& chunks);
    // Bad CRC: one line of damage, the chunk passed over.
    void noteBadCrc(uint32_t type, int64_t crcAt, uint32_t stored, uint32_t computed);
    bool readIccProfile(uint32_t length, CMM::cProfile::ptr_t& profile);
    // A read profile's header illuminant other than D50, told as libpng
    // tells it (the profile is kept).
    void noteIlluminantBesideD50(const QByteArray& icc);
    // The colour chunks but iCCP, in their order of precedence: the words
    // of the chunk that set the profile ("sRGB chunk"), null for none.
    const char* readOtherColourChunks(CMM::cProfile::ptr_t& profile);
    bool readSrgbProfile(CMM::cProfile::ptr_t& profile);
    // The position of an sRGB or iCCP chunk that follows the sRGB chunk
    // read, -1 for none: libpng then keeps none of the colour chunks ("too
    // many profiles"), and ImageMagick shows the picture as the sRGB chunk
    // says. `type` gets the chunk's type.
    int64_t profileAfterSrgb(uint32_t& type);
    // A gAMA or cHRM beside an sRGB chunk read that says other than sRGB
    // does, told as libpng tells it (the sRGB chunk is read).
    void noteChunksBesideSrgb();
    bool readChromaticities(CMM::cProfile::ptr_t& profile);
    bool readGammaAlone(CMM::cProfile::ptr_t& profile);
    // The first gAMA chunk not passed over, entered and read: its gamma
    // (the stored value / 100000); 0 without one.
    double readGamma();
    void ReadHeader();
    void ReadPalette();
    void ReadResolution();
    int64_t rowBytesOf(int64_t pixels) const;
    bool hasChunk(uint32_t type) const { return m_chunks.count(int32_t(type)) != 0; }
    int64_t firstChunk(uint32_t type) const;
    void installReadCodec();
    // After every row is read: image data that go on past them (the
    // header describes rows other than the data's), fail zlib's check there
    // or end before their stream does are noted as damage.
    void noteDataPastTheRows();
    // After the end of the image data's zlib stream (its check value
    // compared), as libpng reads on: the bytes after it in the IDAT chunk it
    // ends in are noted as damage, the IDAT chunks right after that one are
    // not read, and one that comes after other chunks is noted.
    void noteIdatPastStream(const Codecs::PngZipCodec& codec);
    void WritePlane(const DataStorage::PixelPlane& plane, bool alpha, int level, bool sixteen,
                    DataStorage::ProgressData* progress);

    struct RowDecoder;
    friend struct RowDecoder;

    uint32_t m_crc = 0;
    // The positions of the chunks passed over as damage (their CRC, length or
    // number).
    std::set<int64_t> m_passedOver;
    // IDAT stream state.
    uint32_t m_count = 0;
    uint32_t m_nextChunk = 0;
    uint32_t m_idatCrc = 0;
    std::vector<uint8_t> m_writeBuffer;
    // Row reader buffers.
    std::vector<uint8_t> m_rawRow;
    std::vector<uint8_t> m_priorRow;
    std::vector<uint8_t> m_row16Bytes;
    // The chunks before IHDR (but CgBI), passed over as damage.
    int64_t m_beforeHeader = 0;
    // The scanlines of the image data read so far (all passes), to name the
    // one a refusal is about.
    int64_t m_scanlines = 0;

    // Reads the stored CRC after a chunk's data and refuses one that does
    // not match them ("CRC error!" naming the chunk).
    void checkStoredCrc(uint32_t type);
    // Refuses a chunk whose length takes it past the file's end, naming it.
    [[noreturn]] void refuseChunkPastEnd(uint32_t type, int64_t position, uint32_t length);
    // Whether a palette's tRNS of `length` values has a colour for each
    // value among the entries the bit depth's indexes reach; a longer one
    // is noted as damage (libpng: "tRNS: invalid").
    bool transparencyFitsPalette(uint32_t length);
    // A chunk type as its four letters ("IHDR"); others as "?".
    static QString chunkName(uint32_t type);
    static QString crcText(uint32_t crc);

    // Reads and checks the filter type and data of the next scanline into
    // m_rawRow: a type past 4 is refused, as libpng refuses it.
    void readScanline(int64_t bytes);
};

} // namespace Pelor::Document::FileFormat
