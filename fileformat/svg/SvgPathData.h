#pragma once

// SVG path data in a small normal form: absolute commands of five kinds,
// M (one point), L (the end), C (two control points and the end), Q (the
// control point and the end) and Z (the start of the subpath it closes).
// Horizontal and vertical lines become L, smooth curves get their
// reflected control point, arcs become one cubic per at most a quarter
// turn.
//
// Tokens: separators are everything but letters, digits, "-" and "."; a
// number takes digits, one ".", an exponent's "e" or "E" and a sign right
// after it, so "1-2" and "0.5.5" are two numbers each and "1E+2" is one. Letters where numbers are
// due, numbers that do not convert (a lone "-", "1e", an overflowing
// exponent), numbers without a command and data that does not start with
// one throw "Read error!"; data that ends inside a command keeps the
// commands before it.
//
// Arc flags are set unless they are 0. A flag token that starts with a
// digit is that digit alone, the rest of the token the next number, as
// optimisers write flags without separators ("a25 25 0 1025 25" is the
// flags 1 and 0, then 25 25; "10" is 1, then 0; "7" is set); one that
// starts with a sign or a point is a number read whole ("-1" is set).
//
// Arcs follow SVG's rules for the cases the conversion cannot draw: a zero
// radius gives a straight line to the end point, an end point equal to the
// start gives nothing; radii too small for the chord are enlarged (the arc
// runs on the proportionally larger ellipse); a negative radius is its
// magnitude. The handles of each cubic are 4/3 tan(theta / 4) of the
// radius, the closest fit to a circular arc of angle theta (0.5522847498 for
// a quarter turn).

#include "fileformat/svg/SvgXml.h"

#include <QMetaType>
#include <QPointF>
#include <QVariant>

#include <functional>
#include <vector>

namespace Pelor::Document::FileFormat {

namespace SVG {

struct Command {
    char type = 0;
    std::vector<QPointF> points;
};

} // namespace SVG

int CommandTypeId();
QVariant FromCommand(const SVG::Command& command);
SVG::Command ToCommand(const QVariant& value);

// One command as the parser hands it on: its kind and its 1 to 3 points.
struct PathStep {
    char type = 0;
    int count = 0;
    QPointF points[3];
};
using PathSink = std::function<void(const PathStep&)>;

// Each command of the data in path order; throws "Read error!" as above.
void ParsePathData(DataSource& source, const PathSink& sink);
// The commands of the data as a QVariantList of SVG::Command variants.
QVariantList ParsePathCommands(DataSource& source);

// The cubic segments of an arc from p0 to p1 (rotation in degrees), three
// points (control 1, control 2, end) per segment, without the start point.
std::vector<QPointF> ArcToCurves(const QPointF& p0, const QPointF& p1, double angle, double rx, double ry,
                                 bool largeArc, bool sweep);

} // namespace Pelor::Document::FileFormat

Q_DECLARE_METATYPE(Pelor::Document::FileFormat::SVG::Command)
