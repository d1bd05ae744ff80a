/*
 * Converts a LUT grid and its color space number to compact JSON and back. Both directions share
 * one name table, so the text stores a color space name while callers work with numbers 1 to 7.
 * Writing yields an empty byte array for input it can't describe; reading checks structure, name,
 * size and then each point, and returns false at the first failure.
 */
#include "document/adjustments/LUT3DGridState.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace Pelor::Document {

namespace LUT3DGridStateDetail {
namespace {

// Position is the number minus one, so 4 maps to "Lab". Reordering entries changes which number
// existing text loads as.
const char* const kGridSpaceNames[7] = {"HSL", "HSV", "HSI", "Lab", "YUV", "AHSL", "HCY"};

} // namespace
} // namespace LUT3DGridStateDetail

using namespace LUT3DGridStateDetail;

QString GridColorSpaceName(int colorSpace)
{
    return colorSpace >= 1 && colorSpace <= 7 ? QString::fromLatin1(kGridSpaceNames[colorSpace - 1]) : QString();
}

QByteArray GridStateToJson(int colorSpace, const LUTGrid& grid)
{
    const QString name = GridColorSpaceName(colorSpace);
    if (name.isEmpty() || grid.cols <= 0 || grid.rows <= 0 || !grid.data)
        return QByteArray();
    QJsonArray points;
    // Widening before the multiplication keeps the product from overflowing int.
    const int64_t count = int64_t(grid.cols) * grid.rows;
    for (int64_t k = 0; k < count; ++k) {
        const LUTGridPoint& p = grid.data[k];
        QJsonObject point;
        point.insert(QStringLiteral("x"), double(p.x));
        point.insert(QStringLiteral("y"), double(p.y));
        point.insert(QStringLiteral("z"), double(p.z));
        points.append(point);
    }
    QJsonObject size;
    // Rows are stored as circles and columns as sectors; the reader relies on the same pairing.
    size.insert(QStringLiteral("circles"), grid.rows);
    size.insert(QStringLiteral("sectors"), grid.cols);
    QJsonObject root;
    root.insert(QStringLiteral("1_ColorSpace"), name);
    root.insert(QStringLiteral("2_GridSize"), size);
    root.insert(QStringLiteral("3_GridData"), points);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

bool GridStateFromJson(const QByteArray& text, int& colorSpace, LUTGrid& grid)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject root = doc.object();
    if (root.isEmpty() || !root.contains(QStringLiteral("1_ColorSpace")) ||
        !root.contains(QStringLiteral("2_GridSize")) || !root.contains(QStringLiteral("3_GridData")))
        return false;
    const QString name = root.value(QStringLiteral("1_ColorSpace")).toString();
    int space = 0;
    // The match is case-sensitive, and space stays 0 when no name fits.
    for (int v = 1; v <= 7 && !space; ++v)
        if (name == QLatin1String(kGridSpaceNames[v - 1]))
            space = v;
    if (!space)
        return false;
    const QJsonValue sizeValue = root.value(QStringLiteral("2_GridSize"));
    if (!sizeValue.isObject())
        return false;
    const QJsonObject size = sizeValue.toObject();
    // A missing or non-numeric size becomes 0, which the range test below rejects.
    const double sd = size.value(QStringLiteral("sectors")).toDouble(0.0);
    const double md = size.value(QStringLiteral("circles")).toDouble(0.0);
    if (!(sd >= 4 && sd <= 32) || !(md >= 4 && md <= 12) || sd != std::floor(sd) || md != std::floor(md))
        return false;
    const int sectors = int(sd), circles = int(md);
    // Up to 12 sectors the grid must be square: 8 by 8 passes, 12 sectors with 8 circles fails, 16
    // with 8 passes and needs 128 points.
    if (sectors <= 12 && circles != sectors)
        return false;
    const QJsonValue dataValue = root.value(QStringLiteral("3_GridData"));
    if (!dataValue.isArray())
        return false;
    const QJsonArray data = dataValue.toArray();
    if (data.size() != sectors * circles)
        return false;
    LUTGrid read(sectors, circles);
    for (int k = 0; k < data.size(); ++k) {
        const QJsonObject point = data.at(k).toObject();
        float v[3];
        const char* keys[3] = {"x", "y", "z"};
        for (int i = 0; i < 3; ++i) {
            // An absent or non-numeric coordinate reads as 0 instead of failing the load.
            const double d = point.value(QLatin1String(keys[i])).toDouble(0.0);
            v[i] = float(d);
            // Exactly 3 or -3 is still accepted.
            if (std::isnan(v[i]) || std::fabs(v[i]) > 3.0f)
                return false;
        }
        read.data[k] = LUTGridPoint{v[0], v[1], v[2]};
    }
    // Outputs are assigned only after every check, so a failed read leaves the caller's values
    // unchanged.
    colorSpace = space;
    grid = std::move(read);
    return true;
}

} // namespace Pelor::Document
