// Static processings into byte-swapped 8-bit RGB (the image view's textures):
// every integer and float word to B G R, or to B G R A when it has alpha.

#include "cmm/processing/StaticProcessing.h"

#include <array>
#include <utility>

namespace Pelor::DataStorage::Detail {

namespace {

constexpr uint32_t wordOf(size_t i)
{
    return i < 16 ? IntegerWords[i] : FloatWords[i - 16];
}

constexpr uint32_t reversedOutput(uint32_t in)
{
    return CMM::cColorFormat(in).Extras() ? 396441u : 394265u;
}

template <size_t... I>
constexpr std::array<StaticEntry, sizeof...(I) + 1> entries(std::index_sequence<I...>)
{
    return {{StaticEntry{wordOf(I), reversedOutput(wordOf(I)), &makeStatic<wordOf(I), reversedOutput(wordOf(I))>}...,
        StaticEntry{396441, 396441, &makeStatic<396441, 396441>}}};
}

} // namespace

extern const std::array<StaticEntry, 25> StaticReversed = entries(std::make_index_sequence<24>());

} // namespace Pelor::DataStorage::Detail
