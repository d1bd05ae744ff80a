#pragma once

// The real program under the host emulator: a fixture that makes sessions
// with the program as slave, test images, and the expected result of a
// 16-bit or float document that goes through the program's 8-bit image.

#include "tools/hostemu/HostSession.h"

#include "datastorage/core/ProgressData.h"
#include "filter/styles/StyleCodes.h"
#include "filter/styles/pen/OutlineFilter.h"
#include "filter/window/PluginUISupport.h"

#include "tests/common/TestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace Pelor::HostEmu::Test {

using namespace std::chrono_literals;

using Pelor::Test::readText;

// A test image with every byte value in every channel and some transparency.
inline QImage testImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            row[4 * x] = uchar(x * 7 + y);
            row[4 * x + 1] = uchar(x + y * 3);
            row[4 * x + 2] = uchar(x * y);
            row[4 * x + 3] = uchar(255 - (x + y) % 256);
        }
    }
    return image;
}

// What a 16-bit or float document without colour conversion becomes through
// the program's 8-bit image: each host sample to the program's sample type
// and back, as the host transfer and the sample conversions define them.
inline HostDocument through8Bits(HostDocument d)
{
    for (int p = 0; p < d.planeCount(); ++p)
        for (int y = 0; y < d.height; ++y)
            for (int x = 0; x < d.width; ++x) {
                if (d.bytesPerSample == 2) {
                    const uint32_t h = d.at<uint16_t>(p, x, y);
                    const uint32_t program = (std::min<uint32_t>(h, 32768) * 65535 + 16384) / 32768;
                    const uint32_t eight = uint32_t(std::floor(program * 255.0 / 65535.0 + 0.5));
                    d.set<uint16_t>(p, x, y, uint16_t((eight * 257 * 32768 + 32767) / 65535));
                } else if (d.bytesPerSample == 4) {
                    const float t = d.at<float>(p, x, y) * 255.0f + 0.5f;
                    const uint32_t eight = !(t >= 0.0f) ? 0 : t >= 255.0f ? 255 : uint32_t(t);
                    d.set<float>(p, x, y, float(eight) * (1.0f / 255.0f));
                }
            }
    return d;
}

// An item of the host's parameter tree, as the host stores it.
inline std::string treeItem(const char* key, const std::string& value)
{
    return std::string("z\n{\n    v \"") + value + "\"\n    n " + key + "\n    t 0x6C6F6E67\n    f 0\n}\n";
}

// A painting of an 8-bit RGB document at its own size, in this process:
// `paint` turns the document's RGBA bytes into the painting's (alpha
// already copied). The transparency plane is kept.
template <class Paint>
HostDocument paintedHere(const HostDocument& d, Paint paint)
{
    const size_t pixels = size_t(d.width) * size_t(d.height);
    std::vector<uint8_t> source(pixels * 4), painted(pixels * 4);
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            uint8_t* px = &source[(size_t(y) * size_t(d.width) + size_t(x)) * 4];
            for (int p = 0; p < 3; ++p)
                px[p] = d.at<uint8_t>(p, x, y);
            px[3] = d.transparency ? d.at<uint8_t>(3, x, y) : 255;
        }
    for (size_t i = 3; i < source.size(); i += 4)
        painted[i] = source[i];
    paint(source.data(), painted.data());
    HostDocument out = d;
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x)
            for (int p = 0; p < 3; ++p)
                out.set<uint8_t>(p, x, y, painted[(size_t(y) * size_t(d.width) + size_t(x)) * 4 + size_t(p)]);
    return out;
}

// Pen and ink's Default preset: what stored options that name the style
// alone ask for.
inline OutlineParams defaultPenAndInk()
{
    Pelor::StyleRecords records;
    Pelor::WindowSupport::presetToRecord(Pelor::Filter::StylePenInk, Pelor::WindowSupport::newPresetRecord(), records);
    return records.penInk;
}

// The pen-and-ink painting of an 8-bit RGB document: what the program paints
// when the document needs no scaling and no colour conversion.
inline HostDocument penAndInk(const HostDocument& d, const OutlineParams& params = defaultPenAndInk())
{
    return paintedHere(d, [&](const uint8_t* source, uint8_t* painted) {
        Pelor::DataStorage::ProgressData progress;
        EXPECT_TRUE(Outline::Filter(nullptr, params, source, painted, Pelor::ISize(d.width, d.height), &progress,
                                    nullptr));
    });
}

class HostEmulator : public ::testing::Test {
public:
    SessionOptions options()
    {
        SessionOptions o;
        o.slavePath = PELOR_PROGRAM;
        o.workDirectory = Pelor::Test::makeTempDir("hostemu").string();
        o.answerTimeout = 30s;
        o.environment.emplace_back("QT_QPA_PLATFORM", "offscreen");
        return o;
    }
    // A session whose host keeps a parameter tree choosing pen and ink,
    // unless the test gives another.
    std::unique_ptr<HostSession> session(SessionOptions o, HostDocument d)
    {
        auto s = std::make_unique<HostSession>(std::move(o), std::move(d));
        s->parameterText = treeItem("kAPm", "Pen & Ink");
        return s;
    }
    static std::string channelLog(HostSession& s) { return readText(s.channelLogPath()); }
    static HostDocument smallDocument() { return HostDocument::fromImage(testImage(70, 50), "rgb8", false); }
};

} // namespace Pelor::HostEmu::Test
