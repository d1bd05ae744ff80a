// The ".cube" and ".3dl" text formats of the table library: line pieces,
// tokens, the header comments that carry the texts, the JSON comment block,
// the two readers and the two writers.
//
// Outside input: sizes are held to 2 .. 65,536 curve entries and 2 .. 256
// points per grid axis, in 64-bit arithmetic and against the bytes the file
// holds before anything is allocated; a domain whose maximum is not above
// its minimum and a number that is not finite are parse errors, and so are a
// file without a table (comments only), a ".cube" line longer than the
// reader's pieces, a ".cube" data line of more than three values or past
// the rows its sizes give, a negative ".3dl" value, a ".3dl" shaper line
// that falls, one of a single value and one without table lines. Every
// refusal's text names the line where reading stopped (when there is one)
// and its cause.

#include "document/adjustments/LUT3DLibrary.h"

#include "app/CountWords.h"
#include "app/SaveFileCommit.h"

#include <QFileInfo>
#include <QIODevice>
#include <QLocale>
#include <QSaveFile>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace Pelor::Document {

namespace LUT3DFilesDetail {
namespace {

using sParams = Adjustment_LUT3D::sParams;

const char kBlockKey[] = "Hueward_Preset3D";

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The characters of a token (letters, digits, + - . _), by byte: the
// tokenizer asks once per character of every line.
struct LutFileTokenChars {
    bool of[256] = {};
    constexpr LutFileTokenChars()
    {
        for (int c = 0; c < 256; ++c)
            of[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                    c == '-' || c == '.' || c == '_';
    }
};
constexpr LutFileTokenChars kLutFileTokenChars;

inline bool isTokenChar(char c)
{
    return kLutFileTokenChars.of[static_cast<unsigned char>(c)];
}

// A token: a view into its line.
struct Token {
    const char* p = nullptr;
    int n = 0;
    bool isEmpty() const { return n == 0; }
    bool startsWith(char c) const { return n > 0 && p[0] == c; }
    QByteArray bytes() const { return QByteArray(p, n); }
    QByteArray upper() const { return bytes().toUpper(); }
};

// The lines of a device, in pieces of at most maxRead - 1 bytes (as
// QIODevice::readLine cuts them), trailing white space removed; counts
// every piece. The text is read whole and the pieces are views into it.
// Cut() tells that the last piece is not its line's end.
class LineReader {
public:
    LineReader(QIODevice& device, qint64 maxRead) : maxRead_(int(maxRead))
    {
        text_ = device.readAll();
        // Text editors on Windows begin a UTF-8 file with a byte order mark,
        // which would hide a first comment line.
        if (text_.startsWith("\xEF\xBB\xBF"))
            pos_ = 3;
    }

    bool next(Token& line)
    {
        const int size = text_.size();
        if (pos_ >= size)
            return false;
        const char* base = text_.constData();
        const int limit = std::min(size - pos_, maxRead_ - 1);
        const void* nl = std::memchr(base + pos_, '\n', size_t(limit));
        const int length = nl ? int(static_cast<const char*>(nl) - (base + pos_)) + 1 : limit;
        int end = length;
        while (end > 0 && isSpace(base[pos_ + end - 1]))
            --end;
        line = Token{base + pos_, end};
        pos_ += length;
        ++count_;
        cut_ = !nl && pos_ < size;
        return true;
    }
    int count() const { return count_; }
    bool cut() const { return cut_; }
    int pieceBytes() const { return maxRead_ - 1; }

private:
    QByteArray text_;
    int maxRead_;
    int pos_ = 0;
    int count_ = 0;
    bool cut_ = false;
};

// Tokens of one content line.
class Tokenizer {
public:
    Tokenizer(const Token& line, int from) : line_(line), pos_(from) {}

    Token next()
    {
        const int n = line_.n;
        const char* c = line_.p;
        while (pos_ < n && c[pos_] != '"' && !isTokenChar(c[pos_]))
            ++pos_;
        if (pos_ >= n)
            return Token();
        const int start = pos_;
        last_ = start;
        if (c[pos_] == '"') {
            ++pos_;
            while (pos_ < n && c[pos_] != '"')
                ++pos_;
            if (pos_ < n)
                ++pos_;
        } else {
            while (pos_ < n && isTokenChar(c[pos_]))
                ++pos_;
        }
        return Token{c + start, pos_ - start};
    }
    // The line from the start of the last token on.
    QByteArray fromLast() const { return QByteArray(line_.p + last_, line_.n - last_); }

private:
    Token line_;
    int pos_;
    int last_ = 0;
};

// A whole token as a base-10 integer.
bool toInt(const Token& token, int& value)
{
    const char* b = token.p;
    const char* e = b + token.n;
    if (b != e && *b == '+' && e - b > 1 && b[1] != '-')
        ++b;
    if (b == e)
        return false;
    const auto r = std::from_chars(b, e, value, 10);
    return r.ec == std::errc() && r.ptr == e;
}

// A whole token as a finite real number ("." decimal point, exponents).
bool toReal(const Token& token, float& value)
{
    const char* b = token.p;
    const char* e = b + token.n;
    if (b != e && *b == '+' && e - b > 1 && b[1] != '-')
        ++b;
    if (b == e)
        return false;
    double v = 0;
    const auto r = std::from_chars(b, e, v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != e || !std::isfinite(v) || std::fabs(v) > 3.0e38)
        return false;
    value = float(v);
    return true;
}

bool readReals(Tokenizer& tokens, float* out, int count)
{
    for (int i = 0; i < count; ++i)
        if (!toReal(tokens.next(), out[i]))
            return false;
    return true;
}

// Whether text begins with the key (after white space and "#"), followed by
// a non-empty value: the rest simplified, leading ":" and " " removed.
bool matchKey(const QString& text, const QString& key, QString* value)
{
    int p = 0;
    while (p < text.size() && (text[p].isSpace() || text[p] == QLatin1Char('#')))
        ++p;
    if (text.size() - p <= key.size())
        return false;
    if (QStringView(text).mid(p, key.size()).compare(key, Qt::CaseInsensitive) != 0)
        return false;
    QString rest = text.mid(p + key.size()).simplified();
    int q = 0;
    while (q < rest.size() && (rest[q] == QLatin1Char(':') || rest[q] == QLatin1Char(' ')))
        ++q;
    rest = rest.mid(q);
    if (rest.isEmpty())
        return false;
    *value = rest;
    return true;
}

// A header comment that names a text; false when no key consumes it.
bool headerKeys(const QString& text, sParams& p)
{
    static const char* const titles[] = {"Title", "Description"};
    static const char* const copyrights[] = {"Copyright", "(C)"};
    static const char* const creators[] = {"Created by", "Created", "Generated by", "Generate by", "Generated"};
    QString value;
    if (p.Title.isEmpty())
        for (const char* key : titles)
            if (matchKey(text, QLatin1String(key), &value)) {
                p.Title = value;
                return true;
            }
    if (p.Copyright.isEmpty())
        for (const char* key : copyrights)
            if (matchKey(text, QLatin1String(key), &value)) {
                p.Copyright = value;
                return true;
            }
    if (p.CreatedBy.isEmpty())
        for (const char* key : creators)
            if (matchKey(text, QLatin1String(key), &value)) {
                p.CreatedBy = value;
                return true;
            }
    return false;
}

// Whether a comment would read as the title while none is given.
bool takesTitle(const QString& comment)
{
    QString value;
    return matchKey(comment.simplified(), QStringLiteral("Title"), &value) ||
           matchKey(comment.simplified(), QStringLiteral("Description"), &value);
}

// The comment text of a comment line: without its "#" and the white space
// around the text ("# Warm look" is "Warm look", as the writers write it).
QString commentText(const QByteArray& line)
{
    return QString::fromUtf8(line.trimmed().mid(1)).trimmed();
}

// The JSON comment block: its header line, then "Lines" pieces. A block
// written with "Escaped = 1" carries line feeds, carriage returns and
// backslashes as "\n", "\r" and "\\".
class JsonBlock {
public:
    // Whether a comment is the block's: its header while none was seen, or
    // one of its lines.
    bool takes(const QByteArray& line) const
    {
        QString rest;
        return lines_ > 0 || (lines_ < 0 && matchKey(QString::fromLatin1(line), QLatin1String(kBlockKey), &rest));
    }

    void comment(const QByteArray& line, sParams& p)
    {
        if (lines_ < 0) {
            QString rest;
            if (!matchKey(QString::fromLatin1(line), QLatin1String(kBlockKey), &rest))
                return;
            for (const QString& part : rest.split(QLatin1Char(','))) {
                const QStringList pieces = part.split(QLatin1Char('='));
                if (pieces.size() != 2)
                    continue;
                const QString name = pieces[0].trimmed();
                if (name.compare(QLatin1String("Lines"), Qt::CaseInsensitive) == 0) {
                    bool ok = false;
                    const int v = pieces[1].trimmed().toInt(&ok);
                    lines_ = ok ? v : 0;
                } else if (name.compare(QLatin1String("Escaped"), Qt::CaseInsensitive) == 0) {
                    escaped_ = pieces[1].trimmed() == QLatin1String("1");
                }
            }
        } else if (lines_ > 0) {
            QByteArray piece = line.trimmed().mid(1);
            if (piece.endsWith('#'))
                piece.chop(1);
            p.TextData += piece;
            --lines_;
        }
    }

    void finish(sParams& p) const
    {
        if (!escaped_)
            return;
        QByteArray out;
        out.reserve(p.TextData.size());
        const QByteArray& in = p.TextData;
        for (int i = 0; i < in.size(); ++i) {
            if (in[i] == '\\' && i + 1 < in.size()) {
                const char c = in[++i];
                out += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
            } else {
                out += in[i];
            }
        }
        p.TextData = out;
    }

private:
    int lines_ = -1;
    bool escaped_ = false;
};

// The first non-white-space position, or the size.
int firstNonSpace(const Token& line)
{
    int p = 0;
    while (p < line.n && isSpace(line.p[p]))
        ++p;
    return p;
}

// "Error parsing file", the line where reading stopped (when there is one)
// and what was wrong there.
QString errorText(int line, const QString& cause = QString())
{
    QString text = QStringLiteral("Error parsing file");
    if (line > 0)
        text += QStringLiteral(", line: %1").arg(line);
    if (!cause.isEmpty())
        text += QStringLiteral(": ") + cause;
    return text;
}

// A refusal: the line where reading stopped (0 for none) and its cause.
struct ReadFailure {
    int line = 0;
    QString cause;
};

// The sizes a ".cube" keyword may give: a curve or a grid axis has at least
// two points.
bool cubeSize(const Token& token, int maximum, int& size, const char* keyword, QString& cause)
{
    // Scripts that write their numbers as reals write "LUT_3D_SIZE 33.0",
    // which OpenColorIO and ffmpeg read: a whole number in any notation.
    bool whole = toInt(token, size);
    float real = 0;
    if (!whole && toReal(token, real) && real == std::floor(real) && std::fabs(real) < 1e9f) {
        size = int(real);
        whole = true;
    }
    if (!whole) {
        cause = QStringLiteral("%1 needs a whole number").arg(QLatin1String(keyword));
        return false;
    }
    if (size < 2 || size > maximum) {
        cause = QStringLiteral("%1 %2 is outside 2 to %3").arg(QLatin1String(keyword)).arg(size).arg(maximum);
        return false;
    }
    return true;
}

// The bytes a run of data lines needs at the least: "0 0 0" and a line
// feed each, the last one without. Small tables are not worth the test.
bool fitsInDevice(QIODevice& device, int64_t entries)
{
    const qint64 size = device.size();
    if (entries <= 4096 || device.isSequential() || size <= 0)
        return true;
    return entries * 6 - 1 <= size;
}

// The scale and offset that bring an input range to 0 .. 1.
void domainOf(float lo, float hi, float& scale, float& offset)
{
    scale = 1.0f / (hi - lo);
    offset = -lo * scale;
}

bool differsFromUnit(float lo, float hi)
{
    return std::fabs(lo) > 0.000001f || std::fabs(hi - 1.0f) > 0.000001f;
}

// A ".cube" file as it is read: the keywords of its header, then its data
// lines into the tables its sizes give. Each step gives the cause of a
// refusal, or an empty text.
class CubeReader {
public:
    CubeReader(QIODevice& device, sParams& p, cLUT_1D3_3D& t) : device_(device), p_(p), t_(t) {}

    bool read(ReadFailure& failure)
    {
        LineReader reader(device_, 2048);
        Token line;
        QString cause;
        while (cause.isEmpty() && reader.next(line))
            cause = readLine(reader, line);
        if (cause.isEmpty() && reader.count() == 0) {
            failure = ReadFailure{0, QStringLiteral("the file is empty")};
            return false;
        }
        if (cause.isEmpty())
            cause = finish();
        if (cause.isEmpty())
            return true;
        failure = ReadFailure{reader.count(), cause};
        return false;
    }

private:
    QString readLine(const LineReader& reader, const Token& line)
    {
        // Its pieces would be read as lines of their own (a long title's
        // rest as data lines): the line is refused where it begins.
        if (reader.cut())
            return QStringLiteral("the line is longer than the %1 a line may hold")
                .arg(countOf(reader.pieceBytes(), "byte", "bytes"));
        const int start = firstNonSpace(line);
        if (start < line.n && line.p[start] == '#') {
            comment(QByteArray(line.p + start, line.n - start));
            return {};
        }
        anyContent_ = true;
        Tokenizer tokens(line, start);
        const Token first = tokens.next();
        if (first.isEmpty())
            return {};
        if (header_) {
            bool keyword = true;
            QString cause = headerKeyword(first, tokens, keyword);
            if (cause.isEmpty() && !keyword)
                cause = startData();
            if (!cause.isEmpty() || keyword)
                return cause;
        } else if (first.startsWith('L') || first.startsWith('l')) {
            const QString keyword = QString::fromLatin1(first.upper().left(40));
            return QStringLiteral("%1 after the table's data").arg(keyword);
        }
        return dataLine(first, tokens);
    }

    void comment(const QByteArray& comment)
    {
        // The JSON block follows the data, or comes before it where the
        // file's grammar holds no comment after its first data line.
        if (!header_ || block_.takes(comment)) {
            block_.comment(comment, p_);
            return;
        }
        const QString text = commentText(comment);
        if (!text.isEmpty() && !headerKeys(text, p_) && !anyContent_)
            p_.Comments << text;
    }

    // A keyword of the header; keyword false for a line that is none (the
    // first data line).
    QString headerKeyword(const Token& first, Tokenizer& tokens, bool& keyword)
    {
        QString cause;
        const QByteArray key = first.upper();
        if (key == "LUT_1D_SIZE") {
            cubeSize(tokens.next(), cLUT_1D3_3D::kMax1D, size1_, "LUT_1D_SIZE", cause);
        } else if (key == "LUT_1D_INPUT_RANGE") {
            if (!toReal(tokens.next(), range1_[0]) || !toReal(tokens.next(), range1_[1]))
                cause = QStringLiteral("LUT_1D_INPUT_RANGE needs two numbers");
            ranged1_ = true;
        } else if (key == "LUT_3D_SIZE") {
            if (cubeSize(tokens.next(), cLUT_1D3_3D::kMax3D, n_, "LUT_3D_SIZE", cause))
                count3_ = int64_t(n_) * n_ * n_;
        } else if (key == "LUT_3D_INPUT_RANGE") {
            if (!toReal(tokens.next(), range3_[0]) || !toReal(tokens.next(), range3_[1]))
                cause = QStringLiteral("LUT_3D_INPUT_RANGE needs two numbers");
            ranged3_ = true;
        } else if (key == "TITLE") {
            title(tokens);
        } else if (key == "DOMAIN_MIN") {
            if (!readReals(tokens, mins_, 3))
                cause = QStringLiteral("DOMAIN_MIN needs three numbers");
            style_ = domain_ = true;
        } else if (key == "DOMAIN_MAX") {
            if (!readReals(tokens, maxs_, 3))
                cause = QStringLiteral("DOMAIN_MAX needs three numbers");
            style_ = domain_ = true;
        } else {
            keyword = false;
        }
        return cause;
    }

    // A quoted title runs to the line's last quote, so that quotes inside
    // it read back.
    void title(Tokenizer& tokens)
    {
        QByteArray value = tokens.next().bytes();
        if (value.startsWith('"')) {
            const QByteArray whole = tokens.fromLast();
            const int last = whole.lastIndexOf('"');
            value = last > 0 ? whole.mid(1, last - 1) : whole.mid(1);
        }
        const QString title = QString::fromUtf8(value);
        if (!title.isEmpty())
            p_.Title = title;
        style_ = true;
    }

    // The first data line ends the header: the tables take their sizes.
    QString startData()
    {
        if (size1_ == 0 && n_ == 0)
            return QStringLiteral("a data line before LUT_1D_SIZE or LUT_3D_SIZE");
        if (!fitsInDevice(device_, int64_t(size1_) + count3_))
            return QStringLiteral("the file is too short for its table sizes");
        if (size1_ > 0)
            t_.Resize1D(size1_);
        if (n_ > 0)
            t_.Resize3D(n_);
        header_ = false;
        return {};
    }

    QString dataLine(const Token& first, Tokenizer& tokens)
    {
        float v[3];
        if (!toReal(first, v[0]) || !readReals(tokens, v + 1, 2))
            return QStringLiteral("a data line holds three finite numbers");
        // A fourth value, or a row past the table, is no part of any row
        // the sizes give: the file does not hold the table it says.
        if (!tokens.next().isEmpty())
            return QStringLiteral("a data line holds three numbers, this one more");
        if (read1_ == size1_ && read3_ == count3_)
            return QStringLiteral("a data line past the table's %1").arg(countOf(size1_ + count3_, "line", "lines"));
        if (read1_ < size1_) {
            for (int k = 0; k < 3; ++k)
                t_.Lut1D[k][size_t(read1_)] = v[k];
            ++read1_;
        } else if (read3_ < count3_) {
            // Red runs fastest in the file, blue in the grid.
            float* cell = t_.Grid3D.data.data() + ((cellR_ * n_ + cellG_) * n_ + cellB_) * 3;
            cell[0] = v[0], cell[1] = v[1], cell[2] = v[2];
            ++read3_;
            if (++cellR_ == n_) {
                cellR_ = 0;
                if (++cellG_ == n_) {
                    cellG_ = 0;
                    ++cellB_;
                }
            }
        }
        return {};
    }

    QString finish()
    {
        // Comments alone, or sizes without data, are no table.
        if (size1_ == 0 && n_ == 0)
            return QStringLiteral("the file holds no table (no LUT_1D_SIZE or LUT_3D_SIZE)");
        if (read1_ != size1_ || read3_ != count3_)
            return QStringLiteral("the file ends after %1 of %2 data lines").arg(read1_ + read3_).arg(size1_ + count3_);
        const float* const lows[5] = {&mins_[0], &mins_[1], &mins_[2], &range1_[0], &range3_[0]};
        const float* const highs[5] = {&maxs_[0], &maxs_[1], &maxs_[2], &range1_[1], &range3_[1]};
        for (int k = 0; k < 5; ++k)
            if (!(*highs[k] > *lows[k]))
                return QStringLiteral("an input range whose maximum is not above its minimum");
        block_.finish(p_);
        t_.Valid1D = size1_ > 0;
        t_.Valid3D = n_ > 0;
        // Domains too narrow or too wide for a finite scale are refused too.
        for (int k = 0; k < 5; ++k) {
            float scale = 1.0f, offset = 0.0f;
            domainOf(*lows[k], *highs[k], scale, offset);
            if (!std::isfinite(scale) || !(scale > 0.0f) || !std::isfinite(offset))
                return QStringLiteral("an input range too narrow or too wide for a scale");
        }
        setDomains();
        return {};
    }

    // A table of the keyword style (a title or domains given, one table, no
    // input range keyword) takes the domains for its one table, per channel.
    // Any other is of the range style, which may hold a curve before a grid:
    // each input range applies to its own table on every channel, and
    // domains given beside them to the last table whose range is not given
    // (a title beside them is only the title).
    void setDomains()
    {
        if (!style_ || ranged1_ || ranged3_ || (size1_ > 0 && n_ > 0)) {
            t_.Kind = 3;
            t_.UsedTables = (size1_ > 0 ? 1 : 0) + (n_ > 0 ? 2 : 0);
            const bool domainOn3D = domain_ && n_ > 0 && !ranged3_;
            const bool domainOn1D = domain_ && !domainOn3D && size1_ > 0 && !ranged1_;
            const auto stage = [&](bool present, bool byDomain, const float range[2], bool& on, float* scale,
                                   float* offset) {
                for (int k = 0; k < 3; ++k) {
                    const float lo = byDomain ? mins_[k] : range[0], hi = byDomain ? maxs_[k] : range[1];
                    if (present && differsFromUnit(lo, hi))
                        on = true;
                }
                if (on)
                    for (int k = 0; k < 3; ++k)
                        domainOf(byDomain ? mins_[k] : range[0], byDomain ? maxs_[k] : range[1], scale[k], offset[k]);
            };
            stage(size1_ > 0, domainOn1D, range1_, t_.Domain1D, t_.Scale1D, t_.Offset1D);
            stage(n_ > 0, domainOn3D, range3_, t_.Domain3D, t_.Scale3D, t_.Offset3D);
            return;
        }
        t_.Kind = 2;
        t_.UsedTables = size1_ > 0 ? 1 : 2;
        if (differsFromUnit(mins_[0], maxs_[0]) || differsFromUnit(mins_[1], maxs_[1]) ||
            differsFromUnit(mins_[2], maxs_[2])) {
            const bool one = size1_ > 0;
            (one ? t_.Domain1D : t_.Domain3D) = true;
            for (int k = 0; k < 3; ++k)
                domainOf(mins_[k], maxs_[k], one ? t_.Scale1D[k] : t_.Scale3D[k],
                         one ? t_.Offset1D[k] : t_.Offset3D[k]);
        }
    }

    QIODevice& device_;
    sParams& p_;
    cLUT_1D3_3D& t_;
    JsonBlock block_;
    int size1_ = 0, n_ = 0;
    int64_t count3_ = 0;
    int64_t read1_ = 0, read3_ = 0;
    int64_t cellR_ = 0, cellG_ = 0, cellB_ = 0;
    float mins_[3] = {0, 0, 0}, maxs_[3] = {1, 1, 1};
    float range1_[2] = {0, 1}, range3_[2] = {0, 1};
    bool header_ = true, style_ = false, domain_ = false, ranged1_ = false, ranged3_ = false, anyContent_ = false;
};

bool readCube(QIODevice& device, sParams& p, cLUT_1D3_3D& t, ReadFailure& failure)
{
    return CubeReader(device, p, t).read(failure);
}

// Bit depth of a list of integers with maximum m: the divisor 2^bits - 1,
// 0 for a maximum below 128.
float depthDivisor(int m)
{
    if (m < 128)
        return 0.0f;
    const int bits = m < 512 ? 8 : m < 2048 ? 10 : m < 8192 ? 12 : 16;
    return float((1 << bits) - 1);
}

// A ".3dl" file as it is read: its comment header, then lines of three
// table values and at most one shaper line of more, as integer codes of
// one bit depth. Each step gives the cause of a refusal, or an empty text.
class ThreeDlReader {
public:
    ThreeDlReader(sParams& p, cLUT_1D3_3D& t) : p_(p), t_(t) {}

    bool read(QIODevice& device, ReadFailure& failure)
    {
        LineReader reader(device, 20480);
        Token line;
        while (reader.next(line)) {
            const QString cause = readLine(reader.count(), line);
            if (!cause.isEmpty()) {
                failure = ReadFailure{reader.count(), cause};
                return false;
            }
        }
        return finish(reader.count(), failure);
    }

private:
    static constexpr int64_t kMaxValues = int64_t(3) * cLUT_1D3_3D::kMax3D * cLUT_1D3_3D::kMax3D * cLUT_1D3_3D::kMax3D;

    // Line `at` (1-based).
    QString readLine(int at, const Token& line)
    {
        const int start = firstNonSpace(line);
        if (start < line.n && line.p[start] == '#') {
            comment(at, QByteArray(line.p + start, line.n - start));
            return {};
        }
        if (p_.Title.isEmpty())
            p_.Title = fallbackTitle_;
        header_ = false;
        Tokenizer tokens(line, start);
        Token token = tokens.next();
        if (token.isEmpty())
            return {};
        // "3DMESH" begins with a digit: a token with a letter is a keyword.
        const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
        if (std::any_of(token.p, token.p + token.n, letter)) {
            const QByteArray key = token.upper();
            if (key == "3DMESH" || key == "MESH" || key == "GAMMA" || key.startsWith("LUT"))
                return {};
        }
        std::vector<int> numbers;
        if (const QString cause = lineNumbers(token, tokens, numbers); !cause.isEmpty())
            return cause;
        if (numbers.size() < 3)
            return numbers.empty() ? QStringLiteral("a line without values")
                                   : QStringLiteral("a line of %1: a table line holds three, the shaper "
                                                    "line more")
                                         .arg(countOf(numbers.size(), "value", "values"));
        if (numbers.size() == 3)
            return tableLine(numbers);
        if (!shaper_.empty())
            return QStringLiteral("a second shaper line");
        if (const QString cause = shaperFault(numbers); !cause.isEmpty())
            return cause;
        shaper_ = std::move(numbers);
        shaperLine_ = at;
        return {};
    }

    // Comments before the first content line: the first one is the title
    // where no header key names one, the others are kept as comments.
    void comment(int at, const QByteArray& comment)
    {
        if (!header_) {
            block_.comment(comment, p_);
            return;
        }
        const QString text = commentText(comment);
        if (text.isEmpty() || headerKeys(text, p_))
            return;
        if (at == 1)
            fallbackTitle_ = text;
        else
            p_.Comments << text;
    }

    // The values of a line from its first token on.
    static QString lineNumbers(Token token, Tokenizer& tokens, std::vector<int>& numbers)
    {
        int v = 0;
        while (toInt(token, v)) {
            // The values are codes of an unsigned bit depth.
            if (v < 0)
                return QStringLiteral("a negative value, %1").arg(v);
            numbers.push_back(v);
            if (numbers.size() > size_t(cLUT_1D3_3D::kMax1D))
                return QStringLiteral("more than %1 on one line").arg(countOf(cLUT_1D3_3D::kMax1D, "value", "values"));
            token = tokens.next();
        }
        return {};
    }

    QString tableLine(const std::vector<int>& numbers)
    {
        if (int64_t(values_.size()) + 3 > kMaxValues)
            return QStringLiteral("more table lines than a grid of %1 points a side holds").arg(cLUT_1D3_3D::kMax3D);
        for (int x : numbers) {
            values_.push_back(x);
            maximum_ = std::max(maximum_, x);
        }
        return {};
    }

    // The shaper line gives the grid's input positions: it rises, and
    // spans a range of inputs.
    static QString shaperFault(const std::vector<int>& numbers)
    {
        for (size_t i = 1; i < numbers.size(); ++i)
            if (numbers[i] < numbers[i - 1])
                return QStringLiteral("the shaper line falls from %1 to %2 at its value %3")
                    .arg(numbers[i - 1])
                    .arg(numbers[i])
                    .arg(i + 1);
        // One value throughout puts every grid point at one input.
        if (numbers.front() == numbers.back())
            return QStringLiteral("the shaper line holds one value, %1, in all its %2: it spans no range of "
                                  "inputs")
                .arg(numbers.front())
                .arg(countOf(numbers.size(), "place", "places"));
        return {};
    }

    // Failures found after the last line name no line, or the shaper's.
    bool finish(int lines, ReadFailure& failure)
    {
        const auto fail = [&](int at, const QString& cause) {
            failure = ReadFailure{at, cause};
            return false;
        };
        if (lines == 0)
            return fail(0, QStringLiteral("the file is empty"));
        if (shaper_.empty() && values_.empty())
            return fail(0, QStringLiteral("the file holds no table"));
        // Without a grid the file holds no table to apply the shaper's
        // positions to.
        if (values_.empty())
            return fail(shaperLine_, QStringLiteral("a shaper line without table lines"));
        if (!shaper_.empty())
            if (const QString cause = applyShaper(); !cause.isEmpty())
                return fail(shaperLine_, cause);
        if (const QString cause = applyGrid(); !cause.isEmpty())
            return fail(0, cause);
        block_.finish(p_);
        return true;
    }

    // The shaper line as the 1D tables, in use unless it is the identity.
    QString applyShaper()
    {
        const int top = *std::max_element(shaper_.begin(), shaper_.end());
        const float d = depthDivisor(top);
        if (d == 0.0f)
            return QStringLiteral("the shaper line's largest value, %1, is below 128: no bit depth fits").arg(top);
        const int size = int(shaper_.size());
        t_.Resize1D(size);
        bool identity = true;
        for (int i = 0; i < size; ++i) {
            const float value = float(shaper_[size_t(i)]) / d;
            for (int k = 0; k < 3; ++k)
                t_.Lut1D[k][size_t(i)] = value;
            if (std::fabs(value - float(i) / float(size - 1)) > 1.0f / d)
                identity = false;
        }
        t_.Valid1D = !identity;
        return {};
    }

    // The table lines as a grid of n x n x n points.
    QString applyGrid()
    {
        const float d = depthDivisor(maximum_);
        if (d == 0.0f)
            return QStringLiteral("the largest table value, %1, is below 128: no bit depth fits").arg(maximum_);
        const int64_t entries = int64_t(values_.size()) / 3;
        const float root = std::pow(float(entries), 0.33333334f);
        const int n = int(root + 0.5f);
        if (int64_t(n) * n * n != entries || n > cLUT_1D3_3D::kMax3D)
            return QStringLiteral("%1 table lines make no cube of n x n x n points").arg(entries);
        t_.Resize3D(n);
        float* out = t_.Grid3D.data.data();
        for (size_t i = 0; i < values_.size(); ++i)
            out[i] = float(values_[i]) / d;
        t_.Valid3D = true;
        return {};
    }

    sParams& p_;
    cLUT_1D3_3D& t_;
    JsonBlock block_;
    std::vector<int> values_, shaper_;
    int maximum_ = 0, shaperLine_ = 0;
    bool header_ = true;
    QString fallbackTitle_;
};

bool read3dl(QIODevice& device, sParams& p, cLUT_1D3_3D& t, ReadFailure& failure)
{
    return ThreeDlReader(p, t).read(device, failure);
}

// ---- Writing ----

bool writeLine(QIODevice& device, const QByteArray& text)
{
    const QByteArray bytes = text + '\n';
    return device.write(bytes) == bytes.size();
}

bool writeLine(QIODevice& device, const QString& text)
{
    return writeLine(device, text.toUtf8());
}

// Domain ends of a scale and offset, snapped to 0 and 1.
void domainEnds(float scale, float offset, float& lo, float& hi)
{
    const float inv = 1.0f / scale;
    lo = -offset * inv;
    hi = inv + lo;
    if (std::fabs(lo) < 0.00001f)
        lo = 0.0f;
    if (std::fabs(hi - 1.0f) < 0.00001f)
        hi = 1.0f;
}

QByteArray general(float v)
{
    return QByteArray::number(double(v), 'g', 6);
}

QByteArray fixed(float v)
{
    return QByteArray::number(double(v), 'f', 6);
}

// A comment of more than 249 bytes as several comment lines, cut at the
// last space (or, without one, at a UTF-8 character boundary).
bool writeLongComment(QIODevice& device, QByteArray bytes)
{
    constexpr int kMax = 249;
    while (bytes.size() > kMax) {
        int cut = bytes.lastIndexOf(' ', kMax);
        int drop;
        if (cut >= 0) {
            drop = cut + 1;
        } else {
            cut = kMax;
            while (cut > 1 && (uchar(bytes[cut]) & 0xC0) == 0x80)
                --cut;
            drop = cut;
        }
        if (!writeLine(device, "#" + bytes.left(cut)))
            return false;
        bytes = bytes.mid(drop);
    }
    return writeLine(device, "#" + bytes);
}

// The sections a table writes: curve size and grid size, 0 for none.
void sections(const cLUT_1D3_3D& t, int& s1, int& n)
{
    s1 = t.Valid1D ? t.Size1D : 0;
    n = t.Valid3D ? t.Grid3D.grid.n : 0;
    if (!(s1 >= 2 && (t.UsedTables & 1) && t.Lut1D[0].size() >= size_t(s1) && t.Lut1D[1].size() >= size_t(s1) &&
          t.Lut1D[2].size() >= size_t(s1)))
        s1 = 0;
    if (!(n >= 2 && (t.UsedTables & 2) && t.Grid3D.data.size() >= size_t(3) * size_t(n) * size_t(n) * size_t(n)))
        n = 0;
}

// Whether the curves of the three channels are one curve.
bool oneCurve(const cLUT_1D3_3D& t, int s1)
{
    for (int i = 0; i < s1; ++i)
        if (t.Lut1D[1][size_t(i)] != t.Lut1D[0][size_t(i)] || t.Lut1D[2][size_t(i)] != t.Lut1D[0][size_t(i)])
            return false;
    return true;
}

// The record whose table a ".3dl" write writes in place of the one given,
// where that format cannot hold it; false where the table goes out as it is.
bool flattenedFor3dl(const sParams& params, sParams& flat)
{
    const cLUT_1D3_3D& t = *params.Table;
    int s1 = 0, n = 0;
    sections(t, s1, n);
    // A ".3dl" file holds one shaper curve for the three channels and no
    // input domain: a table with curves that differ by channel, or with a
    // domain, goes out as its whole look at the points of a grid (of its
    // own size, at least that of its curves up to 33 points and at least
    // the 17 of a Flame file: the look bends where an input leaves its
    // domain, which a grid of a few points would miss), under no curve,
    // rather than with two of its curves or its domain lost.
    const bool domain = (s1 && t.Domain1D) || (n && t.Domain3D);
    if (!(s1 && !oneCurve(t, s1)) && !domain)
        return false;
    const int size = std::max({n, 17, std::min(s1, 33)});
    auto grid = std::make_shared<cLUT_1D3_3D>();
    grid->Resize3D(size);
    if (grid->Size3D() != size)
        return false;
    float* cell = grid->Grid3D.data.data();
    const float step = 1.0f / float(size - 1);
    for (int r = 0; r < size; ++r)
        for (int g = 0; g < size; ++g)
            for (int b = 0; b < size; ++b, cell += 3) {
                const float in[3] = {float(r) * step, float(g) * step, float(b) * step};
                t.Evaluate(in, cell, false);
            }
    grid->Valid3D = true;
    grid->UsedTables = 2;
    grid->Kind = t.Kind;
    flat = params;
    flat.Table = grid;
    return true;
}

// The JSON comment block; line feeds, carriage returns and backslashes are
// escaped (and the header says so) only when the text holds a line break.
bool writeBlock(QIODevice& device, const QByteArray& textData)
{
    if (textData.isEmpty())
        return true;
    QByteArray text = textData;
    const bool escape = text.contains('\n') || text.contains('\r');
    if (escape) {
        text.replace("\\", "\\\\");
        text.replace("\n", "\\n");
        text.replace("\r", "\\r");
    }
    const int pieces = (text.size() + 79) / 80;
    QString head = QStringLiteral("#%1: %2 = %3, %4 = %5")
                       .arg(QLatin1String(kBlockKey), QStringLiteral("Format"), QStringLiteral("JSON"),
                            QStringLiteral("Lines"))
                       .arg(pieces);
    if (escape)
        head += QStringLiteral(", Escaped = 1");
    if (!writeLine(device, QByteArray()) || !writeLine(device, head))
        return false;
    for (int i = 0; i < pieces; ++i)
        if (!writeLine(device, "#" + text.mid(i * 80, 80) + "#"))
            return false;
    return true;
}

} // namespace
} // namespace LUT3DFilesDetail

using namespace LUT3DFilesDetail;

bool LUT3DLibrary::ReadDevice(QIODevice& device, bool cube, sParams& params)
{
    sParams fresh;
    fresh.Name = params.Name;
    auto table = std::make_shared<cLUT_1D3_3D>();
    ReadFailure failure;
    bool ok = false;
    {
        cLUT_1D3_3D read;
        ok = cube ? readCube(device, fresh, read, failure) : read3dl(device, fresh, read, failure);
        if (ok)
            *table = std::move(read);
    }
    if (!ok) {
        sParams failed;
        failed.Name = params.Name;
        table->ErrorText = errorText(failure.line, failure.cause);
        failed.Table = table;
        params.swap(failed);
        return false;
    }
    fresh.Table = table;
    params.swap(fresh);
    return true;
}

bool LUT3DLibrary::ReadFile(const QString& path, sParams& params)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool cube = suffix == QLatin1String("cube");
    QFile file(path);
    // The reader holds the whole text; a 256-point ".cube" is about 450 MB.
    constexpr qint64 kMaxFileSize = qint64(1) << 30;
    QString cause;
    if (!cube && suffix != QLatin1String("3dl"))
        cause = QStringLiteral("not a .cube or .3dl file");
    else if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        cause = file.errorString();
    else if (file.size() > kMaxFileSize)
        cause = QStringLiteral("the file has more than %1").arg(countOf(kMaxFileSize, "byte", "bytes"));
    if (!cause.isEmpty()) {
        sParams failed;
        failed.Name = params.Name;
        failed.Table = std::make_shared<cLUT_1D3_3D>();
        failed.Table->ErrorText = errorText(0, cause);
        params.swap(failed);
        return false;
    }
    return ReadDevice(file, cube, params);
}

bool LUT3DLibrary::WriteCube(QIODevice& device, const sParams& params)
{
    if (!params.Table)
        return false;
    const cLUT_1D3_3D& t = *params.Table;
    bool any = false;
    auto put = [&](const QByteArray& text) {
        any = true;
        return writeLine(device, text);
    };
    // The texts go out before the comments: a comment the reader kept as
    // one, such as "Generated 2020" beside a creator, begins with a text's
    // key and would read back as that text, the text itself then as a
    // comment. The keyword style's title is on its TITLE line, after the
    // comments; a "#Title: " line goes first where a comment begins with a
    // title's key.
    const QString title = params.Title.simplified();
    const bool titleComment = t.Kind != 2 || std::any_of(params.Comments.begin(), params.Comments.end(), takesTitle);
    if (titleComment && !title.isEmpty() && !put(QStringLiteral("#Title: ").append(title).toUtf8()))
        return false;
    const QString copyright = params.Copyright.simplified();
    if (!copyright.isEmpty() && !put(QStringLiteral("#Copyright: ").append(copyright).toUtf8()))
        return false;
    const QString creator = params.CreatedBy.simplified();
    if (!creator.isEmpty() && !put(QStringLiteral("#Created by: ").append(creator).toUtf8()))
        return false;
    for (const QString& comment : params.Comments) {
        const QString text = comment.simplified();
        if (text.isEmpty())
            continue;
        any = true;
        if (!writeLongComment(device, text.toUtf8()))
            return false;
    }
    int s1 = 0, n = 0;
    sections(t, s1, n);
    if ((s1 == 0 && n == 0) || (t.Kind == 2 && s1 && n))
        return false;
    auto range = [](const float* scale, const float* offset, int k, float& lo, float& hi) {
        domainEnds(scale[k], offset[k], lo, hi);
    };
    bool ranged = false;
    if (t.Kind == 2) {
        if (!title.isEmpty() && !put("TITLE \"" + title.toUtf8() + "\""))
            return false;
        if (any && !writeLine(device, QByteArray()))
            return false;
        const bool one = s1 > 0;
        if (!writeLine(device, one ? "LUT_1D_SIZE " + QByteArray::number(s1) : "LUT_3D_SIZE " + QByteArray::number(n)))
            return false;
        float lo[3], hi[3];
        bool plain = true;
        for (int k = 0; k < 3; ++k) {
            range(one ? t.Scale1D : t.Scale3D, one ? t.Offset1D : t.Offset3D, k, lo[k], hi[k]);
            plain = plain && lo[k] == 0.0f && hi[k] == 1.0f;
        }
        if (!plain && (!writeLine(device, "DOMAIN_MIN " + general(lo[0]) + " " + general(lo[1]) + " " + general(lo[2])) ||
                       !writeLine(device, "DOMAIN_MAX " + general(hi[0]) + " " + general(hi[1]) + " " + general(hi[2]))))
            return false;
    } else {
        if (any && !writeLine(device, QByteArray()))
            return false;
        // A stage's range, the same on every channel; a last stage whose
        // channels differ goes out as domains (which a read gives the last
        // stage without a range); a first one cannot.
        const auto stage = [&](const char* size, int entries, const char* keyword, const float* scale,
                               const float* offset, bool last) {
            if (!writeLine(device, size + QByteArray::number(entries)))
                return false;
            float lo[3], hi[3];
            for (int k = 0; k < 3; ++k)
                range(scale, offset, k, lo[k], hi[k]);
            if (lo[1] != lo[0] || lo[2] != lo[0] || hi[1] != hi[0] || hi[2] != hi[0]) {
                ranged = true;
                return last &&
                       writeLine(device, "DOMAIN_MIN " + general(lo[0]) + " " + general(lo[1]) + " " + general(lo[2])) &&
                       writeLine(device, "DOMAIN_MAX " + general(hi[0]) + " " + general(hi[1]) + " " + general(hi[2]));
            }
            if (lo[0] == 0.0f && hi[0] == 1.0f)
                return true;
            ranged = true;
            return writeLine(device, keyword + general(lo[0]) + " " + general(hi[0]));
        };
        if (s1 && !stage("LUT_1D_SIZE ", s1, "LUT_1D_INPUT_RANGE ", t.Scale1D, t.Offset1D, n == 0))
            return false;
        if (n && !stage("LUT_3D_SIZE ", n, "LUT_3D_INPUT_RANGE ", t.Scale3D, t.Offset3D, true))
            return false;
    }
    // A file of a curve before a grid, or with an input range, is of the
    // grammar DaVinci Resolve writes, which OpenColorIO reads with no
    // comment after the first data line: there the JSON block comes before
    // the data, and the grid after a curve has no comment of its own.
    const bool blockFirst = (s1 && n) || ranged;
    if (blockFirst && !writeBlock(device, params.TextData))
        return false;
    if (s1) {
        if (!writeLine(device, QByteArray()) || !writeLine(device, QByteArray("#1D data section")))
            return false;
        for (int i = 0; i < s1; ++i)
            if (!writeLine(device, fixed(t.Lut1D[0][size_t(i)]) + " " + fixed(t.Lut1D[1][size_t(i)]) + " " +
                                       fixed(t.Lut1D[2][size_t(i)])))
                return false;
    }
    if (n) {
        if (!writeLine(device, QByteArray()) || (!s1 && !writeLine(device, QByteArray("#3D data section"))))
            return false;
        const float* v = t.Grid3D.data.data();
        QByteArray text;
        for (int b = 0; b < n; ++b)
            for (int g = 0; g < n; ++g)
                for (int r = 0; r < n; ++r) {
                    const float* cell = v + ((size_t(r) * size_t(n) + size_t(g)) * size_t(n) + size_t(b)) * 3;
                    text = fixed(cell[0]);
                    text += ' ';
                    text += fixed(cell[1]);
                    text += ' ';
                    text += fixed(cell[2]);
                    if (!writeLine(device, text))
                        return false;
                }
    }
    return blockFirst || writeBlock(device, params.TextData);
}

bool LUT3DLibrary::Write3dl(QIODevice& device, const sParams& params)
{
    if (!params.Table)
        return false;
    if (sParams flat; flattenedFor3dl(params, flat))
        return Write3dl(device, flat);
    const cLUT_1D3_3D& t = *params.Table;
    bool any = false;
    auto text = [&](const QString& prefix, const QString& value) {
        const QString s = value.simplified();
        if (s.isEmpty())
            return true;
        any = true;
        return writeLine(device, prefix + s);
    };
    // The texts before the comments, as in ".cube"; and the reader takes a
    // first line's comment for the title where no title is given: an empty
    // comment line goes first when a comment would be the first line.
    if (!text(QStringLiteral("#Title: "), params.Title) || !text(QStringLiteral("#Copyright: "), params.Copyright) ||
        !text(QStringLiteral("#Created by: "), params.CreatedBy))
        return false;
    for (const QString& comment : params.Comments) {
        if (!any && !comment.simplified().isEmpty() && !writeLine(device, QByteArray("#")))
            return false;
        if (!text(QStringLiteral("#"), comment))
            return false;
    }
    if (any && !writeLine(device, QByteArray()))
        return false;
    int s1 = 0, n = 0;
    sections(t, s1, n);
    if (s1 == 0 && n == 0)
        return false;
    const int e = s1 ? s1 : n;
    const int bits = e < 512 ? 8 : e < 2048 ? 10 : e < 8192 ? 12 : 16;
    const float m = (1 << bits) < 1025 ? 1023.0f : float((1 << bits) - 1);
    const int count = e < 6 ? 5 : e;
    QByteArray shaper;
    for (int i = 0; i < count; ++i) {
        float v;
        if (s1 && s1 == count) {
            v = t.Lut1D[0][size_t(i)];
        } else {
            const float x = float(i) / float(count - 1);
            if (s1) {
                cLUT_1D3_3D curve;
                curve.UsedTables = 1;
                curve.Valid1D = true;
                curve.Size1D = s1;
                curve.Lut1D[0] = t.Lut1D[0];
                curve.Lut1D[1] = t.Lut1D[0];
                curve.Lut1D[2] = t.Lut1D[0];
                const float in[3] = {x, x, x};
                float out[3];
                curve.Evaluate(in, out, false);
                v = out[0];
            } else {
                v = x;
            }
        }
        v = std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f);
        if (i)
            shaper += ' ';
        shaper += QByteArray::number(int(v * m + 0.5f));
    }
    if (!writeLine(device, shaper) || !writeLine(device, QByteArray()))
        return false;
    auto q = [](float v) { return QByteArray::number(int(std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f) * 4095.0f + 0.5f)); };
    if (n) {
        const float* v = t.Grid3D.data.data();
        const size_t count3 = size_t(n) * size_t(n) * size_t(n);
        for (size_t i = 0; i < count3; ++i, v += 3)
            if (!writeLine(device, q(v[0]) + " " + q(v[1]) + " " + q(v[2])))
                return false;
    } else {
        for (int i = 0; i < 8; ++i)
            if (!writeLine(device, QByteArray(i & 4 ? "4095" : "0") + " " + (i & 2 ? "4095" : "0") + " " +
                                       (i & 1 ? "4095" : "0")))
                return false;
    }
    return writeBlock(device, params.TextData);
}

QImage LUT3DLibrary::MakeHaldImage(const cLUT_1D3_3D* table, int level)
{
    if (level < 2 || level > 16)
        return QImage();
    const int n = level * level;
    const int side = level * n;
    QImage image(side, side, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    const bool grid = table && table->Valid3D && table->Size3D() == n &&
                      table->Grid3D.data.size() >= size_t(3) * size_t(n) * size_t(n) * size_t(n);
    auto byte = [](float v) { return int(std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    auto identity = [n](int i) { return (i * 255 + n / 2) / (n - 1); };
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            const int64_t p = int64_t(y) * side + x;
            const int r = int(p % n), g = int((p / n) % n), b = int(p / (int64_t(n) * n));
            if (grid) {
                const float* cell =
                    table->Grid3D.data.data() + ((size_t(r) * size_t(n) + size_t(g)) * size_t(n) + size_t(b)) * 3;
                line[x] = qRgb(byte(cell[0]), byte(cell[1]), byte(cell[2]));
            } else {
                line[x] = qRgb(identity(r), identity(g), identity(b));
            }
        }
    }
    return image;
}

bool LUT3DLibrary::WriteHaldImage(const QImage& image, const QString& path)
{
    if (image.isNull())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!image.save(&file, "PNG")) {
        file.cancelWriting();
        return false;
    }
    return commitWhole(file);
}

bool LUT3DLibrary::WriteFile(const sParams& params, const QString& path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    const bool cube = QFileInfo(path).suffix().compare(QLatin1String("cube"), Qt::CaseInsensitive) == 0;
    const bool ok = cube ? WriteCube(file, params) : Write3dl(file, params);
    if (!ok) {
        file.cancelWriting();
        return false;
    }
    return commitWhole(file);
}

} // namespace Pelor::Document
