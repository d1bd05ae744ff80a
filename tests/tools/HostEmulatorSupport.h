#pragma once

// The real program under the host emulator: a fixture that makes sessions
// with the program as slave, test images, and the expected result of a
// 16-bit or float document that goes through the program's 8-bit image.

#include "tools/hostemu/HostSession.h"

#include "tests/common/TestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace Pelor::HostEmu::Test {

using namespace std::chrono_literals;

inline std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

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
    for (auto& plane : d.planes) {
        for (size_t i = 0; i < plane.size(); i += size_t(d.bytesPerSample)) {
            unsigned char* at = &plane[i];
            if (d.bytesPerSample == 2) {
                uint16_t h;
                std::memcpy(&h, at, 2);
                const uint32_t program = uint32_t(std::min<uint16_t>(h, 32768)) * 65535 / 32768;
                const uint32_t eight = (program + 127) / 257;
                h = uint16_t(eight * 257 * 32768 / 65535);
                std::memcpy(at, &h, 2);
            } else if (d.bytesPerSample == 4) {
                float f;
                std::memcpy(&f, at, 4);
                const float t = f * 255.0f + 0.5f;
                const uint32_t eight = !(t >= 0.0f) ? 0 : t >= 255.0f ? 255 : uint32_t(t);
                f = float(eight) * (1.0f / 255.0f);
                std::memcpy(at, &f, 4);
            }
        }
    }
    return d;
}

class HostEmulator : public ::testing::Test {
protected:
    SessionOptions options()
    {
        SessionOptions o;
        o.slavePath = PELOR_PROGRAM;
        o.workDirectory = Pelor::Test::makeTempDir("hostemu").string();
        o.answerTimeout = 30s;
        o.environment.emplace_back("QT_QPA_PLATFORM", "offscreen");
        return o;
    }
    std::unique_ptr<HostSession> session(SessionOptions o, HostDocument d)
    {
        return std::make_unique<HostSession>(std::move(o), std::move(d));
    }
    static std::string channelLog(HostSession& s) { return readText(s.channelLogPath()); }
    static HostDocument smallDocument() { return HostDocument::fromImage(testImage(70, 50), "rgb8", false); }
};

} // namespace Pelor::HostEmu::Test
