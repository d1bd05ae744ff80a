#pragma once

// The host document the emulator serves: planes of samples in one of the
// host's image modes (grey, RGB, CMYK or Lab; 8-bit, 16-bit with the host's
// 0..32768 range, or float), made from a picture and turned back into one.
//
// The planes are the library's tiled channels: a copy of a document shares
// them until it is written, a tile of one value is one shared tile, and a
// picture goes in and out a band of rows at a time, so that a document of
// hundreds of megapixels costs what its tiles hold, never a whole picture
// besides.

#include "app/Geometry.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/planes/PixelPlane.h"

#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

namespace Pelor::HostEmu {

struct HostDocument {
    int16_t mode = 3;        // the host's image mode number
    int width = 0;
    int height = 0;
    int colourPlanes = 0;    // 1 grey, 3 RGB or Lab, 4 CMYK
    bool transparency = false;
    int bytesPerSample = 1;  // 1, 2 or 4
    // One channel per plane (colour planes, then transparency), width x
    // height samples of the mode's element type (-1, -2 holding the host's
    // 0..32768, -3).
    std::vector<DataStorage::DataChannel> planes;

    int planeCount() const { return int(planes.size()); }
    int depth() const { return bytesPerSample * 8; }
    // The element type of the planes: -1, -2 or -3.
    int elementType() const;

    // Rows of one plane: the samples of `rect` (inside the document), rows
    // `stride` bytes apart.
    void readPlane(int p, const IRect& rect, void* out, size_t stride) const;
    void writePlane(int p, const IRect& rect, const void* in, size_t stride);

    // One sample of plane p at (x, y), as the type of the mode's samples
    // (uint8_t, uint16_t or float).
    template <class T>
    T at(int p, int x, int y) const
    {
        T v{};
        sampleBytes(p, x, y, &v);
        return v;
    }
    template <class T>
    void set(int p, int x, int y, T v)
    {
        setSampleBytes(p, x, y, &v);
    }
    void sampleBytes(int p, int x, int y, void* out) const;
    void setSampleBytes(int p, int x, int y, const void* in);

    // An empty document of a mode ("grey8", "rgb8", "cmyk8", "lab8",
    // "grey16", "rgb16", "lab16", "cmyk16", "greyf", "rgbf"): every sample 0.
    static HostDocument blank(const std::string& modeName, int width, int height, bool transparency);
    // The picture (a plane of any colour model and depth, in its profile,
    // sRGB without one) converted into the mode: into `profile`, the
    // document's, when it is a grey, RGB or CMYK profile of the mode's
    // colour model (as the host converts a picture to the document's
    // profile), else to sRGB (grey as the greys of sRGB's samples, CMYK as
    // inks by a fixed rule, Lab through Little CMS). `srgbGreys` tells that
    // the picture's grey samples are sRGB's greys whatever its profile says
    // (a grey file read without a profile, as the converter reads one). Its
    // alpha becomes the transparency plane when `transparency` is set, else
    // the picture is laid on white (v a / max + max - a).
    static HostDocument fromPicture(const DataStorage::PixelPlane& picture, const std::string& modeName,
                                    bool transparency, const DataStorage::PixelPlane::ProfilePtr& profile = {},
                                    bool srgbGreys = false);
    // The same from an image (sRGB); its alpha becomes the transparency
    // plane when `keepAlpha` is set and some pixel of the image is not
    // opaque.
    static HostDocument fromImage(const QImage& image, const std::string& modeName, bool keepAlpha,
                                  const DataStorage::PixelPlane::ProfilePtr& profile = {});
    // The document as a picture, as a host saves it: 8-bit modes as 8-bit
    // samples, deeper modes as 16-bit; grey and RGB as grey and RGB, CMYK as
    // its inks and Lab as Lab, each in `profile`, the document's, when it is
    // a profile of their colour model (without one, RGB is sRGB's), so that the inks the program returned
    // are the file's whatever they add up to (the rule the emulator makes
    // inks by from RGB has no inverse for inks of more than 100 % of cyan
    // and black together, which a profile's tables give); the transparency
    // plane as alpha. An 8-bit grey or RGB document's planes are the
    // picture's channels, sharing their tiles.
    DataStorage::PixelPlane toPicture(const DataStorage::PixelPlane::ProfilePtr& profile = {}) const;

    // Mode names and numbers; an unknown name gives -1.
    static int16_t modeNumber(const std::string& modeName);
    static std::vector<std::string> modeNames();

    // Same mode, size and samples.
    bool operator==(const HostDocument& other) const;
};

} // namespace Pelor::HostEmu
