// SVG text writers: a text layer as a "text" element with one "tspan" per
// run of equal character format, placed and transformed where the layer
// shows it; a text-on-path layer as a "text" whose "textPath" names the
// path definition written in "defs".

#include "fileformat/svg/SvgLength.h"
#include "fileformat/core/StoredText.h"
#include "fileformat/svg/SvgNumbers.h"
#include "fileformat/svg/SvgSave.h"

#include "document/effects/BufferManager.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>

namespace Pelor::Document::FileFormat {

using SvgNumbers::kDegreesPerRadian;

namespace {


// One stretch of text in a single character format, with the layout facts of its block copied in.
// runsOf fills it and WriteTextLayer turns it into a tspan. The block fields repeat in every run
// of a block, and the writer uses them for placing just where firstInBlock is set.
struct Run {
    QString text;
    bool firstInBlock = false;
    QPointF blockPosition;
    QRectF blockRect;
    double baseline = 0; // of the block's first line, from the document's top
    QColor colour;
    double pointSize = 12;
    QString family;
    // On Qt 5's 0 to 99 weight scale, where 50 is normal; weightText turns it into the SVG value.
    int weight = 50;
    QFont font;
    Qt::Alignment alignment;
};

// Maps Qt 5's named weights to SVG ones by exact match, so an in-between value such as 60 is
// written as "normal" and not rounded to a neighbour.
QByteArray weightText(int weight)
{
    switch (weight) {
    case 0: return "100";
    case 12: return "200";
    case 25: return "300";
    case 57: return "500";
    case 63: return "600";
    case 75: return "bold";
    case 81: return "800";
    case 87: return "900";
    default: return "normal";
    }
}

// Maps QFont's stretch percentages to the SVG keywords. Values that match no case, among them 100
// and the unset 0, become "normal".
QByteArray stretchText(int stretch)
{
    switch (stretch) {
    case 50: return "ultra-condensed";
    case 62: return "extra-condensed";
    case 75: return "condensed";
    case 87: return "semi-condensed";
    case 112: return "semi-expanded";
    case 125: return "expanded";
    case 150: return "extra-expanded";
    case 200: return "ultra-expanded";
    default: return "normal";
    }
}

// 2 x 2 matrices for column vectors.
struct M2 {
    double a, b, c, d; // [[a, b], [c, d]]
    M2 operator*(const M2& o) const
    {
        return {a * o.a + b * o.c, a * o.b + b * o.d, c * o.a + d * o.c, c * o.b + d * o.d};
    }
    // Applies the matrix to a column vector, so in a product such as A * B the right-hand B acts
    // on the point first.
    QPointF map(double x, double y) const { return {a * x + b * y, c * x + d * y}; }
};

// Rotation by t in radians. With y growing downwards a positive angle turns clockwise on the page,
// as SVG's rotate does.
M2 rotation(double t) { return {std::cos(t), -std::sin(t), std::sin(t), std::cos(t)}; }

// Walks the blocks in document order and splits each into runs. A block without fragments yields
// no run, so an empty line leaves no tspan; later blocks keep their place because their baselines
// are measured from the document's top.
std::vector<Run> runsOf(const QTextDocument& document)
{
    std::vector<Run> runs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        const QPointF position = layout ? layout->position() : QPointF();
        const QRectF rect = layout ? layout->boundingRect() : QRectF();
        const double baseline = FirstBaseline(block);
        // Reset for every block, so runs are not merged across a block boundary even when the
        // format is the same. The writer relies on that to find the start of each block.
        bool first = true;
        QTextCharFormat previous;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            // Neighbouring fragments can share a format; their text joins the open run, so "ab"
            // and "cd" in equal format give one tspan "abcd".
            if (!first && format == previous) {
                runs.back().text += fragment.text();
                continue;
            }
            Run r;
            r.text = fragment.text();
            r.firstInBlock = first;
            r.blockPosition = position;
            r.blockRect = rect;
            r.baseline = baseline;
            r.colour = format.foreground().color();
            r.font = format.font();
            // pointSizeF is -1 for a font sized in pixels, so 12 points stand in for it.
            r.pointSize = r.font.pointSizeF() > 0 ? r.font.pointSizeF() : 12;
            r.family = r.font.family();
            r.weight = format.hasProperty(QTextFormat::FontWeight) ? format.fontWeight() : 50;
            r.alignment = block.blockFormat().alignment();
            runs.push_back(std::move(r));
            previous = format;
            first = false;
        }
    }
    return runs;
}

// A text on a path's fill: its colour, none, or its linear or radial
// gradient over the page or, aligned with the layer, over the text's box (a
// gradient that is not finite leaves the colour).
QVariant textOnPathFill(const TextOnPathLayer::sDataHolder& data, const SvgDocumentData& svg)
{
    QVariant fill = QVariant(data.fill.color.toQColor());
    if (data.fill.mode == 0) {
        fill = QVariant(QColor());
    } else if (data.fill.mode == 2 && (data.fill.gradientType == 0 || data.fill.gradientType == 1)) {
        DPoint A(0, 0), B(svg.size.w, svg.size.h);
        if (data.fill.alignWithLayer) {
            // The corners are cut to whole units, the size before the position is added. With
            // position 10.6 and size 100.7 the box runs from 10 to trunc(100 + 10.6) = 110.
            A = DPoint(std::trunc(data.textPosition.x), std::trunc(data.textPosition.y));
            B = DPoint(std::trunc(std::trunc(data.textSize.x) + data.textPosition.x),
                       std::trunc(std::trunc(data.textSize.y) + data.textPosition.y));
        }
        const double w = B.x - A.x, h = B.y - A.y, angle = data.fill.angle / kDegreesPerRadian;
        SVG::Gradient g;
        g.kind = data.fill.gradientType;
        g.angle = data.fill.angle;
        g.stops = data.fill.gradient.points;
        if (g.kind == 0) {
            // Dividing by the larger of sine and cosine makes the vector's longer component equal
            // w * scale. At 0 degrees L is w * scale; at 45 degrees it is about 1.414 times that,
            // giving components of w * scale both ways.
            const double L = w * data.fill.scale / std::max(std::abs(std::sin(angle)), std::abs(std::cos(angle)));
            // The sine is negated because y grows downwards, so a positive angle points up the
            // page.
            g.vector = DPoint(L * std::cos(angle), -L * std::sin(angle));
            // The vector's start is chosen so that its middle falls on the box's centre, moved by
            // the offsets as fractions of the box's size.
            g.offset = DPoint(A.x + (w - g.vector.x) / 2 + data.fill.offsetX * w,
                              A.y + (h - g.vector.y) / 2 + data.fill.offsetY * h);
            g.scale = data.fill.scale;
        } else {
            // The radius is the distance from the centre to the box's edge along the angle, times
            // the scale. For a box of 200 by 100 at scale 1 it is 100 at 0 degrees and 50 at 90
            // degrees.
            g.scale = 0.5 * data.fill.scale * w / std::max(std::abs(std::cos(angle)), std::abs(std::sin(angle)) * w / h);
            g.offset = DPoint((A.x + B.x) / 2 + data.fill.offsetX * w, (A.y + B.y) / 2 + data.fill.offsetY * h);
        }
        if (g.Finite())
            fill = g.ToVariant();
    }
    return fill;
}

// The path's own transform around its box's centre, on the text.
void placeOnPath(SVG::Text& text, const DocPath::sDataHolder& path)
{
    const LayerXForm x = path.GetXForm(false);
    const DRect b = path.paths ? path.paths->boundingRect(false) : DRect();
    const DPoint c((b.left + b.right) / 2, (b.top + b.bottom) / 2);
    // Moves the box's centre to the transform's offset: a centre at x 50 with an offset of 80
    // gives a shift of 30. The steps below are left out where they would be within 1e-6 of no
    // change.
    AppendTranslate(text, x.offset.x - c.x, x.offset.y - c.y);
    if (std::abs(x.params.angle) > 1e-6f)
        AppendRotateAbout(text, double(x.params.angle), c.x, c.y);
    if (std::abs(x.params.shearX) > 1e-6 || std::abs(x.params.shearY) > 1e-6)
        AppendSkew(text, x.params.shearX, x.params.shearY);
    if (std::abs(x.params.scaleX - 1) > 1e-6 || std::abs(x.params.scaleY - 1) > 1e-6)
        AppendScale(text, x.params.scaleX, x.params.scaleY);
}

// The text's anchor (and its length, when justified) for the alignment;
// the start offset in percent of the path, and the shift dx, which an end
// alignment turns round.
double alignOnPath(SVG::Text& text, const TextOnPathLayer::sDataHolder& data, double start, double end,
                   double length, int& dx)
{
    // An alignment outside the four cases keeps this zero and sets no anchor.
    double offset = 0;
    switch (data.alignment) {
    case 0:
        text.SetAttribute("text-anchor", QByteArray("start"));
        offset = 100 * start;
        break;
    case 1:
        text.SetAttribute("text-anchor", QByteArray("middle"));
        // Halfway between the two fractions, in percent: 0.2 and 0.8 give 50 * 1.0 = 50.
        offset = 50 * (start + end);
        break;
    case 2:
        text.SetAttribute("text-anchor", QByteArray("end"));
        offset = 100 * end;
        dx = -dx;
        break;
    case 3:
        // Justified text is stretched or squeezed to the used part of the path: fractions 0.2 to
        // 0.8 of a path 500 long give 300.
        text.SetAttribute("textLength", (end - start) * length);
        text.SetAttribute("text-anchor", QByteArray("start"));
        offset = 100 * start;
        break;
    default: break;
    }
    return offset;
}

} // namespace

void WriteTextLayer(SVG::Builder& builder, const SVGLayerStruct& record)
{
    if (!record.text || !record.text->document)
        return;
    const TextLayer::sDataHolder& data = *record.text;
    // Laid out first: the runs carry the lines' baselines.
    const QSizeF size = data.GetTextSize();
    const std::vector<Run> runs = runsOf(*data.document);
    if (runs.empty())
        return;
    const double a = double(data.params.angle) / kDegreesPerRadian;
    const double sx = data.params.scaleX, sy = data.params.scaleY;
    const double shx = data.params.shearX, shy = data.params.shearY;
    // Takes a point of the upright text box to its scaled, sheared and rotated place, in that
    // order. It serves to find the extent of the transformed box.
    const M2 F = rotation(a) * M2{1, shx, shy, 1} * M2{sx, 0, 0, sy};
    // Goes the other way, from page coordinates to the element's own, since SVG applies the
    // transform to x and y as well. Without shear or rotation, at 192 dpi and scale 1, page x 200
    // becomes 100, and the scale of 2 appended below brings it back to 200.
    const M2 G = M2{96 / (data.dpiX * sx), 0, 0, 96 / (data.dpiY * sy)} * M2{1, -shx, -shy, 1} * rotation(-a);
    const double W = size.width(), H = size.height();
    // The text's origin is its first baseline: the box begins that far above.
    const double m = -runs.front().baseline, n = H + m;
    double minX = HUGE_VAL, minY = HUGE_VAL;
    // The smallest x and y over the four corners give the top left of the transformed box. For a
    // baseline of 20, height 100 and a quarter turn, the x values are 20 and -80, so minX is -80.
    for (const QPointF& p : {F.map(0, m), F.map(W, m), F.map(0, n), F.map(W, n)}) {
        minX = std::min(minX, p.x());
        minY = std::min(minY, p.y());
    }
    // Where the first baseline's origin must lie for the transformed box to start at the record's
    // x and y. Without rotation or shear, at scale 1 and with a baseline of 20, Y0 is record.y +
    // 20.
    const double X0 = record.x - minX, Y0 = record.y - minY;

    SVG::Text* text = builder.BeginText();
    SetLayerId(builder, *text, record);
    if (!data.HasFrame()) {
        // The anchor belongs to the whole element, so the first run's alignment decides for all
        // blocks.
        const Qt::Alignment align = runs.front().alignment;
        if (align & Qt::AlignRight)
            text->SetAttribute("text-anchor", QByteArray("end"));
        else if (align & Qt::AlignHCenter)
            text->SetAttribute("text-anchor", QByteArray("middle"));
    }
    const QPointF origin = G.map(X0, Y0);
    text->SetAttribute("x", origin.x());
    text->SetAttribute("y", origin.y());
    AppendRotate(*text, double(data.params.angle));
    AppendSkew(*text, std::atan(shx) * kDegreesPerRadian, std::atan(shy) * kDegreesPerRadian);
    // Font sizes are written in inches, which SVG counts as 96 units, so the layer's resolution
    // enters here. At 192 dpi 12 points are 16 units, doubled to 32.
    AppendScale(*text, data.dpiX * sx / 96, data.dpiY * sy / 96);
    // The x a block would reach by following straight on from the blocks before it; compared below
    // to decide whether x must be written.
    double runningX = X0;
    int replaced = 0;
    // Summed over all runs before the spans are written, so the layer is reported once with its
    // total.
    for (const Run& r : runs)
        replaced += SVG::CharactersReplaced(r.text);
    TellTextReplaced(builder, record, replaced);
    for (const Run& r : runs) {
        SVG::Tspan* span = builder.AddTspan(r.text);
        span->SetAttribute("fill", QVariant(r.colour));
        span->SetAttribute("font-size", FromLength(SVG::Length(SVG::Length::Inch, r.pointSize / 72)));
        span->SetAttribute("font-family", r.family);
        TellFontFamilyReplaced(builder, record, r.family);
        span->SetAttribute("font-weight", weightText(r.weight));
        span->SetAttribute("font-style", QByteArray(r.font.style() == QFont::StyleItalic    ? "italic"
                                                    : r.font.style() == QFont::StyleOblique ? "oblique"
                                                                                            : "normal"));
        span->SetAttribute("font-stretch", stretchText(r.font.stretch()));
        // One decoration is written per run; strike-out takes precedence over underline, and
        // underline over overline.
        span->SetAttribute("text-decoration", QByteArray(r.font.strikeOut()   ? "line-through"
                                                         : r.font.underline() ? "underline"
                                                         : r.font.overline()  ? "overline"
                                                                              : "none"));
        // A later run of a block gets no position and so continues where the preceding tspan
        // ended.
        if (!r.firstInBlock)
            continue;
        // The vertical place comes from the difference in baselines, which is zero for the first
        // run, so that one inherits the y of the text element.
        const double U = X0 + r.blockPosition.x(), V = Y0 + r.baseline - runs.front().baseline;
        const QPointF p = G.map(U, V);
        // After a first block 100 wide at X0 = 40, runningX is 140; a second block at x 0 has U =
        // 40, so x is written to return to the left edge.
        if (U != runningX)
            span->SetAttribute("x", p.x());
        if (V != Y0)
            span->SetAttribute("y", p.y());
        runningX += r.blockRect.width();
    }
    builder.EndText();
}

void WriteTextOnPathLayer(SVG::Builder& builder, const SVGLayerStruct& record, const SvgDocumentData& svg)
{
    if (!record.textOnPath)
        return;
    TextOnPathLayer::sDataHolder& data = *record.textOnPath;
    TextOnPathLayer::Buffers buffers;
    // A justified text that is reported as cut gets no element at all. The test stands before
    // BeginText so that no element is left open.
    if (data.alignment == 3 && TextOnPathLayer::sDataHolder::IsTextCut(data, buffers))
        return;
    SVG::Text* text = builder.BeginText();
    SetLayerId(builder, *text, record);
    if (data.stroke.mode == 1) {
        text->SetStroke(data.stroke.color.toQColor());
        text->SetAttribute("stroke-width", data.stroke.width);
    }
    text->SetAttribute("font-family", data.fontFamily);
    TellFontFamilyReplaced(builder, record, data.fontFamily);
    // The resolution goes into the font size here, as no resolution scale is appended for this
    // kind of layer: 12 points at 192 dpi become 2 * 12 / 72 = 1/3 inch, or 32 units.
    text->SetAttribute("font-size", FromLength(SVG::Length(SVG::Length::Inch, data.dpiY / 96 * data.pointSize / 72)));
    text->SetAttribute("font-weight", weightText(data.weight));
    text->SetFill(textOnPathFill(data, svg));
    text->SetAttribute("font-style", QByteArray(data.italic ? "italic" : "normal"));
    TellTextReplaced(builder, record, SVG::CharactersReplaced(data.text));
    // Without path data the text is still written, as a plain tspan with no textPath, and the
    // element is closed before returning.
    if (!data.path || !data.path->Data()) {
        builder.AddTspan(data.text);
        builder.EndText();
        return;
    }
    placeOnPath(*text, *data.path->Data());
    const bool otherSide = data.orientation == 7;
    // On the other side the path is measured from its far end, so the fractions are mirrored and
    // swapped: 0.1 to 0.6 becomes 0.4 to 0.9, and start stays below end.
    const double start = otherSide ? 1 - data.endFraction : data.startFraction;
    const double end = otherSide ? 1 - data.startFraction : data.endFraction;
    const double length = TextOnPathLayer::sDataHolder::GetPathLength(data, buffers);
    // A copy, because alignOnPath may reverse its sign; it must be read for the span after that
    // call.
    int dx = data.offset;
    const double offset = alignOnPath(*text, data, start, end, length, dx);
    if (data.letterSpacing != 0)
        text->SetAttribute("letter-spacing", data.letterSpacing);
    SVG::TextOnPath* onPath = builder.BeginTextPath();
    // The name has to match the definition written for this layer's id. If none is found, the
    // textPath is written without a reference.
    const auto name = svg.pathNames.find(int(record.id));
    if (name != svg.pathNames.end())
        onPath->SetAttribute("xlink:href", "#" + name->second);
    // Zero is SVG's default and is left out. A negative offset is counted back from the path's
    // end, so -10 is written as 90%.
    if (std::abs(offset) > 1e-6)
        onPath->SetAttribute("startOffset", SVG::Number(offset < 0 ? offset + 100 : offset) + "%");
    if (otherSide)
        onPath->SetAttribute("side", QByteArray("right"));
    SVG::Tspan* span = builder.AddTspan(data.text);
    if (dx != 0)
        span->SetAttribute("dx", dx);
    // SVG's dy grows downwards, so the sign is turned to make a positive shift raise the text.
    if (data.baselineShift != 0)
        span->SetAttribute("dy", -data.baselineShift);
    builder.EndTextPath();
    builder.EndText();
}

} // namespace Pelor::Document::FileFormat
