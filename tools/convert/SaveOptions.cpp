// The converter's save options: the keys a format's save option set reads,
// the check of the command line's options against them, and the set built
// over them.

#include "tools/convert/SaveOptions.h"

#include "app/Settings.h"
#include "app/VisibleText.h"
#include "fileformat/core/FileSaveOptions.h"
#include "fileformat/core/FileSaveOptionsSupport.h"

#include <QSet>

namespace Pelor::Tools::Convert {

namespace {

using Document::FileFormat::FileFormatBase;
using Document::FileFormat::FileSaveOptionsPtr;

// A store that notes every key read from it, once, with the default it was
// read with.
class NotingStore : public SettingsMap {
public:
    QVariant value(const QString& key, const QVariant& defaultValue) const override
    {
        // A key read again keeps its first default and its first place, so the list stays in the
        // order of first reads.
        if (!m_seen.contains(key)) {
            m_seen.insert(key);
            m_reads.push_back({key, defaultValue});
        }
        // The answer is still the base store's, so the set being built gets what a plain store
        // would give it. Noting changes nothing of what it reads.
        return SettingsMap::value(key, defaultValue);
    }

    const std::vector<SaveOptionKey>& reads() const { return m_reads; }

private:
    // Both are mutable because the settings interface reads through a const value(), and noting
    // happens during that read.
    mutable QSet<QString> m_seen;
    mutable std::vector<SaveOptionKey> m_reads;
};

bool isBoolKey(const QVariant& defaultValue) { return defaultValue.userType() == QMetaType::Bool; }

bool isNumberKey(const QVariant& defaultValue)
{
    // Any other type, a double included, counts as text: saveOptionKind calls it "a text" and
    // checkSaveOptions accepts any value for it.
    switch (defaultValue.userType()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return true;
    default: return false;
    }
}

// The value of a bool key: "true" or "false" (the texts the settings store
// writes) or "1" or "0", in any letter case.
bool readBool(const QString& text, bool& value)
{
    // " TRUE" is true and "0" is false. Any other text, such as "yes" or an empty one, returns
    // false and leaves `value` as it was.
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("1"))
        value = true;
    else if (t == QLatin1String("false") || t == QLatin1String("0"))
        value = false;
    else
        return false;
    return true;
}

// The value of a number key, as the settings read a stored text.
bool readNumber(const QString& text, qlonglong& value)
{
    bool ok = false;
    // "50" gives 50, while "9.5", "high" or an empty text clears `ok`. Only the form is judged
    // here; the range is left to the rules of the format's set.
    value = QVariant(text).toLongLong(&ok);
    return ok;
}

// The section the converter's sets read their groups under, "FileOptions",
// with the slash after it.
QString sectionPrefix(const FileSaveOptionsPtr& options) { return options ? options->m_section + QLatin1Char('/') : QString(); }

// The format's keys with the section cut off, from a set built over a noting
// store; `prefix` receives the section.
std::vector<SaveOptionKey> readKeys(FileFormatBase& format, int model, int depth, const ISize& size,
                                    uint32_t capabilities, uint32_t lost, QString& prefix,
                                    uint32_t* usedByDefault = nullptr)
{
    NotingStore store;
    std::vector<SaveOptionKey> keys;
    {
        // The scope is declared before the set, so the set is released first. What it writes back
        // on release then still goes to this store, not to the one installed before.
        const Document::FileFormat::SaveOptionsStoreScope scope(&store);
        FileSaveOptionsPtr options = format.CreateSaveOptions(model, depth, size, capabilities, lost, QString());
        prefix = sectionPrefix(options);
        if (usedByDefault)
            *usedByDefault = options ? options->m_usedFeatures : 0;
    }
    // With the section "FileOptions", "FileOptions/Tiff/Compression" becomes "Tiff/Compression",
    // the form the command line uses. Keys read outside the section are dropped. Without a set the
    // prefix is empty and nothing is cut off.
    for (const SaveOptionKey& read : store.reads())
        if (read.key.startsWith(prefix))
            keys.push_back({read.key.mid(prefix.size()), read.defaultValue});
    return keys;
}

QString optionText(const SaveOption& option) { return visibleText(option.key + QLatin1Char('=') + option.value); }

QString writerName(FileFormatBase& format) { return QStringLiteral("the *.%1 writer").arg(QLatin1String(format.Extension())); }

QString keyList(const std::vector<SaveOptionKey>& keys)
{
    QStringList names;
    for (const SaveOptionKey& key : keys)
        names << key.key;
    return names.join(QStringLiteral(", "));
}

} // namespace

bool parseSaveOption(const QString& text, SaveOption& option, QString& message)
{
    // The first "=" splits the text, so a value may hold further ones. In "Tiff/Compression=5" it
    // is at 16 and the slash at 4. "/Compression=5" has no group and "Tiff/=5" no key, so both are
    // refused.
    const int equals = text.indexOf(QLatin1Char('='));
    const QString key = equals < 0 ? text : text.left(equals);
    const int slash = key.indexOf(QLatin1Char('/'));
    if (equals < 0 || slash <= 0 || slash == key.size() - 1) {
        message = QStringLiteral("--save-option \"%1\": not GROUP/KEY=VALUE (for example Tiff/Compression=5)")
                      .arg(visibleText(text));
        return false;
    }
    option.key = key;
    // Spaces around the value are no part of it: "Jpeg/Quality= 50" is 50,
    // " true" true.
    option.value = text.mid(equals + 1).trimmed();
    return true;
}

std::vector<SaveOptionKey> saveOptionKeys(FileFormatBase& format)
{
    QString prefix;
    // No picture is needed for the list: the set is built for a single pixel with all the
    // capabilities the format states and nothing lost. Options can thus be checked before anything
    // is loaded.
    return readKeys(format, 2, -1, ISize(1, 1), uint32_t(format.Capabilities()), 0, prefix);
}

QString saveOptionText(const QVariant& value)
{
    if (isBoolKey(value))
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return value.toString();
}

QString saveOptionKind(const QVariant& defaultValue)
{
    if (isBoolKey(defaultValue))
        return QStringLiteral("true or false");
    if (isNumberKey(defaultValue))
        return QStringLiteral("a whole number");
    return QStringLiteral("a text");
}

bool checkSaveOptions(FileFormatBase& format, const SaveOptions& options, QString& message)
{
    if (options.empty())
        return true;
    const std::vector<SaveOptionKey> keys = saveOptionKeys(format);
    // The first option that does not fit ends the check, so the message names one option even when
    // several are wrong.
    for (const SaveOption& option : options) {
        const SaveOptionKey* found = nullptr;
        const SaveOptionKey* spelt = nullptr;
        // Only an exact match is accepted. A key that differs in letter case alone is kept just
        // for the "did you mean" hint, since the store would not find it under the other spelling.
        for (const SaveOptionKey& key : keys) {
            if (key.key == option.key)
                found = &key;
            else if (key.key.compare(option.key, Qt::CaseInsensitive) == 0)
                spelt = &key;
        }
        if (!found) {
            // A wrong key in a known group is named in full, a wrong group by its name alone.
            // Where the keys are all in "Tiff", "Tiff/Foo=1" is told as a missing option and
            // "Foo/Bar=1" as a missing group.
            const QString group = option.key.section(QLatin1Char('/'), 0, 0);
            bool groupKnown = false;
            for (const SaveOptionKey& key : keys)
                groupKnown = groupKnown || key.key.section(QLatin1Char('/'), 0, 0) == group;
            QString why;
            if (keys.empty())
                why = QStringLiteral("%1 has no save options").arg(writerName(format));
            else if (spelt)
                why = QStringLiteral("%1 has no option %2; did you mean %3?")
                          .arg(writerName(format), option.key, spelt->key);
            else
                why = QStringLiteral("%1 has no %2 %3; its options are %4")
                          .arg(writerName(format), groupKnown ? QStringLiteral("option") : QStringLiteral("group"),
                               groupKnown ? option.key : group, keyList(keys));
            // Both texts go in with one arg() call, so a "%1" or "%2" inside the user's own option
            // is not taken as a place to fill.
            message = QStringLiteral("--save-option %1: %2").arg(optionText(option), why);
            return false;
        }
        // These only receive the parsed value so that its form can be tested. The save itself uses
        // the option's text.
        bool flag = false;
        qlonglong number = 0;
        const bool fits = isBoolKey(found->defaultValue)     ? readBool(option.value, flag)
                          : isNumberKey(found->defaultValue) ? readNumber(option.value, number)
                                                             : true;
        if (!fits) {
            message = QStringLiteral("--save-option %1: %2 takes %3, not \"%4\"")
                          .arg(optionText(option), found->key, saveOptionKind(found->defaultValue),
                               visibleText(option.value));
            return false;
        }
    }
    return true;
}

SaveOptionSettings::SaveOptionSettings(FileFormatBase& format, int model, int depth, const ISize& size,
                                       uint32_t capabilities, uint32_t lost, const SaveOptions& options)
{
    // Without options the store stays empty and nothing counts as turned off, so the set built
    // over it takes its defaults.
    if (options.empty())
        return;
    QString prefix;
    uint32_t usedByDefault = 0;
    const std::vector<SaveOptionKey> keys =
        readKeys(format, model, depth, size, capabilities, lost, prefix, &usedByDefault);
    // Options are put back under the section that readKeys cut off. When a key is given twice, the
    // later value replaces the earlier one.
    for (const SaveOption& option : options)
        m_given.setValue(prefix + option.key, option.value);

    // A set built over a copy of the options and released at once writes
    // back what it read: the options as its rules take them.
    SettingsMap readBack = m_given;
    uint32_t usedAsGiven = usedByDefault;
    {
        // The copy takes the write-back, so m_given keeps the texts as given. As in readKeys, the
        // set has to be released before the scope ends, or readBack would not hold its values.
        const Document::FileFormat::SaveOptionsStoreScope scope(&readBack);
        FileSaveOptionsPtr probe = format.CreateSaveOptions(model, depth, size, capabilities, lost, QString());
        usedAsGiven = probe ? probe->m_usedFeatures : 0;
    }
    // If the set uses 0110 by default and 0010 with the options, 0100 is turned off. A feature
    // that the options add is not in this word.
    m_turnedOff = usedByDefault & ~usedAsGiven;
    // The walk from the back meets the option that counts first, and prepending its note puts the
    // lines back in command-line order.
    QSet<QString> told;
    for (auto option = options.rbegin(); option != options.rend(); ++option) {
        // A later option of the same key is the one that counts.
        if (told.contains(option->key))
            continue;
        told.insert(option->key);
        // This stays invalid for a key the set did not read. Such a key is neither bool nor number
        // below and gets no note, and neither does a text key.
        QVariant defaultValue;
        for (const SaveOptionKey& key : keys)
            if (key.key == option->key)
                defaultValue = key.defaultValue;
        const QVariant taken = readBack.value(prefix + option->key, QVariant());
        // Values are compared, not spellings: "1" taken as true gives no note, while a quality of
        // 150 taken as 100 gives one that ends in the taken value.
        bool flag = false;
        qlonglong number = 0;
        QString takenText;
        if (isBoolKey(defaultValue) && readBool(option->value, flag) && taken.toBool() != flag)
            takenText = saveOptionText(QVariant(taken.toBool()));
        else if (isNumberKey(defaultValue) && readNumber(option->value, number) && taken.toLongLong() != number)
            takenText = QString::number(taken.toLongLong());
        if (!takenText.isEmpty())
            m_notes.prepend(QStringLiteral("--save-option %1 is taken as %2 by %3")
                                .arg(optionText(*option), takenText, writerName(format)));
    }
}

} // namespace Pelor::Tools::Convert
