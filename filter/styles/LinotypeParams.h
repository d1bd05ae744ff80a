#pragma once

// The linocut style's option record with its items in the host's parameter
// tree and in preset value lists, and the colour text that the pen-and-ink
// and linocut colours travel in.
//
// Five options travel as integers in option units, clamped and scaled on
// reading: "kTLP" 0..100 -> levelPast x 2.5, "kTDe" 1..100 -> detail x 0.03,
// "kTTh" 1..100 -> thickness x 0.1, "kTWB" 0..50 -> linotypeWBlack,
// "kTTA" 0..100 -> linotypeThrArea x 0.01; the two colours "kTFo" and "kTBa"
// travel as colour text. Out-of-range values are clamped, never refused.
// Fields without a code keep their defaults everywhere.

#include "filter/styles/PosterParams.h"

#include <QColor>
#include <QString>

#include <boost/property_tree/ptree_fwd.hpp>

#include <cstdint>

struct PresetValues;

namespace Linotype {

struct Params {
    // The segmentation settings, with the linocut's own values.
    PosterParams poster{4, 4.0f, 1.5f, 0.42f, 3.8f, 3, 0.0f, 200.0f, 50, 5, true};
    int32_t fitWeight = 25;       // weight of the colour-fit term of the labelling
    int32_t joinWeight = 25;      // neighbours of similar colour that share a value
    int32_t splitWeight = 25;     // neighbours of different colour that differ
    int32_t linotypeWBlack = 5;   // weight of the area term ("More White")
    float linotypeThrArea = 0.5f; // target share of paint ("More Black")
    float startTemperature = 0.5f;
    QColor linotypeFore = Qt::black; // paint (ink)
    QColor linotypeBack = Qt::white; // background
};

// Equal when the segmentation settings are equal as comics settings
// (equalPosterParams) and the eight linocut fields are equal, floats exactly,
// colours as colour values.
bool operator==(const Params& a, const Params& b);

// "RGB(r/g/b)" with the components as fractions 0..1, five decimals.
QString colorToText(const QColor& color);
// Tolerant: the prefix "RGB" is optional and of any case; malformed text
// gives white.
QColor colorFromText(const QString& text);

// A colour option's text from the host's tree or a preset, as colorFromText
// reads it when it is colour text: "RGB", in any case, or nothing, then three
// numbers between "(" and ")" separated by "/". Any other text ("#zzzzzz", a
// number, "transparent", a part that is no number) cannot be read: it gives
// the option's default, and a warning names the option, the text and the
// colour used, so that an unreadable ink never paints a blank page silently.
QColor colorOption(const QString& text, uint32_t code, const QColor& fallback);

// Resets the record, then reads the linocut items of the tree in order (a
// later item overrides an earlier one); an item that cannot be read is
// logged ("ptree_error caught, %s, key = %s") and leaves its field.
void readParams(Params& params, const boost::property_tree::ptree& tree);
// Appends "kTLP", "kTDe", "kTTh", "kTWB", "kTTA" (integers, rounded half up)
// and "kTFo", "kTBa" (colour text).
void writeParams(const Params& params, boost::property_tree::ptree& tree);
// Resets the record, then reads every option from the preset, missing ones
// as 80, 50, 38, 5, 50, "RGB(0/0/0)" and "RGB(1/1/1)"; text that is no
// number counts as 0.
void paramsFromPreset(const PresetValues& values, Params& params);

} // namespace Linotype
