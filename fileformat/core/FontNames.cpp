// PostScript names through the shared font database and fontconfig.

#include "fileformat/core/FontNames.h"

#include <QFontInfo>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace Pelor::Document::FileFormat {

QFontDatabase* SharedFontDatabase()
{
    static std::unique_ptr<QFontDatabase> database;
    static std::once_flag once;
    std::call_once(once, [] { database = std::make_unique<QFontDatabase>(); });
    return database.get();
}

QString FacePostScriptName(const QString& family, const QString& style)
{
    if (family.isEmpty())
        return {};
    FcPattern* pattern = FcPatternCreate();
    const QByteArray familyUtf8 = family.toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(familyUtf8.constData()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_POSTSCRIPT_NAME, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    QString found;
    int foundRank = 1 << 30;
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcChar8* value = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_STYLE, 0, &value) != FcResultMatch ||
            QString::fromUtf8(reinterpret_cast<const char*>(value)).compare(style, Qt::CaseInsensitive) != 0)
            continue;
        // Prefer the face whose first family name is the family asked for.
        int rank = -1;
        for (int f = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, f, &value) == FcResultMatch; ++f)
            if (QString::fromUtf8(reinterpret_cast<const char*>(value)).compare(family, Qt::CaseInsensitive) == 0) {
                rank = f;
                break;
            }
        if (rank < 0 || rank >= foundRank)
            continue;
        if (FcPatternGetString(fonts->fonts[i], FC_POSTSCRIPT_NAME, 0, &value) == FcResultMatch) {
            found = QString::fromUtf8(reinterpret_cast<const char*>(value));
            foundRank = rank;
        }
    }
    if (fonts)
        FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

bool PostScriptName(const QFont& font, QString& name, int* synthetic)
{
    try {
        QFontDatabase* database = SharedFontDatabase();
        const QString family = font.family();
        const bool wantBold = font.weight() >= 58;
        const bool wantItalic = font.style() != QFont::StyleNormal;
        // The style of the face the font resolves to, so that a bold request
        // on a family without a bold face names its regular face.
        const QString style = database->styleString(QFontInfo(font));
        const QString found = FacePostScriptName(family, style);
        if (found.isEmpty())
            return false;
        name = found;
        if (synthetic) {
            const bool bold = wantBold && database->weight(family, style) < 58;
            const bool italic = wantItalic && !database->italic(family, style);
            *synthetic = 2 * int(bold) + int(italic);
        }
        return true;
    } catch (...) {
        return false;
    }
}

namespace {

// Equal leading characters of the two names, hyphens not counted.
int sharedPrefixScore(const QString& a, const QString& b)
{
    int score = 0;
    const int n = int(std::min(a.size(), b.size()));
    for (int i = 0; i < n && a[i] == b[i]; ++i)
        if (a[i] != QLatin1Char('-'))
            ++score;
    return score;
}

struct FontCandidate {
    int score;
    QString name;
    QFont font;
};

} // namespace

QFont FontFromPostScriptName(const QString& postScriptName)
{
    const int dash = postScriptName.indexOf(QLatin1Char('-'));
    const QString prefix = (dash < 0 ? postScriptName : postScriptName.left(dash)).left(3);
    QFontDatabase* database = SharedFontDatabase();
    std::vector<FontCandidate> candidates;
    for (const QString& family : database->families()) {
        if (!family.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        for (const QString& style : database->styles(family)) {
            const QList<int> sizes = database->pointSizes(family, style);
            if (sizes.isEmpty())
                continue;
            QFont font = database->font(family, style, sizes.first());
            QString candidate;
            if (!PostScriptName(font, candidate, nullptr) || candidate.isEmpty())
                continue;
            font.setStyleName(QString());
            const int score = sharedPrefixScore(postScriptName, candidate);
            if (score > 0)
                candidates.push_back({score, candidate, font});
        }
    }
    for (const FontCandidate& c : candidates)
        if (c.name == postScriptName)
            return c.font;
    if (dash < 0) {
        const QString regular = postScriptName + QStringLiteral("-Regular");
        for (const FontCandidate& c : candidates)
            if (c.name == regular)
                return c.font;
    }
    if (!candidates.empty()) {
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const FontCandidate& a, const FontCandidate& b) { return a.score > b.score; });
        return candidates.front().font;
    }
    return QFont();
}

} // namespace Pelor::Document::FileFormat
