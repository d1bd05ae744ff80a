// The ".cube" and ".3dl" files: tables written by numpy in both ".cube"
// styles and at ".3dl" depths of 8 to 16 bits, read against the values
// numpy wrote; every spelling of both grammars against OpenColorIO's
// reading of it; the parse cases and refused sizes and domains; the writers'
// texts and round trips; and the table library over two folders (names,
// saves, removal, lazy reads, refused names).

#include "document/adjustments/LUT3DLibrary.h"

#include "tests/common/TestSupport.h"
#include "tests/common/FullDiskWrites.h"
#include "tests/document/support/PythonOracle.h"

#include <gtest/gtest.h>

#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/Region.h"
#include "datastorage/planes/PixelPlane.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

namespace LUT3DFilesTestDetail {
namespace {

using namespace Pelor;
using namespace Pelor::Document;
using sParams = Adjustment_LUT3D::sParams;

QString writeText(const QTemporaryDir& dir, const QString& name, const QByteArray& text)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return path;
}

QByteArray readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// numpy writes seeded tables in each style and prints, per file, its name
// and the values it wrote in grid order (red slowest), scaled to 0..1.
const char* kWriter = R"PY(
import sys, os, numpy as np
out = sys.argv[1] if len(sys.argv) > 1 else sys.stdin.read().strip()
rng = np.random.default_rng(7)
def grid(n):
    r, g, b = np.meshgrid(np.arange(n), np.arange(n), np.arange(n), indexing="ij")
    base = np.stack([r, g, b], -1) / (n - 1)
    return np.clip(base + rng.uniform(-0.1, 0.1, base.shape), 0, 1)
def report(name, one, three):
    print(name, one.size, three.size)
    print(" ".join("%.9f" % v for v in one.reshape(-1)))
    print(" ".join("%.9f" % v for v in three.reshape(-1)))
# .cube, range keywords: 1D of 6 and 3D of 5, red fastest in the file.
one = np.clip(np.linspace(0, 1, 6)[:, None] ** np.array([1.0, 1.5, 2.0]), 0, 1)
three = grid(5)
with open(os.path.join(out, "ranges.cube"), "w") as f:
    f.write("#Created by: numpy\n")
    f.write("LUT_1D_SIZE 6\nLUT_3D_SIZE 5\nLUT_3D_INPUT_RANGE 0 2\n\n")
    for v in one: f.write("%.6f %.6f %.6f\n" % tuple(v))
    for b in range(5):
        for g in range(5):
            for r in range(5): f.write("%.6f %.6f %.6f\n" % tuple(three[r, g, b]))
report("ranges.cube", np.round(one, 6), np.round(three, 6))
# .cube, domain keywords, 3D of 9.
three = grid(9)
with open(os.path.join(out, "domain.cube"), "w") as f:
    f.write('TITLE "Numpy domain"\nDOMAIN_MIN 0 0.1 0\nDOMAIN_MAX 1 1 2\nLUT_3D_SIZE 9\n')
    for b in range(9):
        for g in range(9):
            for r in range(9): f.write("%.6f %.6f %.6f\n" % tuple(three[r, g, b]))
report("domain.cube", np.zeros(0), np.round(three, 6))
# .3dl at 8 to 16 bits: shaper line, blue fastest, integers.
for bits, n in ((8, 3), (10, 17), (12, 9), (16, 5)):
    top = (1 << bits) - 1
    three = grid(n)
    q = np.round(three * top).astype(int)
    q[-1, -1, -1] = top
    name = "depth%d.3dl" % bits
    with open(os.path.join(out, name), "w") as f:
        f.write("#Numpy %d bits\n" % bits)
        f.write(" ".join(str(int(round(v))) for v in np.linspace(0, top, 17)) + "\n")
        for r in range(n):
            for g in range(n):
                for b in range(n): f.write("%d %d %d\n" % tuple(q[r, g, b]))
    report(name, np.zeros(0), q / top)
)PY";

TEST(LUT3DFiles, NumpyTablesReadAsWritten)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Pelor::Test::PythonRun run = Pelor::Test::runPython(kWriter, dir.path().toUtf8(), {"numpy"});
    if (!run.skipReason.isEmpty())
        GTEST_SKIP() << run.skipReason.toStdString();
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    std::istringstream in(run.output.toStdString());
    int files = 0;
    std::string name;
    size_t count1 = 0, count3 = 0;
    while (in >> name >> count1 >> count3) {
        ++files;
        SCOPED_TRACE(name);
        std::vector<double> one(count1), three(count3);
        for (double& v : one)
            in >> v;
        for (double& v : three)
            in >> v;
        sParams p;
        p.Name = QString::fromStdString(name);
        ASSERT_TRUE(LUT3DLibrary::ReadFile(dir.filePath(p.Name), p)) << p.Table->ErrorText.toStdString();
        const cLUT_1D3_3D& t = *p.Table;
        if (count1 > 0) {
            ASSERT_EQ(size_t(t.Size1D) * 3, count1);
        }
        ASSERT_EQ(t.Grid3D.data.size(), count3);
        for (size_t i = 0; i < count1; ++i)
            ASSERT_NEAR(t.Lut1D[i % 3][i / 3], one[i], 1e-6);
        for (size_t i = 0; i < count3; ++i)
            ASSERT_NEAR(t.Grid3D.data[i], three[i], 1e-6) << i;
        EXPECT_TRUE(t.Valid3D);
        if (name == "ranges.cube") {
            EXPECT_EQ(t.Kind, 3);
            EXPECT_EQ(t.UsedTables, 3);
            EXPECT_TRUE(t.Valid1D);
            EXPECT_FALSE(t.Domain1D);
            EXPECT_TRUE(t.Domain3D);
            EXPECT_FLOAT_EQ(t.Scale3D[2], 0.5f);
            EXPECT_EQ(p.CreatedBy, QStringLiteral("numpy"));
        } else if (name == "domain.cube") {
            EXPECT_EQ(t.Kind, 2);
            EXPECT_EQ(t.UsedTables, 2);
            EXPECT_EQ(p.Title, QStringLiteral("Numpy domain"));
            EXPECT_TRUE(t.Domain3D);
            EXPECT_FLOAT_EQ(t.Scale3D[1], 1.0f / 0.9f);
            EXPECT_FLOAT_EQ(t.Offset3D[1], -0.1f / 0.9f);
            EXPECT_FLOAT_EQ(t.Scale3D[2], 0.5f);
        } else {
            EXPECT_EQ(t.Kind, 1);
            EXPECT_FALSE(t.Valid1D) << "a shaper within one step of the identity is not applied";
            EXPECT_TRUE(p.Title.startsWith(QStringLiteral("Numpy"))) << "first comment line";
        }
    }
    EXPECT_EQ(files, 6);
}

struct ParseCase {
    const char* name;
    const char* text;
    bool ok;
    const char* error; // expected ErrorText when failing
};

TEST(LUT3DFiles, ParseCasesAndRefusedInput)
{
    // Every refusal names the line where reading stopped (none for what is
    // found after the last line) and its cause.
    const ParseCase cases[] = {
        {"both.cube",
         "LUT_1D_SIZE 4\nLUT_3D_SIZE 2\n0 0 0\n0.3 0.3 0.3\n0.6 0.6 0.6\n1 1 1\n"
         "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n",
         true, ""},
        // A data line past the rows the sizes give, or with a fourth value,
        // is no part of the table: the file does not hold what it says.
        {"extra-lines.cube", "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n5 5 5\n", false,
         "Error parsing file, line: 10: a data line past the table's 8 lines"},
        {"trailing-blank-lines.cube", "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n\n  \n",
         true, ""},
        {"four-values.cube", "LUT_3D_SIZE 2\n0 0 0 0\n", false,
         "Error parsing file, line: 2: a data line holds three numbers, this one more"},
        {"four-values-1d.cube", "LUT_1D_SIZE 2\n0 0 0\n1 1 1 1\n", false,
         "Error parsing file, line: 3: a data line holds three numbers, this one more"},
        {"word-after-values.cube", "LUT_1D_SIZE 2\n0 0 0 x\n1 1 1\n", false,
         "Error parsing file, line: 2: a data line holds three numbers, this one more"},
        {"size-after-data.cube", "LUT_3D_SIZE 2\n0 0 0\nLUT_3D_SIZE 2\n", false,
         "Error parsing file, line: 3: LUT_3D_SIZE after the table's data"},
        {"title-after-data.cube", "LUT_3D_SIZE 2\n0 0 0\nTITLE \"x\"\n", false,
         "Error parsing file, line: 3: a data line holds three finite numbers"},
        {"two-numbers.cube", "#c\nLUT_3D_SIZE 2\n0 0\n", false,
         "Error parsing file, line: 3: a data line holds three finite numbers"},
        {"short.cube", "LUT_3D_SIZE 2\n0 0 0\n1 1 1\n", false,
         "Error parsing file, line: 3: the file ends after 2 of 8 data lines"},
        {"no-size.cube", "0 0 0\n", false,
         "Error parsing file, line: 1: a data line before LUT_1D_SIZE or LUT_3D_SIZE"},
        {"nan.cube", "LUT_1D_SIZE 2\n0 0 0\nnan 1 1\n", false,
         "Error parsing file, line: 3: a data line holds three finite numbers"},
        // Sizes whose entries would overflow or exceed the limits, sizes
        // without a table (0 or 1 point) and sizes the file's bytes cannot
        // hold are refused before allocation.
        {"overflow.cube", "LUT_3D_SIZE 1291\n0 0 0\n", false,
         "Error parsing file, line: 1: LUT_3D_SIZE 1291 is outside 2 to 256"},
        {"huge.cube", "LUT_3D_SIZE 257\n0 0 0\n", false,
         "Error parsing file, line: 1: LUT_3D_SIZE 257 is outside 2 to 256"},
        {"negative.cube", "LUT_3D_SIZE -2\n0 0 0\n", false,
         "Error parsing file, line: 1: LUT_3D_SIZE -2 is outside 2 to 256"},
        {"size-0.cube", "LUT_3D_SIZE 0\n", false, "Error parsing file, line: 1: LUT_3D_SIZE 0 is outside 2 to 256"},
        {"size-1.cube", "LUT_1D_SIZE 1\n0 0 0\n", false,
         "Error parsing file, line: 1: LUT_1D_SIZE 1 is outside 2 to 65536"},
        {"size-word.cube", "LUT_3D_SIZE two\n", false, "Error parsing file, line: 1: LUT_3D_SIZE needs a whole number"},
        // A size written as a real reads ("2.0"); one that is no whole
        // number does not (OpenColorIO and ffmpeg read 2.5 as 2).
        {"size-half.cube", "LUT_3D_SIZE 2.5\n", false, "Error parsing file, line: 1: LUT_3D_SIZE needs a whole number"},
        {"size-1e9.cube", "LUT_1D_SIZE 1e9\n", false, "Error parsing file, line: 1: LUT_1D_SIZE needs a whole number"},
        {"size-real-0.cube", "LUT_3D_SIZE 0.0\n", false, "Error parsing file, line: 1: LUT_3D_SIZE 0 is outside 2 to 256"},
        {"huge1d.cube", "LUT_1D_SIZE 65537\n0 0 0\n", false,
         "Error parsing file, line: 1: LUT_1D_SIZE 65537 is outside 2 to 65536"},
        {"no-bytes.cube", "LUT_3D_SIZE 256\n0 0 0\n", false,
         "Error parsing file, line: 2: the file is too short for its table sizes"},
        {"range-reversed.cube", "LUT_3D_SIZE 2\nLUT_3D_INPUT_RANGE 1 1\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n",
         false, "Error parsing file, line: 10: an input range whose maximum is not above its minimum"},
        {"domain-reversed.cube",
         "DOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 -1 1\nLUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n",
         false, "Error parsing file, line: 11: an input range whose maximum is not above its minimum"},
        {"empty.cube", "", false, "Error parsing file: the file is empty"},
        // Comments alone hold no table (the 1000-line case below).
        {"comments-only.cube", "#nothing\n", false,
         "Error parsing file, line: 1: the file holds no table (no LUT_1D_SIZE or LUT_3D_SIZE)"},
        {"cube24.3dl", "0 512 1023\n" /* 24 lines follow */, false,
         "Error parsing file: 24 table lines make no cube of n x n x n points"},
        {"cube27.3dl", "", true, ""},
        {"two-ints.3dl", "0 1023\n", false,
         "Error parsing file, line: 1: a line of 2 values: a table line holds three, the shaper line more"},
        {"low.3dl", "0 0 0\n0 0 100\n0 100 0\n0 100 100\n100 0 0\n100 0 100\n100 100 0\n100 100 100\n", false,
         "Error parsing file: the largest table value, 100, is below 128: no bit depth fits"},
        {"second-shaper.3dl", "0 1 2 3 4\n0 1 2 3 4\n", false, "Error parsing file, line: 2: a second shaper line"},
        // The ".3dl" values are codes of an unsigned depth, and the shaper
        // line gives rising input positions: a falling one would invert the
        // picture.
        {"negative.3dl", "0 0 0\n0 0 -5\n", false, "Error parsing file, line: 2: a negative value, -5"},
        {"falling-shaper.3dl", "#t\n0 512 1023 900 1023\n", false,
         "Error parsing file, line: 2: the shaper line falls from 1023 to 900 at its value 4"},
        {"comments-only.3dl", "#a\n#b\n", false, "Error parsing file: the file holds no table"},
        // A shaper line gives the grid's input positions: alone it is no table.
        {"shaper-only.3dl", "#t\n0 512 1023 2047 4095\n", false,
         "Error parsing file, line: 2: a shaper line without table lines"},
        {"name.txt", "LUT_3D_SIZE 2\n", false, "Error parsing file: not a .cube or .3dl file"},
    };
    QTemporaryDir dir;
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray text = c.text;
        if (QByteArray(c.name) == "cube24.3dl" || QByteArray(c.name) == "cube27.3dl") {
            const int lines = QByteArray(c.name) == "cube24.3dl" ? 24 : 27;
            text.clear();
            for (int i = 0; i < lines; ++i)
                text += QByteArray::number(i * 37) + " " + QByteArray::number(i) + " 1023\n";
        }
        sParams p;
        p.Name = QString::fromLatin1(c.name);
        const bool ok = LUT3DLibrary::ReadFile(writeText(dir, p.Name, text), p);
        ASSERT_TRUE(p.Table);
        EXPECT_EQ(ok, c.ok) << p.Table->ErrorText.toStdString();
        EXPECT_EQ(p.Table->ErrorText.toStdString(), c.error);
        EXPECT_EQ(p.Name, QString::fromLatin1(c.name));
        if (QByteArray(c.name) == "both.cube") {
            EXPECT_EQ(p.Table->Kind, 3);
            EXPECT_EQ(p.Table->UsedTables, 3);
            EXPECT_FLOAT_EQ(p.Table->Lut1D[1][2], 0.6f);
        }
        if (QByteArray(c.name) == "cube27.3dl") {
            EXPECT_EQ(p.Table->Size3D(), 3);
        }
        if (!c.ok) {
            EXPECT_FALSE(p.Table->HasData());
        }
    }
    // The faults' files: "LUT_3D_SIZE 0" alone, a thousand comment lines,
    // a ".3dl" whose shaper line falls from 1023 to 7 over a 9-point
    // identity grid of 12 bits, "LUT_3D_SIZE 2" and one line of 3,000,000
    // values 0.5 (it read as a table of 0.5), a ".3dl" of its shaper line
    // alone (it read as the identity), a table of size 2 with 100,000 rows
    // after its 8, a ".3dl" whose shaper line is one value throughout (it
    // read as a table giving 0.5006 for every input) and a ".cube" whose
    // TITLE line is 5 MB long (refused at line 2, as a data line before the
    // sizes).
    QByteArray comments, falling = "1023 896 769 642 515 388 261 134 7\n";
    for (int i = 0; i < 1000; ++i)
        comments += "# x\n";
    QByteArray numbers = "LUT_3D_SIZE 2\n";
    numbers.reserve(12000014);
    for (int i = 0; i < 3000000; ++i)
        numbers += i ? " 0.5" : "0.5";
    numbers += '\n';
    // A ".3dl" whose shaper line is 512 throughout over the same grid, and
    // a ".cube" whose TITLE line holds 5,000,000 bytes.
    QByteArray flat = "512";
    for (int i = 1; i < 9; ++i)
        flat += " 512";
    flat += '\n';
    QByteArray title = "TITLE \"" + QByteArray(5000000, 'x') + "\"\nLUT_3D_SIZE 2\n";
    for (int i = 0; i < 8; ++i)
        title += "0.5 0.5 0.5\n";
    QByteArray rowsPast = "LUT_3D_SIZE 2\n";
    for (int i = 0; i < 8 + 100000; ++i)
        rowsPast += "0.5 0.5 0.5\n";
    for (int r = 0; r < 9; ++r)
        for (int g = 0; g < 9; ++g)
            for (int b = 0; b < 9; ++b)
                falling += QByteArray::number(r * 4095 / 8) + " " + QByteArray::number(g * 4095 / 8) + " " +
                           QByteArray::number(b * 4095 / 8) + "\n";
    const std::pair<QString, QByteArray> faults[] = {
        {QStringLiteral("size_0.cube"), "LUT_3D_SIZE 0\n"},
        {QStringLiteral("only_comments.cube"), comments},
        {QStringLiteral("3dl_b_header_desc.3dl"), falling},
        {QStringLiteral("cube_line_10M_numbers.cube"), numbers},
        {QStringLiteral("3dl_shaper_only.3dl"), "0 64 128 192 256 320 384 448 512 576 640 704 768 832 896 960 1024\n"},
        {QStringLiteral("rows_past.cube"), rowsPast},
        {QStringLiteral("3dl_shaper_all_equal.3dl"), flat + falling.mid(falling.indexOf('\n') + 1)},
        {QStringLiteral("cube_title_huge.cube"), title},
    };
    const char* const refusals[] = {
        "Error parsing file, line: 1: LUT_3D_SIZE 0 is outside 2 to 256",
        "Error parsing file, line: 1000: the file holds no table (no LUT_1D_SIZE or LUT_3D_SIZE)",
        "Error parsing file, line: 1: the shaper line falls from 1023 to 896 at its value 2",
        // The reader takes a line in pieces of 2,047 bytes: a longer line is
        // refused where it begins (its pieces would read as lines).
        "Error parsing file, line: 2: the line is longer than the 2,047 bytes a line may hold",
        "Error parsing file, line: 1: a shaper line without table lines",
        "Error parsing file, line: 10: a data line past the table's 8 lines",
        ("Error parsing file, line: 1: the shaper line holds one value, 512, in all its 9 places: it spans no range "
         "of inputs"),
        "Error parsing file, line: 1: the line is longer than the 2,047 bytes a line may hold",
    };
    for (size_t i = 0; i < std::size(faults); ++i) {
        sParams p;
        EXPECT_FALSE(LUT3DLibrary::ReadFile(writeText(dir, faults[i].first, faults[i].second), p));
        ASSERT_TRUE(p.Table);
        EXPECT_FALSE(p.Table->HasData());
        EXPECT_EQ(p.Table->ErrorText.toStdString(), refusals[i]);
    }
    // The same grid under a rising shaper reads.
    sParams rising;
    EXPECT_TRUE(LUT3DLibrary::ReadFile(
        writeText(dir, QStringLiteral("rising.3dl"), "7 134 261 388 515 642 769 896 1023\n" + falling.mid(falling.indexOf('\n') + 1)),
        rising));
    EXPECT_EQ(rising.Table->Size3D(), 9);
    // Keyword styles and domains.
    struct Domain {
        const char* text;
        int used;
        bool domain1;
        float scale;
    };
    for (const Domain d : {Domain{"LUT_1D_SIZE 2\nLUT_1D_INPUT_RANGE 0 1\n0 0 0\n1 1 1\n", 1, false, 1.0f},
                           Domain{"LUT_1D_SIZE 2\nLUT_1D_INPUT_RANGE 0 2\n0 0 0\n1 1 1\n", 1, true, 0.5f},
                           // A title does not drop the grid after the curve.
                           Domain{"TITLE x\nLUT_1D_SIZE 2\nLUT_3D_SIZE 2\n0 0 0\n1 1 1\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 "
                                  "1\n1 0 1\n0 1 1\n1 1 1\n",
                                  3, false, 1.0f}}) {
        sParams p;
        ASSERT_TRUE(LUT3DLibrary::ReadFile(writeText(dir, "domain.cube", d.text), p));
        EXPECT_EQ(p.Table->UsedTables, d.used) << d.text;
        EXPECT_EQ(p.Table->Domain1D, d.domain1) << d.text;
        EXPECT_FLOAT_EQ(p.Table->Scale1D[0], d.scale) << d.text;
    }
}

// The grammar of both formats as the outside world writes it, each file
// read against OpenColorIO's reading of it (tests/data/lut3d: base.cube, the
// script that spells it every way below and has ociobakelut write the ".3dl"
// files, and OpenColorIO's readings: its colour at the 27 points of a
// 3-point grid, tetrahedral between grid points). The members:
// ".cube": TITLE quoted (UTF-8) and unquoted; LUT_1D_SIZE; LUT_3D_SIZE;
//   DOMAIN_MIN and DOMAIN_MAX before and after the size; LUT_1D_INPUT_RANGE
//   and LUT_3D_INPUT_RANGE; a curve before a grid, with and without ranges;
//   comments before, among and after the rows, after values and after a
//   keyword; blank lines; CRLF and CR line ends; tabs, leading and trailing
//   spaces; exponents and signs; a byte order mark before a keyword and
//   before a comment; keywords in lower and mixed case; a row missing, a row
//   too many; values outside 0..1; an unknown keyword; sizes written as
//   reals ("2.0", "3e0").
// ".3dl": the mesh line over table lines at 8, 10, 12 and 16 bits, the mesh
//   line that is no ramp; Flame files (the mesh line first) and Lustre files
//   ("3DMESH", "Mesh 4 12", "LUT8", "gamma 1.0") of 2 to 5 points a side;
//   comments, a byte order mark, CRLF, tabs.
// A file OpenColorIO reads reads here with its colours; one it refuses is
// refused, except the two rows below that read as base.cube does.
TEST(LUT3DFiles, EverySpellingOfBothGrammarsReadsAsOpenColorIOReadsIt)
{
    // OpenColorIO refuses these; they read here as the table they spell
    // (ffmpeg's lut3d filter reads the second one so too).
    const std::set<std::string> lenient = {
        "c-bom.cube",                   // the mark before LUT_3D_SIZE is skipped
        "c-comment-after-keyword.cube", // "LUT_3D_SIZE 2 # size"
    };
    const auto fixture = [](const std::string& name) {
        return QString::fromStdString(Pelor::Test::dataFile("lut3d/" + name).string());
    };
    std::ifstream in(Pelor::Test::dataFile("lut3d/ocio-readings.txt"));
    ASSERT_TRUE(in.good());
    std::map<std::string, std::vector<double>> readings;
    std::vector<std::pair<std::string, bool>> files;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string name, verdict;
        fields >> name >> verdict;
        std::vector<double> values;
        for (double v; fields >> v;)
            values.push_back(v);
        ASSERT_EQ(values.size(), size_t(verdict == "reads" ? 81 : 0)) << line;
        files.emplace_back(name, verdict == "reads");
        readings[name] = values;
    }
    ASSERT_EQ(files.size(), 43u);
    for (const auto& [name, ocioReads] : files) {
        SCOPED_TRACE(name);
        const bool readsHere = ocioReads || lenient.count(name);
        EXPECT_FALSE(ocioReads && lenient.count(name)) << "a lenient row OpenColorIO reads";
        sParams p;
        p.Name = QString::fromStdString(name);
        const bool ok = LUT3DLibrary::ReadFile(fixture(name), p);
        ASSERT_TRUE(p.Table);
        EXPECT_EQ(ok, readsHere) << p.Table->ErrorText.toStdString();
        if (!ok || !readsHere)
            continue;
        const std::vector<double>& want = readings[ocioReads ? name : "c-plain.cube"];
        for (int i = 0; i < 27; ++i) {
            const float at[3] = {float(i % 3) * 0.5f, float(i / 3 % 3) * 0.5f, float(i / 9) * 0.5f};
            float out[3];
            p.Table->Evaluate(at, out, false);
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(out[k], want[size_t(i * 3 + k)], 2e-6) << "point " << i << " channel " << k;
        }
    }
    // The texts these files carry, without the space after the "#" (the
    // title read " Flame export").
    const std::pair<const char*, std::array<const char*, 2>> texts[] = {
        {"c-title-quoted-utf8.cube", {"Film Look \xc3\xbc", ""}},
        {"c-title-unquoted.cube", {"Film", ""}},
        {"c-bom-comment.cube", {"", "made on Windows"}},
        {"d-bom-comments.3dl", {"Flame export", ""}},
    };
    for (const auto& [name, want] : texts) {
        sParams p;
        ASSERT_TRUE(LUT3DLibrary::ReadFile(fixture(name), p)) << name;
        EXPECT_EQ(p.Title.toStdString(), want[0]) << name;
        EXPECT_EQ(p.Comments.join(QStringLiteral("|")).toStdString(), want[1]) << name;
    }
}

// The keywords as the published descriptions of the format give them: a
// domain per channel for the one table of a file in the keyword style
// (TITLE, DOMAIN_MIN, DOMAIN_MAX), an input range for all three channels of
// its own table in the range style, which may hold a curve before a grid,
// and a title in either. Each file is read, evaluated at inputs whose
// outputs follow by hand from those rules (the grid of size 2 gives 1 - x
// on every channel, the curve of 2 halves), written back and read again.
TEST(LUT3DFiles, KeywordsOfBothStylesMeanWhatTheFormatSays)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray inverse;
    for (int k = 0; k < 8; ++k)
        inverse += QByteArray(k & 1 ? "0" : "1") + (k & 2 ? " 0" : " 1") + (k & 4 ? " 0\n" : " 1\n");
    const QByteArray halves = "0 0 0\n0.5 0.5 0.5\n";
    struct Row {
        const char* header;
        bool curve, grid;
        int used;
        float in[3], out[3];
    };
    const Row rows[] = {
        // The range of a grid under a title, as grading tools write it.
        {"TITLE \"Custom LUT\"\nLUT_3D_SIZE 2\nLUT_3D_INPUT_RANGE 0 2\n", false, true, 2, {1, 2, 0.5f}, {0.5f, 0, 0.75f}},
        // A curve before a grid under a title: both apply.
        {"TITLE \"Shaped\"\nLUT_1D_SIZE 2\nLUT_3D_SIZE 2\n", true, true, 3, {1, 0, 0.5f}, {0.5f, 1, 0.75f}},
        // Each range to its own table.
        {"LUT_1D_SIZE 2\nLUT_1D_INPUT_RANGE 0 2\nLUT_3D_SIZE 2\nLUT_3D_INPUT_RANGE 0 0.5\n", true, true, 3,
         {1, 0.5f, 2}, {0.5f, 0.75f, 0}},
        // A curve's range under a title.
        {"TITLE \"Curve\"\nLUT_1D_SIZE 2\nLUT_1D_INPUT_RANGE 0 4\n", true, false, 1, {2, 4, 0}, {0.25f, 0.5f, 0}},
        // Domains per channel, with and without a title.
        {"TITLE \"Domains\"\nDOMAIN_MIN 0 0 -1\nDOMAIN_MAX 2 4 1\nLUT_3D_SIZE 2\n", false, true, 2, {1, 1, 0},
         {0.5f, 0.75f, 0.5f}},
        {"DOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 2 1\nLUT_1D_SIZE 2\n", true, false, 1, {1, 1, 0.5f}, {0.5f, 0.25f, 0.25f}},
        // Domains beside a curve and a grid, which need the range style: the
        // grid's (the last table without a range of its own).
        {"LUT_1D_SIZE 2\nLUT_3D_SIZE 2\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 2 1 1\n", true, true, 3, {1, 0, 0}, {0.75f, 1, 1}},
    };
    for (const Row& row : rows) {
        const QByteArray text = QByteArray(row.header) + (row.curve ? halves : "") + (row.grid ? inverse : "");
        sParams read;
        ASSERT_TRUE(LUT3DLibrary::ReadFile(writeText(dir, QStringLiteral("in.cube"), text), read))
            << row.header << read.Table->ErrorText.toStdString();
        const QString written = dir.filePath(QStringLiteral("out.cube"));
        ASSERT_TRUE(LUT3DLibrary::WriteFile(read, written)) << row.header;
        sParams again;
        ASSERT_TRUE(LUT3DLibrary::ReadFile(written, again)) << readText(written).toStdString();
        for (const sParams* p : {&read, &again}) {
            EXPECT_EQ(p->Table->UsedTables, row.used) << row.header;
            float out[3];
            p->Table->Evaluate(row.in, out, false);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(out[k], row.out[k], 1e-5f) << row.header << " channel " << k << "\n"
                                                       << readText(written).toStdString();
        }
        const QString title = QString::fromUtf8(QByteArray(row.header).mid(7).split('"').value(0));
        EXPECT_EQ(again.Title, QByteArray(row.header).startsWith("TITLE") ? title : QString()) << row.header;
    }
}

// A ".3dl" file holds one shaper curve for all three channels and no
// domain: tables whose curves differ by channel, or that have a domain, go
// out as their look at the points of a grid, and read back give it there
// (to the format's 12 bits); a table of one curve goes out as that curve.
// The expected values follow by hand from each ".cube" table's rows.
TEST(LUT3DFiles, A3dlSaveKeepsTheLookOfWhatItCannotHold)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto rows = [](int n, const std::function<std::array<double, 3>(double, double, double)>& f) {
        QByteArray text;
        for (int b = 0; b < n; ++b)
            for (int g = 0; g < n; ++g)
                for (int r = 0; r < n; ++r) {
                    const auto v = f(r / double(n - 1), g / double(n - 1), b / double(n - 1));
                    text += QByteArray::number(v[0], 'f', 6) + ' ' + QByteArray::number(v[1], 'f', 6) + ' ' +
                            QByteArray::number(v[2], 'f', 6) + '\n';
                }
        return text;
    };
    QByteArray perChannel, same;
    for (int i = 0; i < 5; ++i) {
        const double x = i / 4.0;
        perChannel += QByteArray::number(x, 'f', 6) + ' ' + QByteArray::number(0.5 * x, 'f', 6) + ' ' +
                      QByteArray::number(1 - x, 'f', 6) + '\n';
        same += QByteArray::number(x * x, 'f', 6) + ' ' + QByteArray::number(x * x, 'f', 6) + ' ' +
                QByteArray::number(x * x, 'f', 6) + '\n';
    }
    const auto inverse = [](double r, double g, double b) { return std::array<double, 3>{1 - r, 1 - g, 1 - b}; };
    struct Row {
        const char* name;
        QByteArray cube;
        std::vector<double> at;
        std::function<std::array<double, 3>(double, double, double)> look;
    };
    const std::vector<double> fifths = {0, 0.25, 0.5, 0.75, 1}, halves = {0, 0.5, 1};
    const Row cases[] = {
        {"curves by channel", "LUT_1D_SIZE 5\n" + perChannel, fifths,
         [](double r, double g, double b) { return std::array<double, 3>{r, 0.5 * g, 1 - b}; }},
        {"curves by channel before a grid", "LUT_1D_SIZE 5\nLUT_3D_SIZE 3\n" + perChannel + rows(3, inverse), fifths,
         [](double r, double g, double b) { return std::array<double, 3>{1 - r, 1 - 0.5 * g, b}; }},
        {"a grid's domain", "DOMAIN_MIN 0 0 0\nDOMAIN_MAX 2 2 2\nLUT_3D_SIZE 3\n" + rows(3, inverse), halves,
         [](double r, double g, double b) { return std::array<double, 3>{1 - r / 2, 1 - g / 2, 1 - b / 2}; }},
        // Domains per channel over a 2-point grid: the look bends where an
        // input leaves its domain, between the two points (it went out on
        // a grid of 2 points, 0.5 off at green 0.5).
        {"a 2-point grid's domains", "DOMAIN_MIN 0 0.5 -1\nDOMAIN_MAX 2 1 1\nLUT_3D_SIZE 2\n" + rows(2, inverse),
         fifths, [](double r, double g, double b) {
             return std::array<double, 3>{1 - r / 2, 1 - std::clamp((g - 0.5) / 0.5, 0.0, 1.0), 1 - (b + 1) / 2};
         }},
        {"one curve", "LUT_1D_SIZE 5\n" + same, fifths,
         [](double r, double g, double b) { return std::array<double, 3>{r * r, g * g, b * b}; }},
    };
    for (const Row& row : cases) {
        SCOPED_TRACE(row.name);
        sParams read;
        ASSERT_TRUE(LUT3DLibrary::ReadFile(writeText(dir, QStringLiteral("in.cube"), row.cube), read))
            << read.Table->ErrorText.toStdString();
        const QString path = dir.filePath(QStringLiteral("out.3dl"));
        ASSERT_TRUE(LUT3DLibrary::WriteFile(read, path));
        sParams back;
        ASSERT_TRUE(LUT3DLibrary::ReadFile(path, back)) << back.Table->ErrorText.toStdString();
        for (const double r : row.at)
            for (const double g : row.at)
                for (const double b : row.at) {
                    const float in[3] = {float(r), float(g), float(b)};
                    float out[3];
                    back.Table->Evaluate(in, out, false);
                    const auto want = row.look(r, g, b);
                    for (int k = 0; k < 3; ++k)
                        ASSERT_NEAR(out[k], want[size_t(k)], 1.5e-3) << r << " " << g << " " << b << " channel " << k;
                }
    }
}

TEST(LUT3DFiles, HeaderCommentsAndTheJsonBlock)
{
    QTemporaryDir dir;
    sParams p;
    ASSERT_TRUE(LUT3DLibrary::ReadFile(
        writeText(dir, "a.cube",
                  "# Title: Night\n#Title Day\n#(C)2026 Me\n#Generated by tool\n#free text\n"
                  "LUT_3D_SIZE 2\n#after a content line\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n"),
        p));
    EXPECT_EQ(p.Title, QStringLiteral("Night"));
    EXPECT_EQ(p.Copyright, QStringLiteral("2026 Me"));
    EXPECT_EQ(p.CreatedBy, QStringLiteral("tool"));
    EXPECT_EQ(p.Comments, (QStringList{QStringLiteral("Title Day"), QStringLiteral("free text")}));

    // The JSON block round-trips: 170 bytes in pieces of 80, 80 and 10, with
    // spaces at the ends of pieces; a text with line feeds is escaped.
    QByteArray json(170, 'x');
    json[0] = ' ';
    json[79] = ' ';
    json[80] = ' ';
    json[169] = ' ';
    sParams w;
    w.Table = std::make_shared<cLUT_1D3_3D>();
    w.Table->Kind = 3;
    w.Table->Resize3D(2);
    w.Table->Valid3D = true;
    w.TextData = json;
    const QString path = dir.filePath("json.cube");
    ASSERT_TRUE(LUT3DLibrary::WriteFile(w, path));
    const QByteArray text = readText(path);
    EXPECT_TRUE(text.contains("\n#Hueward_Preset3D: Format = JSON, Lines = 3\n#" + json.left(80) + "#\n#" +
                              json.mid(80, 80) + "#\n#" + json.mid(160) + "#\n"))
        << text.toStdString();
    sParams back;
    ASSERT_TRUE(LUT3DLibrary::ReadFile(path, back));
    EXPECT_EQ(back.TextData, json);
    for (const QByteArray& data : {QByteArray("{\n \"a\": 1,\r\n \"b\": \"c\\\\d\"\n}"), QByteArray("\n")}) {
        w.TextData = data;
        for (const char* name : {"lf.cube", "lf.3dl"}) {
            ASSERT_TRUE(LUT3DLibrary::WriteFile(w, dir.filePath(name)));
            sParams again;
            ASSERT_TRUE(LUT3DLibrary::ReadFile(dir.filePath(name), again));
            EXPECT_EQ(again.TextData, data) << name;
        }
    }
}

// The texts a table carries (title, copyright, creator, the comments kept
// beside them, the editor's JSON block) through a write and a read in each
// format and style, for tables read from files as outside tools write their
// header comments: what the first read kept comes back unchanged. Before,
// a kept comment that begins with a text's key ("Generated 2020-01-01"
// beside a creator) was written before the texts and read back as that
// text, the text itself as a comment; a ".3dl" of comments without a title
// read its first comment back as the title.
TEST(LUT3DFiles, EveryTextComesBackFromEveryWriter)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray grid = "LUT_3D_SIZE 2\n";
    for (int i = 0; i < 8; ++i)
        grid += QByteArray(i & 1 ? "1" : "0") + (i & 2 ? " 1" : " 0") + (i & 4 ? " 1\n" : " 0\n");
    const char* const headers[] = {
        "# Created by: Foo\n# Generated 2020-01-01\n",
        "# Copyright: Me\n# (C) Someone else\n# Created in the grading room\n# Created by: Bar\n",
        "# Warm look for dusk\n# second line\n",
        "# Title: A\n# Description: B\nTITLE \"C\"\n",
        "# Title: A\n# Description: B\n",
        "#Title: T\n#Copyright: C\n#Created by: X\n# Title: not the title\n# a plain note\n",
        "TITLE \"Only a title\"\n",
    };
    const QByteArray json = "{\"grid\": [" + QByteArray(150, '1') + "]}";
    int rows = 0;
    for (const char* header : headers) {
        for (const bool withBlock : {false, true}) {
            sParams first;
            ASSERT_TRUE(LUT3DLibrary::ReadFile(writeText(dir, "in.cube", header + grid), first)) << header;
            if (withBlock)
                first.TextData = json;
            for (const char* name : {"out.cube", "out.3dl"}) {
                SCOPED_TRACE(std::string(header) + name + (withBlock ? " with the JSON block" : ""));
                ++rows;
                ASSERT_TRUE(LUT3DLibrary::WriteFile(first, dir.filePath(name)));
                sParams back;
                ASSERT_TRUE(LUT3DLibrary::ReadFile(dir.filePath(name), back)) << back.Table->ErrorText.toStdString();
                const auto simplified = [](const QStringList& list) {
                    QStringList out;
                    for (const QString& line : list)
                        out << line.simplified();
                    return out.join(QStringLiteral("|")).toStdString();
                };
                const std::string text = readText(dir.filePath(name)).left(400).toStdString();
                EXPECT_EQ(back.Title.toStdString(), first.Title.toStdString()) << text;
                EXPECT_EQ(back.Copyright.toStdString(), first.Copyright.toStdString()) << text;
                EXPECT_EQ(back.CreatedBy.toStdString(), first.CreatedBy.toStdString()) << text;
                EXPECT_EQ(simplified(back.Comments), simplified(first.Comments)) << text;
                EXPECT_EQ(back.TextData, first.TextData) << text;
            }
        }
    }
    EXPECT_EQ(rows, 28);
}

// What the writers write, read by OpenColorIO's ociobakelut (Debian's
// opencolorio-tools), for a table of every stage and style the writers
// know, with and without the editor's JSON block and the texts: a grid, a
// curve, a curve before a grid, each with and without an input range
// (range style), a grid and a curve with domains per channel (keyword
// style). OpenColorIO must read each ".cube" and ".3dl" file and give the
// table's colours at the 27 points of a 3-point grid (to 1e-5 for ".cube",
// to the 10- and 12-bit codes for ".3dl"), and read back here give the
// texts and the block. Before, a curve before a grid,
// or an input range, beside the JSON block or the grid's section comment
// made a ".cube" that OpenColorIO refuses ("comments not allowed after
// header", the grammar of DaVinci Resolve's files).
TEST(LUT3DFiles, OpenColorIOReadsWhatTheWritersWrite)
{
    const QString ocio = QStandardPaths::findExecutable(QStringLiteral("ociobakelut"));
    if (ocio.isEmpty())
        GTEST_SKIP() << "OpenColorIO's ociobakelut is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Row {
        const char* name;
        int kind;
        bool curve, grid, range1, range3, domain;
    };
    const Row rows[] = {
        {"grid", 3, false, true, false, false, false},
        {"grid, input range", 3, false, true, false, true, false},
        {"curve", 3, true, false, false, false, false},
        {"curve, input range", 3, true, false, true, false, false},
        {"curve before a grid", 3, true, true, false, false, false},
        {"curve before a grid, input ranges", 3, true, true, true, true, false},
        {"grid, domains", 2, false, true, false, false, true},
        {"curve, domains", 2, true, false, false, false, true},
    };
    int files = 0;
    for (const Row& row : rows) {
        for (const bool texts : {false, true}) {
            sParams p;
            auto t = std::make_shared<cLUT_1D3_3D>();
            t->Kind = row.kind;
            t->UsedTables = (row.curve ? 1 : 0) | (row.grid ? 2 : 0);
            if (row.curve) {
                t->Resize1D(5);
                for (int i = 0; i < 5; ++i) {
                    const float x = float(i) / 4.0f;
                    t->Lut1D[0][size_t(i)] = x * x;
                    t->Lut1D[1][size_t(i)] = row.grid ? x * x : std::sqrt(x);
                    t->Lut1D[2][size_t(i)] = row.grid ? x * x : 1.0f - x;
                }
                t->Valid1D = true;
                if (row.range1 || row.domain) {
                    t->Domain1D = true;
                    for (int k = 0; k < 3; ++k) {
                        const float lo = row.domain ? -0.25f * float(k) : 0.0f;
                        const float hi = row.domain ? 1.0f + float(k) : 2.0f;
                        t->Scale1D[k] = 1.0f / (hi - lo);
                        t->Offset1D[k] = -lo * t->Scale1D[k];
                    }
                }
            }
            if (row.grid) {
                t->Resize3D(3);
                float* cell = t->Grid3D.data.data();
                for (int i = 0; i < 27; ++i, cell += 3) {
                    // Entry (r, g, b), blue fastest: a look whose corners differ.
                    const float r = float(i / 9) / 2.0f, g = float(i / 3 % 3) / 2.0f, b = float(i % 3) / 2.0f;
                    cell[0] = 0.1f + 0.7f * r + 0.1f * b * g;
                    cell[1] = 0.05f + 0.8f * g * g + 0.1f * r;
                    cell[2] = 0.9f - 0.6f * b + 0.05f * r * g;
                }
                t->Valid3D = true;
                if (row.range3 || row.domain) {
                    t->Domain3D = true;
                    for (int k = 0; k < 3; ++k) {
                        const float lo = row.domain ? -0.5f + 0.25f * float(k) : -0.5f;
                        const float hi = row.domain ? 1.0f + float(k) : 1.5f;
                        t->Scale3D[k] = 1.0f / (hi - lo);
                        t->Offset3D[k] = -lo * t->Scale3D[k];
                    }
                }
            }
            p.Table = t;
            if (texts) {
                p.Title = QStringLiteral("Look");
                p.Copyright = QStringLiteral("Me");
                p.CreatedBy = QStringLiteral("Tool");
                p.Comments = QStringList{QStringLiteral("a note")};
                p.TextData = "{\"grid\": [" + QByteArray(200, '1') + "]}";
            }
            for (const char* ending : {".cube", ".3dl"}) {
                const std::string name = std::string(row.name) + (texts ? ", texts and JSON block" : "") + ending;
                SCOPED_TRACE(name);
                ++files;
                const QString path = dir.filePath(QStringLiteral("table") + QLatin1String(ending));
                ASSERT_TRUE(LUT3DLibrary::WriteFile(p, path));
                // Read back here, the texts and the block come back too.
                sParams back;
                ASSERT_TRUE(LUT3DLibrary::ReadFile(path, back)) << back.Table->ErrorText.toStdString();
                EXPECT_EQ(back.TextData, p.TextData);
                EXPECT_EQ(back.Title, p.Title);
                EXPECT_EQ(back.CreatedBy, p.CreatedBy);
                EXPECT_EQ(back.Comments, p.Comments);
                const QString baked = dir.filePath(QStringLiteral("baked.cube"));
                QFile::remove(baked);
                QProcess run;
                run.start(ocio, {QStringLiteral("--lut"), path, QStringLiteral("--format"), QStringLiteral("iridas_cube"),
                                 QStringLiteral("--cubesize"), QStringLiteral("3"), baked});
                ASSERT_TRUE(run.waitForFinished(60000));
                if (run.exitCode() != 0) {
                    ADD_FAILURE() << "OpenColorIO refuses the file: " << run.readAllStandardError().toStdString()
                                  << readText(path).left(600).toStdString();
                    continue;
                }
                std::istringstream values(readText(baked).mid(readText(baked).indexOf('\n') + 1).toStdString());
                const float tolerance = std::string(ending) == ".cube" ? 1e-5f : 1.5e-3f;
                for (int i = 0; i < 27; ++i) {
                    const float at[3] = {float(i % 3) * 0.5f, float(i / 3 % 3) * 0.5f, float(i / 9) * 0.5f};
                    float want[3];
                    t->Evaluate(at, want, false);
                    for (int k = 0; k < 3; ++k) {
                        float v = 0;
                        ASSERT_TRUE(bool(values >> v));
                        EXPECT_NEAR(v, want[k], tolerance) << "point " << i << " channel " << k;
                    }
                }
            }
        }
    }
    EXPECT_EQ(files, 32);
}

TEST(LUT3DFiles, WritersTextsAndRoundTrips)
{
    QTemporaryDir dir;
    // The worked example: Kind 3, identity of 2, title Warm.
    sParams warm;
    warm.Title = QStringLiteral("Warm");
    warm.Table = std::make_shared<cLUT_1D3_3D>();
    warm.Table->Kind = 3;
    warm.Table->Resize3D(2);
    warm.Table->Valid3D = true;
    ASSERT_TRUE(LUT3DLibrary::WriteFile(warm, dir.filePath("warm.cube")));
    EXPECT_EQ(readText(dir.filePath("warm.cube")),
              QByteArray("#Title: Warm\n\nLUT_3D_SIZE 2\n\n#3D data section\n0.000000 0.000000 0.000000\n"
                         "1.000000 0.000000 0.000000\n0.000000 1.000000 0.000000\n1.000000 1.000000 0.000000\n"
                         "0.000000 0.000000 1.000000\n1.000000 0.000000 1.000000\n0.000000 1.000000 1.000000\n"
                         "1.000000 1.000000 1.000000\n"));

    // A 600-byte comment without spaces: 249, 249 and 102 bytes.
    sParams long_ = warm;
    long_.Title.clear();
    long_.Comments = QStringList{QString(600, QLatin1Char('c'))};
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(LUT3DLibrary::WriteCube(buffer, long_));
    const QList<QByteArray> lines = buffer.data().split('\n');
    EXPECT_EQ(lines[0].size(), 250);
    EXPECT_EQ(lines[1].size(), 250);
    EXPECT_EQ(lines[2].size(), 103);

    // Kind 2 with both sections fails and keeps the old file; with an empty
    // title and the default domain it reads back as Kind 3.
    sParams both = warm;
    both.Table = std::make_shared<cLUT_1D3_3D>(*warm.Table);
    both.Table->Kind = 2;
    both.Table->Resize1D(4);
    both.Table->Valid1D = true;
    EXPECT_FALSE(LUT3DLibrary::WriteFile(both, dir.filePath("warm.cube")));
    EXPECT_TRUE(readText(dir.filePath("warm.cube")).startsWith("#Title: Warm\n"));
    sParams kind2 = warm;
    kind2.Title.clear();
    kind2.Table = std::make_shared<cLUT_1D3_3D>(*warm.Table);
    kind2.Table->Kind = 2;
    ASSERT_TRUE(LUT3DLibrary::WriteFile(kind2, dir.filePath("k2.cube")));
    EXPECT_FALSE(readText(dir.filePath("k2.cube")).contains("TITLE"));
    sParams k2back;
    ASSERT_TRUE(LUT3DLibrary::ReadFile(dir.filePath("k2.cube"), k2back));
    EXPECT_EQ(k2back.Table->Kind, 3);
    // A quote inside a Kind 2 title reads back.
    kind2.Title = QStringLiteral("Say \"cheese\" now");
    ASSERT_TRUE(LUT3DLibrary::WriteFile(kind2, dir.filePath("k2.cube")));
    ASSERT_TRUE(LUT3DLibrary::ReadFile(dir.filePath("k2.cube"), k2back));
    EXPECT_EQ(k2back.Title, kind2.Title);
    EXPECT_EQ(k2back.Table->Kind, 2);

    // A .3dl whose first line is a comment without a key: that comment is
    // the title. A table without a title but with comments is written so
    // that they come back as comments (an empty comment line first).
    sParams dl = warm;
    dl.Title.clear();
    dl.Comments = QStringList{QStringLiteral("first words"), QStringLiteral("second")};
    ASSERT_TRUE(LUT3DLibrary::WriteFile(dl, dir.filePath("c.3dl")));
    sParams dlBack;
    ASSERT_TRUE(LUT3DLibrary::ReadFile(dir.filePath("c.3dl"), dlBack));
    EXPECT_EQ(dlBack.Title, QString());
    EXPECT_EQ(dlBack.Comments, dl.Comments);
    const QByteArray written = readText(dir.filePath("c.3dl"));
    ASSERT_TRUE(written.startsWith("#\n#first words\n#second\n\n")) << written.toStdString();
    ASSERT_TRUE(LUT3DLibrary::ReadFile(writeText(dir, "outside.3dl", written.mid(2)), dlBack));
    EXPECT_EQ(dlBack.Title, QStringLiteral("first words"));
    EXPECT_EQ(dlBack.Comments, QStringList{QStringLiteral("second")});

    // Round trips of seeded tables with curves, grids and domains.
    auto table = std::make_shared<cLUT_1D3_3D>();
    table->Resize1D(33);
    for (int k = 0; k < 3; ++k)
        for (float& v : table->Lut1D[k])
            v = std::sqrt(v) * (0.9f + 0.05f * float(k));
    table->Valid1D = true;
    table->Resize3D(17);
    for (size_t i = 0; i < table->Grid3D.data.size(); ++i)
        table->Grid3D.data[i] = std::fmod(table->Grid3D.data[i] * 0.7f + float(i % 7) * 0.05f, 1.0f);
    table->Valid3D = true;
    table->Domain1D = true;
    for (int k = 0; k < 3; ++k) {
        table->Scale1D[k] = 0.5f;
        table->Offset1D[k] = 0.25f;
    }
    struct Trip {
        const char* name;
        int kind, used;
        float tolerance;
    };
    for (const Trip trip : {Trip{"t.cube", 3, 3, 1e-6f}, Trip{"t1.cube", 2, 1, 1e-6f}, Trip{"t.3dl", 1, 3, 0.6f / 1023}}) {
        SCOPED_TRACE(trip.name);
        sParams p;
        p.Title = QStringLiteral("Trip");
        p.Copyright = QStringLiteral("Me");
        p.Table = std::make_shared<cLUT_1D3_3D>(*table);
        p.Table->Kind = trip.kind;
        p.Table->UsedTables = trip.used;
        ASSERT_TRUE(LUT3DLibrary::WriteFile(p, dir.filePath(trip.name)));
        sParams r;
        ASSERT_TRUE(LUT3DLibrary::ReadFile(dir.filePath(trip.name), r));
        EXPECT_EQ(r.Title, p.Title);
        EXPECT_EQ(r.Copyright, p.Copyright);
        EXPECT_EQ(r.Table->Kind, trip.kind);
        EXPECT_EQ(r.Table->UsedTables, trip.used == 1 ? 1 : 3);
        for (int k = 0; k < 3 && trip.kind != 1; ++k)
            for (int i = 0; i < 33; ++i)
                ASSERT_NEAR(r.Table->Lut1D[k][size_t(i)], table->Lut1D[k][size_t(i)], trip.tolerance);
        if (trip.kind != 1) {
            EXPECT_TRUE(r.Table->Domain1D);
            EXPECT_NEAR(r.Table->Scale1D[0], 0.5f, 1e-6);
            EXPECT_NEAR(r.Table->Offset1D[0], 0.25f, 1e-6);
        }
        if ((trip.used & 2) && trip.kind != 1) {
            ASSERT_EQ(r.Table->Size3D(), 17);
            for (size_t i = 0; i < table->Grid3D.data.size(); ++i)
                ASSERT_NEAR(r.Table->Grid3D.data[i], table->Grid3D.data[i], 1e-6f);
        }
        // The ".3dl" file cannot hold curves that differ by channel or a
        // domain: its grid, of the curves' 33 points, holds the table's look
        // at its points (A3dlSaveKeepsTheLookOfWhatItCannotHold).
        if (trip.kind == 1) {
            ASSERT_EQ(r.Table->Size3D(), 33);
            EXPECT_FALSE(r.Table->Valid1D);
            const float* cell = r.Table->Grid3D.data.data();
            for (int red = 0; red < 33; ++red)
                for (int green = 0; green < 33; ++green)
                    for (int blue = 0; blue < 33; ++blue, cell += 3) {
                        const float in[3] = {red / 32.0f, green / 32.0f, blue / 32.0f};
                        float look[3];
                        p.Table->Evaluate(in, look, false);
                        for (int k = 0; k < 3; ++k)
                            ASSERT_NEAR(cell[k], std::clamp(look[k], 0.0f, 1.0f), 0.6f / 4095);
                    }
        }
    }
}

// ImageMagick's convert with arguments; false when it is missing or fails.
bool runConvert(const QStringList& args, QString* why)
{
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (convert.isEmpty()) {
        *why = QStringLiteral("ImageMagick's convert is not installed");
        return false;
    }
    QProcess p;
    p.start(convert, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        *why = QString::fromUtf8(p.readAllStandardError());
        return false;
    }
    return true;
}

TEST(LUT3DHald, IdentityAndTablesAgainstImageMagick)
{
    QTemporaryDir dir;
    EXPECT_TRUE(LUT3DLibrary::MakeHaldImage(nullptr, 1).isNull());
    EXPECT_TRUE(LUT3DLibrary::MakeHaldImage(nullptr, 17).isNull());
    const QImage ours = LUT3DLibrary::MakeHaldImage(nullptr, 8);
    ASSERT_EQ(ours.size(), QSize(512, 512));
    EXPECT_EQ(ours.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(ours.pixel(511, 511), qRgb(255, 255, 255));
    EXPECT_EQ(ours.pixel(1, 0), qRgb(4, 0, 0)) << "red fastest: (255 + 32) / 63";
    const QString ourPath = dir.filePath("ours.png");
    ASSERT_TRUE(LUT3DLibrary::WriteHaldImage(ours, ourPath));
    EXPECT_EQ(QImage(ourPath).convertToFormat(QImage::Format_RGB32), ours);

    QString why;
    if (!runConvert({QStringLiteral("hald:8"), QStringLiteral("-depth"), QStringLiteral("8"), dir.filePath("im.png")}, &why))
        GTEST_SKIP() << why.toStdString();
    const QImage im = QImage(dir.filePath("im.png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(im.size(), ours.size());
    int worst = 0;
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            const QRgb a = ours.pixel(x, y), b = im.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
        }
    EXPECT_LE(worst, 1) << "ImageMagick's identity Hald image";

    // A seeded table's Hald image applied by ImageMagick's -hald-clut equals
    // our trilinear apply within the 8-bit quantisation of the image.
    auto table = std::make_shared<cLUT_1D3_3D>();
    table->UsedTables = 2;
    table->Resize3D(16);
    for (size_t i = 0; i < table->Grid3D.data.size(); i += 3) {
        float* c = &table->Grid3D.data[i];
        const float r = c[0], g = c[1], b = c[2];
        c[0] = 0.8f * r + 0.2f * b * b;
        c[1] = std::sqrt(g) * 0.9f + 0.05f;
        c[2] = 1.0f - 0.7f * b + 0.2f * r * g;
    }
    table->Valid3D = true;
    const QImage hald = LUT3DLibrary::MakeHaldImage(table.get(), 4);
    ASSERT_TRUE(LUT3DLibrary::WriteHaldImage(hald, dir.filePath("clut.png")));
    // The image holds the grid at 8 bits, red fastest: our apply runs on
    // that quantised grid, so only the interpolations are compared.
    for (int p = 0; p < 16 * 16 * 16; ++p) {
        const QRgb c = hald.pixel(p % 64, p / 64);
        const int r = p % 16, g = (p / 16) % 16, b = p / 256;
        float* cell = &table->Grid3D.data[size_t(((r * 16 + g) * 16 + b) * 3)];
        EXPECT_NEAR(cell[0] * 255.0f, float(qRed(c)), 0.5f) << p;
        cell[0] = float(qRed(c)) / 255.0f;
        cell[1] = float(qGreen(c)) / 255.0f;
        cell[2] = float(qBlue(c)) / 255.0f;
    }
    const int w = 64, h = 48;
    QImage photo(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            photo.setPixel(x, y, qRgb((x * 4) & 255, (y * 5 + x) & 255, (x * y) & 255));
    ASSERT_TRUE(photo.save(dir.filePath("photo.png")));
    if (!runConvert({dir.filePath("photo.png"), dir.filePath("clut.png"), QStringLiteral("-hald-clut"),
                     QStringLiteral("-depth"), QStringLiteral("8"), dir.filePath("mapped.png")},
                    &why))
        GTEST_SKIP() << why.toStdString();
    const QImage mapped = QImage(dir.filePath("mapped.png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(mapped.size(), photo.size());
    using namespace Pelor::DataStorage;
    PixelPlane plane(ChannelSet(0x1c), ElementType::UInt8, ISize(w, h));
    for (int k = 0; k < 3; ++k) {
        std::vector<uint8_t> v;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const QRgb c = photo.pixel(x, y);
                v.push_back(uint8_t(k == 0 ? qRed(c) : k == 1 ? qGreen(c) : qBlue(c)));
            }
        setData(*plane.channelForWrite(2 + k), plane.rect(), v.data(), unsigned(w), CopyThreads::Caller);
    }
    LUT3DProcessing::Dispatch(ElementType::UInt8, Region(plane.rect()), nullptr, plane, plane, *table, true);
    worst = 0;
    for (int k = 0; k < 3; ++k) {
        std::vector<uint8_t> v(size_t(w) * h);
        getData(*plane.channel(2 + k), plane.rect(), v.data(), unsigned(w), CopyThreads::Caller);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const QRgb c = mapped.pixel(x, y);
                const int theirs = k == 0 ? qRed(c) : k == 1 ? qGreen(c) : qBlue(c);
                worst = std::max(worst, std::abs(theirs - int(v[size_t(y) * w + x])));
            }
    }
    EXPECT_LE(worst, 1) << "ImageMagick -hald-clut against the trilinear apply";
}

// ---- The library ----

class LUT3DLibraryTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        QDir(root.path()).mkpath("user");
        QDir(root.path()).mkpath("shared");
        user = root.filePath("user");
        shared = root.filePath("shared");
        sParams p;
        p.Table = std::make_shared<cLUT_1D3_3D>();
        p.Table->Kind = 3;
        p.Table->Resize3D(2);
        p.Table->Valid3D = true;
        p.Title = QStringLiteral("user");
        ASSERT_TRUE(LUT3DLibrary::WriteFile(p, user + "/Warm.cube"));
        p.Title = QStringLiteral("shared");
        ASSERT_TRUE(LUT3DLibrary::WriteFile(p, shared + "/Warm.cube"));
        ASSERT_TRUE(LUT3DLibrary::WriteFile(p, shared + "/Film.3dl"));
        writeText(root, "user/broken.cube", "LUT_3D_SIZE 2\n0 0\n");
        writeText(root, "user/.hidden.cube", "LUT_3D_SIZE 2\n");
        writeText(root, "user/notes.txt", "x");
        table = p;
    }

    QTemporaryDir root;
    QString user, shared;
    sParams table;
};

TEST_F(LUT3DLibraryTest, NamesLoadsSavesAndRemoval)
{
    LUT3DLibrary lib(user, shared);
    QStringList names;
    for (const auto& [name, entry] : lib.Entries()) {
        names << name;
        EXPECT_EQ(entry->Name, name);
        EXPECT_FALSE(entry->Table) << "read on first use";
    }
    EXPECT_EQ(names, (QStringList{".Film.3dl", ".Warm.cube", "Warm.cube", "broken.cube"}));
    EXPECT_EQ(lib.Revision(), 1);
    EXPECT_EQ(lib.PathOf(".Film.3dl"), shared + "/Film.3dl");
    EXPECT_EQ(lib.PathOf("Warm.cube"), user + "/Warm.cube");
    EXPECT_TRUE(lib.PathOf(QString()).isEmpty());

    // Loads: the right folder, the file read once.
    sParams p;
    p.Name = QStringLiteral(".Warm.cube");
    p.Trilinear = true;
    ASSERT_TRUE(lib.Load(p));
    EXPECT_EQ(p.Title, QStringLiteral("shared"));
    EXPECT_FALSE(p.Trilinear);
    QFile::remove(shared + "/Warm.cube");
    sParams again;
    again.Name = QStringLiteral(".Warm.cube");
    ASSERT_TRUE(lib.Load(again));
    EXPECT_EQ(again.Table, p.Table) << "shared, not read again";
    // A table with data is kept, whatever its name.
    sParams own = table;
    own.Name = QStringLiteral("unknown.cube");
    EXPECT_TRUE(lib.Load(own));
    EXPECT_EQ(own.Table, table.Table);
    // A failed read: false with the error text, and not read again.
    sParams bad;
    bad.Name = QStringLiteral("broken.cube");
    EXPECT_FALSE(lib.Load(bad));
    ASSERT_TRUE(bad.Table);
    EXPECT_EQ(bad.Table->ErrorText, QStringLiteral("Error parsing file, line: 2: a data line holds three finite numbers"));
    writeText(root, "user/broken.cube", readText(shared + "/Film.3dl"));
    sParams badAgain;
    badAgain.Name = QStringLiteral("broken.cube");
    EXPECT_FALSE(lib.Load(badAgain));
    sParams missing;
    missing.Name = QStringLiteral("missing.cube");
    EXPECT_FALSE(lib.Load(missing));
    EXPECT_FALSE(missing.Table);

    // Saves: new names only when asked; shared names never.
    sParams save = table;
    save.Name = QStringLiteral("Warm.cube");
    EXPECT_FALSE(lib.Save(save, true));
    save.Name = QStringLiteral("Film.3dl");
    EXPECT_FALSE(lib.Save(save, true)) << "a shared table of that file name";
    save.Name = QStringLiteral(".Mine.cube");
    EXPECT_FALSE(lib.Save(save, false));
    save.Name = QStringLiteral("Warm.cube");
    save.Title = QStringLiteral("overwritten");
    ASSERT_TRUE(lib.Save(save, false));
    EXPECT_EQ(lib.Revision(), 2);
    sParams reread;
    reread.Name = QStringLiteral("Warm.cube");
    ASSERT_TRUE(lib.Load(reread));
    EXPECT_EQ(reread.Title, QStringLiteral("overwritten"));
    save.Name = QStringLiteral("New.3dl");
    ASSERT_TRUE(lib.Save(save, true));
    EXPECT_TRUE(QFile::exists(user + "/New.3dl"));

    // Add keeps the parameters and their table; an existing name is refused.
    sParams added = table;
    added.Name = QStringLiteral("Edited.cube");
    added.Revision = 3;
    ASSERT_TRUE(lib.Add(added));
    EXPECT_FALSE(lib.Add(added));

    // Removal: user tables with their files; shared names never.
    EXPECT_FALSE(lib.Remove(QStringLiteral(".Film.3dl")));
    EXPECT_TRUE(QFile::exists(shared + "/Film.3dl"));
    EXPECT_TRUE(lib.Remove(QStringLiteral("New.3dl")));
    EXPECT_FALSE(QFile::exists(user + "/New.3dl"));
    EXPECT_FALSE(lib.Remove(QStringLiteral("New.3dl")));
}

// The folders list a table file by its ending in any letter case, as LUT
// packs made on other systems name them (".CUBE", ".Cube", ".3DL"); the
// tables are outside files (tests/data/lut3d). Before, only the lower-case
// endings were listed, so such a table was missing from the library.
TEST_F(LUT3DLibraryTest, TableEndingsInAnyLetterCaseAreListed)
{
    const auto copy = [&](const char* fixture, const QString& to) {
        const QString from = QString::fromStdString(Pelor::Test::dataFile(std::string("lut3d/") + fixture).string());
        ASSERT_TRUE(QFile::copy(from, to)) << fixture;
    };
    copy("c-plain.cube", user + "/Upper.CUBE");
    copy("c-domain.cube", user + "/Mixed.Cube");
    copy("d-lustre4.3dl", shared + "/Lustre.3DL");
    copy("c-plain.cube", user + "/plain.cubes");
    copy("d-lustre4.3dl", user + "/lustre.3dl.txt");
    LUT3DLibrary lib(user, shared);
    QStringList names;
    for (const auto& [name, entry] : lib.Entries())
        names << name;
    EXPECT_EQ(names, (QStringList{".Film.3dl", ".Lustre.3DL", ".Warm.cube", "Mixed.Cube", "Upper.CUBE", "Warm.cube",
                                  "broken.cube"}));
    for (const char* name : {".Lustre.3DL", "Mixed.Cube", "Upper.CUBE"}) {
        sParams p;
        p.Name = QString::fromLatin1(name);
        EXPECT_TRUE(lib.Load(p)) << name << " " << (p.Table ? p.Table->ErrorText.toStdString() : std::string());
    }
}

TEST_F(LUT3DLibraryTest, NamesFromOutsideAreOneComponent)
{
    LUT3DLibrary lib(user, shared);
    writeText(root, "victim.cube", readText(shared + "/Film.3dl"));
    for (const char* name : {"../victim.cube", "..", ".", "..victim.cube", "a/b.cube", "a\\b.cube", "./x.cube",
                             "/etc/passwd", "..\\victim.cube", ".hidden.cube/../x"}) {
        SCOPED_TRACE(name);
        const QString n = QString::fromLatin1(name);
        EXPECT_FALSE(LUT3DLibrary::ValidName(n));
        EXPECT_TRUE(lib.PathOf(n).isEmpty());
        sParams p = table;
        p.Name = n;
        EXPECT_FALSE(lib.Save(p, false));
        EXPECT_FALSE(lib.Add(p));
        EXPECT_FALSE(lib.AddFile(n));
        EXPECT_FALSE(lib.Remove(n));
    }
    EXPECT_TRUE(QFile::exists(root.filePath("victim.cube")));
    EXPECT_FALSE(QFile::exists(root.filePath("x.cube")));
    const QString nul = QStringLiteral("a") + QChar(0) + QStringLiteral(".cube");
    EXPECT_FALSE(LUT3DLibrary::ValidName(nul));
    for (const char* name : {"Warm.cube", ".Warm.cube", "name with spaces.3dl", "a..b.cube"})
        EXPECT_TRUE(LUT3DLibrary::ValidName(QString::fromLatin1(name))) << name;
}

// Every table file and the Hald image on a disk that fills up: refused,
// with no file left and an old one kept.
TEST(LUT3DFiles, EveryWriterFailsWholeOnAFullDisk)
{
    QTemporaryDir dir;
    sParams table;
    table.Title = QStringLiteral("Full");
    table.Table = std::make_shared<cLUT_1D3_3D>();
    table.Table->Kind = 3;
    table.Table->Resize3D(17);
    table.Table->Valid3D = true;
    for (const char* name : {"table.cube", "table.3dl"})
        Pelor::Test::expectFullDiskWritesFailWhole(dir.path(), QString::fromLatin1(name), [&](const QString& path) {
            return LUT3DLibrary::WriteFile(table, path);
        });
    const QImage hald = LUT3DLibrary::MakeHaldImage(nullptr, 4);
    Pelor::Test::expectFullDiskWritesFailWhole(dir.path(), QStringLiteral("hald.png"), [&](const QString& path) {
        return LUT3DLibrary::WriteHaldImage(hald, path);
    });
}

} // namespace
} // namespace LUT3DFilesTestDetail
