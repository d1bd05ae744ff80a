// Static processings between float words.

#include "cmm/processing/StaticProcessing.h"

#include <array>
#include <utility>

namespace Pelor::DataStorage::Detail {

namespace {

template <size_t... I>
constexpr std::array<StaticEntry, sizeof...(I)> entries(std::index_sequence<I...>)
{
    return {{StaticEntry{FloatWords[I / 8], FloatWords[I % 8], &makeStatic<FloatWords[I / 8], FloatWords[I % 8]>}...}};
}

} // namespace

extern const std::array<StaticEntry, 64> StaticFloat = entries(std::make_index_sequence<64>());

} // namespace Pelor::DataStorage::Detail
