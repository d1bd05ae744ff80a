// The rebuild of the displayed plane of older raster records: tint fill,
// relief and texture normals, lighting and the source-over-tint composite,
// tile by tile.

#include "fileformat/native/PelorCacheRebuild.h"

#include "app/RandomGenerator.h"
#include "cmm/planes/PlaneConversion.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/planes/PlaneCopy.h"
#include "fileformat/native/PelorConstantTables.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Pelor::Document::FileFormat {

using DataStorage::DataChannel;
using DataStorage::PixelPlane;

namespace {

// Side of a square tile in pixels; within a tile, pixel (lx, ly) lies at ly * kTile + lx in all
// the loops below.
constexpr int kTile = DataChannel::kTileSize;
constexpr int kRedId = DataStorage::ChannelId::Red;
constexpr int kGreenId = DataStorage::ChannelId::Green;
constexpr int kBlueId = DataStorage::ChannelId::Blue;
constexpr int kAlphaId = DataStorage::ChannelId::Alpha;
// The 0x1C that colorPixel uses for red, green and blue, with one more bit. The buffer has to
// offer the alpha channel too, since the tint's coverage is kept there until relightTiles reads
// it.
constexpr uint32_t kBufferChannels = 0x201C;
// In the order of the bytes colorPixel writes, so fillColor can pair channel and byte by index.
constexpr int kColorIds[3] = {kRedId, kGreenId, kBlueId};

// The defaults are the flat unit normal, pointing straight out of the plane. Normal{} is therefore
// the answer wherever a direction is missing or too short to scale.
struct Normal {
    float x = 0;
    float y = 0;
    float z = 1;
};

// trunc(v + 0.5) at or above 0, trunc(v - 0.5) below, in float.
float nearest(float v) { return v >= 0 ? std::trunc(v + 0.5f) : std::trunc(v - 0.5f); }

uint8_t roundedByte(float v)
{
    const float r = nearest(v);
    if (!(r > 0.0f))
        return 0;
    return r >= 255.0f ? 255 : uint8_t(r);
}

Normal normalized(float x, float y, float z)
{
    const float squared = x * x + y * y + z * z;
    // Vectors shorter than about 0.003 count as flat instead of being blown up by the division.
    // The negated form also catches NaN.
    if (!(squared >= 1e-5f))
        return Normal{};
    const float length = std::sqrt(squared);
    return Normal{x / length, y / length, z / length};
}

// The colour lit by the unit normal; only the brightness changes.
void light(const uint8_t in[3], const Normal& n, uint8_t out[3])
{
    // Indexed x, y, z like the fields of Normal.
    const std::array<float, 3>& l = BumpLightDirection();
    // Diffuse part: the cosine between normal and light, held at 0 for surfaces turned away from
    // the light.
    const float f = std::max(0.0f, n.z * l[2] + n.x * l[0] + n.y * l[1]);
    // The z part of the light mirrored about the normal, 2(n·l)n - l, which is how directly the
    // reflection goes to a viewer looking straight down.
    const float e = std::max(0.0f, 2.0f * f * n.z - l[2]);
    const float r = float(in[0]) / 255.0f;
    const float g = float(in[1]) / 255.0f;
    const float b = float(in[2]) / 255.0f;
    // 0.602 is the neutral point: a diffuse value of 0.602 leaves the brightness as it was, 1
    // raises it by 0.199 and 0 lowers it by 0.301.
    float luma = (f - 0.602f) * 0.5f + (0.299f * r + 0.587f * g + 0.114f * b);
    // The power keeps the highlight narrow: 0.9 gives only about 0.03. For e up to 1, the min
    // keeps the highlight from lifting luma past 1.
    if (e > 0.0f)
        luma += std::pow(e, 32.0f) * std::min(1.0f - luma, 0.8f * luma);
    // Both colour differences come from the unlit colour and are joined to the new luma below,
    // which is what keeps the hue. Their weights sum to 0, so a grey stays grey.
    const float cb = -0.16874f * r - 0.33126f * g + 0.5f * b;
    const float cr = 0.5f * r - 0.41869f * g - 0.08131f * b;
    const float rgb[3] = {luma + 1.402f * cr, luma - 0.34414f * cb - 0.71414f * cr, luma + 1.772f * cb};
    for (int i = 0; i < 3; ++i) {
        // Strong colours can leave 0 to 1 once luma has moved; the clamp must come before the cast
        // to a byte.
        const float v = std::min(1.0f, std::max(0.0f, rgb[i]));
        out[i] = uint8_t(std::trunc(v * 255.0f + 0.5f));
    }
}

// The colour as one 8-bit red, green, blue pixel in the buffer's profile.
void colorPixel(const DataStorage::ColorExchange& color, const PixelPlane& buffer, uint8_t out[3])
{
    // Three bytes per pixel, so out needs room for exactly these three. The colour is converted to
    // the buffer's profile because the tint is mixed there with bytes already in it.
    const DataStorage::PixelFormat format(DataStorage::ChannelSet(0x1C), DataStorage::ElementType::UInt8);
    color.convertTo(format, CMM::profileOf(buffer.profile()), out, DataStorage::sXFormOptions());
}

// Fills the three colour channels with a diagonal ramp from color1 at the top left to color2 at
// the bottom right; alpha is left to the caller.
void fillTintGradient(PixelPlane& buffer, const DataStorage::ColorExchange& color1,
                      const DataStorage::ColorExchange& color2, float balance)
{
    uint8_t c1[3];
    uint8_t c2[3];
    colorPixel(color1, buffer, c1);
    colorPixel(color2, buffer, c2);
    const int w = buffer.width();
    const int h = buffer.height();
    // A positive balance moves the start of the ramp and a negative one its end. With a width of
    // 101, balance 0.5 runs from x0 = 50 to x1 = 100, and balance -0.5 from 0 to 50.
    const float start = balance > 0 ? balance : 0.0f;
    const float end = balance < 0 ? 1.0f + balance : 1.0f;
    int x0 = int(nearest(float(w - 2) * start));
    const int x1 = int(nearest(float(w - 1) * end));
    int y0 = int(nearest(float(h - 2) * start));
    const int y1 = int(nearest(float(h - 1) * end));
    // Keeps the divisors in t from being 0. In a plane one pixel wide both ends are 0, and x0
    // becomes -1.
    if (x0 >= x1)
        x0 = x1 - 1;
    if (y0 >= y1)
        y0 = y1 - 1;

    // A fixed seed, with one draw for each pixel inside the plane in tile order. Walking the
    // pixels in another order, or drawing for those outside, would hand each pixel different
    // noise.
    RandomGenerator random(0);
    DataChannel* channels[3] = {buffer.channelForWrite(kRedId), buffer.channelForWrite(kGreenId),
                                buffer.channelForWrite(kBlueId)};
    const ISize& tiles = buffer.sizeInTiles();
    for (int ty = 0; ty < tiles.h; ++ty) {
        for (int tx = 0; tx < tiles.w; ++tx) {
            const int number = channels[0]->tileNumber(tx, ty);
            DataChannel::TileReadWrite access[3] = {{channels[0], number, 0},
                                                    {channels[1], number, 0},
                                                    {channels[2], number, 0}};
            for (int ly = 0; ly < kTile; ++ly) {
                const int y = ty * kTile + ly;
                for (int lx = 0; lx < kTile; ++lx) {
                    const int x = tx * kTile + lx;
                    // Tiles at the right and bottom edges reach past the plane; their surplus
                    // pixels are neither written nor given a draw.
                    if (x >= w || y >= h)
                        continue;
                    // Mean of the two axes, clamped only after averaging. In a 101 by 101 plane at
                    // balance 0, both the centre and the top right corner give 0.5.
                    float t = (float(x - x0) / float(x1 - x0) + float(y - y0) / float(y1 - y0)) * 0.5f;
                    t = std::min(1.0f, std::max(0.0f, t));
                    // One draw serves all three colours, so the noise shifts them alike. A
                    // remainder of 7 gives (7 - 5) / 5 * 0.4 = 0.16 of a byte step, added before
                    // rounding.
                    const float noise = float(random.next() % 11 - 5) / 5.0f * 0.4f;
                    for (int c = 0; c < 3; ++c) {
                        const float v = float(c1[c]) * (1.0f - t) + float(c2[c]) * t + noise;
                        static_cast<uint8_t*>(access[c].data())[ly * kTile + lx] = roundedByte(v);
                    }
                }
            }
        }
    }
}

// What the relighting reads: the source (absent: null), the relief heights
// (flat: null) and the texture.
struct ReliefLightingContext {
    // Red, green, blue, alpha, either all set or all null; relightTiles tests only the first. The
    // pointers are borrowed from the caller's vector.
    const DataChannel* source[4] = {};
    // Set only together with the source, and only for float heights of the output's size.
    const DataChannel* relief = nullptr;
    // Rows of textureWidth bytes without padding, borrowed from a vector that must outlive the
    // relighting.
    const uint8_t* texture = nullptr;
    int textureWidth = 0;
    int textureHeight = 0;
    // A divisor in textureIndex; finite and above 0 whenever a texture is set.
    float scale = 1;
    // Not checked when it is set; its users ask for depth > 0, which also turns NaN into no
    // relief.
    float depth = 0;
};

// A texture coordinate: nearest(position / scale) taken modulo the size. A
// scale so small that the quotient passes the float range (a file's value)
// gives no coordinate: the texture's first.
int textureIndex(int position, float scale, int size)
{
    // With scale 2 and size 3, position 7 gives 3.5, rounds to 4 and wraps to 1. An infinite
    // quotient makes fmod return NaN, which the next test catches.
    double m = std::fmod(double(nearest(float(position) / scale)), double(size));
    if (!std::isfinite(m))
        return 0;
    // fmod keeps the sign of its first operand, so position -1 at scale 1 and size 4 gives -1 and
    // becomes 3: the texture repeats to the left and above too.
    if (m < 0)
        m += size;
    const int index = int(m);
    return index < size ? index : 0;
}

Normal textureNormal(const ReliefLightingContext& context, int x, int y)
{
    if (!context.texture || !(context.depth > 0))
        return Normal{};
    const int tw = context.textureWidth;
    const int th = context.textureHeight;
    auto at = [&](int px, int py) {
        return float(context.texture[size_t(textureIndex(py, context.scale, th)) * size_t(tw) +
                                     size_t(textureIndex(px, context.scale, tw))]);
    };
    // Left minus right and above minus below, so the normal leans away from the brighter side.
    // Neighbours wrap through textureIndex, and a repeated texture has no seam in its slopes.
    const float a = at(x - 1, y) - at(x + 1, y);
    const float b = at(x, y - 1) - at(x, y + 1);
    // A greater depth makes z smaller and the slopes steeper. At depth 1, a difference of 255 on
    // one axis tilts the normal by 45 degrees.
    const float z = 255.0f / context.depth;
    return normalized(a, b, z);
}

// A height of the neighbourhood in tile coordinates (one step outside the
// centre tile at most); a neighbour outside the plane is the pixel itself.
float heightAt(const DataChannel::TileNeighbourhood& hood, int lx, int ly)
{
    // The chain picks one neighbour only, so lx and ly may not both lie outside the tile; a
    // diagonal step would index past the tile's data.
    int which = DataChannel::TileNeighbourhood::Centre;
    if (lx < 0) {
        which = DataChannel::TileNeighbourhood::Left;
        lx += kTile;
    } else if (lx >= kTile) {
        which = DataChannel::TileNeighbourhood::Right;
        lx -= kTile;
    } else if (ly < 0) {
        which = DataChannel::TileNeighbourhood::Above;
        ly += kTile;
    } else if (ly >= kTile) {
        which = DataChannel::TileNeighbourhood::Below;
        ly -= kTile;
    }
    const auto* data = static_cast<const float*>(hood[which].data());
    if (!data)
        return 0.0f;
    const float h = data[ly * kTile + lx];
    // A height that is not finite counts as 0, so that one bad value does not spread NaN into the
    // normals around it.
    return std::isfinite(h) ? h : 0.0f;
}

// Works in place: on entry the buffer holds the tint's colour and coverage, on return the finished
// pixels. Each pixel's tint is therefore read before its result is written, and no pixel reads its
// neighbours in the buffer.
void relightTiles(PixelPlane& buffer, const ReliefLightingContext& context)
{
    const int w = buffer.width();
    const int h = buffer.height();
    DataChannel* channels[4] = {buffer.channelForWrite(kRedId), buffer.channelForWrite(kGreenId),
                                buffer.channelForWrite(kBlueId), buffer.channelForWrite(kAlphaId)};
    const bool hasSource = context.source[0] != nullptr;
    const bool hasTexture = context.texture != nullptr;
    DataChannel::TileNeighbourhood hood(context.relief);
    const ISize& tiles = buffer.sizeInTiles();
    for (int ty = 0; ty < tiles.h; ++ty) {
        for (int tx = 0; tx < tiles.w; ++tx) {
            // One number serves the buffer's channels and the source's, which works because
            // sourceChannels accepts only a source of the same size.
            const int number = channels[0]->tileNumber(tx, ty);
            DataChannel::TileReadWrite out[4] = {
                {channels[0], number, 0}, {channels[1], number, 0}, {channels[2], number, 0}, {channels[3], number, 0}};
            uint8_t* o[4];
            for (int c = 0; c < 4; ++c)
                o[c] = static_cast<uint8_t*>(out[c].data());
            // Declared outside the if so that the accesses last as long as the pointers in s that
            // were taken from them.
            DataChannel::TileReadOnly in[4];
            const uint8_t* s[4] = {};
            if (hasSource)
                for (int c = 0; c < 4; ++c) {
                    in[c] = DataChannel::TileReadOnly(context.source[c], number);
                    s[c] = static_cast<const uint8_t*>(in[c].data());
                }
            if (context.relief)
                hood.switchTo(IPoint(tx, ty));
            for (int ly = 0; ly < kTile; ++ly) {
                const int y = ty * kTile + ly;
                if (y >= h)
                    break;
                for (int lx = 0; lx < kTile; ++lx) {
                    const int x = tx * kTile + lx;
                    if (x >= w)
                        break;
                    const int i = ly * kTile + lx;
                    const unsigned sourceAlpha = hasSource ? s[3][i] : 0;
                    const unsigned tintAlpha = o[3][i];
                    const Normal texture = textureNormal(context, x, y);
                    // Nothing covers this pixel. The colour bytes are cleared along with alpha, so
                    // leftover tint does not reach the output.
                    if (hasTexture && sourceAlpha == 0 && tintAlpha == 0) {
                        o[0][i] = o[1][i] = o[2][i] = o[3][i] = 0;
                        continue;
                    }
                    uint8_t lit[3] = {0, 0, 0};
                    if (sourceAlpha != 0) {
                        float p = 0;
                        float r = 0;
                        if (context.relief) {
                            const float centre = heightAt(hood, lx, ly);
                            // At the plane's border the pixel's own height replaces the missing
                            // neighbour, which halves the slope there instead of making a cliff.
                            const float left = x > 0 ? heightAt(hood, lx - 1, ly) : centre;
                            const float right = x + 1 < w ? heightAt(hood, lx + 1, ly) : centre;
                            const float above = y > 0 ? heightAt(hood, lx, ly - 1) : centre;
                            const float below = y + 1 < h ? heightAt(hood, lx, ly + 1) : centre;
                            p = left - right;
                            r = above - below;
                        }
                        // The 1 under the root is the normal's z before scaling, so the length is
                        // at least 1 and level ground gives exactly (0, 0, 1).
                        const float length = std::sqrt(p * p + r * r + 1.0f);
                        Normal n{p / length, r / length, 1.0f / length};
                        // Adds the tilts of relief and texture. Taking 1 from the texture's z
                        // makes a flat texture normal add nothing.
                        if (hasTexture && context.depth > 0)
                            n = normalized(n.x + texture.x, n.y + texture.y, texture.z - 1.0f + n.z);
                        const uint8_t colour[3] = {s[0][i], s[1][i], s[2][i]};
                        light(colour, n, lit);
                        // Without tint, or under an opaque source, the tint cannot show, so the
                        // lit source is stored with its own alpha and the mixing is skipped.
                        if (tintAlpha == 0 || sourceAlpha == 255) {
                            o[0][i] = lit[0];
                            o[1][i] = lit[1];
                            o[2][i] = lit[2];
                            o[3][i] = uint8_t(sourceAlpha);
                            continue;
                        }
                    } else if (!hasTexture) {
                        // No source and no texture: the tint already in the buffer is the result,
                        // unlit.
                        continue;
                    }
                    uint8_t tint[3] = {o[0][i], o[1][i], o[2][i]};
                    if (hasTexture) {
                        // The tint follows the texture's normal alone; the relief heights shape
                        // only the source.
                        const uint8_t unlit[3] = {tint[0], tint[1], tint[2]};
                        light(unlit, texture, tint);
                    }
                    // Source over tint, with colours not multiplied by alpha. Source alpha 128
                    // over tint alpha 200 gives coverage 228; a lit 100 over a tint of 50 gives
                    // (12800 + 4980) / 228 = 77. One of the alphas is above 0 on every path to
                    // here, so the divisor is too.
                    const unsigned coverage = sourceAlpha + tintAlpha - sourceAlpha * tintAlpha / 255;
                    const unsigned k = (255 - sourceAlpha) * tintAlpha;
                    for (int c = 0; c < 3; ++c)
                        o[c][i] = uint8_t(std::min(255u, (sourceAlpha * lit[c] + tint[c] * k / 255) / coverage));
                    o[3][i] = uint8_t(coverage);
                }
            }
        }
    }
}

void fillChannel(PixelPlane& plane, int id, uint8_t value)
{
    // A channel the plane does not have is passed over.
    if (DataChannel* channel = plane.channelForWrite(id))
        channel->fillRect(channel->rect(), &value);
}

void fillColor(PixelPlane& buffer, const uint8_t color[3])
{
    for (int c = 0; c < 3; ++c)
        fillChannel(buffer, kColorIds[c], color[c]);
}

// The source's red, green, blue and alpha as 8-bit channels of the output's
// size; false when the source is absent.
bool sourceChannels(const PostProcessingCacheParams& params, const ISize& size, std::vector<DataChannel>& out)
{
    const PixelPlane* source = params.source.get();
    if (!source || source->width() <= 0 || source->height() <= 0 || source->size().w != size.w ||
        source->size().h != size.h)
        return false;
    // The order fixes the indices: source[3] is read as alpha by the caller. On a false return out
    // may already hold some channels, so its contents count only when the result is true.
    for (int id : {kRedId, kGreenId, kBlueId, kAlphaId}) {
        const DataChannel* channel = source->channel(id);
        if (!channel || !DataStorage::isStandardElementType(channel->elementType()))
            return false;
        if (channel->elementType() == DataStorage::ElementType::UInt8)
            out.emplace_back(*channel);
        else
            out.emplace_back(*channel, DataStorage::ElementType::UInt8);
    }
    return true;
}

// Judges by uniform tiles only: a tile that is not uniform counts as visible without a look at its
// pixels.
bool isTransparent(const DataChannel& alpha)
{
    for (int t = 0; t < alpha.tileCount(); ++t) {
        if (!alpha.isTileUniform(t))
            return false;
        // Starts at 1, so a value left unwritten would count as visible.
        uint8_t value = 1;
        alpha.tileValue(t, &value);
        if (value != 0)
            return false;
    }
    return true;
}

} // namespace

// Fills a scratch buffer with the tint, relights it with the source on top, and copies the result
// converted into the output. Two shortcuts leave earlier: nothing to show at all, and a plain tint
// that needs no lighting.
void RebuildPostProcessingCache(const PostProcessingCacheParams& params, PixelPlane& output,
                                DataStorage::tBufferMgr<PixelPlane>& buffers)
{
    using Flag = PostProcessingCacheParams::Flag;
    const IRect all = output.rect();
    std::vector<DataChannel> source;
    const bool present = sourceChannels(params, output.size(), source);
    // A source that is present but fully transparent can still be skipped below, which is why the
    // two are kept apart.
    const bool visible = present && !isTransparent(source[3]);
    // Capped at 1, and 0 when not finite. A negative value stays negative and later fails the
    // opacity > 0 test, so no tint is laid.
    const float opacity = std::isfinite(params.tintOpacity) ? std::min(1.0f, params.tintOpacity) : 0.0f;
    const bool tint = (params.flags & Flag::Tint) != 0;
    const DataChannel* texture = params.texture.get();
    // Gathers what textureIndex and the byte copy rely on: a size above 0, 8-bit elements, and a
    // finite scale above 0 to divide by.
    const bool textureUsable = (params.flags & Flag::TextureRelief) && texture && texture->width() > 0 &&
                               texture->height() > 0 && texture->elementType() == DataStorage::ElementType::UInt8 &&
                               std::isfinite(params.textureScale) && params.textureScale > 0;

    if (!visible) {
        // With no visible source, any one of these is enough: no flags, a tint of practically no
        // opacity, or a texture relief whose texture cannot be used.
        const bool nothing = params.flags == 0 || (tint && std::fabs(opacity) <= 1e-6f) ||
                             ((params.flags & Flag::TextureRelief) && !textureUsable);
        if (nothing) {
            for (int id = 1; id <= DataStorage::ChannelId::MaxId; ++id)
                if (output.hasChannel(id))
                    output.channelForWrite(id)->fillRect(all, nullptr);
            return;
        }
    }

    PixelPlane& buffer = *buffers.GetBuffer(QStringLiteral("cachePP"), DataStorage::ElementType::UInt8,
                                            output.size(), DataStorage::ChannelSet(kBufferChannels), true);
    if (tint && opacity > 0) {
        uint8_t color[3];
        // The two ends are solid colours and bypass the ramp with its noise; at balance 1 the ramp
        // would still let color2 into the last row and column.
        if (params.gradientBalance == 1.0f) {
            colorPixel(params.color1, buffer, color);
            fillColor(buffer, color);
        } else if (params.gradientBalance == -1.0f) {
            colorPixel(params.color2, buffer, color);
            fillColor(buffer, color);
        } else {
            fillTintGradient(buffer, params.color1, params.color2, params.gradientBalance);
        }
        // The opacity becomes the tint's coverage: 0.5 is stored as 128.
        fillChannel(buffer, kAlphaId, uint8_t(std::trunc(opacity * 255.0f + 0.5f)));
    } else {
        // Zero coverage tells relightTiles that there is no tint, so visible source pixels are
        // stored lit and unmixed.
        fillChannel(buffer, kAlphaId, 0);
    }

    ReliefLightingContext context;
    // Must live until relightTiles returns, as context.texture points into it.
    std::vector<uint8_t> textureBytes;
    // Pointers into the vector, which may not grow after this.
    if (present)
        for (int c = 0; c < 4; ++c)
            context.source[c] = &source[size_t(c)];
    const DataChannel* relief = params.relief.get();
    // Heights of another type or size are ignored and the source is lit as flat.
    if (present && relief && relief->elementType() == DataStorage::ElementType::Float &&
        relief->width() == output.width() && relief->height() == output.height())
        context.relief = relief;
    if (textureUsable) {
        textureBytes.resize(size_t(texture->width()) * size_t(texture->height()));
        DataStorage::getData(*texture, texture->rect(), textureBytes.data(), unsigned(texture->width()));
        context.texture = textureBytes.data();
        context.textureWidth = texture->width();
        context.textureHeight = texture->height();
        context.scale = params.textureScale;
        context.depth = params.textureDepth;
    } else if (!present) {
        // Neither source nor texture: the tint alone is the result and goes out without passing
        // through the light.
        DataStorage::copyConverted(output, buffer, all, IPoint(0, 0));
        return;
    }
    relightTiles(buffer, context);
    DataStorage::copyConverted(output, buffer, all, IPoint(0, 0));
}

} // namespace Pelor::Document::FileFormat
