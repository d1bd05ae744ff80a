#pragma once

// Shared pieces of the resampling templates: Keys' cubic kernel, the conversion of a filtered value, and the views of the images they
// read and write (planes; pyramids read and write their current level).

#include "datastorage/channels/DataChannel.h"
#include "datastorage/conversions/SampleConversion.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/planes/PixelPlane.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace Pelor::DataStorage {

namespace Resample {

// Keys' cubic convolution kernel with a = -0.75 at the distance r >= 0, in
// single precision; 0 from r = 2 on.
inline float keys(float r)
{
    if (r < 1.0f)
        return 1.25f * r * r * r - 2.25f * r * r + 1.0f;
    if (r < 2.0f)
        return -0.75f * r * r * r + 3.75f * r * r - 6.0f * r + 3.0f;
    return 0.0f;
}

// The channels the plane forms process: ids 1 to 30; the pyramid forms:
// ids 1 to 17.
inline constexpr uint32_t kPyramidChannels = 0x3FFFEu;

// A filtered value as a sample: integers round half away from zero and
// saturate; floats pass, clamped to 0..1 with clampFloat (NaN stays NaN).
template <class T>
inline T fromFiltered(float v, bool clampFloat)
{
    if constexpr (std::is_same_v<T, float>) {
        if (clampFloat) {
            if (v < 0.0f)
                return 0.0f;
            if (v > 1.0f)
                return 1.0f;
        }
        return v;
    } else {
        constexpr float full = std::is_same_v<T, unsigned char> ? 255.0f : 65535.0f;
        const float r = v >= 0.0f ? v + 0.5f : v - 0.5f;
        if (!(r >= 1.0f)) // below 1 (and NaN): truncates to 0 or is negative
            return 0;
        if (r >= full)
            return T(full);
        return T(int32_t(r));
    }
}

// Read access to a plane for the templates.
class PlaneSource {
public:
    static constexpr uint32_t kChannels = kPlaneChannels;

    explicit PlaneSource(const PixelPlane& plane) : plane_(plane) {}
    ISize size() const { return plane_.size(); }
    ChannelSet channels(ChannelSet mask) const { return plane_.presentChannels(mask); }
    const DataChannel* channel(int id) const { return plane_.channel(id); }
    const void* object() const { return &plane_; }

private:
    const PixelPlane& plane_;
};

// Write access to a plane for the templates.
class PlaneTarget {
public:
    explicit PlaneTarget(PixelPlane& plane) : plane_(plane) {}
    ISize size() const { return plane_.size(); }
    DataChannel* channelForWrite(int id) const { return plane_.channelForWrite(id); }
    DataChannel* channelForOverwrite(int id) const { return plane_.channelForOverwrite(id); }
    const DataChannel* channel(int id) const { return plane_.channel(id); }
    const void* object() const { return &plane_; }

private:
    PixelPlane& plane_;
};

// Read access to a pyramid's current level, which the pyramid brings up to
// date from the authoritative level as it is read (hence the cast: reading
// fills the pyramid's caches).
class PyramidSource {
public:
    static constexpr uint32_t kChannels = kPyramidChannels;

    explicit PyramidSource(const DataPyramid& pyramid) : pyramid_(const_cast<DataPyramid&>(pyramid)) {}
    ISize size() const { return pyramid_.isEmpty() ? ISize() : level().size(); }
    ChannelSet channels(ChannelSet mask) const
    {
        return pyramid_.isEmpty() ? ChannelSet() : level().presentChannels(mask);
    }
    const DataChannel* channel(int id) const
    {
        return pyramid_.isEmpty() || !level().hasChannel(id) ? nullptr : pyramid_.channel(id);
    }
    const void* object() const { return &pyramid_; }

private:
    const DataPyramid::Level& level() const { return pyramid_.level(pyramid_.currentLevel()); }

    DataPyramid& pyramid_;
};

// Write access to a pyramid's current level; writes mark the other levels out
// of date.
class PyramidTarget {
public:
    explicit PyramidTarget(DataPyramid& pyramid) : pyramid_(pyramid) {}
    ISize size() const { return pyramid_.isEmpty() ? ISize() : level().size(); }
    DataChannel* channelForWrite(int id) const { return pyramid_.channelForWrite(id); }
    DataChannel* channelForOverwrite(int id) const { return pyramid_.channelForOverwrite(id); }
    // The channel as the level holds it, for type checks.
    const DataChannel* channel(int id) const { return pyramid_.isEmpty() ? nullptr : level().slot(id); }
    const void* object() const { return &pyramid_; }

private:
    const DataPyramid::Level& level() const { return pyramid_.level(pyramid_.currentLevel()); }

    DataPyramid& pyramid_;
};

inline PlaneSource sourceView(const PixelPlane& plane)
{
    return PlaneSource(plane);
}
inline PyramidSource sourceView(const DataPyramid& pyramid)
{
    return PyramidSource(pyramid);
}
inline PlaneTarget targetView(PixelPlane& plane)
{
    return PlaneTarget(plane);
}
inline PyramidTarget targetView(DataPyramid& pyramid)
{
    return PyramidTarget(pyramid);
}

// Throws std::invalid_argument unless every id of the set has a channel of
// element type T in the source and in the target.
template <class T, class Source, class Target>
void requireChannels(const char* what, const Source& src, const Target& dst, ChannelSet set)
{
    constexpr int type = elementCodeOf<T>();
    for (int id = 0; id < 32; ++id) {
        if (!set.contains(id))
            continue;
        const DataChannel* s = src.channel(id);
        const DataChannel* d = dst.channel(id);
        if (!s || s->elementType() != type || !d || d->elementType() != type)
            throw std::invalid_argument(std::string(what) + ": channel " + std::to_string(id) +
                                        " missing or not of the template's element type");
    }
}

} // namespace Resample

} // namespace Pelor::DataStorage
