#pragma once

// How the pixels of one pyramid, shown with one set of visible colour
// channels on one monitor profile, become texture bytes: the texture format,
// the layout written for a texture pixel and the way of fetching (fetch mode):
//   0 direct: the level's samples read straight into the texture layout, ink
//     channels inverted, hidden channels blanked, missing alpha opaque;
//   1 converted copy: the entry keeps a plane pyramid of pixels already
//     converted to the monitor and converts its outdated parts, a 64 x 64
//     tile at a time, before reading from it;
//   2 palette: an indexed image read through a copy of its palette whose
//     colours (not the pixels) went through the colour transform.
// Entries are shared by the grids that show the same pyramid (the grid keeps
// the registry); everything runs on the GUI thread.

#include "cmm/pixel/Processing.h"
#include "cmm/profile/Profile.h"
#include "cmm/transform/XForm.h"
#include "dataview/gpu/TextureConverters.h"
#include "dataview/gpu/TextureGrid.h"
#include "datastorage/channels/DataPalette.h"
#include "datastorage/core/RefCounted.h"
#include "datastorage/planes/PixelFormat.h"
#include "datastorage/pyramids/PlanePyramid.h"

#include <cstdint>

namespace Pelor::DataStorage {
class DataPyramid;
}

namespace Pelor::GPU {

struct cTextureGrid::sCacheEntry : public RefCounted<MultiThreadedLocks> {
    enum FetchMode : int { FetchDirect = 0, FetchConvertedCopy = 1, FetchPalette = 2 };

    sCacheEntry(DataStorage::DataPyramid* pyramid, DataStorage::ChannelSet channels,
                const CMM::cProfile::ptr_t& monitorProfile);
    ~sCacheEntry() override;
    sCacheEntry(const sCacheEntry&) = delete;
    sCacheEntry& operator=(const sCacheEntry&) = delete;

    // Decides the texture format, layouts, colour transform and fetch mode
    // for the channels and the monitor profile.
    void Setup(int stamp, DataStorage::ChannelSet channels, const CMM::cProfile::ptr_t& monitorProfile);
    // A new change stamp: in fetch mode 1 the pyramid's last changed
    // rectangles are marked for conversion again.
    void SetStamp(int stamp);
    // Writes the rectangle of level `level` (in that level's pixels) in
    // displayFormat, its top-left pixel first, rows dstStride bytes apart.
    // False only when the texture format is 8 (and for a level the pyramid
    // does not have).
    bool GetData(int level, const IRect& rect, void* dst, int dstStride);

    DataStorage::DataPyramid* pyramid = nullptr;
    DataStorage::ChannelSet channels;
    int textureFormat = 8;
    DataStorage::PixelFormat displayFormat;
    uint32_t cmmSource = 0;
    uint32_t cmmTarget = 0;
    CMM::cXForm::ptr_t transform;
    CMM::cProcessing::ptr_t converter;
    DataStorage::PixelFormat fetchFormat;
    DataStorage::PixelFormat copyFormat;
    int fetchMode = FetchDirect;
    int stamp = 0;
    DataStorage::PlanePyramid copy;
    DataStorage::DataPalette palette;
    bool paletteDirty = false;
    bool hideChannels = false;

    // The source format of the transform, the level format after the alpha
    // choice (also with colour channels hidden or not).
    DataStorage::PixelFormat levelFormat;
    // Whether the transform was made as the stand-in to sRGB for a CMYK or
    // Lab image that has no transform of its own.
    bool fallbackTransform = false;

private:
    void fetchConverted(DataStorage::DataPyramid& pyramid, int level, const IRect& rect, void* dst, int dstStride);
    void channelCopy(DataStorage::DataPyramid& pyramid, int level, const IRect& rect, uint8_t* dst, int dstStride,
                     bool hiding);
    void refreshPalette(bool convert, bool blankHidden);
    void releaseTransform();
};

// The converter to 8-bit texture data around a transform, chosen by the
// transform's source word; null for a colour model without one.
CMM::cProcessing::ptr_t makeTextureConverter(const CMM::cXForm::ptr_t& transform);

// Ink samples (0 = no ink) to 8-bit brightness: 255 - v for 8-bit samples,
// ((65535 - v) + 128) / 257 for 16-bit (to nearest), (1 - v) x 255 + 0.5 truncated for
// floating samples, which are first clamped to 0..1 (NaN as 0). Steps and
// strides are in bytes.
void copyInkToU8(uint8_t* dst, const uint8_t* src, int width, int height, int dstStep, int srcStep, int dstStride,
                 int srcStride);
void copyInkToU8(uint8_t* dst, const uint16_t* src, int width, int height, int dstStep, int srcStep, int dstStride,
                 int srcStride);
void copyInkToU8(uint8_t* dst, const float* src, int width, int height, int dstStep, int srcStep, int dstStride,
                 int srcStride);
void copyInkToU8(uint8_t* dst, const double* src, int width, int height, int dstStep, int srcStep, int dstStride,
                 int srcStride);

} // namespace Pelor::GPU
