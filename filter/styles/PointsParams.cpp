#include "filter/styles/PointsParams.h"

#include "app/ParameterTree.h"
#include "app/PresetValues.h"
#include "filter/ParameterItems.h"

#include <boost/property_tree/ptree.hpp>

#include <QLoggingCategory>

#include <algorithm>

namespace Points {

namespace {

using Pelor::Filter::fourCC;

struct Option {
    uint32_t code;
    int32_t Params::*field;
    int32_t lo, hi;
};

// In the writer's order.
constexpr Option options[] = {
    {fourCC("k0NP"), &Params::numPoints, 10, 100},  {fourCC("k0SP"), &Params::pointSize, 10, 100},
    {fourCC("k0Sa"), &Params::saturation, 0, 100}, {fourCC("k0Rn"), &Params::aspect, 0, 100},
    {fourCC("k0Ra"), &Params::randomSeed, 0, 9999}, {fourCC("k0Rf"), &Params::relief, 0, 100},
    {fourCC("k0dH"), &Params::hueScatter, 0, 100},
};

} // namespace

bool equalPointsParams(const Params& a, const Params& b)
{
    return a == b;
}

void readParams(Params& p, const boost::property_tree::ptree& tree)
{
    p = Params();
    Pelor::Filter::forEachItem(tree, *QLoggingCategory::defaultCategory(),
                               [&](uint32_t key, const boost::property_tree::ptree& item) {
                                   for (const Option& o : options)
                                       if (key == o.code)
                                           p.*o.field = std::clamp(Pelor::Filter::itemInt(item), o.lo, o.hi);
                               });
}

void writeParams(const Params& p, boost::property_tree::ptree& tree)
{
    for (const Option& o : options)
        putDescriptorInteger(tree, o.code, p.*o.field);
}

void paramsFromPreset(const PresetValues& values, Params& p)
{
    p = Params();
    for (const Option& o : options)
        p.*o.field = std::clamp(getPresetInt(values, o.code, p.*o.field), o.lo, o.hi);
}

} // namespace Points
