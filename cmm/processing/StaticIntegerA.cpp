// Static processings between 8-bit and 16-bit words: the first eight inputs.

#include "cmm/processing/StaticProcessing.h"

#include <array>
#include <utility>

namespace Pelor::DataStorage::Detail {

namespace {

template <size_t... I>
constexpr std::array<StaticEntry, sizeof...(I)> entries(std::index_sequence<I...>)
{
    return {{StaticEntry{IntegerWords[I / 16], IntegerWords[I % 16],
        &makeStatic<IntegerWords[I / 16], IntegerWords[I % 16]>}...}};
}

} // namespace

extern const std::array<StaticEntry, 128> StaticIntegerA = entries(std::make_index_sequence<128>());

} // namespace Pelor::DataStorage::Detail
