#pragma once

// The points style's option record and its items in the host's parameter
// tree. Seven fields are options; the others are the filter's fixed settings.

#include <boost/property_tree/ptree_fwd.hpp>

#include <cstdint>

struct Points {
    struct Params {
        int32_t medianRadius = 10;
        int32_t numPoints = 25;  // 10..100
        int32_t pointSize = 50;  // 10..100
        int32_t saturation = 10; // 0..100
        int32_t stripeLevel = 80;
        int32_t jitter = 5;
        int32_t aspect = 50;     // 0..100
        int32_t axisAngle = 0;
        int32_t gradientThreshold = 0;
        int32_t randomSeed = 0;  // 0..9999
        int32_t relief = 15;     // 0..100
        int32_t hueScatter = 5;  // 0..100
        int32_t wobble = 50;

        bool operator==(const Params&) const = default;
    };
    static void readParams(Params& params, const boost::property_tree::ptree& tree);
    static void writeParams(const Params& params, boost::property_tree::ptree& tree);
};
