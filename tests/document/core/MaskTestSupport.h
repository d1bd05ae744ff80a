#pragma once

// Helpers of the mask and path tests: a channel with chosen samples set, the
// rectangle of a channel's non-zero samples found by a plain scan (the
// oracle of the bounds searches), and test names from case descriptions.

#include "app/Geometry.h"
#include "datastorage/channels/DataChannel.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Pelor::Test {

// Writes value into each of the samples of a channel.
template <class T>
void setSamples(DataStorage::DataChannel& channel, const std::vector<IPoint>& points, T value)
{
    for (const IPoint& p : points)
        DataStorage::setData(channel, IRect(p, ISize(1, 1)), &value, sizeof(T), DataStorage::CopyThreads::Caller);
}

// The rectangle of the non-zero samples, found by reading every sample back
// and scanning them one by one; (width, height, 0, 0) when all are zero.
template <class T>
IRect nonZeroRect(const DataStorage::DataChannel& channel)
{
    const int w = channel.width(), h = channel.height();
    std::vector<T> samples(size_t(w) * size_t(h));
    DataStorage::getData(channel, channel.rect(), samples.data(), unsigned(size_t(w) * sizeof(T)),
                         DataStorage::CopyThreads::Caller);
    IRect r(w, h, 0, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (samples[size_t(y) * size_t(w) + size_t(x)] == T(0))
                continue;
            r.left = std::min(r.left, x);
            r.top = std::min(r.top, y);
            r.right = std::max(r.right, x + 1);
            r.bottom = std::max(r.bottom, y + 1);
        }
    }
    return r;
}

// A test name from a case's `name`: letters and digits kept, the rest
// turned into underscores.
template <class Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    return caseNameOf(info.param.name);
}

} // namespace Pelor::Test
