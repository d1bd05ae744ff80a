// The interface language of the application object: which languages are
// offered, which one is chosen, and the three translation catalogues (Qt's,
// the library's and the product's) loaded for it.

#include "app/PelorApplication.h"

#include "app/KernelUtils.h"
#include "app/ProductInfo.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLoggingCategory>

namespace {

// The ":/" prefix addresses Qt's resource system instead of the disk. File names are appended
// directly, so the trailing slash has to stay.
const QString kCatalogues = QStringLiteral(":/translate/Translations/");

void reportLoad(bool loaded, const QString& file)
{
    if (loaded)
        qCDebug(Pelor::logCategory()).noquote() << "Loaded translation: " + file;
    else
        qCWarning(Pelor::logCategory()).noquote() << "Error loading translation: " + file;
}

} // namespace

// A forced language from the system-wide INI file replaces the whole list of offered languages, so
// lang.txt is then not read.
void PelorApplication::loadLanguageSetup()
{
    QSettings system(QSettings::IniFormat, QSettings::SystemScope, ::organizationName(), productName());
    m_forcedLanguage = system.value(QStringLiteral("ForceLang"), QString()).toString().toLower();
    if (!m_forcedLanguage.isEmpty()) {
        m_availableLanguages = m_forcedLanguage;
        return;
    }
    QFile list(kCatalogues + QStringLiteral("lang.txt"));
    if (list.exists() && list.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = list.readAll();
        // The text ends at the first NUL byte, if there is one. An empty result keeps the list
        // that was set before.
        const QString text = QString::fromLatin1(bytes.constData(), int(qstrnlen(bytes.constData(), uint(bytes.size()))));
        if (!text.isEmpty())
            m_availableLanguages = text;
    }
}

// Reduces the request to a language code, loads three catalogues for it, then stores and announces
// the code. A catalogue that fails to load is only reported, and the switch still goes through.
void PelorApplication::switchLanguage(const QString& lang)
{
    if (lang == m_currentLanguage)
        return;
    QString code = m_forcedLanguage.isEmpty() ? lang.toLower() : m_forcedLanguage;
    // A single digit is an index into the table: "1" gives "de" and "7" gives "jp". The table
    // needs all ten entries because digitValue() may return 0 to 9.
    if (code.size() == 1 && code.at(0).isDigit()) {
        static const char* const byNumber[] = {"en", "de", "fr", "es", "ru", "it", "pt", "jp", "en", "en"};
        code = QString::fromLatin1(byNumber[code.at(0).digitValue()]);
    }
    if (code == QLatin1String("sp"))
        code = QStringLiteral("es");
    // The list is searched as plain text. A code it does not contain becomes "en", whether or not
    // the list names "en".
    if (!m_availableLanguages.contains(code))
        code = QStringLiteral("en");

    QString file = kCatalogues + QStringLiteral("qt_") + code + QStringLiteral(".qm");
    bool loaded = m_qtTranslator.load(file);
    if (!loaded) {
        const QString folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
        // The path is put together only for the report, which thus names the place tried last;
        // load() gets name and folder separately.
        file = folder + QStringLiteral("/qt_") + code + QStringLiteral(".qm");
        loaded = m_qtTranslator.load(QStringLiteral("qt_") + code + QStringLiteral(".qm"), folder);
        // English needs no catalogue of Qt's own texts.
        if (!loaded && code == QLatin1String("en"))
            loaded = true;
    }
    reportLoad(loaded, file);

    file = kCatalogues + QStringLiteral("pelorlib_") + code + QStringLiteral(".qm");
    reportLoad(m_libraryTranslator.load(file), file);

    // A product called "My App" would look for my_app_de.qm when the code is "de".
    const QString base = productName().toLower().replace(QLatin1Char(' '), QLatin1Char('_'));
    file = kCatalogues + base + QLatin1Char('_') + code + QStringLiteral(".qm");
    reportLoad(m_productTranslator.load(file), file);

    m_settings.setValue(QStringLiteral("LangNo"), code);
    // Set before the signal goes out, so that a slot calling localizedFile() or
    // languageComboFill() already works with the new language.
    m_currentLanguage = code;
    emit languageChanged(code);
}

// Refills the box with the offered languages. Each item shows the language's own name and carries
// its code as data, so the selection does not depend on the shown text or the position.
void PelorApplication::languageComboFill(QComboBox* box)
{
    if (!box)
        return;
    static const struct {
        const char* code;
        const char* name;
    } languages[] = {{"en", "English"},         {"de", "Deutsch"},
                     {"fr", "Fran\xc3\xa7" "ais"}, {"es", "Espa\xc3\xb1ol"},
                     {"it", "Italiano"},        {"pt", "Portugu\xc3\xaas"},
                     {"jp", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"},
                     {"cn", "\xe7\xae\x80\xe4\xbd\x93\xe4\xb8\xad\xe6\x96\x87"},
                     {"ru", "\xd0\xa0\xd1\x83\xd1\x81\xd1\x81\xd0\xba\xd0\xb8\xd0\xb9"}};
    box->clear();
    box->setIconSize(QSize(0, 0));
    for (const auto& l : languages)
        if (m_availableLanguages.contains(QLatin1String(l.code)))
            box->addItem(QString::fromUtf8(l.name), QString::fromLatin1(l.code));
    // findData() gives -1 when the current language is not among the items; the first item is then
    // selected.
    const int current = box->findData(m_currentLanguage, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    box->setCurrentIndex(current >= 0 ? current : 0);
    // With a forced language the user can see the choice but not change it.
    box->setEnabled(m_forcedLanguage.isEmpty());
}

// With "de" current, "help/intro.html" leads to help/intro_de.html, then help/intro_en.html, then
// the path as given, which is returned without a check that it exists. Only the last suffix is
// split off, so "a.b.txt" becomes "a.b_de.txt".
QString PelorApplication::localizedFile(const QString& path) const
{
    const QFileInfo info(path);
    const QString format = QStringLiteral("%1_%2.%3");
    const QString dir = info.path() + QLatin1Char('/');
    // The three values go into one arg() call, which fills the places together; a "%1" inside a
    // file name is therefore not taken for a place to fill.
    const QString local = dir + format.arg(info.completeBaseName(), m_currentLanguage.toLower(), info.suffix());
    if (QFileInfo::exists(local))
        return local;
    const QString english = dir + format.arg(info.completeBaseName(), QStringLiteral("en"), info.suffix());
    if (QFileInfo::exists(english))
        return english;
    return path;
}
