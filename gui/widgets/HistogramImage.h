#pragma once

// Paints the histograms of an image into a QImage: one channel as a bar
// chart in one colour, or all colour channels at once (channel 18) with the
// colours mixed where their bars overlap.

#include "datastorage/histograms/HistogramData.h"

#include <QColor>
#include <QImage>

#include <vector>

namespace Pelor::GUI {

// Channel ids: 2 red, 3 green, 4 blue, 5 cyan, 6 magenta, 7 yellow, 8 black;
// 18 the composite of all channels.
void drawHistogramImage(QImage& image, const std::vector<Pelor::DataStorage::HistogramData::Histogram>& histograms,
                        int channel, bool colored, const QColor& background, const QColor& foreground);

} // namespace Pelor::GUI
