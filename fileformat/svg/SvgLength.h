#pragma once

// Lengths of the SVG reader: a number with its unit until a consumer knows
// what a percentage or an em is relative to, and the computed font size,
// weight, style and stretch of an element.
//
// Units: User (a bare number, "px"), Inch ("pt", "pc", "in", "cm", "mm",
// converted to inches when parsed), Percent ("%"), Em, Ex; None is a failed
// parse. A text of several numbers parses to a list of lengths. Numbers
// that are not finite ("inf", "nan", "1e999") are not numbers here.
//
// Resolving: User as it is, Inch times the file's vertical resolution,
// Percent of the reference, Em times the em size; anything else (None, Ex,
// a list) converts with QVariant::toDouble or gives 0.
//
// Fonts: sizes are lengths (the initial one 1/6 inch, 12 points), weights
// 100..900, styles 0 normal, 1 italic, 2 oblique, stretches 1..9 (5
// normal). Relative keywords apply to the parent's computed value, and
// again at every descendant level that specifies nothing itself.

#include "fileformat/svg/SvgRecords.h"

#include <QByteArray>
#include <QMetaType>
#include <QVariant>

#include <vector>

#include <cstdint>

namespace Pelor::Document::FileFormat {

namespace SVG {

struct Length {
    enum Unit : int32_t { None = 0, User = 1, Inch = 2, Percent = 3, Em = 4, Ex = 5 };

    Length() = default;
    Length(int32_t u, double v) : unit(u), value(v) {}

    int32_t unit = None;
    double value = 0;

    friend bool operator==(const Length& a, const Length& b) { return a.unit == b.unit && a.value == b.value; }
};

} // namespace SVG

int LengthTypeId();
QVariant FromLength(const SVG::Length& length);
// The length a variant holds; (None, 0) otherwise.
SVG::Length ToLength(const QVariant& value);

// A finite number of the POSIX grammar (QByteArray::toDouble), or false.
bool ToFiniteDouble(const QByteArray& text, double& value);
// The numbers of a list in SVG's number grammar (sign, digits, one point,
// an exponent with "e" or "E"), separated by white space, a comma or
// nothing where a sign or a second point starts the next ("10-20" and
// ".5.5" are two numbers each). False at the first text that is no number;
// the numbers before it are kept.
bool ParseNumberList(const QByteArray& text, std::vector<double>& numbers);

QVariant ParseLength(const QByteArray& text);
double ResolveLength(const SvgFileStruct& file, const QVariant& length, double reference, double emSize);
SVG::Length ParsePercentage(const QByteArray& text);

QVariant ComputedFontSize(const SvgNodeData* node);
QVariant FontSizeOf(const SvgNodeData::ptr& node);
// The element's em size for lengths: its font size against the document
// height (may be infinite for a huge font size).
double EmSizeOf(const SvgFileStruct& file, const SvgNodeData::ptr& node);
int ComputedFontWeight(const SvgNodeData* node);
int ComputedFontStyle(const SvgNodeData* node);
int ComputedFontStretch(const SvgNodeData* node);

} // namespace Pelor::Document::FileFormat

Q_DECLARE_METATYPE(Pelor::Document::FileFormat::SVG::Length)
