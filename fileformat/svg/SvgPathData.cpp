// Path data: tokens, command letters, the normal form and arcs as cubics.

#include "fileformat/svg/SvgPathData.h"

#include "app/VisibleText.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/svg/SvgLength.h"
#include "fileformat/svg/SvgRecords.h"

#include <cmath>
#include <cstring>
#include <string>

namespace Pelor::Document::FileFormat {

using SVG::Command;

int CommandTypeId()
{
    static const int id = qRegisterMetaType<Command>("Pelor::Document::FileFormat::SVG::Command");
    return id;
}

QVariant FromCommand(const Command& command)
{
    CommandTypeId();
    return QVariant::fromValue(command);
}

Command ToCommand(const QVariant& value)
{
    if (value.userType() == CommandTypeId())
        return value.value<Command>();
    QVariant copy = value;
    if (copy.isValid() && copy.convert(CommandTypeId()))
        return copy.value<Command>();
    return {};
}

namespace {

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isCommandLetter(char c) { return c && std::strchr("ACHLMQSTVZachlmqstvz", c) != nullptr; }

// A decimal number of at most 15 digits and no exponent, the common case,
// read while it is scanned and exactly as the full conversion gives it: the
// digits as an integer (exact below 2^53) divided by a power of ten that is
// exact too (at most 10^22), a single correctly rounded operation.
class FastDecimal {
public:
    void start(char c)
    {
        m_mantissa = 0;
        m_digits = 0;
        m_decimals = 0;
        m_dot = false;
        m_simple = true;
        m_negative = c == '-';
        if (!m_negative)
            add(c);
    }
    void add(char c)
    {
        if (c >= '0' && c <= '9') {
            if (++m_digits > 15)
                m_simple = false;
            m_mantissa = m_mantissa * 10 + uint64_t(c - '0');
            m_decimals += m_dot;
        } else if (c == '.') {
            m_dot = true;
        } else {
            m_simple = false; // an exponent
        }
    }
    bool value(double& v) const
    {
        static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        if (!m_simple || m_digits == 0)
            return false;
        const double magnitude = double(m_mantissa) / powers[m_decimals];
        v = m_negative ? -magnitude : magnitude;
        return true;
    }

private:
    uint64_t m_mantissa = 0;
    int m_digits = 0;
    int m_decimals = 0;
    bool m_dot = false;
    bool m_simple = false;
    bool m_negative = false;
};

// The data one token at a time, read through a block of characters. A
// token is a view of the block; only a token that runs across the end of
// the block is copied.
class PathTokenizer {
public:
    explicit PathTokenizer(DataSource& source) : m_source(source) {}

    bool Empty() const { return m_length == 0; }

    void NextToken()
    {
        m_length = 0;
        m_numberRead = false;
        // Separators.
        for (;;) {
            while (m_pos < m_count && !startsToken(m_block[m_pos]))
                ++m_pos;
            if (m_pos < m_count)
                break;
            if (!refill())
                return;
        }
        const int start = m_pos;
        const bool word = isLetter(m_block[m_pos]);
        bool dot = m_block[m_pos] == '.';
        char last = m_block[m_pos++];
        if (!word)
            m_fast.start(last);
        while (m_pos < m_count && continues(word, m_block[m_pos], last, dot)) {
            last = m_block[m_pos++];
            if (!word)
                m_fast.add(last);
        }
        if (m_pos < m_count) {
            m_token = m_block + start;
            m_length = size_t(m_pos - start);
        } else {
            // The token runs on into the next block.
            m_carry.assign(m_block + start, size_t(m_pos - start));
            while (refill()) {
                while (m_pos < m_count && continues(word, m_block[m_pos], last, dot)) {
                    last = m_block[m_pos++];
                    m_carry += last;
                    if (!word)
                        m_fast.add(last);
                }
                if (m_pos < m_count)
                    break;
            }
            m_token = m_carry.data();
            m_length = m_carry.size();
        }
        m_numberRead = !word;
    }

    char TakeCommand()
    {
        if (m_length == 0 || !isCommandLetter(m_token[0]))
            return 0;
        const char letter = m_token[0];
        if (m_length == 1) {
            NextToken();
        } else {
            ++m_token;
            --m_length;
        }
        return letter;
    }

    // The token as a finite number of the POSIX grammar, or false.
    bool Number(double& value) const
    {
        if (m_numberRead && m_fast.value(value))
            return true;
        return ToFiniteDouble(QByteArray::fromRawData(m_token, int(m_length)), value);
    }
    // An arc flag, set unless its value is 0. A token that starts with a
    // digit gives the flag by that digit alone and keeps the rest as the
    // next number ("1025" is the flag 1, then 025; "10" the flag 1, then 0;
    // "7" a set flag), so that flags written without separators read as the
    // path grammar has them. A token that starts with a sign or a point is
    // one number read whole ("-1" is set, "-0" is not). False for a token
    // that is no number.
    bool TakeFlag(bool& flag)
    {
        if (m_length == 0)
            return false;
        if (isDigit(m_token[0])) {
            flag = m_token[0] != '0';
            if (m_length == 1) {
                NextToken();
            } else {
                ++m_token;
                --m_length;
                // The rest is converted in full: the scan's value was the
                // whole token's.
                m_numberRead = false;
            }
            return true;
        }
        double value = 0;
        if (!Number(value))
            return false;
        flag = value != 0;
        NextToken();
        return true;
    }

private:
    static bool startsToken(char c) { return isLetter(c) || isDigit(c) || c == '-' || c == '.'; }
    // Whether c continues a token of letters (word) or a number whose last
    // character is `last`. The exponent's letter may be "e" or "E" (no
    // command letter), its sign "-" or "+".
    static bool continues(bool word, char c, char last, bool& dot)
    {
        if (word)
            return isLetter(c);
        if (isDigit(c) || ((c == 'e' || c == 'E') && last != 'e' && last != 'E') ||
            ((c == '-' || c == '+') && (last == 'e' || last == 'E')))
            return true;
        if (c == '.' && !dot) {
            dot = true;
            return true;
        }
        return false;
    }
    bool refill()
    {
        m_count = m_source.Read(m_block, int(sizeof m_block));
        m_pos = 0;
        return m_count > 0;
    }

    DataSource& m_source;
    char m_block[16384];
    int m_pos = 0;
    int m_count = 0;
    const char* m_token = nullptr;
    size_t m_length = 0;
    std::string m_carry;
    FastDecimal m_fast;
    // The token is a number whose value m_fast followed.
    bool m_numberRead = false;
};

// The numbers of one command, arc flags (at the flag positions) as 1 or 0;
// false when the data ends first. A token that is not a finite number ends
// parsing with "Read error!".
bool readNumbers(PathTokenizer& tokens, double* values, int count, const int* flagPositions = nullptr)
{
    for (int i = 0; i < count; ++i) {
        if (tokens.Empty())
            return false;
        if (flagPositions && (i == flagPositions[0] || i == flagPositions[1])) {
            bool flag = false;
            if (!tokens.TakeFlag(flag))
                throwFormatError("Read error!");
            values[i] = flag ? 1 : 0;
            continue;
        }
        if (!tokens.Number(values[i]))
            throwFormatError("Read error!");
        tokens.NextToken();
    }
    return true;
}

bool finite(const QPointF& p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

} // namespace

std::vector<QPointF> ArcToCurves(const QPointF& p0, const QPointF& p1, double angle, double rx, double ry,
                                 bool largeArc, bool sweep)
{
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    if (p0 == p1 || rx == 0 || ry == 0 || !finite(p0) || !finite(p1) || !std::isfinite(angle))
        return {};
    // The ellipse's x axis turned by the angle as rotate() turns it: towards
    // the y axis for a positive angle.
    const double c = std::cos(angle * 0.017453292519943295);
    const double s = std::sin(angle * 0.017453292519943295);
    const double x0 = p0.x(), y0 = p0.y(), x1 = p1.x(), y1 = p1.y();
    const double dx = (x0 - x1) / 2, dy = (y0 - y1) / 2;
    const double xp = c * dx + s * dy;
    const double yp = -s * dx + c * dy;
    const double rx2 = rx * rx, ry2 = ry * ry;
    double k = (rx2 * ry2 - rx2 * yp * yp - ry2 * xp * xp) / (rx2 * yp * yp + ry2 * xp * xp);
    k = k >= 0 ? std::sqrt(k) : 0; // also for a quotient that is not a number
    const double sign = largeArc != sweep ? 1.0 : -1.0;
    const double cxp = sign * k * rx * yp / ry;
    const double cyp = -sign * k * ry * xp / rx;
    const double cx = c * cxp - s * cyp + (x0 + x1) / 2;
    const double cy = s * cxp + c * cyp + (y0 + y1) / 2;
    const auto toUnit = [&](double px, double py) {
        return QPointF((c * (px - cx) + s * (py - cy)) / rx, (-s * (px - cx) + c * (py - cy)) / ry);
    };
    const auto fromUnit = [&](const QPointF& u) {
        return QPointF(cx + c * u.x() * rx - s * u.y() * ry, cy + s * u.x() * rx + c * u.y() * ry);
    };
    const QPointF q = toUnit(x0, y0), r = toUnit(x1, y1);
    double delta = std::atan2(q.x() * r.y() - q.y() * r.x(), q.x() * r.x() + q.y() * r.y());
    if (sweep && delta < 0)
        delta += 6.283185307179586;
    else if (!sweep && delta > 0)
        delta -= 6.283185307179586;
    if (!std::isfinite(delta))
        return {};
    const int n = int(std::fabs(delta) / 1.5708);
    const double theta = delta / (n + 1);
    // The handle length of a cubic that best follows a circular arc of
    // angle theta: 0.5522847498307932 for a quarter turn.
    const double h = 4.0 / 3.0 * std::tan(theta / 4);
    const double ct = std::cos(theta), st = std::sin(theta);
    std::vector<QPointF> points;
    points.reserve(size_t(3 * (n + 1)));
    QPointF a = q;
    for (int i = 1; i <= n + 1; ++i) {
        const QPointF b = i == n + 1 ? r : QPointF(a.x() * ct - a.y() * st, a.x() * st + a.y() * ct);
        points.push_back(fromUnit(QPointF(a.x() - h * a.y(), a.y() + h * a.x())));
        points.push_back(fromUnit(QPointF(b.x() + h * b.y(), b.y() - h * b.x())));
        points.push_back(fromUnit(b));
        a = b;
    }
    for (const QPointF& p : points)
        if (!finite(p))
            return {};
    return points;
}

namespace {

// The commands of path data as they are read: the current point, the last
// control point, the subpath's start and the command before. Each command
// reads its numbers and hands its steps in the normal form to the sink.
class PathReader {
public:
    PathReader(PathTokenizer& tokens, const PathSink& sink) : tokens_(tokens), sink_(sink) {}

    // False where the data end before the command's numbers do: the path
    // ends there.
    bool command(char cmd)
    {
        // A command after a close starts its subpath where the closed one
        // started.
        if ((previous_ == 'Z' || previous_ == 'z') && cmd != 'M' && cmd != 'm') {
            add('M', {start_});
            ctrl_ = cur_;
        }
        const bool relative = cmd >= 'a' && cmd <= 'z';
        const QPointF base = relative ? cur_ : QPointF();
        bool read = true;
        switch (cmd) {
        case 'M': case 'm': read = lineTo(base, true); break;
        case 'L': case 'l': read = lineTo(base, false); break;
        case 'H': case 'h': read = axisLine(relative, false); break;
        case 'V': case 'v': read = axisLine(relative, true); break;
        case 'C': case 'c': case 'S': case 's': read = cubic(cmd, base); break;
        case 'Q': case 'q': case 'T': case 't': read = quadratic(cmd, base); break;
        case 'A': case 'a': read = arc(base); break;
        case 'Z': case 'z':
            add('Z', {start_});
            cur_ = start_;
            break;
        default:
            throwFormatError("Read error!");
        }
        previous_ = cmd;
        return read;
    }

private:
    void add(char type, std::initializer_list<QPointF> points)
    {
        step_.type = type;
        step_.count = 0;
        for (const QPointF& p : points)
            step_.points[step_.count++] = p;
        sink_(step_);
    }

    // M, which starts a subpath, and L.
    bool lineTo(const QPointF& base, bool move)
    {
        double v[2] = {};
        if (!readNumbers(tokens_, v, 2))
            return false;
        cur_ = ctrl_ = base + QPointF(v[0], v[1]);
        if (move)
            start_ = cur_;
        add(move ? 'M' : 'L', {cur_});
        return true;
    }

    // H and V: a line along one axis.
    bool axisLine(bool relative, bool vertical)
    {
        double v = 0;
        if (!readNumbers(tokens_, &v, 1))
            return false;
        const double from = vertical ? cur_.y() : cur_.x();
        const double to = relative ? from + v : v;
        cur_ = ctrl_ = vertical ? QPointF(cur_.x(), to) : QPointF(to, cur_.y());
        add('L', {cur_});
        return true;
    }

    // C, and S whose first handle mirrors the last one of a cubic just
    // before; after any other command it is the current point.
    bool cubic(char cmd, const QPointF& base)
    {
        const bool smooth = cmd == 'S' || cmd == 's';
        double v[6] = {};
        if (!readNumbers(tokens_, v, smooth ? 4 : 6))
            return false;
        const bool afterCubic = previous_ == 'C' || previous_ == 'c' || previous_ == 'S' || previous_ == 's';
        const double* rest = smooth ? v : v + 2;
        const QPointF c1 = !smooth ? base + QPointF(v[0], v[1]) : afterCubic ? 2 * cur_ - ctrl_ : cur_;
        const QPointF c2 = base + QPointF(rest[0], rest[1]);
        const QPointF end = base + QPointF(rest[2], rest[3]);
        add('C', {c1, c2, end});
        cur_ = end;
        ctrl_ = c2;
        return true;
    }

    // Q, and T whose handle mirrors that of a quadratic just before; after
    // any other command it is the current point.
    bool quadratic(char cmd, const QPointF& base)
    {
        const bool smooth = cmd == 'T' || cmd == 't';
        double v[4] = {};
        if (!readNumbers(tokens_, v, smooth ? 2 : 4))
            return false;
        const bool afterQuadratic = previous_ == 'Q' || previous_ == 'q' || previous_ == 'T' || previous_ == 't';
        const double* rest = smooth ? v : v + 2;
        const QPointF c1 = !smooth ? base + QPointF(v[0], v[1]) : afterQuadratic ? 2 * cur_ - ctrl_ : cur_;
        const QPointF end = base + QPointF(rest[0], rest[1]);
        add('Q', {c1, end});
        cur_ = end;
        ctrl_ = c1;
        return true;
    }

    // An arc as cubics; one that cannot be drawn as such is a line.
    bool arc(const QPointF& base)
    {
        static constexpr int flags[2] = {3, 4};
        double v[7] = {};
        if (!readNumbers(tokens_, v, 7, flags))
            return false;
        const QPointF end = base + QPointF(v[5], v[6]);
        if (end != cur_) {
            const std::vector<QPointF> points = ArcToCurves(cur_, end, v[2], v[0], v[1], v[3] != 0, v[4] != 0);
            if (points.empty()) {
                add('L', {end});
            } else {
                for (size_t i = 0; i + 2 < points.size(); i += 3)
                    add('C', {points[i], points[i + 1], points[i + 2]});
            }
        }
        cur_ = ctrl_ = end;
        return true;
    }

    PathTokenizer& tokens_;
    const PathSink& sink_;
    QPointF cur_, ctrl_, start_;
    char previous_ = 0;
    PathStep step_;
};

} // namespace

void ParsePathData(DataSource& source, const PathSink& sink)
{
    PathTokenizer tokens(source);
    tokens.NextToken();
    if (tokens.Empty())
        return;
    PathReader reader(tokens, sink);
    char repeat = 0;
    while (!tokens.Empty()) {
        char cmd = tokens.TakeCommand();
        if (!cmd) {
            // Numbers without a letter repeat the last command; there is
            // none at the start, and a close takes no numbers.
            if (!repeat || repeat == 'Z' || repeat == 'z')
                throwFormatError("Read error!");
            cmd = repeat;
        }
        if (!reader.command(cmd))
            return;
        // The numbers after a move's first pair are lines.
        repeat = cmd == 'M' ? 'L' : cmd == 'm' ? 'l' : cmd == 'z' ? 'Z' : cmd;
    }
}

QVariantList ParsePathCommands(DataSource& source)
{
    QVariantList result;
    ParsePathData(source, [&result](const PathStep& step) {
        result.append(FromCommand(Command{step.type, std::vector<QPointF>(step.points, step.points + step.count)}));
    });
    return result;
}

QVariant SvgFileStruct::ParsePathData(const QVariant& value)
{
    std::unique_ptr<DataSource> source = OpenValue(value);
    return ParsePathCommands(*source);
}

bool SvgFileStruct::ForEachPathCommand(const QVariant& value, const PathSink& sink)
{
    try {
        std::unique_ptr<DataSource> source = OpenValue(value);
        Pelor::Document::FileFormat::ParsePathData(*source, sink);
    } catch (const FileFormatError&) {
        return false;
    }
    return true;
}

void SvgFileStruct::NotePathDamage(const SvgNodeData& path)
{
    if (!m_damagedPaths.insert(&path).second || int(m_damagedPaths.size()) > kMaxNamedPaths)
        return;
    const QString name = path.id.isEmpty() ? QStringLiteral("a path without an id")
                                           : QStringLiteral("path \"%1\"").arg(visibleText(ValueText(path.id)));
    NoteDamage(QStringLiteral("the data of %1 cannot be read to its end; the path is drawn up to its first fault")
                   .arg(name));
}

} // namespace Pelor::Document::FileFormat
