#pragma once

// The stencil style's option record: two colours, flags and integer options
// that carry their bounds and mapped range; with its items in the host's
// parameter tree, its reading from a preset and the equality that tells
// whether a picture must be rendered again.
//
// Readers start from the default record, clamp every integer option to its
// range (the pop-art pattern type is taken as it comes) and keep the default
// of a colour whose text is no colour name.

#include <QColor>

#include <boost/property_tree/ptree_fwd.hpp>

#include <cstdint>

struct PresetValues;

// One integer option with its bounds. Mapped value: low + (value - minimum) x
// (high - low) / (maximum - minimum) in double precision. Clamp: the minimum
// wins when it is not below min(maximum, value). Well-formed: minimum <
// maximum, low != high and the value within its bounds.
struct StencilValue {
    int32_t value = 0;
    int32_t defaultValue = 0;
    int32_t minimum = 0;
    int32_t maximum = 0;
    double low = 0;
    double high = 0;

    StencilValue() = default;
    StencilValue(int32_t v, int32_t minimum, int32_t maximum, double low, double high)
        : value(v), defaultValue(v), minimum(minimum), maximum(maximum), low(low), high(high)
    {
    }
    double mapped() const;
    void clamp();
    bool wellFormed() const;
};

struct StencilParams {
    QColor paintColor = Qt::black;
    QColor backgroundColor = Qt::white;
    uint8_t colorize = 0;
    StencilValue blur{4, 1, 25, 1, 25};
    StencilValue distortion{25, 0, 100, 0, 100};
    StencilValue light{65, 0, 100, 0, 1};
    StencilValue shadow{40, 0, 100, 0, 1};
    StencilValue medium{75, 30, 95, 0.3, 0.95};
    uint8_t edge = 1;
    StencilValue extent{30, 0, 100, 0, 5000};
    StencilValue accent{30, 0, 100, 0, 10};
    uint8_t hatching = 0;
    StencilValue stepHatching{90, 1, 100, 0.2, 20};
    StencilValue thickHatching{80, 1, 100, 0.05, 5};
    StencilValue poster{100, 5, 100, 0.05, 1};
    uint8_t cross = 0;
    StencilValue tiltRandom{0, 0, 9999, 0, 9999};
    uint8_t popArt = 0;
    int32_t popArtType = 1;
    uint8_t placing = 1;
    StencilValue elementStep{12, 2, 100, 2, 100};
    StencilValue elementSize{5, 2, 20, 2, 20};

    void clamp();
};

// Fills the record from the items of the host's parameter tree (codes kSFr ..
// kSrZ); an item that cannot be read is logged and skipped.
void readStencilParams(StencilParams& params, const boost::property_tree::ptree& tree);
// Appends the 22 items in the fixed order, colours as "#rrggbb".
void writeStencilParams(const StencilParams& params, boost::property_tree::ptree& tree);
// Fills the record from a preset; codes the preset lacks keep their defaults.
void stencilParamsFromPreset(const PresetValues& preset, StencilParams& params);

// Equal when the colours, colorize and the five base options match, and each
// switched-on group (contours, hatching, pop art) matches in its options; the
// options of a group that is off in both are not compared. An integer option
// compares equal when the left one is well-formed and the values match.
bool equalStencilParams(const StencilParams& left, const StencilParams& right);
