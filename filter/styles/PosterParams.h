#pragma once

// The option records of the comics style (PosterParams) and of the pen-and-ink
// style (OutlineParams), with their items in the host's parameter tree. Every
// option travels as an integer code value, the record holds the working value
// the filter uses.

#include <QColor>
#include <QString>

#include <boost/property_tree/ptree_fwd.hpp>

#include <cstdint>

struct PosterParams {
    int32_t distanceDiff = 4;
    float colorDiff = 8.8f;
    float detail = 1.5f;
    float sensitivity = 0.42f;
    float thickness = 5.0f;
    int32_t reg = 6;
    float smoothA = 0.6f;
    float levelPast = 62.5f;
    int32_t minRegionSize = 5;
    int32_t segSmooth = 4;
    bool edges = true;
};
static_assert(sizeof(PosterParams) == 44);

struct OutlineParams {
    int32_t distanceDiff = 4;
    float colorDiff = 8.8f;
    float detail = 1.5f;
    float sensitivity = 0.42f;
    float thickness = 5.0f;
    int32_t reg = 6;
    float smoothA = 0.6f;
    QColor foreground = Qt::black;
    QColor background = Qt::white;
};

void readPosterParams(PosterParams& params, const boost::property_tree::ptree& tree);
void writePosterParams(const PosterParams& params, boost::property_tree::ptree& tree);
void readOutlineParams(OutlineParams& params, const boost::property_tree::ptree& tree);
void writeOutlineParams(const OutlineParams& params, boost::property_tree::ptree& tree);

// Code values and working values of the fields the two records share.
namespace PosterMap {
float colorDiff(int32_t v);
float detail(int32_t v);
float sensitivity(int32_t v);
float thickness(int32_t v);
float smoothA(int32_t v);
float levelPast(int32_t v);
int32_t colorDiffCode(float f);
int32_t detailCode(float f);
int32_t sensitivityCode(float f);
int32_t thicknessCode(float f);
int32_t smoothACode(float f);
int32_t levelPastCode(float f);
} // namespace PosterMap

