#pragma once

// Fixtures shared by the tests of the comics and pen-and-ink styles: RGBA
// buffers from sample-photo crops and synthetic shapes, a 64-bit FNV-1a hash
// of a buffer, and the application object that signals need.

#include "tests/common/TestApplication.h"
#include "tests/common/TestSupport.h"

#include <QCoreApplication>
#include <QImage>

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Pelor::Test {

// Bytes R, G, B, A of a crop of a sample photo; empty when it cannot be read.
// Each photo is decoded once for the program: the size tables take hundreds
// of crops of the same few photos.
inline std::vector<uint8_t> photoCrop(const char* name, int left, int top, int width, int height)
{
    static std::mutex guard;
    static std::map<std::string, QImage> decoded;
    QImage image;
    {
        const std::lock_guard<std::mutex> lock(guard);
        auto found = decoded.find(name);
        if (found == decoded.end())
            found = decoded.emplace(name, QImage(QString::fromStdString(dataFile(name).string()))).first;
        image = found->second;
    }
    if (image.isNull())
        return {};
    image = image.copy(left, top, width, height).convertToFormat(QImage::Format_RGBA8888);
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        std::copy(image.constScanLine(y), image.constScanLine(y) + 4 * width, rgba.begin() + 4 * y * width);
    return rgba;
}

// Shapes on a gradient with an alpha ramp: a disc, a bar and a diagonal.
inline std::vector<uint8_t> shapesPicture(int width, int height)
{
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgba[4 * (size_t(y) * size_t(width) + size_t(x))];
            const int dx = x - width / 3, dy = y - height / 2;
            const bool disc = dx * dx + dy * dy < (height / 4) * (height / 4);
            const bool bar = x > width * 2 / 3 && x < width * 2 / 3 + 5;
            const bool below = x * height < y * width;
            p[0] = uint8_t(disc ? 220 : bar ? 20 : 90 + (x * 100) / std::max(1, width));
            p[1] = uint8_t(disc ? 60 : bar ? 30 : below ? 160 : 110);
            p[2] = uint8_t(disc ? 40 : bar ? 140 : 70 + (y * 80) / std::max(1, height));
            p[3] = uint8_t((x * 7 + y * 13) % 256);
        }
    return rgba;
}

inline uint64_t fnv1a(const std::vector<uint8_t>& bytes)
{
    uint64_t h = 14695981039346656037ull;
    for (uint8_t b : bytes) {
        h ^= b;
        h *= 1099511628211ull;
    }
    return h;
}

} // namespace Pelor::Test
