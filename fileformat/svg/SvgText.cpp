// SVG text: the characters of a "text" element with their styles and
// positions, their runs laid out with Qt's font metrics, and the text and
// text-on-path layer descriptions made from the runs.

#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/FontNames.h"
#include "fileformat/svg/SvgGradient.h"
#include "fileformat/svg/SvgLength.h"
#include "fileformat/svg/SvgNumbers.h"
#include "fileformat/svg/SvgRecords.h"
#include "fileformat/svg/SvgStyle.h"

#include "document/effects/BufferManager.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMutex>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>
#include <list>
#include <optional>

namespace Pelor::Document::FileFormat {

using namespace SvgNumbers;

WorkCounter svgTextMeasureWork;

namespace {


// The style and paint that the characters of one text node share.
struct TextStyle {
    QVariant fill;
    QColor stroke = Qt::transparent;
    QByteArray fontFamily;
    double fontSize = 0;
    double weight = 0;
    double letterSpacing = 0;
    double strokeWidth = 0;
    int style = 0;
    int stretch = 100;
    bool underline = false, overline = false, lineThrough = false;
    bool onPath = false;
    QByteArray pathId;
    QString id;
    int anchor = 1;
};

// One character with the positions its elements give it; its style and the
// style whose paint (fill, stroke, path and id) it takes are indexes into
// the walk's styles, which the characters of a node share: a long text
// costs a few bytes a character, not a style each.
struct TextChar {
    QChar ch;
    int style = 0;
    int paint = 0;
    // Which of x, y, dx and dy (bits 0 to 3) are given, and their values.
    uint8_t given = 0;
    double values[4] = {};

    std::optional<double> position(int i) const
    {
        return given & (1 << i) ? std::optional<double>(values[i]) : std::nullopt;
    }
    std::optional<double> x() const { return position(0); }
    std::optional<double> y() const { return position(1); }
    std::optional<double> dx() const { return position(2); }
    std::optional<double> dy() const { return position(3); }
    void setPosition(int i, double v)
    {
        given |= uint8_t(1 << i);
        values[i] = v;
    }
};

// Whether two characters belong to one run: the same style (font, size,
// decoration, stroke width, path or not) and the same paint.
bool sameRunStyle(const std::vector<TextStyle>& styles, const TextChar& a, const TextChar& b)
{
    const TextStyle &s = styles[size_t(a.style)], &o = styles[size_t(b.style)];
    const TextStyle &p = styles[size_t(a.paint)], &q = styles[size_t(b.paint)];
    const auto colour = [](const QVariant& v) { return v.userType() == QMetaType::QColor ? v.value<QColor>() : QColor(); };
    return colour(p.fill) == colour(q.fill) && p.stroke == q.stroke && s.fontFamily == o.fontFamily &&
           std::abs(s.fontSize - o.fontSize) <= 1e-6 && std::abs(s.weight - o.weight) <= 1e-6 &&
           std::abs(s.letterSpacing - o.letterSpacing) <= 1e-6 && s.strokeWidth == o.strokeWidth &&
           s.style == o.style && s.stretch == o.stretch && s.underline == o.underline && s.overline == o.overline &&
           s.lineThrough == o.lineThrough && s.onPath == o.onPath && (!s.onPath || p.pathId == q.pathId);
}

struct TextPositions {
    std::vector<double> x, y, dx, dy;
    int firstChar = 0;
};

struct TextWalk {
    std::vector<TextStyle> styles;
    std::vector<TextChar> chars;
    std::vector<TextPositions> stack;
    int counter = 0;
    double startOffset = 0;
    double pathLength = 0;
    QByteArray pathId;
    bool onPath = false;
};

struct TextRun {
    QString name;
    bool startsLayer = false;
    QString text;
    QVariant fill;
    QColor stroke;
    QFont font;
    DAffineTransform transform;
    int anchor = 1;
    bool onPath = false;
    QByteArray pathId;
    int pathX = 0, pathY = 0;
    double strokeWidth = 0;
    double width = 0;
    double startOffset = 0;
};

// One element's text reader; lives for one "text" element.
class TextReader {
public:
    explicit TextReader(SvgFileStruct& file) : m_file(file) {}

    void Collect(const SvgNodeData::ptr& element, TextWalk& walk);
    std::list<TextRun> Runs(const SvgNodeData::ptr& text);

private:
    QString NodeContent(const SvgNodeData::ptr& node);
    std::vector<QString> ChildTexts(const SvgNodeData::ptr& element);
    bool CollectOnPath(const SvgNodeData::ptr& child, TextWalk& walk);
    TextPositions Positions(const SvgNodeData::ptr& element);
    void Style(const SvgNodeData::ptr& element, TextStyle& c);
    void Emit(TextWalk& walk, TextStyle model, const QString& text);
    QFont MatchFont(const QByteArray& family);
    QByteArray ReferenceOf(const SvgNodeData::ptr& element);

    SvgFileStruct& m_file;

    friend class RunLayout;
};

// The em size, 0 when not finite.
double finiteEmOf(SvgFileStruct& file, const SvgNodeData::ptr& node)
{
    const double v = EmSizeOf(file, node);
    return std::isfinite(v) ? v : 0;
}

QByteArray TextReader::ReferenceOf(const SvgNodeData::ptr& element)
{
    QVariant v = NodeHasAttribute(element, QByteArrayLiteral("xlink:href"))
                     ? GetAttribute(element.get(), QByteArrayLiteral("xlink:href"))
                     : GetAttribute(element.get(), QByteArrayLiteral("href"));
    return m_file.ValueToByteArray(v).mid(1);
}

QString TextReader::NodeContent(const SvgNodeData::ptr& node)
{
    const QByteArray space = m_file.ValueToByteArray(GetProperty(node.get(), QByteArrayLiteral("xml:space")));
    QString text = m_file.ValueText(node->value);
    text.remove(QChar('\r'));
    if (space == "preserve") {
        text.replace(QChar('\t'), QChar(' '));
        text.replace(QChar('\n'), QChar(' '));
        return text;
    }
    text.remove(QChar('\n'));
    const bool leading = text.startsWith(QChar(' '));
    const bool trailing = text.endsWith(QChar(' '));
    text = text.simplified();
    if (!text.isEmpty()) {
        if (leading)
            text.prepend(QChar(' '));
        if (trailing)
            text.append(QChar(' '));
    }
    return text;
}

TextPositions TextReader::Positions(const SvgNodeData::ptr& element)
{
    TextPositions p;
    const double em = finiteEmOf(m_file, element);
    const auto read = [&](const char* name, double reference, std::vector<double>& out) {
        if (!NodeHasAttribute(element, QByteArray(name)))
            return;
        const QVariant value = GetAttribute(element.get(), QByteArray(name));
        const QVariantList items = value.userType() == QMetaType::QVariantList ? value.toList() : QVariantList{value};
        for (const QVariant& item : items) {
            const double v = ResolveLength(m_file, item, reference, em);
            out.push_back(std::isfinite(v) ? v : 0);
        }
    };
    read("x", m_file.width, p.x);
    read("dx", m_file.width, p.dx);
    read("y", m_file.height, p.y);
    read("dy", m_file.height, p.dy);
    return p;
}

void TextReader::Style(const SvgNodeData::ptr& element, TextStyle& c)
{
    c.fontSize = finiteEmOf(m_file, element);
    switch (ComputedFontWeight(element.get())) {
    case 100: c.weight = 0; break;
    case 200: c.weight = 12; break;
    case 300: c.weight = 25; break;
    case 500: c.weight = 57; break;
    case 600: c.weight = 63; break;
    case 700: c.weight = 75; break;
    case 800: c.weight = 81; break;
    case 900: c.weight = 87; break;
    default: c.weight = 50;
    }
    c.style = ComputedFontStyle(element.get());
    static constexpr int stretches[] = {50, 62, 75, 87, 100, 112, 125, 150, 200};
    const int stretch = ComputedFontStretch(element.get());
    c.stretch = stretch >= 1 && stretch <= 9 ? stretches[stretch - 1] : 100;
    c.id = element->id.isEmpty() ? QString() : m_file.ValueText(element->id);
    c.fill = m_file.GetFillPaint(element, IRect(0, 0, Saturated(m_file.width), Saturated(m_file.height)));
    const QVariant stroke = m_file.GetStrokePaint(element);
    if (stroke.isValid() && stroke.userType() == QMetaType::QColor)
        c.stroke = stroke.value<QColor>();
    const QVariant width = GetProperty(element.get(), QByteArrayLiteral("stroke-width"));
    if (width.isValid()) {
        // As a shape's: the width as given, a percentage of the diagonal.
        const double w = ResolveLength(m_file, width, m_file.DiagonalReference(), c.fontSize) * m_file.scale;
        c.strokeWidth = std::isfinite(w) ? std::clamp(w, 0.0, double(1 << 18)) : 0.0;
    }
    const QVariant family = GetProperty(element.get(), QByteArrayLiteral("font-family"));
    if (family.isValid())
        c.fontFamily = m_file.ValueToByteArray(family);
    const QVariant decoration = GetProperty(element.get(), QByteArrayLiteral("text-decoration"));
    if (decoration.isValid()) {
        const QByteArray d = m_file.ValueToByteArray(decoration);
        c.underline = d == "underline";
        c.overline = d == "overline";
        c.lineThrough = d == "line-through";
    }
    const QVariant anchor = GetProperty(element.get(), QByteArrayLiteral("text-anchor"));
    if (anchor.isValid()) {
        const QByteArray a = m_file.ValueToByteArray(anchor);
        c.anchor = a == "middle" ? 4 : a == "end" ? 2 : 1;
    }
    const QVariant spacing = GetProperty(element.get(), QByteArrayLiteral("letter-spacing"));
    if (spacing.isValid()) {
        const double v = ResolveLength(m_file, spacing, m_file.width, c.fontSize);
        c.letterSpacing = std::isfinite(v) ? std::clamp(v, -1e4, 1e4) : 0;
    }
}

void TextReader::Emit(TextWalk& walk, TextStyle model, const QString& text)
{
    const int style = int(walk.styles.size());
    walk.styles.push_back(std::move(model));
    for (const QChar ch : text) {
        TextChar c;
        c.ch = ch;
        c.style = c.paint = style;
        const int n = walk.counter;
        double sum = 0;
        bool shifted = false;
        for (auto it = walk.stack.rbegin(); it != walk.stack.rend(); ++it) {
            const size_t k = size_t(n - it->firstChar);
            if (k < it->dx.size()) {
                sum += it->dx[k];
                shifted = true;
            }
            if (k < it->x.size()) {
                c.setPosition(0, it->x[k]);
                break;
            }
        }
        if (shifted)
            c.setPosition(2, sum);
        sum = 0;
        shifted = false;
        for (auto it = walk.stack.rbegin(); it != walk.stack.rend(); ++it) {
            const size_t k = size_t(n - it->firstChar);
            if (k < it->dy.size()) {
                sum += it->dy[k];
                shifted = true;
            }
            if (k < it->y.size()) {
                c.setPosition(1, it->y[k]);
                break;
            }
        }
        if (shifted)
            c.setPosition(3, sum);
        ++walk.counter;
        walk.chars.push_back(std::move(c));
    }
}

// The texts of an element's children, one per child (a text node's own, a
// tref's first text of the element it names, else empty): a space that
// starts a text before the first tspan is dropped, and one that ends a text
// moves to the text before a following tspan.
std::vector<QString> TextReader::ChildTexts(const SvgNodeData::ptr& element)
{
    const size_t n = element->children.size();
    std::vector<QString> strings(n);
    bool tspanSeen = false, pendingSpace = false;
    for (size_t i = 0; i < n; ++i) {
        const SvgNodeData::ptr& child = element->children[i];
        if (child->name == "tspan") {
            tspanSeen = true;
            if (pendingSpace && i > 0)
                strings[i - 1].append(QChar(' '));
            pendingSpace = false;
            continue;
        }
        if (child->name == "tref") {
            if (SvgNodeData::ptr referenced = m_file.ResolveHref(ReferenceOf(child)))
                for (const SvgNodeData::ptr& grand : referenced->children)
                    if (grand->name.isEmpty()) {
                        strings[i] = NodeContent(grand);
                        break;
                    }
        } else if (child->name.isEmpty()) {
            strings[i] = NodeContent(child);
        }
        QString& s = strings[i];
        if (s.isEmpty())
            continue;
        if (s.startsWith(QChar(' ')) && !tspanSeen)
            s.remove(0, 1);
        if (s.endsWith(QChar(' '))) {
            s.chop(1);
            pendingSpace = true;
        } else {
            pendingSpace = false;
        }
    }
    return strings;
}

// A textPath child: the length of the path it names (with the child's
// transform) added to the walk, its start offset, and its content collected
// on that path; false when it names no path.
bool TextReader::CollectOnPath(const SvgNodeData::ptr& child, TextWalk& walk)
{
    const QByteArray id = ReferenceOf(child);
    const auto found = m_file.pathsById.find(id);
    if (found == m_file.pathsById.end() || !found->second)
        return false;
    const DAffineTransform m = CombinedTransform(child.get());
    for (const DataStorage::VPath::shared_ptr_t& path : *found->second) {
        DataStorage::VPath copy(*path);
        copy.transform(m, false);
        const double length = copy.length();
        if (std::isfinite(length))
            walk.pathLength += length;
    }
    if (NodeHasAttribute(child, QByteArrayLiteral("startOffset")) && walk.pathLength > 0) {
        const double o =
            ResolveLength(m_file, GetAttribute(child.get(), QByteArrayLiteral("startOffset")), walk.pathLength, 0) /
            walk.pathLength;
        walk.startOffset = std::isfinite(o) ? std::clamp(o, -1000.0, 1000.0) : 0;
    }
    const QByteArray savedId = walk.pathId;
    const bool savedOnPath = walk.onPath;
    walk.pathId = id;
    walk.onPath = true;
    Collect(child, walk);
    walk.pathId = savedId;
    walk.onPath = savedOnPath;
    return true;
}

void TextReader::Collect(const SvgNodeData::ptr& element, TextWalk& walk)
{
    TextPositions positions = Positions(element);
    positions.firstChar = walk.counter;
    walk.stack.push_back(std::move(positions));

    const std::vector<QString> strings = ChildTexts(element);
    for (size_t i = 0; i < strings.size(); ++i) {
        const SvgNodeData::ptr& child = element->children[i];
        if (child->name.isEmpty() || child->name == "tref") {
            if (strings[i].isEmpty())
                continue;
            TextStyle model;
            model.onPath = walk.onPath;
            model.pathId = walk.pathId;
            Style(child->name.isEmpty() ? element : child, model);
            Emit(walk, std::move(model), strings[i]);
            continue;
        }
        if (child->name == "textPath" && CollectOnPath(child, walk))
            continue;
        Collect(child, walk);
    }
    walk.stack.pop_back();
}

QFont TextReader::MatchFont(const QByteArray& value)
{
    QByteArray first = value.left(value.indexOf(',') >= 0 ? value.indexOf(',') : value.size());
    if (first.indexOf('\0') >= 0)
        first.truncate(first.indexOf('\0'));
    QString name = m_file.ValueText(first);
    name.replace(QChar('\''), QChar(' '));
    name = name.trimmed();
    static std::map<QString, QFont> cache;
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    const auto known = cache.find(name);
    if (known != cache.end())
        return known->second;
    QFontDatabase* db = SharedFontDatabase();
    QFont font;
    bool matched = false;
    const QStringList families = db->families();
    if (families.contains(name)) {
        font = QFont(name);
        matched = true;
    }
    for (int i = 0; !matched && i < families.size(); ++i)
        for (const QString& style : db->styles(families[i])) {
            const QList<int> sizes = db->pointSizes(families[i], style);
            if (sizes.isEmpty())
                continue;
            if (FacePostScriptName(families[i], style) == name) {
                font = db->font(families[i], style, sizes.front());
                matched = true;
                break;
            }
        }
    // Nothing matched: Times, which fontconfig gives as its metric twin
    // (Liberation Serif). No serif style hint: under fontconfig the hint
    // makes Qt take the generic serif family instead, and a text layer
    // keeps only the family, so the text saved and read again drew in
    // another font.
    if (!matched)
        font = QFont(QStringLiteral("Times"));
    cache[name] = font;
    return font;
}

// Spaces take the paint, path and id of the character before them, so
// that white space between two differently painted words does not end a
// run of its own.
void sharePaintWithSpaces(std::vector<TextChar>& chars)
{
    for (size_t i = 1; i < chars.size(); ++i)
        if (chars[i].ch == QChar(' '))
            chars[i].paint = chars[i - 1].paint;
}

// Where a character's positions leave the pen.
struct PenPlace {
    // Within a run an offset from the run's advance (relative) until an x
    // places it absolutely.
    double at = 0;
    bool relative = false;
    // The character does not follow on where the text before it ends.
    bool jump = false;
};

// Lays a text element's characters out into runs of one style on one line,
// one character at a time.
//
// The pen advances by each character's share of its run's bounding width:
// after a character that is not white space the run's advance is the
// bounding width of its text so far (when that has ink), after white space
// it grows by the advance of a space. Within a run the pen is the run's base
// plus that advance, measured only where a position needs the pen (an x, a
// dx that starts a new run, the end of the run): a few measurements of a
// run's text instead of one per character, so that the layout takes time
// linear in the length of the text.
class RunLayout {
public:
    RunLayout(TextReader& reader, const SvgNodeData::ptr& text, const TextWalk& walk)
        : m_reader(reader), m_text(text), m_styles(walk.styles), m_placement(CombinedTransform(text.get())),
          m_pathLength(walk.pathLength), m_startOffset(walk.startOffset)
    {
    }

    void Add(const TextChar& c);
    // Ends the last run and places the runs on a path by their anchor.
    std::list<TextRun> Finish();

private:
    PenPlace Place(const TextChar& c);
    double Advance();
    void StartRun(const TextChar& c, const PenPlace& pen, double lineY);
    TextRun NewRun(const TextChar& c, bool jump, double lineY) const;
    QFont RunFont(const TextStyle& c) const;
    const TextStyle& StyleOf(const TextChar& c) const { return m_styles[size_t(c.style)]; }
    const TextStyle& PaintOf(const TextChar& c) const { return m_styles[size_t(c.paint)]; }
    void Close(bool correct, bool jump, bool relative, double pen);
    double FittedWidth() const;
    void AlignOnPath();

    TextReader& m_reader;
    const SvgNodeData::ptr& m_text;
    const std::vector<TextStyle>& m_styles;
    const DAffineTransform m_placement;
    const double m_pathLength;
    const double m_startOffset;
    std::list<TextRun> m_out;
    // The pen where the last run ended, and the line's y.
    double m_x = 0, m_y = 0;
    // The run's start, against which its advance counts, and its font's
    // advance of a space.
    double m_base = 0, m_space = 0;
    std::optional<double> m_startX;
    std::optional<TextRun> m_run;
    std::optional<QFontMetricsF> m_metrics;
    // The run's advance, while its text stays as it was measured.
    std::optional<double> m_measured;
    const TextChar* m_previous = nullptr;
};

void RunLayout::Add(const TextChar& c)
{
    const double lineY = m_y;
    const PenPlace pen = Place(c);
    if (m_previous && !pen.jump && sameRunStyle(m_styles, c, *m_previous) && m_y == lineY)
        m_base = pen.relative ? pen.at : pen.at - Advance();
    else
        StartRun(c, pen, lineY);
    m_run->text.append(c.ch);
    m_measured.reset();
    m_previous = &c;
}

PenPlace RunLayout::Place(const TextChar& c)
{
    PenPlace pen;
    pen.relative = bool(m_run);
    pen.at = m_run ? m_base : m_x;
    if (const std::optional<double> x = c.x()) {
        pen.jump = std::abs((pen.relative ? pen.at + Advance() : pen.at) - *x) > 1e-6;
        pen.at = *x;
        pen.relative = false;
    }
    if (const std::optional<double> y = c.y())
        m_y = *y;
    if (const std::optional<double> dx = c.dx()) {
        pen.jump = std::abs(*dx) > 1e-6;
        pen.at += *dx;
    }
    if (const std::optional<double> dy = c.dy())
        m_y += *dy;
    return pen;
}

double RunLayout::Advance()
{
    if (m_measured)
        return *m_measured;
    const QString& text = m_run->text;
    int last = int(text.size()) - 1;
    while (last >= 0 && text[last].isSpace())
        --last;
    const int trailing = int(text.size()) - 1 - last;
    m_measured = double(text.size()) * m_space;
    if (last >= 0) {
        svgTextMeasureWork.add(uint64_t(last) + 1);
        const QRectF r = m_metrics->boundingRect(text.left(last + 1));
        if (r.width() > 0 && r.height() > 0)
            m_measured = r.width() + trailing * m_space;
    }
    return *m_measured;
}

void RunLayout::StartRun(const TextChar& c, const PenPlace& pen, double lineY)
{
    if (m_run)
        Close(true, pen.jump, pen.relative, pen.at);
    else
        m_x = pen.at;
    if (!m_startX)
        m_startX = m_x;
    m_run = NewRun(c, pen.jump, lineY);
    m_metrics.emplace(m_run->font);
    svgTextMeasureWork.add(1);
    m_space = m_metrics->horizontalAdvance(QChar(' '));
    m_base = m_x;
}

// A run of the character's style at the pen. It starts a layer at the
// first character, after a jump or a change of line, anchor, path or fill.
TextRun RunLayout::NewRun(const TextChar& c, bool jump, double lineY) const
{
    SvgFileStruct& file = m_reader.m_file;
    const TextStyle& s = StyleOf(c);
    const TextStyle& paint = PaintOf(c);
    TextRun next;
    if (!m_previous || jump || m_y != lineY || s.anchor != StyleOf(*m_previous).anchor ||
        s.onPath != StyleOf(*m_previous).onPath || paint.fill != PaintOf(*m_previous).fill) {
        next.startsLayer = true;
        next.name = !paint.id.isEmpty() ? paint.id : QString::fromUtf8(m_text->id);
        next.anchor = s.anchor;
        next.transform =
            s.onPath ? m_placement
                     : SvgMatrixProduct(DAffineTransform(1, 0, 0, 0, 1, 0, m_x, m_y, 1), m_placement);
        next.onPath = s.onPath;
        next.pathId = paint.pathId;
        next.pathX = Saturated(std::trunc(file.scale * m_x));
        next.pathY = Saturated(std::trunc(-file.scale * m_y));
    }
    next.startOffset = m_startOffset;
    next.fill = paint.fill;
    next.stroke = paint.stroke;
    next.strokeWidth = s.strokeWidth;
    next.font = RunFont(s);
    return next;
}

QFont RunLayout::RunFont(const TextStyle& c) const
{
    QFont font;
    if (!c.fontFamily.isEmpty())
        font = m_reader.MatchFont(c.fontFamily);
    const double points = c.fontSize * 72 / m_reader.m_file.yResolution;
    font.setPointSizeF(points > 0 && std::isfinite(points) ? std::min(points, 16000.0) : 1.0);
    font.setWeight(int(c.weight));
    font.setStyle(QFont::Style(c.style));
    font.setStretch(c.stretch);
    font.setUnderline(c.underline);
    font.setOverline(c.overline);
    font.setStrikeOut(c.lineThrough);
    font.setLetterSpacing(QFont::AbsoluteSpacing, c.letterSpacing);
    return font;
}

// Ends the run with the pen where the positions of the character after it
// leave it, given as an absolute position or, when `relative`, as an offset
// from the run's advance; corrected to the run's advance of whole text
// unless the character jumps.
void RunLayout::Close(bool correct, bool jump, bool relative, double pen)
{
    m_run->width = FittedWidth();
    if (correct && !jump) {
        svgTextMeasureWork.add(uint64_t(m_run->text.size()));
        m_x = relative ? pen + m_metrics->horizontalAdvance(m_run->text)
                       : pen + m_metrics->horizontalAdvance(m_run->text) - Advance();
    } else {
        m_x = relative ? pen + Advance() : pen;
    }
    m_out.push_back(*m_run);
}

// The width of the run's trimmed text, cut to the longest leading part that
// fits the path's length (the width grows with the part: the cut is found
// by halving).
double RunLayout::FittedWidth() const
{
    const QString trimmed = m_run->text.trimmed();
    svgTextMeasureWork.add(uint64_t(trimmed.size()));
    double w = m_metrics->boundingRect(trimmed).width();
    if (m_pathLength > 0 && w > m_pathLength) {
        int fits = 0, over = int(trimmed.size());
        w = 0;
        while (over - fits > 1) {
            const int mid = fits + (over - fits) / 2;
            svgTextMeasureWork.add(uint64_t(mid));
            const double part = m_metrics->boundingRect(trimmed.left(mid)).width();
            if (part > m_pathLength) {
                over = mid;
            } else {
                fits = mid;
                w = part;
            }
        }
    }
    return w;
}

// Runs on a path start where their anchor puts them against the whole
// text's advance.
void RunLayout::AlignOnPath()
{
    const double total = m_x - m_startX.value_or(0);
    for (TextRun& r : m_out) {
        if (!r.onPath)
            continue;
        if (r.anchor == 2)
            r.pathX = Saturated(std::trunc(r.width - total + r.pathX));
        else if (r.anchor == 4)
            r.pathX = Saturated(std::trunc(r.pathX + (total - r.width) * -0.5));
    }
}

std::list<TextRun> RunLayout::Finish()
{
    if (m_run)
        Close(false, false, true, m_base);
    AlignOnPath();
    return std::move(m_out);
}

std::list<TextRun> TextReader::Runs(const SvgNodeData::ptr& text)
{
    TextWalk walk;
    Collect(text, walk);
    sharePaintWithSpaces(walk.chars);
    RunLayout layout(*this, text, walk);
    for (const TextChar& c : walk.chars)
        layout.Add(c);
    return layout.Finish();
}

DPoint mapped(const DAffineTransform& m, double x, double y) { return DAffineTransform::MapPoint(m, {x, y}); }

// Rotation, scales and the horizontal shear of a placement matrix.
LayerXForm::Params decompose(const DAffineTransform& m)
{
    LayerXForm::Params p;
    const double rotation = std::atan(m.m12 / m.m11) * kDegreesPerRadian;
    const DPoint o = mapped(m, 0, 0), px = mapped(m, 1, 0), py = mapped(m, 0, 1), pxy = mapped(m, 1, 1);
    double sx = std::hypot(px.x - o.x, px.y - o.y);
    if (m.m11 < 0)
        sx = -sx;
    double sy = std::abs(m.m11 * m.m22 - m.m21 * m.m12) / std::abs(sx);
    if (m.m22 < 0)
        sy = -sy;
    double shear = 0;
    const double d1 = std::hypot(pxy.x - o.x, pxy.y - o.y), d2 = std::hypot(py.x - px.x, py.y - px.y);
    if (std::abs(d1 - d2) > 1e-5) {
        const double a = std::abs(sx), b = std::hypot(py.x - o.x, py.y - o.y), c = d2;
        const double cosine = (a * a + b * b - c * c) / (2 * a * b);
        shear = cosine / std::sqrt(1 - cosine * cosine);
    }
    const auto finite = [](double v, double fallback) { return std::isfinite(v) ? v : fallback; };
    p.angle = float(finite(rotation, 0));
    p.scaleX = finite(sx, 1);
    p.scaleY = finite(sy, 1);
    p.shearX = finite(shear, 0);
    p.shearY = 0;
    return p;
}

QColor colourOf(const QVariant& fill)
{
    if (fill.userType() == SVG::Gradient::TypeId()) {
        const SVG::Gradient g = SVG::Gradient::FromVariant(fill);
        return g.stops.empty() ? QColor(Qt::black) : g.stops.front().color.toQColor();
    }
    if (fill.userType() == QMetaType::QColor)
        return fill.value<QColor>();
    QVariant copy = fill;
    if (copy.isValid() && copy.convert(QMetaType::QColor))
        return copy.value<QColor>();
    return copy.isValid() ? QColor() : QColor(Qt::black);
}

} // namespace

double FirstBaseline(const QTextBlock& block)
{
    const QTextLayout* layout = block.isValid() ? block.layout() : nullptr;
    if (!layout || layout->lineCount() == 0)
        return 0;
    const QTextLine line = layout->lineAt(0);
    return layout->position().y() + line.y() + line.ascent();
}

namespace {

using PathsById = std::map<QByteArray, DataStorage::VPaths::shared_ptr_t>;

void setOnPathFont(TextOnPathLayer::sDataHolder& data, const QFont& font)
{
    data.fontFamily = font.family();
    data.pointSize = std::max(1, font.pointSize());
    data.weight = font.weight();
    data.italic = font.style() != QFont::StyleNormal;
    data.capitalization = int(font.capitalization());
    data.letterSpacing = Saturated(font.letterSpacing());
}

// The part of the path the text takes: from its start offset on, or up to
// it for end-anchored text, or centred on it.
void setOnPathAlignment(TextOnPathLayer::sDataHolder& data, int anchor, double offset)
{
    const double o = offset;
    if (anchor == 2) {
        data.alignment = 2;
        data.startFraction = 0;
        data.endFraction = o;
    } else if (anchor == 4) {
        data.alignment = 1;
        data.startFraction = o >= 0.5 ? 2 * o - 1 : 0;
        data.endFraction = o >= 0.5 ? 1 : 2 * o;
    } else {
        data.alignment = 0;
        data.startFraction = o;
        data.endFraction = 1;
    }
}

void setOnPathPaint(TextOnPathLayer::sDataHolder& data, const TextRun& run)
{
    // A transparent stroke draws nothing: the holder keeps no stroke.
    if (run.stroke.isValid() && run.stroke.alpha() > 0) {
        data.stroke.mode = 1;
        data.stroke.color = DataStorage::ColorExchange::fromQColor(run.stroke);
        data.stroke.width = float(run.strokeWidth);
    }
    data.fill.mode = 0;
    if (run.fill.userType() == SVG::Gradient::TypeId()) {
        const SVG::Gradient g = SVG::Gradient::FromVariant(run.fill);
        data.fill.mode = 2;
        data.fill.alignWithLayer = false;
        data.fill.gradient.points = g.stops;
        data.fill.gradient.smooth = 100;
        data.fill.gradientType = g.kind;
        data.fill.offsetX = g.offset.x;
        data.fill.offsetY = g.offset.y;
        data.fill.angle = g.angle;
        data.fill.scale = g.scale;
        data.fill.reverse = false;
        data.fill.dither = true;
    } else {
        const QColor c = colourOf(run.fill);
        if (c.isValid()) {
            data.fill.mode = 1;
            data.fill.color = DataStorage::ColorExchange::fromQColor(c);
        }
    }
}

// The path the run's text follows, as the layer's own path: moved to its
// box's corner, the corner placed where the run's transform puts it.
void attachPath(TextOnPathLayer::sDataHolder& data, const TextRun& run, const DAffineTransform& m,
                const PathsById& pathsById)
{
    const auto found = pathsById.find(run.pathId);
    if (found == pathsById.end() || !found->second || found->second->empty())
        return;
    DocPath::ptr_t path(new DocPath());
    QByteArray name = run.pathId;
    if (name.indexOf('\0') >= 0)
        name.truncate(name.indexOf('\0'));
    path->SetName(QString::fromLatin1(name));
    DocPath::sDataHolder::ptr_t& holder = path->SetModified();
    holder->paths = found->second;
    const DRect b = holder->paths->boundingRect(false);
    if (std::isfinite(b.left) && std::isfinite(b.top)) {
        holder->paths.Detach();
        holder->paths->translate(DPoint(-b.left, -b.top));
        double minX = HUGE_VAL, minY = HUGE_VAL;
        for (const DPoint& p : {mapped(m, b.left, b.top), mapped(m, b.right, b.top), mapped(m, b.left, b.bottom),
                                mapped(m, b.right, b.bottom)}) {
            minX = std::min(minX, p.x);
            minY = std::min(minY, p.y);
        }
        holder->offsetX = std::isfinite(minX) ? minX : 0;
        holder->offsetY = std::isfinite(minY) ? minY : 0;
    }
    DocPath::Render(*holder, nullptr);
    TextOnPathLayer::Buffers buffers;
    TextOnPathLayer::sDataHolder::SetPath(data, path, buffers);
}

// The layers of a text element's runs: a text layer takes the runs that
// follow it until one starts a layer; a run on a path is a layer alone.
class TextLayerBuilder {
public:
    TextLayerBuilder(double xResolution, double yResolution, const PathsById& pathsById)
        : xResolution_(xResolution), yResolution_(yResolution), pathsById_(pathsById)
    {
    }

    void add(const TextRun& run)
    {
        if (open_ && run.startsLayer) {
            finish();
            run.onPath ? startOnPath(run) : startText(run);
        } else if (run.onPath) {
            if (!open_)
                startOnPath(run);
        } else if (!open_) {
            startText(run);
        } else if (open_->kind == SVGLayerStruct::Text) {
            append(run);
        }
    }

    std::vector<SVGLayerStruct::ptr> layers()
    {
        finish();
        return std::move(out_);
    }

private:
    void finish()
    {
        if (!open_)
            return;
        if (open_->kind == SVGLayerStruct::TextOnPath)
            finishOnPath();
        else
            finishText();
        out_.push_back(open_);
        open_.reset();
        cursor_.reset();
    }

    void finishText()
    {
        TextLayer::sDataHolder& data = *open_->text;
        const QSizeF size = data.GetTextSize();
        // The run's transform puts the pen on the baseline; the layer's box
        // begins above it by the first line's ascent, which depends on the
        // fonts of the line.
        m_ = SvgMatrixProduct(DAffineTransform(1, 0, 0, 0, 1, 0, 0, -FirstBaseline(data.document->begin()), 1), m_);
        const double w = size.width(), h = size.height();
        const double g = data.HasFrame() ? 0 : anchor_ == 4 ? w / 2 : anchor_ == 2 ? w : 0;
        double minX = HUGE_VAL, minY = HUGE_VAL;
        for (const DPoint& p : {mapped(m_, -g, h), mapped(m_, -g, 0), mapped(m_, w - g, h), mapped(m_, w - g, 0)}) {
            minX = std::min(minX, p.x);
            minY = std::min(minY, p.y);
        }
        open_->x = Saturated(RoundHalfAway(minX));
        open_->y = Saturated(RoundHalfAway(minY));
        data.params = decompose(m_);
    }

    void finishOnPath()
    {
        TextOnPathLayer::sDataHolder& data = *open_->textOnPath;
        const LayerXForm::Params p = decompose(m_);
        if (data.path) {
            DocPath::sDataHolder::ptr_t& holder = data.path->SetModified();
            holder->angle = p.angle;
            holder->scaleX = p.scaleX;
            holder->scaleY = p.scaleY;
            holder->shearX = p.shearX;
            holder->shearY = p.shearY;
        }
        data.dpiX *= std::abs(p.scaleX);
        data.dpiY *= std::abs(p.scaleY);
    }

    void append(const TextRun& run)
    {
        QTextCharFormat format = cursor_->charFormat();
        format.setForeground(QBrush(colourOf(run.fill), Qt::SolidPattern));
        format.setFont(run.font);
        cursor_->insertText(run.text, format);
    }

    void startText(const TextRun& run)
    {
        open_ = std::make_shared<SVGLayerStruct>();
        open_->kind = SVGLayerStruct::Text;
        open_->name = run.name;
        m_ = run.transform;
        anchor_ = run.anchor;
        open_->text = TextLayer::sDataHolder::ptr_t(new TextLayer::sDataHolder);
        TextLayer::sDataHolder& data = *open_->text;
        data.document->setUndoRedoEnabled(false);
        data.SetDPI(xResolution_, yResolution_);
        cursor_ = std::make_unique<QTextCursor>(data.document);
        QTextBlockFormat block = cursor_->blockFormat();
        block.setAlignment(run.anchor == 2 ? Qt::AlignRight : run.anchor == 4 ? Qt::AlignHCenter : Qt::AlignLeft);
        cursor_->setBlockFormat(block);
        append(run);
    }

    void startOnPath(const TextRun& run)
    {
        open_ = std::make_shared<SVGLayerStruct>();
        open_->kind = SVGLayerStruct::TextOnPath;
        open_->name = run.name;
        m_ = run.transform;
        open_->textOnPath = TextOnPathLayer::sDataHolder::ptr_t(new TextOnPathLayer::sDataHolder);
        TextOnPathLayer::sDataHolder& data = *open_->textOnPath;
        data.text = run.text;
        data.dpiX = xResolution_;
        data.dpiY = yResolution_;
        setOnPathFont(data, run.font);
        setOnPathAlignment(data, run.anchor, run.startOffset);
        data.offset = run.pathX;
        data.baselineShift = run.pathY;
        setOnPathPaint(data, run);
        attachPath(data, run, m_, pathsById_);
    }

    const double xResolution_;
    const double yResolution_;
    const PathsById& pathsById_;
    std::vector<SVGLayerStruct::ptr> out_;
    SVGLayerStruct::ptr open_;
    DAffineTransform m_;
    int anchor_ = 1;
    std::unique_ptr<QTextCursor> cursor_;
};

} // namespace

std::vector<SVGLayerStruct::ptr> SvgFileStruct::BuildTextLayers(const SvgNodeData::ptr& text)
{
    // Fonts and their metrics need the GUI application; a program without
    // one (a command-line tool, a fuzzer) reads no text.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    TextReader reader(*this);
    const std::list<TextRun> runs = reader.Runs(text);
    TextLayerBuilder builder(xResolution, yResolution, pathsById);
    for (const TextRun& run : runs)
        builder.add(run);
    return builder.layers();
}

} // namespace Pelor::Document::FileFormat
