#pragma once

// The colour files of tests/data/colour and Little CMS's reading of them:
// the samples of the committed TIFFs, small TIFFs made with a profile of the
// test's choosing, and Little CMS's sRGB (perceptual with black-point
// compensation, the program's defaults; unoptimised, as its optimised
// integer path samples linear curves too coarsely in the shadows).

#include "tests/common/LcmsProfileBytes.h"
#include "tests/common/TestSupport.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace Pelor::Test::Convert {

inline QString colourFile(const char* name)
{
    return QString::fromStdString(Pelor::Test::dataFile(std::string("colour/") + name).string());
}

inline QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The samples of an uncompressed one-strip little-endian TIFF, as the
// committed files are: 8-bit ones as they are, 16-bit ones as words.
inline std::vector<int> tiffSamples(const QByteArray& tiff, int& bits)
{
    const auto u16 = [&](int at) { return int(qFromLittleEndian<quint16>(tiff.constData() + at)); };
    const auto u32 = [&](int at) { return int(qFromLittleEndian<quint32>(tiff.constData() + at)); };
    const int ifd = u32(4);
    int offset = 0, count = 0;
    bits = 0;
    for (int e = 0; e < u16(ifd); ++e) {
        const int at = ifd + 2 + 12 * e;
        const int tag = u16(at), n = u32(at + 4);
        if (tag == 258)
            bits = n * 2 <= 4 ? u16(at + 8) : u16(u32(at + 8));
        else if (tag == 273)
            offset = u32(at + 8);
        else if (tag == 279)
            count = u32(at + 8);
    }
    std::vector<int> samples;
    for (int i = 0; i < (bits == 16 ? count / 2 : count); ++i)
        samples.push_back(bits == 16 ? u16(offset + 2 * i) : uint8_t(tiff[offset + i]));
    return samples;
}

// Samples of raw bytes (ImageMagick's "rgb:-" and the like), 16-bit ones
// big-endian.
inline std::vector<int> wordsOf(const QByteArray& bytes, int depth)
{
    std::vector<int> out;
    for (int i = 0; i + depth / 8 <= bytes.size(); i += depth / 8)
        out.push_back(depth == 16 ? int(qFromBigEndian<quint16>(bytes.constData() + i)) : uint8_t(bytes[i]));
    return out;
}

enum class Input { Rgb, Gray, Lab, Cmyk };

// ImageMagick's name of the layout of the input's samples.
inline const char* layoutOf(Input input)
{
    return input == Input::Gray ? "gray" : input == Input::Cmyk ? "cmyk" : "rgb";
}

// Little CMS's sRGB of the samples, each channel a double within 0 to 1:
// RGB, grey and CMYK through the profile's bytes, CIELab (the file's signed
// a and b) through its profile, or without one as Lab with a D65 white,
// what the program takes a Lab picture without profile for. Empty when
// Little CMS cannot convert through the profile.
inline std::vector<double> lcmsSRGBValues(const QByteArray& icc, Input input, int bits,
                                          const std::vector<int>& samples)
{
    const cmsCIExyY d65{0.3127, 0.3290, 1.0};
    cmsHPROFILE in = input == Input::Lab && icc.isEmpty()
                         ? cmsCreateLab4Profile(&d65)
                         : cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
    cmsHPROFILE out = cmsCreate_sRGBProfile();
    const int channels = input == Input::Gray ? 1 : input == Input::Cmyk ? 4 : 3;
    const cmsUInt32Number inType = input == Input::Lab    ? TYPE_Lab_DBL
                                   : input == Input::Gray ? (bits == 16 ? TYPE_GRAY_16 : TYPE_GRAY_8)
                                   : input == Input::Cmyk ? (bits == 16 ? TYPE_CMYK_16 : TYPE_CMYK_8)
                                                          : (bits == 16 ? TYPE_RGB_16 : TYPE_RGB_8);
    cmsHTRANSFORM t = in ? cmsCreateTransform(in, inType, out, TYPE_RGB_DBL, INTENT_PERCEPTUAL,
                                              cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOOPTIMIZE)
                         : nullptr;
    std::vector<double> result;
    for (size_t p = 0; t && p + size_t(channels) <= samples.size(); p += size_t(channels)) {
        double rgb[3] = {};
        if (input == Input::Lab) {
            const double full = bits == 16 ? 65535.0 : 255.0;
            const auto signedAb = [&](int v) { return bits == 16 ? int16_t(v) / 256.0 : double(int8_t(v)); };
            const cmsCIELab lab{samples[p] * 100.0 / full, signedAb(samples[p + 1]), signedAb(samples[p + 2])};
            cmsDoTransform(t, &lab, rgb, 1);
        } else if (bits == 16) {
            uint16_t px[4] = {};
            for (int c = 0; c < channels; ++c)
                px[c] = uint16_t(samples[p + size_t(c)]);
            cmsDoTransform(t, px, rgb, 1);
        } else {
            uint8_t px[4] = {};
            for (int c = 0; c < channels; ++c)
                px[c] = uint8_t(samples[p + size_t(c)]);
            cmsDoTransform(t, px, rgb, 1);
        }
        for (double v : rgb)
            result.push_back(std::clamp(v, 0.0, 1.0));
    }
    if (t)
        cmsDeleteTransform(t);
    if (in)
        cmsCloseProfile(in);
    cmsCloseProfile(out);
    return result;
}

// Little CMS's 16-bit path (optimised, as a program calls it) from 16-bit
// CIELab samples (the file's signed a and b) through their profile to
// 16-bit sRGB, perceptual with black-point compensation; each channel
// within 0 to 1.
inline std::vector<double> lcmsSRGB16BitPath(const QByteArray& icc, const std::vector<int>& samples)
{
    cmsHPROFILE in = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
    cmsHPROFILE out = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = in ? cmsCreateTransform(in, TYPE_Lab_16, out, TYPE_RGB_16, INTENT_PERCEPTUAL,
                                              cmsFLAGS_BLACKPOINTCOMPENSATION)
                         : nullptr;
    std::vector<double> result;
    for (size_t p = 0; t && p + 3 <= samples.size(); p += 3) {
        const auto ab = [&](int v) { return uint16_t(std::lround((int16_t(v) / 256.0 + 128) * 257)); };
        const uint16_t lab[3] = {uint16_t(samples[p]), ab(samples[p + 1]), ab(samples[p + 2])};
        uint16_t rgb[3];
        cmsDoTransform(t, lab, rgb, 1);
        for (uint16_t v : rgb)
            result.push_back(v / 65535.0);
    }
    if (t)
        cmsDeleteTransform(t);
    if (in)
        cmsCloseProfile(in);
    cmsCloseProfile(out);
    return result;
}

// The same at the given output depth.
inline std::vector<int> lcmsSRGB(const QByteArray& icc, Input input, int bits, const std::vector<int>& samples,
                                 int outBits)
{
    const double top = outBits == 16 ? 65535.0 : 255.0;
    std::vector<int> result;
    for (const double v : lcmsSRGBValues(icc, input, bits, samples))
        result.push_back(int(std::lround(v * top)));
    return result;
}

// The CIEDE2000 of each pair of sRGB pixels, channels within 0 to 1.
inline std::vector<double> deltaE2000s(const std::vector<double>& a, const std::vector<double>& b)
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM t = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    std::vector<double> out;
    for (size_t p = 0; p + 3 <= std::min(a.size(), b.size()); p += 3) {
        cmsCIELab la, lb;
        cmsDoTransform(t, &a[p], &la, 1);
        cmsDoTransform(t, &b[p], &lb, 1);
        out.push_back(cmsCIE2000DeltaE(&la, &lb, 1, 1, 1));
    }
    cmsDeleteTransform(t);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    return out;
}

using Pelor::Test::lcmsProfileBytes;

// The largest CIEDE2000 between two lists of 8-bit sRGB pixels (Little
// CMS's Lab of each).
inline double largestDeltaE2000(const std::vector<int>& a, const std::vector<int>& b)
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM t = cmsCreateTransform(srgb, TYPE_RGB_8, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    double worst = a.size() == b.size() ? 0 : 1e9;
    for (size_t p = 0; p + 3 <= std::min(a.size(), b.size()); p += 3) {
        const uint8_t x[3] = {uint8_t(a[p]), uint8_t(a[p + 1]), uint8_t(a[p + 2])};
        const uint8_t y[3] = {uint8_t(b[p]), uint8_t(b[p + 1]), uint8_t(b[p + 2])};
        cmsCIELab lx, ly;
        cmsDoTransform(t, x, &lx, 1);
        cmsDoTransform(t, y, &ly, 1);
        worst = std::max(worst, cmsCIE2000DeltaE(&lx, &ly, 1, 1, 1));
    }
    cmsDeleteTransform(t);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    return worst;
}

// The mean CIEDE2000 between two lists of 8-bit sRGB pixels.
inline double meanDeltaE2000(const std::vector<int>& a, const std::vector<int>& b)
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM t = cmsCreateTransform(srgb, TYPE_RGB_8, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    double sum = 0;
    size_t count = 0;
    for (size_t p = 0; p + 3 <= std::min(a.size(), b.size()); p += 3, ++count) {
        const uint8_t x[3] = {uint8_t(a[p]), uint8_t(a[p + 1]), uint8_t(a[p + 2])};
        const uint8_t y[3] = {uint8_t(b[p]), uint8_t(b[p + 1]), uint8_t(b[p + 2])};
        cmsCIELab lx, ly;
        cmsDoTransform(t, x, &lx, 1);
        cmsDoTransform(t, y, &ly, 1);
        sum += cmsCIE2000DeltaE(&lx, &ly, 1, 1, 1);
    }
    cmsDeleteTransform(t);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    return a.size() == b.size() && count ? sum / double(count) : 1e9;
}

// An uncompressed TIFF (little-endian, one strip) of the samples, grey,
// RGB or CMYK by the number of samples a pixel, 8 or 16 bits each, with the
// profile embedded when given.
inline QByteArray tiffOfPicture(int width, int height, int channels, int bits, const std::vector<int>& samples,
                                const QByteArray& icc)
{
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    const uint32_t n = uint32_t(channels);
    const int entries = icc.isEmpty() ? 9 : 10;
    const uint32_t ifdEnd = 8 + 2 + 12 * uint32_t(entries) + 4;
    const uint32_t strip = uint32_t(samples.size()) * uint32_t(bits / 8);
    const uint32_t bitsAt = ifdEnd, stripAt = bitsAt + (n > 2 ? 2 * n : 0), iccAt = stripAt + strip;
    std::vector<Entry> ifd = {{256, 4, 1, uint32_t(width)},
                              {257, 4, 1, uint32_t(height)},
                              {258, 3, n, n > 2 ? bitsAt : uint32_t(bits)},
                              {259, 3, 1, 1},
                              {262, 3, 1, n == 1 ? 1u : n == 4 ? 5u : 2u},
                              {273, 4, 1, stripAt},
                              {277, 3, 1, n},
                              {278, 4, 1, uint32_t(height)},
                              {279, 4, 1, strip}};
    if (!icc.isEmpty())
        ifd.push_back({34675, 7, uint32_t(icc.size()), iccAt});
    QByteArray out("II*\0", 4);
    const auto u16 = [&](uint32_t v) { out.append(char(v & 0xFF)).append(char(v >> 8)); };
    const auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    u32(8);
    u16(uint16_t(entries));
    for (const Entry& e : ifd) {
        u16(e.tag);
        u16(e.type);
        u32(e.count);
        if (e.type == 3 && e.count == 1)
            u16(e.value), u16(0);
        else
            u32(e.value);
    }
    u32(0);
    if (n > 2)
        for (uint32_t c = 0; c < n; ++c)
            u16(uint32_t(bits));
    for (const int v : samples) {
        if (bits == 16)
            u16(uint32_t(v));
        else
            out.append(char(v));
    }
    return out + icc;
}

// A 4 x 4 8-bit TIFF of the samples, RGB or grey (one sample a pixel).
inline QByteArray tiffOf(const std::vector<uint8_t>& samples, const QByteArray& icc, bool gray = false)
{
    return tiffOfPicture(4, 4, gray ? 1 : 3, 8, std::vector<int>(samples.begin(), samples.end()), icc);
}

} // namespace Pelor::Test::Convert
