#pragma once

// The colour converters of textures: image pixels of any colour model and
// sample type (8-bit, 16-bit, float; with or without alpha) through the
// monitor transform into 8-bit B, G, R, A (with alpha) or B, G, R texture
// bytes. The converters are the colour engine's static processings for
// these 25 pairs of format words.

#include "cmm/pixel/Processing.h"

#include <array>
#include <cstdint>

namespace Pelor::GPU {

// Destination words: bytes B, G, R, A and bytes B, G, R.
inline constexpr uint32_t TextureWordBGRA8 = 396441;
inline constexpr uint32_t TextureWordBGR8 = 394265;

struct TextureConverterPair {
    uint32_t source;
    uint32_t destination;
};

// The 25 source words with their destinations.
extern const std::array<TextureConverterPair, 25> TextureConverterPairs;

// The destination word of a source word, 0 when no converter exists.
uint32_t textureConverterDestination(uint32_t sourceWord);

// The converter of a source word through a transform made for that source
// word and its destination word. An unknown word, a transform of other
// words or an unusable transform is logged and gives an empty handle.
CMM::cProcessing::ptr_t createTextureConverter(uint32_t sourceWord, const CMM::cXForm::ptr_t& transform);

} // namespace Pelor::GPU
