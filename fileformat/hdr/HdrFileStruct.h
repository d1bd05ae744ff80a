#pragma once

// The structure of a Radiance RGBE picture, big-endian: the signature line
// "#?RADIANCE" (or "#?RGBE", which other writers put there), header lines
// up to an empty line, the resolution line of two axes with their sizes
// (blanks may follow the last before its line feed), and the scanlines,
// flat or per-component run length. Pixels become 32-bit float red,
// green, blue with alpha 1.0; a pixel with exponent E > 0 is
// (mantissa + 0.5) x 2^(E - 136), else black.
//
// Orientation: the resolution line's first axis says along which picture
// axis the scanlines follow one another, the second along which the pixels
// of a scanline run ("-Y h +X w" is rows top to bottom, pixels left to
// right). Width is always the size along X, height along Y; the scanline
// holds the second number of pixels. Reduced reads keep the pixels whose
// picture column and row are multiples of the factor.
//
// After decoding, the values are mapped into 0..1 (HdrCorrection) from a
// histogram of the exact decoded components: low and high cut 1/128 of the
// counts from each end (never past the mean), mid is the weighted mean
// between them. A picture of one value keeps it.
//
// Scanlines of 8 to 32767 pixels are written run-length encoded, others
// flat (the run-length form holds no other widths). Each scanline of such
// a width is read in that form when it starts 2, 2 and a width below
// 32768, else in the old form (flat pixels with repeat pixels 1, 1, 1, n);
// other widths in the old form; all flat when the data are exactly the
// pixels.
//
// Edge rules: sizes above 300000 a side or 2^30 pixels, and data too short
// for the scanlines (flat: every byte; run length and the old form: the
// smallest encoding) are refused before any plane is made; a scanline that
// decodes short throws "Read error!".

#include "cmm/profile/Profile.h"
#include "datastorage/planes/PixelPlane.h"
#include "fileformat/core/BaseReadWrite.h"
#include "fileformat/metadata/MetadataNodes.h"

#include <QByteArray>

#include <cstdint>

namespace Pelor::DataStorage {
class ProgressData;
}

namespace Pelor::Document::FileFormat {

class HdrFileStruct : public BaseReadWrite {
public:
    // The scanline lengths the run-length form holds.
    static constexpr int64_t kMinRunLengthWidth = 8;
    static constexpr int64_t kMaxRunLengthWidth = 32767;

    explicit HdrFileStruct(QIODevice* device);

    // The length of the signature line the bytes start with, line feed
    // included: 11 for "#?RADIANCE", 7 for "#?RGBE"; 0 for any other start.
    static int SignatureLength(const QByteArray& start);

    // Header lines into the container "IFD0" of the root.
    void ReadHeader(const ContainerNode::ptr& root);
    // False for a line this reader cannot take.
    bool ReadResolution();
    void SelectCodec();
    // The default primaries keep the profile; others build an RGB profile.
    void ReadProfile(CMM::cProfile::ptr_t& profile);

    void ReadPlane(DataStorage::PixelPlane& plane, int factor, DataStorage::ProgressData* progress);
    void ReadPlaneWithPreview(DataStorage::PixelPlane& plane, DataStorage::PixelPlane& preview, int maxSide,
                              DataStorage::ProgressData* progress);
    void WritePlane(const DataStorage::PixelPlane& plane, DataStorage::ProgressData* progress);

    // The components of one RGBE pixel (black for exponent 0).
    static void DecodePixel(const uint8_t* rgbe, float* rgb);
    // The RGBE bytes of one pixel.
    static void EncodePixel(const float* rgb, uint8_t* rgbe);

    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint16_t m_orientation = 1;
    double m_xResolution = 72;
    double m_yResolution = 72;
    uint32_t m_resolutionUnit = 2;
    bool m_xyze = false;
    double m_exposure = 0;
    // Red, green, blue, white: x, y, Y each.
    float m_primaries[12] = {0.640f, 0.330f, 1, 0.290f, 0.600f, 1, 0.150f, 0.060f, 1, 0.333f, 0.333f, 1};

    // The resolution line's axes, e.g. "-Y" and "+X".
    QByteArray m_firstAxis;
    QByteArray m_secondAxis;

private:
    void checkScanlineData(int64_t scanlines, int64_t length);
    [[noreturn]] void refuseScanline(int64_t r, int64_t scanlines);
    void readPlanes(DataStorage::PixelPlane* full, DataStorage::PixelPlane& reduced, int factor,
                    DataStorage::ProgressData* progress);
};

} // namespace Pelor::Document::FileFormat
