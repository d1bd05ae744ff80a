#pragma once

// The structure of a Windows bitmap, little-endian: the 14-byte file header,
// the info header of 16, 40, 108 or 124 bytes (fields the header size does
// not reach stay 0), the colour table and the rows of pixels, read through
// the codec the compression code selects.
//
// Reading: 1, 4 and 8 bits per pixel through the colour table, 24 bits as
// blue, green, red, 16 and 32 bits through bit masks (or raw blue, green,
// red, alpha for uncompressed 32 bits); RLE8 and RLE4; rows bottom-up, or
// top-down for a negative height. Planes are 8-bit gray + alpha (a table of
// 256 or more gray entries, under no embedded RGB profile) or red, green,
// blue + alpha.
//
// Edge rules: the size (at least 1 x 1, at most 300000 a side and 2^30
// pixels), the colour table, the pixel data offset and the data behind it
// are checked against the bytes present before any plane is made (a
// run-length file may claim at most 1024 pixels per byte of data); the
// compression must suit the bit count (RLE8 with 8, RLE4 with 4, bit fields
// with 16 or 32 bits); the compressions not read (4 to 6, those past them,
// an OS/2 header's Huffman and 24-bit run-length rows) are refused by name,
// as is the OS/2 header of 12 bytes. A
// table without a colours-used count ends where the pixel data begin when
// they begin inside it; a pixel data offset that points among the headers
// or into a counted table is taken as the end of the table (read with
// damage). An index past the colour table is refused ("Invalid palette
// index!"). A run-length row given more pixels than its width is noted as
// damage (the codecs). A short row throws "Read error!" unless it is the
// last one read, whose missing part is zero and logged; a last row that
// lacks only its padding is whole. A plane whose alpha is all 0 loads
// opaque.
//
// Reduced reads keep the pixels at columns 0, f, 2f, ... of the file rows
// 0, f, 2f, ... (file order), so every row and column of the reduced plane
// is filled.

#include "cmm/profile/Profile.h"
#include "datastorage/planes/PixelPlane.h"
#include "fileformat/core/BaseReadWrite.h"

#include <QIODevice>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace Pelor::DataStorage {
class ProgressData;
}

namespace Pelor::Document::FileFormat {

class BmpFileStruct : public BaseReadWrite {
public:
    static constexpr uint32_t kSignature = 0x4D42; // "BM"
    static constexpr uint32_t kColorSpaceSRGB = 0x73524742;
    static constexpr uint32_t kProfileEmbedded = 0x4D424544;
    static constexpr uint32_t kProfileLinked = 0x4C494E4B;
    // The rendering intent "pictures" (perceptual) of a 124-byte header.
    static constexpr uint32_t kIntentImages = 4;
    // The header's intents (LCS_GM_BUSINESS 1, GRAPHICS 2, IMAGES 4,
    // ABS_COLORIMETRIC 8) as ICC's (saturation 2, relative colorimetric 1,
    // perceptual 0, absolute colorimetric 3), and back; a value the header
    // does not define is perceptual, as is an ICC value past 3.
    static uint32_t IccIntentOf(uint32_t headerIntent);
    static uint32_t HeaderIntentOf(uint32_t iccIntent);

    explicit BmpFileStruct(QIODevice* device) : BaseReadWrite(device, kLittleEndian) {}

    // File header, info header, colour table, colour model.
    void ReadStructure();
    void ReadHeader();
    void ReadPalette();
    // The profile of a 124-byte header (sRGB for RGB pictures, or embedded);
    // false leaves it.
    // An embedded profile the file does not hold is noted as damage; a
    // linked one (never opened) in the notes.
    bool ReadProfile(CMM::cProfile::ptr_t& profile);
    void SelectCodec();

    // The largest reduction f (1, 2, 4 or 8) whose plane still reaches the side.
    static int ReductionFactor(int64_t width, int64_t height, int64_t side);

    // The plane reduced by the factor (1: full size).
    void ReadPlane(DataStorage::PixelPlane& plane, int factor, DataStorage::ProgressData* progress);
    // The full plane and, in the same pass, a preview reduced to about the side.
    void ReadPlaneWithPreview(DataStorage::PixelPlane& plane, DataStorage::PixelPlane& preview, int maxSide,
                              DataStorage::ProgressData* progress);

    // The file header and the info header up to its size: 40 bytes, or 108
    // and 124 with the bit masks, the colour space and (124) the intent and
    // profile fields.
    void WriteHeader();

    int64_t Width() const { return m_width; }
    int64_t AbsHeight() const { return m_height < 0 ? -int64_t(m_height) : int64_t(m_height); }
    bool TopDown() const { return m_height < 0; }

    int m_colorModel = 2;
    int m_depth = -1;

    // File header.
    uint16_t m_signature = 0;
    uint32_t m_fileSize = 0;
    uint16_t m_reserved1 = 0;
    uint16_t m_reserved2 = 0;
    uint32_t m_dataOffset = 0;

    // Info header.
    uint32_t m_headerSize = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    uint16_t m_planes = 0;
    uint16_t m_bitsPerPixel = 0;
    uint32_t m_compression = 0;
    uint32_t m_imageSize = 0;
    uint32_t m_xPixelsPerMeter = 0;
    uint32_t m_yPixelsPerMeter = 0;
    uint32_t m_colorsUsed = 0;
    uint32_t m_colorsImportant = 0;
    uint32_t m_redMask = 0;
    uint32_t m_greenMask = 0;
    uint32_t m_blueMask = 0;
    uint32_t m_alphaMask = 0;
    uint32_t m_colorSpaceType = 0;
    uint32_t m_endpoints[9] = {};
    uint32_t m_gammaRed = 0;
    uint32_t m_gammaGreen = 0;
    uint32_t m_gammaBlue = 0;
    uint32_t m_intent = 0;
    uint32_t m_profileOffset = 0;
    uint32_t m_profileSize = 0;
    uint32_t m_reserved = 0;

    // Entries blue, green, red, reserved.
    std::vector<uint8_t> m_palette;
    // Where the pixels are read: the data offset, or the end of the headers
    // and the table when the offset points among them.
    int64_t m_pixelsAt = 0;
    // What the read passed over that is no damage, one line each.
    QStringList m_notes;

private:
    static constexpr uint32_t kProfileSpaceRGB = 0x52474220; // "RGB "
    // The colour space an embedded profile's header names; 0 without one.
    uint32_t embeddedProfileSpace();
    struct RowTarget;
    void placePixelData();
    void checkImage();
    void decodeRow(int64_t r, uint8_t* row, int64_t count, int64_t pixelBytes);
    void readRows(DataStorage::PixelPlane* full, DataStorage::PixelPlane* reduced, int factor,
                  DataStorage::ProgressData* progress);
};

} // namespace Pelor::Document::FileFormat
