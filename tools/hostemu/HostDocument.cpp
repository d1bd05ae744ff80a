#include "tools/hostemu/HostDocument.h"

#include <lcms2.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace Pelor::HostEmu {

namespace {

struct ModeInfo {
    const char* name;
    int16_t number;
    int colourPlanes;
    int bytesPerSample;
    enum Model { Grey, RGB, CMYK, Lab } model;
};

constexpr ModeInfo Modes[] = {
    {"grey8", 1, 1, 1, ModeInfo::Grey},   {"rgb8", 3, 3, 1, ModeInfo::RGB},    {"cmyk8", 4, 4, 1, ModeInfo::CMYK},
    {"lab8", 9, 3, 1, ModeInfo::Lab},     {"grey16", 10, 1, 2, ModeInfo::Grey}, {"rgb16", 11, 3, 2, ModeInfo::RGB},
    {"lab16", 12, 3, 2, ModeInfo::Lab},   {"cmyk16", 13, 4, 2, ModeInfo::CMYK}, {"rgbf", 16, 3, 4, ModeInfo::RGB},
    {"greyf", 17, 1, 4, ModeInfo::Grey},
};

const ModeInfo& modeInfo(const std::string& name)
{
    for (const ModeInfo& m : Modes)
        if (name == m.name)
            return m;
    throw std::invalid_argument("unknown document mode " + name);
}

const ModeInfo& modeInfo(int16_t number)
{
    for (const ModeInfo& m : Modes)
        if (number == m.number)
            return m;
    throw std::invalid_argument("unknown host mode " + std::to_string(number));
}

// Host samples from a value in 0..65535 and back.
void putSample(unsigned char* at, int bytes, uint32_t v16)
{
    switch (bytes) {
    case 1: {
        *at = static_cast<unsigned char>((v16 + 128) / 257);
        break;
    }
    case 2: {
        const uint16_t h = static_cast<uint16_t>((uint64_t(v16) * 32768 + 32767) / 65535);
        std::memcpy(at, &h, 2);
        break;
    }
    default: {
        const float f = float(v16) / 65535.0f;
        std::memcpy(at, &f, 4);
        break;
    }
    }
}

uint32_t getSample(const unsigned char* at, int bytes)
{
    switch (bytes) {
    case 1:
        return uint32_t(*at) * 257;
    case 2: {
        uint16_t h = 0;
        std::memcpy(&h, at, 2);
        return uint32_t(std::min<uint64_t>(h, 32768) * 65535 / 32768);
    }
    default: {
        float f = 0;
        std::memcpy(&f, at, 4);
        f = std::clamp(f, 0.0f, 1.0f);
        return uint32_t(f * 65535.0f + 0.5f);
    }
    }
}

struct Transform {
    cmsHTRANSFORM handle = nullptr;
    Transform(bool toLab)
    {
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
        handle = toLab ? cmsCreateTransform(srgb, TYPE_RGB_16, lab, TYPE_Lab_16, INTENT_PERCEPTUAL, 0)
                       : cmsCreateTransform(lab, TYPE_Lab_16, srgb, TYPE_RGB_16, INTENT_PERCEPTUAL, 0);
        cmsCloseProfile(srgb);
        cmsCloseProfile(lab);
        if (!handle)
            throw std::runtime_error("cannot create the Lab transform");
    }
    ~Transform() { cmsDeleteTransform(handle); }
};

} // namespace

int16_t HostDocument::modeNumber(const std::string& modeName)
{
    for (const ModeInfo& m : Modes)
        if (modeName == m.name)
            return m.number;
    return -1;
}

std::vector<std::string> HostDocument::modeNames()
{
    std::vector<std::string> names;
    for (const ModeInfo& m : Modes)
        names.push_back(m.name);
    return names;
}

HostDocument HostDocument::blank(const std::string& modeName, int width, int height, bool transparency)
{
    const ModeInfo& m = modeInfo(modeName);
    HostDocument d;
    d.mode = m.number;
    d.width = width;
    d.height = height;
    d.colourPlanes = m.colourPlanes;
    d.transparency = transparency;
    d.bytesPerSample = m.bytesPerSample;
    d.planes.assign(size_t(m.colourPlanes + (transparency ? 1 : 0)),
                    std::vector<unsigned char>(size_t(width) * size_t(height) * size_t(m.bytesPerSample)));
    return d;
}

HostDocument HostDocument::fromImage(const QImage& image, const std::string& modeName, bool keepAlpha)
{
    const ModeInfo& m = modeInfo(modeName);
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA64);
    HostDocument d = blank(modeName, rgba.width(), rgba.height(), keepAlpha && image.hasAlphaChannel());
    const int bytes = m.bytesPerSample;
    std::unique_ptr<Transform> toLab;
    if (m.model == ModeInfo::Lab)
        toLab = std::make_unique<Transform>(true);
    std::vector<uint16_t> rgbRow(size_t(d.width) * 3), labRow(size_t(d.width) * 3);
    for (int y = 0; y < d.height; ++y) {
        const auto* px = reinterpret_cast<const uint16_t*>(rgba.constScanLine(y));
        for (int x = 0; x < d.width; ++x) {
            const uint32_t r = px[4 * x], g = px[4 * x + 1], b = px[4 * x + 2], a = px[4 * x + 3];
            switch (m.model) {
            case ModeInfo::Grey:
                putSample(d.sample(0, x, y), bytes, (r * 11 + g * 16 + b * 5) / 32);
                break;
            case ModeInfo::RGB:
                putSample(d.sample(0, x, y), bytes, r);
                putSample(d.sample(1, x, y), bytes, g);
                putSample(d.sample(2, x, y), bytes, b);
                break;
            case ModeInfo::CMYK: {
                // Inks from RGB; the host keeps CMYK planes inverted (0 is full ink).
                const uint32_t c = 65535 - r, mg = 65535 - g, ye = 65535 - b;
                const uint32_t k = std::min({c, mg, ye});
                putSample(d.sample(0, x, y), bytes, 65535 - (c - k));
                putSample(d.sample(1, x, y), bytes, 65535 - (mg - k));
                putSample(d.sample(2, x, y), bytes, 65535 - (ye - k));
                putSample(d.sample(3, x, y), bytes, 65535 - k);
                break;
            }
            case ModeInfo::Lab:
                rgbRow[3 * size_t(x)] = uint16_t(r);
                rgbRow[3 * size_t(x) + 1] = uint16_t(g);
                rgbRow[3 * size_t(x) + 2] = uint16_t(b);
                break;
            }
            if (d.transparency)
                putSample(d.sample(d.colourPlanes, x, y), bytes, a);
        }
        if (toLab) {
            cmsDoTransform(toLab->handle, rgbRow.data(), labRow.data(), cmsUInt32Number(d.width));
            for (int x = 0; x < d.width; ++x)
                for (int c = 0; c < 3; ++c)
                    putSample(d.sample(c, x, y), bytes, labRow[3 * size_t(x) + size_t(c)]);
        }
    }
    return d;
}

QImage HostDocument::toImage() const
{
    const ModeInfo& m = modeInfo(mode);
    QImage out(width, height, QImage::Format_RGBA64);
    std::unique_ptr<Transform> fromLab;
    if (m.model == ModeInfo::Lab)
        fromLab = std::make_unique<Transform>(false);
    std::vector<uint16_t> labRow(size_t(width) * 3), rgbRow(size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        auto* px = reinterpret_cast<uint16_t*>(out.scanLine(y));
        if (fromLab) {
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    labRow[3 * size_t(x) + size_t(c)] = uint16_t(getSample(sample(c, x, y), bytesPerSample));
            cmsDoTransform(fromLab->handle, labRow.data(), rgbRow.data(), cmsUInt32Number(width));
        }
        for (int x = 0; x < width; ++x) {
            uint32_t r = 0, g = 0, b = 0;
            switch (m.model) {
            case ModeInfo::Grey:
                r = g = b = getSample(sample(0, x, y), bytesPerSample);
                break;
            case ModeInfo::RGB:
                r = getSample(sample(0, x, y), bytesPerSample);
                g = getSample(sample(1, x, y), bytesPerSample);
                b = getSample(sample(2, x, y), bytesPerSample);
                break;
            case ModeInfo::CMYK: {
                const uint32_t k = 65535 - getSample(sample(3, x, y), bytesPerSample);
                auto channel = [&](int p) {
                    const uint32_t ink = 65535 - getSample(sample(p, x, y), bytesPerSample) + k;
                    return ink >= 65535 ? 0u : 65535 - ink;
                };
                r = channel(0);
                g = channel(1);
                b = channel(2);
                break;
            }
            case ModeInfo::Lab:
                r = rgbRow[3 * size_t(x)];
                g = rgbRow[3 * size_t(x) + 1];
                b = rgbRow[3 * size_t(x) + 2];
                break;
            }
            px[4 * x] = uint16_t(r);
            px[4 * x + 1] = uint16_t(g);
            px[4 * x + 2] = uint16_t(b);
            px[4 * x + 3] = transparency ? uint16_t(getSample(sample(colourPlanes, x, y), bytesPerSample)) : 65535;
        }
    }
    if (bytesPerSample == 1) {
        if (m.model == ModeInfo::Grey && !transparency)
            return out.convertToFormat(QImage::Format_Grayscale8);
        return out.convertToFormat(transparency ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    }
    if (m.model == ModeInfo::Grey && !transparency)
        return out.convertToFormat(QImage::Format_Grayscale16);
    return out;
}

} // namespace Pelor::HostEmu
