#include "document/layers/platform/TextLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QHash>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace Pelor {

namespace TextLayoutDetail {
namespace {

// The outlines of one glyph run, each glyph at its position plus origin.
QPainterPath runOutline(const QGlyphRun& run, const QPointF& origin)
{
    QPainterPath outline;
    outline.setFillRule(Qt::WindingFill);
    const QRawFont font = run.rawFont();
    const QVector<quint32> indexes = run.glyphIndexes();
    const QVector<QPointF> positions = run.positions();
    for (int i = 0; i < indexes.size() && i < positions.size(); ++i) {
        QPainterPath glyph = font.pathForGlyph(indexes[i]);
        glyph.translate(positions[i] + origin);
        outline.addPath(glyph);
    }
    return outline;
}

// Underline, overline and strike-out of a run as rectangles.
QPainterPath decorations(const QGlyphRun& run, const QPointF& origin)
{
    QPainterPath lines;
    if (!run.underline() && !run.overline() && !run.strikeOut())
        return lines;
    const QVector<QPointF> positions = run.positions();
    if (positions.isEmpty())
        return lines;
    const QRawFont font = run.rawFont();
    const QRectF box = run.boundingRect();
    const double left = box.left() + origin.x(), width = box.width();
    const double baseline = positions.front().y() + origin.y();
    const double thickness = std::max(1.0, double(font.lineThickness()));
    if (run.underline())
        lines.addRect(QRectF(left, baseline + font.underlinePosition(), width, thickness));
    if (run.overline())
        lines.addRect(QRectF(left, baseline - font.ascent(), width, thickness));
    if (run.strikeOut())
        lines.addRect(QRectF(left, baseline - font.xHeight() / 2, width, thickness));
    return lines;
}

} // namespace
} // namespace TextLayoutDetail

void TextLayout2Path(const QTextLayout* layout, const QPointF& origin, const QRectF&,
                     std::vector<std::pair<unsigned, sGlyphPath>>& out)
{
    if (!layout)
        return;
    unsigned index = 0;
    for (int l = 0; l < layout->lineCount(); ++l) {
        const QTextLine line = layout->lineAt(l);
        for (const QGlyphRun& run : line.glyphRuns()) {
            const QRawFont font = run.rawFont();
            const QVector<quint32> indexes = run.glyphIndexes();
            const QVector<QPointF> positions = run.positions();
            for (int i = 0; i < indexes.size() && i < positions.size(); ++i) {
                sGlyphPath g;
                g.code = quint16(indexes[i]);
                g.baseline = positions[i].y() + origin.y();
                g.path = font.pathForGlyph(indexes[i]);
                g.path.translate(positions[i] + origin);
                out.emplace_back(index++, std::move(g));
            }
        }
    }
}

void DrawTextDocument(QPainter* painter, const QTextDocument* document, const QRectF& clip, const PathWarper& warper)
{
    if (!painter || !document)
        return;
    const QAbstractTextDocumentLayout* documentLayout = document->documentLayout();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        if (!layout)
            continue;
        if (!clip.isEmpty() && !documentLayout->blockBoundingRect(block).intersects(clip))
            continue;
        const QPointF origin = layout->position();
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            QBrush brush = format.foreground();
            if (brush.style() == Qt::NoBrush)
                brush = QBrush(Qt::black);
            const int from = fragment.position() - block.position();
            for (const QGlyphRun& run : layout->glyphRuns(from, fragment.length())) {
                QPainterPath outline = TextLayoutDetail::runOutline(run, origin);
                outline.addPath(TextLayoutDetail::decorations(run, origin));
                if (warper)
                    warper(painter, outline);
                painter->fillPath(outline, brush);
            }
        }
    }
}

bool CollectTextDocumentGlyphs(const QTextDocument* document, TextDocumentGlyphs& out)
{
    out = TextDocumentGlyphs();
    out.decorations.setFillRule(Qt::WindingFill);
    if (!document)
        return false;
    bool first = true;
    QHash<QString, int> known;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        if (!layout)
            continue;
        const QPointF origin = layout->position();
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            QBrush brush = fragment.charFormat().foreground();
            if (brush.style() == Qt::NoBrush)
                brush = QBrush(Qt::black);
            if (brush.style() != Qt::SolidPattern || (!first && brush.color() != out.colour)) {
                out = TextDocumentGlyphs();
                return false;
            }
            out.colour = brush.color();
            first = false;
            const int from = fragment.position() - block.position();
            for (const QGlyphRun& run : layout->glyphRuns(from, fragment.length())) {
                const QRawFont font = run.rawFont();
                const QString fontKey = font.familyName() + QLatin1Char('/') + font.styleName() + QLatin1Char('/') +
                                        QString::number(font.pixelSize(), 'g', 17) + QLatin1Char('/') +
                                        QString::number(int(font.weight()));
                const QVector<quint32> indexes = run.glyphIndexes();
                const QVector<QPointF> positions = run.positions();
                for (int i = 0; i < indexes.size() && i < positions.size(); ++i) {
                    const QString key = fontKey + QLatin1Char('#') + QString::number(indexes[i]);
                    auto found = known.find(key);
                    if (found == known.end()) {
                        found = known.insert(key, int(out.shapes.size()));
                        out.shapes.push_back(font.pathForGlyph(indexes[i]));
                    }
                    out.placed.emplace_back(found.value(), positions[i] + origin);
                }
                out.decorations.addPath(TextLayoutDetail::decorations(run, origin));
            }
        }
    }
    return !first;
}

} // namespace Pelor
