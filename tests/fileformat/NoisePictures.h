#pragma once

// Pictures of the kinds that weigh a PNG writer's choice between zlib's
// run-length matching and the level's search: noise of two and of more
// values, random-threshold dithers of a smooth picture, two-valued
// textures, tokens with noise in the alpha channel, bytes that repeat just
// past the deflate window, noise of every byte value, a random-threshold
// dither of a grey ramp, a small tile of random pixels repeated, and, as the
// other side, a photograph's smooth fields with grain; in every colour type
// (grey, grey and alpha, RGB, RGBA) at 8 and 16 bits. Most are a few hundred
// KiB of filtered rows; the larger tile and noise are several pieces of the
// writer's deflate. The same samples for the same kind and seed.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace Pelor::Test {

struct NoisePicture {
    enum class Kind {
        TwoValuedNoise,   // every sample low or high at random (all channels)
        ManyValuedNoise,  // every sample one of `values` levels at random
        Dither,           // a smooth field thresholded against random levels, to low or high
        NoiseStretches,   // two-valued noise in 35 % of 512-byte stretches, 64-byte two-valued tokens between
        AlphaNoise,       // two-valued tokens in the colour, two-valued noise in the alpha
        PastTheWindow,    // two-valued noise repeating 33,000 bytes later, 1 % changed
        Photo,            // smooth fields with a fine grain: residues once filtered
        RampDither,       // a ramp from low at the left to high at the right thresholded against random levels
        Tile,             // a tile of tileWidth x tileHeight random samples laid over and over
    };
    const char* name;
    Kind kind;
    uint32_t set;   // channel set: 0x2 grey, 0x2002 grey and alpha, 0x1C RGB, 0x201C RGBA
    int type;       // -1: 8 bits, -2: 16 bits
    int width, height;
    int low = 0, high = 255; // the two values (8-bit levels)
    int values = 2;          // the levels of ManyValuedNoise
    int tileWidth = 7, tileHeight = 13; // the tile of Tile, in pixels
};

// The picture's samples at 16 bits (an 8-bit level v as v * 257), pixels
// packed in rows, channels in the set's order (alpha last).
inline std::vector<uint16_t> noisePictureSamples(const NoisePicture& p, uint32_t seed)
{
    const int channels = (p.set & 0x1C ? 3 : 1) + (p.set & 0x2000 ? 1 : 0);
    const bool alpha = (p.set & 0x2000) != 0;
    const size_t count = size_t(p.width) * size_t(p.height) * size_t(channels);
    const bool wide = p.type == -2;
    std::mt19937 random(seed);
    const auto level = [](int v) { return uint16_t(v * 257); };
    const auto twoValued = [&] { return level(random() & 1 ? p.high : p.low); };
    // A pool of 32 tokens of 64 bytes, each byte low or high at random,
    // laid one after another.
    std::vector<uint8_t> tokens(32 * 64);
    for (uint8_t& b : tokens)
        b = uint8_t(random() & 1 ? p.high : p.low);
    size_t tokenAt = 0, tokenLeft = 0;
    const auto tokenByte = [&] {
        if (tokenLeft == 0) {
            tokenAt = size_t(random() % 32) * 64;
            tokenLeft = 64;
        }
        --tokenLeft;
        return tokens[tokenAt++];
    };
    std::vector<uint16_t> out(count);
    // The samples as bytes in the file (16-bit samples big-endian): the
    // kinds laid out by the byte are made as bytes and put together.
    const auto fromBytes = [&](const std::vector<uint8_t>& bytes) {
        for (size_t i = 0; i < count; ++i)
            out[i] = wide ? uint16_t(bytes[2 * i] << 8 | bytes[2 * i + 1]) : level(bytes[i]);
    };
    const size_t byteCount = count * (wide ? 2 : 1);
    switch (p.kind) {
    case NoisePicture::Kind::TwoValuedNoise:
        for (uint16_t& v : out)
            v = twoValued();
        break;
    case NoisePicture::Kind::ManyValuedNoise:
        for (uint16_t& v : out)
            v = level(int(random() % uint32_t(p.values)) * 255 / (p.values - 1));
        break;
    case NoisePicture::Kind::Dither:
    case NoisePicture::Kind::Photo:
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                for (int c = 0; c < channels; ++c) {
                    const double field =
                        0.5 + 0.3 * std::sin(0.013 * x + 0.007 * y + c) + 0.15 * std::sin(0.031 * y - 0.002 * x * c);
                    uint16_t& v = out[(size_t(y) * size_t(p.width) + size_t(x)) * size_t(channels) + size_t(c)];
                    if (p.kind == NoisePicture::Kind::Dither) {
                        v = level(field * 4294967296.0 > double(random()) ? p.high : p.low);
                    } else {
                        const double grain = double(random() % 1024) / 1023.0 - 0.5;
                        v = uint16_t(std::clamp(field * 65535.0 + grain * (wide ? 1200.0 : 900.0), 0.0, 65535.0));
                        if (!wide)
                            v = level(v >> 8);
                    }
                }
        break;
    case NoisePicture::Kind::NoiseStretches: {
        std::vector<uint8_t> bytes(byteCount);
        for (size_t at = 0; at < bytes.size();) {
            const bool noise = random() % 100 < 35;
            const size_t n = std::min<size_t>(noise ? 512 : 64, bytes.size() - at);
            for (size_t i = 0; i < n; ++i)
                bytes[at + i] = noise ? uint8_t(random() & 1 ? p.high : p.low) : tokenByte();
            at += n;
        }
        fromBytes(bytes);
        break;
    }
    case NoisePicture::Kind::AlphaNoise:
        for (size_t i = 0; i < count; ++i) {
            if (alpha && i % size_t(channels) == size_t(channels - 1))
                out[i] = twoValued();
            else
                out[i] = wide ? uint16_t(tokenByte() << 8 | tokenByte()) : level(tokenByte());
        }
        break;
    case NoisePicture::Kind::RampDither:
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                for (int c = 0; c < channels; ++c) {
                    const double ramp = p.width > 1 ? double(x) / double(p.width - 1) : 0.0;
                    out[(size_t(y) * size_t(p.width) + size_t(x)) * size_t(channels) + size_t(c)] =
                        level(ramp * 4294967296.0 > double(random()) ? p.high : p.low);
                }
        break;
    case NoisePicture::Kind::Tile: {
        std::vector<uint16_t> tile(size_t(p.tileWidth) * size_t(p.tileHeight) * size_t(channels));
        for (uint16_t& v : tile)
            v = wide ? uint16_t(random()) : level(int(random() & 255));
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                for (int c = 0; c < channels; ++c)
                    out[(size_t(y) * size_t(p.width) + size_t(x)) * size_t(channels) + size_t(c)] =
                        tile[(size_t(y % p.tileHeight) * size_t(p.tileWidth) + size_t(x % p.tileWidth)) *
                                 size_t(channels) +
                             size_t(c)];
        break;
    }
    case NoisePicture::Kind::PastTheWindow: {
        std::vector<uint8_t> bytes(byteCount);
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (i < 33000 || random() % 100 == 0)
                bytes[i] = uint8_t(random() & 1 ? p.high : p.low);
            else
                bytes[i] = bytes[i - 33000];
        }
        fromBytes(bytes);
        break;
    }
    }
    return out;
}

// The kinds with their sizes: those the run-length choice was fooled by, and
// more (noise of three to 256 values, each colour type and depth, a
// photograph's rows, a dithered ramp and repeated tiles).
inline std::vector<NoisePicture> noisePictures()
{
    using K = NoisePicture::Kind;
    return {
        {"0/255 noise, grey, 4095 x 17", K::TwoValuedNoise, 0x2, -1, 4095, 17},
        {"30/230 noise texture, grey", K::TwoValuedNoise, 0x2, -1, 1024, 160, 30, 230},
        {"dither, grey", K::Dither, 0x2, -1, 2048, 128},
        {"dither, RGB", K::Dither, 0x1C, -1, 1024, 96},
        {"0/255 noise stretches between tokens, grey", K::NoiseStretches, 0x2, -1, 4095, 64},
        {"tokens with 0/255 alpha noise, grey and alpha", K::AlphaNoise, 0x2002, -1, 1024, 128},
        {"tokens with 0/255 alpha noise, RGBA", K::AlphaNoise, 0x201C, -1, 512, 128},
        {"0/255 noise repeating past the window, grey", K::PastTheWindow, 0x2, -1, 4095, 80},
        {"3-valued noise, grey", K::ManyValuedNoise, 0x2, -1, 1024, 160, 0, 255, 3},
        {"4-valued noise, RGB", K::ManyValuedNoise, 0x1C, -1, 512, 128, 0, 255, 4},
        {"16-valued noise, grey", K::ManyValuedNoise, 0x2, -1, 1024, 160, 0, 255, 16},
        {"0/255 noise, RGB", K::TwoValuedNoise, 0x1C, -1, 512, 96},
        {"0/255 noise, RGBA", K::TwoValuedNoise, 0x201C, -1, 512, 64},
        {"0/255 noise, grey, 16 bits", K::TwoValuedNoise, 0x2, -2, 1024, 64},
        {"dither, grey and alpha, 16 bits", K::Dither, 0x2002, -2, 512, 96},
        {"tokens with 0/255 alpha noise, RGBA, 16 bits", K::AlphaNoise, 0x201C, -2, 256, 96},
        {"0/255 noise stretches between tokens, RGB, 16 bits", K::NoiseStretches, 0x1C, -2, 512, 64},
        {"photo, RGB", K::Photo, 0x1C, -1, 1024, 128},
        {"photo, RGBA, 16 bits", K::Photo, 0x201C, -2, 256, 96},
        {"random-threshold dither of a grey ramp, 400 x 300", K::RampDither, 0x2, -1, 400, 300},
        {"7 x 13 tile repeated, RGB, 640 x 480", K::Tile, 0x1C, -1, 640, 480},
        {"7 x 13 tile repeated, RGB, 1600 x 1200", K::Tile, 0x1C, -1, 1600, 1200},
        {"7 x 13 tile repeated, grey and alpha, 16 bits", K::Tile, 0x2002, -2, 640, 480},
        {"256-valued noise, RGB", K::ManyValuedNoise, 0x1C, -1, 1024, 512, 0, 255, 256},
    };
}

} // namespace Pelor::Test
