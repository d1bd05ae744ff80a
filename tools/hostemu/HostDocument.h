#pragma once

// The host document the emulator serves: planes of samples in one of the
// host's image modes (grey, RGB, CMYK or Lab; 8-bit, 16-bit with the host's
// 0..32768 range, or float), made from an image file and turned back into one.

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
    // One plane after another (colour planes, then transparency), each
    // width × height samples, row by row, in this machine's byte order.
    std::vector<std::vector<unsigned char>> planes;

    int planeCount() const { return int(planes.size()); }
    int depth() const { return bytesPerSample * 8; }

    // Sample bytes of plane p at (x, y).
    unsigned char* sample(int p, int x, int y)
    {
        return planes[size_t(p)].data() + (size_t(y) * size_t(width) + size_t(x)) * size_t(bytesPerSample);
    }
    const unsigned char* sample(int p, int x, int y) const
    {
        return planes[size_t(p)].data() + (size_t(y) * size_t(width) + size_t(x)) * size_t(bytesPerSample);
    }

    // An empty document of a mode ("grey8", "rgb8", "cmyk8", "lab8",
    // "grey16", "rgb16", "lab16", "cmyk16", "greyf", "rgbf").
    static HostDocument blank(const std::string& modeName, int width, int height, bool transparency);
    // The image converted to the mode; its alpha becomes the transparency
    // plane when `keepAlpha` is set and the image has one.
    static HostDocument fromImage(const QImage& image, const std::string& modeName, bool keepAlpha);
    // The document as an image: 8-bit modes as 8-bit RGB(A) or grey, deeper
    // modes as 16-bit RGBA64 or grey16; CMYK and Lab converted back to RGB.
    QImage toImage() const;

    // Mode names and numbers; an unknown name gives -1.
    static int16_t modeNumber(const std::string& modeName);
    static std::vector<std::string> modeNames();

    bool operator==(const HostDocument&) const = default;
};

} // namespace Pelor::HostEmu
