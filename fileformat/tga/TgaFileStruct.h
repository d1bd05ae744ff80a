#pragma once

// The structure of a Truevision TGA file, little-endian: the 18-byte
// header, the image ID, the colour map and the rows of pixels, raw or in
// run-length packets, and on writing the version-2 footer.
//
// Reading: colour-mapped (types 1 and 9, 8-bit indices), true colour
// (types 2 and 10, 15/16, 24 and 32 bits) and gray (types 3 and 11, 8 bits,
// or 16 bits of gray and alpha) into 8-bit gray + alpha or RGB + alpha
// planes; rows bottom-up unless the descriptor's bit 5 says top-down,
// mirrored when its bit 4 is set. Alpha comes from 32-bit pixels, 16-bit
// gray and 32-bit map entries; every other case loads opaque.
//
// Edge rules: HeaderFault refuses what is not a TGA header (image type,
// map type, depth, map entry size, a side of 0, and a file too short for
// header, ID and map); a size past the picture limits is refused by the
// read, in the limit's words. Before the plane is made the pixel data must be able to
// hold all rows but the last (raw: their bytes; run-length: one packet per
// 128 of their pixels, as packets may cross row ends). A short row throws "Read error!" (naming the
// row) unless it is the last one, whose missing pixels are zero and logged
// with the file's name. The colour map starts at its first-entry index:
// indices before it give opaque black, indices past it transparent black.

#include "datastorage/planes/PixelPlane.h"
#include "fileformat/core/BaseReadWrite.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace Pelor::DataStorage {
class ProgressData;
}

namespace Pelor::Document::FileFormat {

// Whether an image type is colour-mapped (1 and 9).
bool isColorMapped(uint8_t type);

class TgaFileStruct : public BaseReadWrite {
public:
    explicit TgaFileStruct(QIODevice* device) : BaseReadWrite(device, kLittleEndian) {}

    // Empty when the first 18 bytes and the file length describe a TGA
    // file, else what does not ("the image type 4 at byte 2 is none of ...").
    static QString HeaderFault(const QByteArray& header, int64_t fileSize);

    void ReadHeader();
    void ReadColorMap();
    // The full plane and, in the same pass, the plane reduced for the limit.
    void ReadRowsAndPreview(DataStorage::PixelPlane& plane, DataStorage::PixelPlane& preview, unsigned limit,
                            DataStorage::ProgressData* progress);
    // One plane reduced by the factor (1: full size).
    void ReadRowsSubsampled(DataStorage::PixelPlane& plane, unsigned factor, DataStorage::ProgressData* progress);

    // The factor 1, 2, 4 or 8 for a reduced plane whose sides stay near the limit.
    static unsigned ReductionFactor(uint32_t width, uint32_t height, unsigned limit);

    void WriteHeader();
    void WriteColorMap();
    void WriteRows(const DataStorage::PixelPlane& plane, DataStorage::ProgressData* progress);

    uint8_t m_idLength = 0;
    uint8_t m_colorMapType = 0;
    uint8_t m_imageType = 0;
    uint8_t m_pixelDepth = 0;
    uint8_t m_descriptor = 0;
    uint32_t m_xOrigin = 0;
    uint32_t m_yOrigin = 0;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    bool m_runLength = false;
    bool m_topToBottom = false;
    bool m_rightToLeft = false;
    uint32_t m_colorMapFirst = 0;
    uint32_t m_colorMapLength = 0;
    uint32_t m_colorMapEntrySize = 0;
    uint32_t m_imageDataPos = 0;
    int m_colorModel = 2;
    // Entries as red, green, blue, alpha bytes in memory.
    std::vector<uint32_t> m_colorMap;

private:
    void noteIndexesOutsideMap(int64_t pixels);
    void checkPixelDataHolds(int pixelBytes);
    void startPixelData(int codecDepth);
    void decodeRow(int64_t r, uint8_t* bytes, uint16_t* values, int64_t count);
    void readRows(DataStorage::PixelPlane* full, DataStorage::PixelPlane& reduced, unsigned factor,
                  DataStorage::ProgressData* progress);
};

} // namespace Pelor::Document::FileFormat
