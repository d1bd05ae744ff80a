#include "filter/styles/PointsParams.h"

#include "app/ParameterTree.h"
#include "filter/ParameterItems.h"

#include <boost/property_tree/ptree.hpp>

#include <QLoggingCategory>

#include <algorithm>

using Pelor::Filter::fourCC;

namespace {

struct Option {
    uint32_t code;
    int32_t Points::Params::*field;
    int32_t lo, hi;
};
constexpr Option options[] = {
    {fourCC("k0NP"), &Points::Params::numPoints, 10, 100},  {fourCC("k0SP"), &Points::Params::pointSize, 10, 100},
    {fourCC("k0Sa"), &Points::Params::saturation, 0, 100}, {fourCC("k0Rn"), &Points::Params::aspect, 0, 100},
    {fourCC("k0Ra"), &Points::Params::randomSeed, 0, 9999}, {fourCC("k0Rf"), &Points::Params::relief, 0, 100},
    {fourCC("k0dH"), &Points::Params::hueScatter, 0, 100},
};

} // namespace

void Points::readParams(Params& p, const boost::property_tree::ptree& tree)
{
    using namespace Pelor::Filter;
    p = Params();
    forEachItem(tree, *QLoggingCategory::defaultCategory(), [&](uint32_t key, const boost::property_tree::ptree& item) {
        for (const Option& o : options)
            if (key == o.code)
                p.*o.field = std::clamp(itemInt(item), o.lo, o.hi);
    });
}

void Points::writeParams(const Params& p, boost::property_tree::ptree& tree)
{
    for (const Option& o : options)
        putDescriptorInteger(tree, o.code, p.*o.field);
}
