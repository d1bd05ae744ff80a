#pragma once

// The text layout services the layers need of Qt beyond its stock API:
//  - TextLayout2Path: the glyph outlines of a laid-out text with their
//    baselines, in text order, in the layout's coordinates;
//  - DrawTextDocument: draws a laid-out document glyph run by glyph run as
//    filled outlines, each outline passing first through an optional warper,
//    with each fragment's colour, underline, overline and strike-out.
// Both take the outlines from the raw fonts of the glyph runs.

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

class QPainter;
class QTextDocument;
class QTextLayout;

namespace Pelor {

// Dots per metre of a resolution in dots per inch, as paint devices take it.
inline int DotsPerMetre(double dpi)
{
    return int(std::lround(dpi * 100.0 / 2.54));
}

struct sGlyphPath {
    // The glyph's index in its font (carried along).
    quint16 code = 0;
    // The y of the glyph's baseline.
    double baseline = 0;
    QPainterPath path;
};

// Every glyph of the layout's lines (moved by origin), in order; the clip is
// not used. Entries are (glyph index in the text, outline).
void TextLayout2Path(const QTextLayout* layout, const QPointF& origin, const QRectF& clip,
                     std::vector<std::pair<unsigned, sGlyphPath>>& out);

using PathWarper = std::function<void(QPainter*, QPainterPath&)>;

// Draws the document's blocks that meet the clip (every block for an empty
// clip), in document coordinates through the painter's transform.
void DrawTextDocument(QPainter* painter, const QTextDocument* document, const QRectF& clip, const PathWarper& warper);

// The whole document's glyphs (each distinct outline once, in shapes, and
// every glyph as its outline's index and position) and decorations
// (non-zero winding, document coordinates) when every fragment is drawn in
// one solid colour, which goes into colour; false otherwise.
struct TextDocumentGlyphs {
    std::vector<QPainterPath> shapes;
    std::vector<std::pair<int, QPointF>> placed;
    QPainterPath decorations;
    QColor colour;
};
bool CollectTextDocumentGlyphs(const QTextDocument* document, TextDocumentGlyphs& out);

} // namespace Pelor
