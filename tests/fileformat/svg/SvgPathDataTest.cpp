// Path data: the normal form of every command kind, tokens, arcs at known
// points and against their ellipses, SVG's rules for degenerate arcs, and
// data that must fail rather than loop.

#include "fileformat/svg/SvgPathData.h"

#include "fileformat/core/FileFormatError.h"
#include "tests/fileformat/svg/SvgTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace SvgPathDataTestFile {

namespace {

using namespace Pelor::Document::FileFormat;
using Pelor::Test::Svg::InMemory;

QVariantList parse(const QByteArray& d)
{
    DataSourceMem source(d);
    return ParsePathCommands(source);
}

// The commands written as "M 0 0 | L 10 10 | ...", numbers to six decimals.
std::string text(const QVariantList& commands)
{
    std::string s;
    for (const QVariant& v : commands) {
        const SVG::Command c = ToCommand(v);
        if (!s.empty())
            s += " | ";
        s += c.type;
        for (const QPointF& p : c.points) {
            char b[64];
            std::snprintf(b, sizeof b, " %.6f %.6f", p.x() + 0.0, p.y() + 0.0);
            std::string t = b;
            // trailing zeros off for readability
            s += t;
        }
    }
    return s;
}

std::string pts(std::initializer_list<double> v)
{
    std::string s;
    for (double d : v) {
        char b[32];
        std::snprintf(b, sizeof b, " %.6f", d);
        s += b;
    }
    return s;
}

struct Case {
    const char* d;
    std::string expected;
};

TEST(SvgPathData, NormalFormOfEveryCommand)
{
    const Case cases[] = {
        {"M10 20L30 40", "M" + pts({10, 20}) + " | L" + pts({30, 40})},
        {"M 10,20 L 30,40", "M" + pts({10, 20}) + " | L" + pts({30, 40})},
        {"M+5 -5", "M" + pts({5, -5})},
        {"M1-2", "M" + pts({1, -2})},
        {"M.5.5", "M" + pts({0.5, 0.5})},
        {"M1e-2 3", "M" + pts({0.01, 3})},
        // The exponent's letter in either case and its sign either way, as
        // SVG's number grammar has them.
        {"M1E2 3e+1", "M" + pts({100, 30})},
        {"M2.5E-1-1E+1", "M" + pts({0.25, -10})},
        {"M0 0 10 10 20 0", "M" + pts({0, 0}) + " | L" + pts({10, 10}) + " | L" + pts({20, 0})},
        {"m1 1 2 2", "M" + pts({1, 1}) + " | L" + pts({3, 3})},
        {"M0 0 H10 V10 h-5 v-5",
         "M" + pts({0, 0}) + " | L" + pts({10, 0}) + " | L" + pts({10, 10}) + " | L" + pts({5, 10}) + " | L" +
             pts({5, 5})},
        {"M0 0 L10 0 Z L5 5",
         "M" + pts({0, 0}) + " | L" + pts({10, 0}) + " | Z" + pts({0, 0}) + " | M" + pts({0, 0}) + " | L" + pts({5, 5})},
        {"M1 1 Z z", "M" + pts({1, 1}) + " | Z" + pts({1, 1}) + " | M" + pts({1, 1}) + " | Z" + pts({1, 1})},
        {"M0 0 Q10 10 20 0 T40 0", "M" + pts({0, 0}) + " | Q" + pts({10, 10, 20, 0}) + " | Q" + pts({30, -10, 40, 0})},
        {"M0 0 C0 10 10 10 10 0 S20 -10 20 0",
         "M" + pts({0, 0}) + " | C" + pts({0, 10, 10, 10, 10, 0}) + " | C" + pts({10, -10, 20, -10, 20, 0})},
        {"M1 1 c1 1 2 2 3 3 s1 1 2 2", "M" + pts({1, 1}) + " | C" + pts({2, 2, 3, 3, 4, 4}) + " | C" +
                                         pts({5, 5, 5, 5, 6, 6})},
        {"M0 0 q1 1 2 0 t2 0", "M" + pts({0, 0}) + " | Q" + pts({1, 1, 2, 0}) + " | Q" + pts({3, -1, 4, 0})},
        {"M0 0 T4 0", "M" + pts({0, 0}) + " | Q" + pts({0, 0, 4, 0})},
        {"L5 5", "L" + pts({5, 5})},
        {"M10 20 L30", "M" + pts({10, 20})},
        {"", ""},
        {"  \n ", ""},
        {"M0 0 A10 10 0 0 1 20 0",
         "M" + pts({0, 0}) + " | C" + pts({0, -5.522847, 4.477153, -10, 10, -10}) + " | C" +
             pts({15.522847, -10, 20, -5.522847, 20, 0})},
        {"M0 0 A10 10 0 0 0 20 0",
         "M" + pts({0, 0}) + " | C" + pts({0, 5.522847, 4.477153, 10, 10, 10}) + " | C" +
             pts({15.522847, 10, 20, 5.522847, 20, 0})},
        {"M0 0 A10 10 0 0 1 10 10", "M" + pts({0, 0}) + " | C" + pts({5.522847, 0, 10, 4.477153, 10, 10})},
        {"M0 0 a10 10 0 0 1 10 10", "M" + pts({0, 0}) + " | C" + pts({5.522847, 0, 10, 4.477153, 10, 10})},
        // SVG's rules: a zero radius draws a line, an arc to its own start nothing.
        {"M0 0 A0 10 0 0 1 20 0", "M" + pts({0, 0}) + " | L" + pts({20, 0})},
        {"M0 0 A10 0 30 1 1 20 5", "M" + pts({0, 0}) + " | L" + pts({20, 5})},
        {"M5 5 A10 10 0 1 1 5 5 L6 6", "M" + pts({5, 5}) + " | L" + pts({6, 6})},
        // A negative radius is its magnitude.
        {"M0 0 A-10 10 0 0 1 10 10", "M" + pts({0, 0}) + " | C" + pts({5.522847, 0, 10, 4.477153, 10, 10})},
    };
    for (const Case& c : cases) {
        QVariantList commands;
        try {
            commands = parse(c.d);
        } catch (const FileFormatError& e) {
            ADD_FAILURE() << c.d << ": " << e.m_message.toStdString();
            continue;
        }
        EXPECT_EQ(text(commands), c.expected) << c.d;
    }
}

// Arc flags are set unless they are 0. Optimisers write them without
// separators, run into each other and into the next coordinate, so a flag
// that starts with a digit is that digit alone ("1025" is the flags 1 and 0
// and the number 25, "10" the flag 1 and the number 0); one that starts
// with a sign or a point is a number read whole. Each form reads as the
// same path written with flags 0 and 1 and every separator.
TEST(SvgPathData, ArcFlagsReadAsTheSameFlagsWrittenZeroOrOne)
{
    const std::pair<const char*, const char*> cases[] = {
        {"M10 10a25 25 0 1025 25", "M10 10 a 25 25 0 1 0 25 25"},
        {"M0 0A10 10 0 0120 0", "M0 0 A 10 10 0 0 1 20 0"},
        {"M0 0A10 10 0 1110 10", "M0 0 A 10 10 0 1 1 10 10"},
        {"M0 0A10 10 0 1,1,10,10", "M0 0 A 10 10 0 1 1 10 10"},
        {"M0 0a5 5 0 0 0.5.5", "M0 0 a 5 5 0 0 0 .5 .5"},
        {"M0 0a5 5 30 011-2 3", "M0 0 a 5 5 30 0 1 1 -2 3"},
        {"M0 0a5 5 0 10-5 5 5 5 0 01 5 5", "M0 0 a 5 5 0 1 0 -5 5 a 5 5 0 0 1 5 5"},
        // Values other than 0 and 1 are set.
        {"M0 0A10 10 0 0 2 20 0", "M0 0 A 10 10 0 0 1 20 0"},
        {"M0 0A10 10 0 7 0 20 0", "M0 0 A 10 10 0 1 0 20 0"},
        {"M0 0A10 10 0 -1 1 20 0", "M0 0 A 10 10 0 1 1 20 0"},
        {"M0 0A10 10 0 0 -1 20 0", "M0 0 A 10 10 0 0 1 20 0"},
        {"M0 0A10 10 0 -0 1 20 0", "M0 0 A 10 10 0 0 1 20 0"},
        {"M0 0A10 10 0 0 .5 20 0", "M0 0 A 10 10 0 0 1 20 0"},
        {"M0 0A10 10 0 0.5 20 0", "M0 0 A 10 10 0 0 1 20 0"},
        {"M0 0A10 10 0 72 20 0", "M0 0 A 10 10 0 1 1 20 0"},
        {"M0 0A10 10 0 1 10 10", "M0 0 A 10 10 0 1 1 0 10"},
    };
    for (const auto& [compact, spaced] : cases) {
        QVariantList a, b;
        try {
            a = parse(compact);
            b = parse(spaced);
        } catch (const FileFormatError& e) {
            ADD_FAILURE() << compact << ": " << e.m_message.toStdString();
            continue;
        }
        EXPECT_EQ(text(a), text(b)) << compact;
        EXPECT_GT(a.size(), 1) << compact;
    }
}

TEST(SvgPathData, DataThatCannotAdvanceIsAReadError)
{
    const char* cases[] = {
        "10 20",       // no command first
        "M1 2 L x 3",  // a word where a number is due
        "M1 2 L 1e 3", // an unfinished exponent
        "M1 2 L - 3",  // a lone sign
        "M1 2 L 1E 3", // an exponent without its digits
        "M1 2 L 1e5.5 3",
        "M1 2 Z 3 4",  // numbers after a close
        "M1 2 L1e999 3", // not finite
        "M1 2 A1 1 0 1 x 3 3", // a flag that is no number
        "M1 2 A1 1 0 - 1 3 3",
        "M1 2 L .",
        "M0 0 X 1 2",
    };
    for (const char* d : cases) {
        try {
            parse(d);
            ADD_FAILURE() << d << " parsed";
        } catch (const FileFormatError& e) {
            EXPECT_EQ(e.m_message, QStringLiteral("Read error!")) << d;
        }
    }
}

// A point's radius in the arc's unit frame.
struct ArcFrame {
    double cx, cy, c, s, rx, ry;
    double radius(const QPointF& p) const
    {
        const double x = (c * (p.x() - cx) + s * (p.y() - cy)) / rx;
        const double y = (-s * (p.x() - cx) + c * (p.y() - cy)) / ry;
        return std::hypot(x, y);
    }
};

// The centre of an arc by SVG's own formulas (radii enlarged when too
// small), computed here apart from the parser.
ArcFrame frameOf(QPointF p0, QPointF p1, double angle, double rx, double ry, bool fa, bool fs, double& lambda)
{
    const double phi = angle * M_PI / 180;
    const double c = std::cos(phi), s = std::sin(phi);
    const double dx = (p0.x() - p1.x()) / 2, dy = (p0.y() - p1.y()) / 2;
    const double x1 = c * dx + s * dy, y1 = -s * dx + c * dy;
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
    double k = 0;
    if (lambda > 1) {
        lambda = std::sqrt(lambda);
    } else {
        const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
        k = std::sqrt(std::max(0.0, num / (rx * rx * y1 * y1 + ry * ry * x1 * x1))) * (fa != fs ? 1 : -1);
        lambda = 1;
    }
    const double cx1 = k * rx * y1 / ry, cy1 = -k * ry * x1 / rx;
    return {c * cx1 - s * cy1 + (p0.x() + p1.x()) / 2, s * cx1 + c * cy1 + (p0.y() + p1.y()) / 2, c, s, rx, ry};
}

TEST(SvgPathData, ArcSegmentsEndOnTheirEllipseAndFollowIt)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coord(-200, 200), radius(0.5, 150), angle(-360, 360);
    for (int i = 0; i < 2000; ++i) {
        const QPointF p0(coord(random), coord(random)), p1(coord(random), coord(random));
        const double rx = radius(random), ry = radius(random), phi = angle(random);
        const bool fa = random() & 1, fs = random() & 1;
        const std::vector<QPointF> points = ArcToCurves(p0, p1, phi, rx, ry, fa, fs);
        ASSERT_FALSE(points.empty());
        ASSERT_EQ(points.size() % 3, 0u);
        ASSERT_LE(points.size(), 15u);
        double lambda = 1;
        const ArcFrame frame = frameOf(p0, p1, phi, rx, ry, fa, fs, lambda);
        EXPECT_NEAR(points.back().x(), p1.x(), 1e-9);
        EXPECT_NEAR(points.back().y(), p1.y(), 1e-9);
        QPointF start = p0;
        for (size_t k = 0; k < points.size(); k += 3) {
            const QPointF c1 = points[k], c2 = points[k + 1], end = points[k + 2];
            EXPECT_NEAR(frame.radius(end), lambda, 1e-9 * lambda) << i;
            for (double t : {0.25, 0.5, 0.75}) {
                const double u = 1 - t;
                const QPointF m = u * u * u * start + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * end;
                EXPECT_NEAR(frame.radius(m), lambda, 1e-3 * lambda) << i << " t " << t;
            }
            start = end;
        }
    }
}

TEST(SvgPathData, NumbersConvertExactlyAsTheFullConversion)
{
    // Decimals of every length up to 17 digits, with and without signs,
    // points and exponents: each coordinate equals QByteArray::toDouble's.
    std::mt19937_64 random(5);
    for (int i = 0; i < 20000; ++i) {
        QByteArray number;
        if (random() % 3 == 0)
            number += '-';
        const int digits = 1 + int(random() % 17);
        const int point = int(random() % (digits + 2)) - 1;
        for (int d = 0; d < digits; ++d) {
            if (d == point)
                number += '.';
            number += char('0' + random() % 10);
        }
        if (random() % 5 == 0)
            number += "e" + QByteArray(random() % 2 ? "-" : "") + QByteArray::number(int(random() % 30));
        const QVariantList commands = parse("M" + number + " " + number);
        ASSERT_EQ(commands.size(), 1) << number.toStdString();
        const QPointF p = ToCommand(commands[0]).points.at(0);
        bool ok = false;
        const double expected = number.toDouble(&ok);
        ASSERT_TRUE(ok) << number.toStdString();
        EXPECT_EQ(p.x(), expected) << number.toStdString();
        EXPECT_EQ(p.y(), expected) << number.toStdString();
    }
}

TEST(SvgPathData, LongDataKeptInTheFileParsesLikeTheSameBytesInMemory)
{
    QByteArray d = "M0 0";
    for (int i = 1; i < 200; ++i)
        d += " L" + QByteArray::number(i) + "," + QByteArray::number(i % 7) + " a3 4 10 0 1 2 2";
    d += " z";
    InMemory m("<svg><path d=\"" + d + "\"/></svg>");
    const XmlData::ptr path = m.file->ReadXmlTree()->Child("svg")->Child("path");
    ASSERT_TRUE(IsFileDataRef(path->Attribute("d")));
    const QVariantList fromFile = m.file->ParsePathData(path->Attribute("d")).toList();
    const QVariantList fromMemory = parse(d);
    EXPECT_EQ(text(fromFile), text(fromMemory));
    EXPECT_EQ(fromFile.size(), 400);
}

} // namespace

} // namespace SvgPathDataTestFile
