#pragma once

// The linocut style's option record, its items in the host's parameter tree,
// and the colour text that the pen-and-ink and linocut colours travel in.

#include "filter/styles/PosterParams.h"

#include <QColor>
#include <QString>

#include <boost/property_tree/ptree_fwd.hpp>

#include <cstdint>

struct Linotype {
    struct Params {
        // The segmentation settings, with the linocut's own values.
        PosterParams poster{4, 4.0f, 1.5f, 0.42f, 3.8f, 3, 0.0f, 200.0f, 50, 5, true};
        int32_t fitWeight = 25;
        int32_t joinWeight = 25;
        int32_t splitWeight = 25;
        int32_t linotypeWBlack = 5;
        float linotypeThrArea = 0.5f;
        float startTemperature = 0.5f;
        QColor linotypeFore = Qt::black;
        QColor linotypeBack = Qt::white;
    };

    // "RGB(r/g/b)" with the components as fractions 0..1, five decimals.
    static QString colorToText(const QColor& color);
    // Tolerant: the prefix "RGB" is optional and of any case; malformed text
    // gives white.
    static QColor colorFromText(const QString& text);
    static void readParams(Params& params, const boost::property_tree::ptree& tree);
    static void writeParams(const Params& params, boost::property_tree::ptree& tree);
};
