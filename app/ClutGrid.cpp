#include "app/ClutGrid.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

void ClutGrid::init(int points, int axes, int values)
{
    if (axes > 8)
        throw std::invalid_argument("ClutGrid::init(): more than 8 axes");
    n = points;
    c = values;
    long long stride = values;
    for (int k = 0; k < axes; ++k) {
        strides[k] = int(stride);
        stride *= points;
    }
}

ClutTable::ClutTable(int n_, int dims_, int c_)
    : dims(dims_)
{
    if (n_ < 0 || c_ < 0 || dims_ > 8)
        throw std::invalid_argument("ClutTable: bad size");
    long double count = c_;
    for (int k = 0; k < dims_; ++k)
        count *= n_;
    if (count > 2147483647.0L)
        throw std::length_error("ClutTable: too many values");
    grid.init(n_, std::max(dims_, 0), c_);
    data.assign(size_t(count), 0.0f);
}

void ClutTable::swap(ClutTable& other)
{
    std::swap(dims, other.dims);
    std::swap(grid, other.grid);
    data.swap(other.data);
}
