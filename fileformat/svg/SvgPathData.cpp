// Path data: tokens, command letters, the normal form and arcs as cubics.

#include "fileformat/svg/SvgPathData.h"

#include "fileformat/core/FileFormatError.h"
#include "fileformat/svg/SvgLength.h"
#include "fileformat/svg/SvgRecords.h"

#include <cmath>
#include <cstring>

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

class PathTokenizer {
public:
    explicit PathTokenizer(DataSource& source) : m_source(source) {}

    const QByteArray& Token() const { return m_token; }

    const QByteArray& NextToken()
    {
        m_token.clear();
        char c = 0;
        do {
            if (!m_source.GetChar(&c))
                return m_token;
        } while (!isLetter(c) && !isDigit(c) && c != '-' && c != '.');
        m_token += c;
        const bool word = isLetter(c);
        while (m_source.GetChar(&c)) {
            if (word) {
                if (!isLetter(c)) {
                    m_source.UngetChar(c);
                    break;
                }
            } else if (isDigit(c) || c == 'e' || (c == '-' && m_token.endsWith('e')) ||
                       (c == '.' && !m_token.contains('.'))) {
                // part of the number
            } else {
                m_source.UngetChar(c);
                break;
            }
            m_token += c;
        }
        return m_token;
    }

    char TakeCommand()
    {
        if (m_token.isEmpty() || !isCommandLetter(m_token[0]))
            return 0;
        const char letter = m_token[0];
        if (m_token.size() == 1)
            NextToken();
        else
            m_token.remove(0, 1);
        return letter;
    }

private:
    DataSource& m_source;
    QByteArray m_token;
};

// The numbers of one command; false when the data ends first. A token that
// is not a finite number ends parsing with "Read error!".
bool readNumbers(PathTokenizer& tokens, double* values, int count, const int* flagPositions = nullptr)
{
    for (int i = 0; i < count; ++i) {
        const QByteArray& token = tokens.Token();
        if (token.isEmpty())
            return false;
        const bool flag = flagPositions && (i == flagPositions[0] || i == flagPositions[1]);
        if (flag) {
            bool ok = false;
            const int v = token.toInt(&ok, 10);
            if (!ok)
                throwFormatError("Read error!");
            values[i] = v != 0 ? 1 : 0;
        } else if (!ToFiniteDouble(token, values[i])) {
            throwFormatError("Read error!");
        }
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

QVariantList ParsePathCommands(DataSource& source)
{
    QVariantList result;
    PathTokenizer tokens(source);
    if (tokens.NextToken().isEmpty())
        return result;
    QPointF cur, ctrl, start;
    char repeat = 0;
    char previous = 0;
    const auto add = [&result](char type, std::initializer_list<QPointF> points) {
        result.append(FromCommand(Command{type, std::vector<QPointF>(points)}));
    };
    while (!tokens.Token().isEmpty()) {
        char cmd = tokens.TakeCommand();
        if (!cmd) {
            // Numbers without a letter repeat the last command; there is
            // none at the start, and a close takes no numbers.
            if (!repeat || repeat == 'Z' || repeat == 'z')
                throwFormatError("Read error!");
            cmd = repeat;
        }
        if ((previous == 'Z' || previous == 'z') && cmd != 'M' && cmd != 'm') {
            add('M', {start});
            ctrl = cur;
        }
        const bool relative = cmd >= 'a' && cmd <= 'z';
        const QPointF base = relative ? cur : QPointF();
        double v[7] = {};
        switch (cmd) {
        case 'M':
        case 'm':
            if (!readNumbers(tokens, v, 2))
                return result;
            cur = ctrl = start = base + QPointF(v[0], v[1]);
            add('M', {cur});
            repeat = relative ? 'l' : 'L';
            break;
        case 'L':
        case 'l':
            if (!readNumbers(tokens, v, 2))
                return result;
            cur = ctrl = base + QPointF(v[0], v[1]);
            add('L', {cur});
            repeat = cmd;
            break;
        case 'H':
        case 'h':
            if (!readNumbers(tokens, v, 1))
                return result;
            cur = ctrl = QPointF(relative ? cur.x() + v[0] : v[0], cur.y());
            add('L', {cur});
            repeat = cmd;
            break;
        case 'V':
        case 'v':
            if (!readNumbers(tokens, v, 1))
                return result;
            cur = ctrl = QPointF(cur.x(), relative ? cur.y() + v[0] : v[0]);
            add('L', {cur});
            repeat = cmd;
            break;
        case 'C':
        case 'c': {
            if (!readNumbers(tokens, v, 6))
                return result;
            const QPointF c1 = base + QPointF(v[0], v[1]), c2 = base + QPointF(v[2], v[3]);
            const QPointF end = base + QPointF(v[4], v[5]);
            add('C', {c1, c2, end});
            cur = end;
            ctrl = c2;
            repeat = cmd;
            break;
        }
        case 'S':
        case 's': {
            if (!readNumbers(tokens, v, 4))
                return result;
            const QPointF c1 = 2 * cur - ctrl, c2 = base + QPointF(v[0], v[1]);
            const QPointF end = base + QPointF(v[2], v[3]);
            add('C', {c1, c2, end});
            cur = end;
            ctrl = c2;
            repeat = cmd;
            break;
        }
        case 'Q':
        case 'q': {
            if (!readNumbers(tokens, v, 4))
                return result;
            const QPointF c1 = base + QPointF(v[0], v[1]), end = base + QPointF(v[2], v[3]);
            add('Q', {c1, end});
            cur = end;
            ctrl = c1;
            repeat = cmd;
            break;
        }
        case 'T':
        case 't': {
            if (!readNumbers(tokens, v, 2))
                return result;
            const QPointF c1 = 2 * cur - ctrl, end = base + QPointF(v[0], v[1]);
            add('Q', {c1, end});
            cur = end;
            ctrl = c1;
            repeat = cmd;
            break;
        }
        case 'A':
        case 'a': {
            static constexpr int flags[2] = {3, 4};
            if (!readNumbers(tokens, v, 7, flags))
                return result;
            const QPointF end = base + QPointF(v[5], v[6]);
            if (end != cur) {
                const std::vector<QPointF> points = ArcToCurves(cur, end, v[2], v[0], v[1], v[3] != 0, v[4] != 0);
                if (points.empty()) {
                    add('L', {end});
                } else {
                    for (size_t i = 0; i + 2 < points.size(); i += 3)
                        add('C', {points[i], points[i + 1], points[i + 2]});
                }
            }
            cur = ctrl = end;
            repeat = cmd;
            break;
        }
        case 'Z':
        case 'z':
            add('Z', {start});
            cur = start;
            repeat = 'Z';
            break;
        default:
            throwFormatError("Read error!");
        }
        previous = cmd;
    }
    return result;
}

QVariant SvgFileStruct::ParsePathData(const QVariant& value)
{
    std::unique_ptr<DataSource> source = OpenValue(value);
    return ParsePathCommands(*source);
}

} // namespace Pelor::Document::FileFormat
