#include "app/PresetValues.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>

#include <stdexcept>

namespace {

const QString kItem = QStringLiteral("{;}");
const QString kPair = QStringLiteral("{=}");
const QString kOldMark = QStringLiteral(";version=1.0;");

const PresetValues::Entry* findEntry(const PresetValues& preset, quint64 code)
{
    for (const PresetValues::Entry& e : preset.values)
        if (e.code == code)
            return &e;
    return nullptr;
}

void setEntry(PresetValues& preset, quint64 code, const QString& value)
{
    for (PresetValues::Entry& e : preset.values)
        if (e.code == code) {
            e.value = value;
            return;
        }
    preset.values.append({code, value});
}

void requirePresetText(const QString& text, const char* what)
{
    if (!isPresetText(text))
        throw std::invalid_argument(std::string("PresetValues: the ") + what + " \"" + text.toStdString() +
                                    "\" holds a separator of the preset text form");
}

} // namespace

bool isPresetText(const QString& text)
{
    return !text.contains(kItem) && !text.contains(kPair) && !text.contains(kOldMark);
}

bool PresetValues::fromString(const QString& text)
{
    if (text.isEmpty())
        return false;
    const bool old = text.contains(kOldMark);
    const QString itemSep = old ? QStringLiteral(";") : kItem;
    const QString pairSep = old ? QStringLiteral("=") : kPair;
    const QStringList items = text.split(itemSep, Qt::SkipEmptyParts);
    if (items.size() < 2)
        return false;
    const QStringList head = items[0].split(pairSep);
    const QStringList ver = items[1].split(pairSep);
    if (head.size() != 2 || head[0] != QLatin1String("name") || ver.size() != 2 || ver[0] != QLatin1String("version"))
        return false;
    name = head[1];
    version = ver[1];
    values.clear();
    for (int i = 2; i < items.size(); ++i) {
        const QStringList pair = items[i].split(pairSep);
        if (pair.size() != 2)
            return false;
        bool ok = false;
        quint64 code = pair[0].toULongLong(&ok, 10);
        values.append({ok ? code : 0, pair[1]});
    }
    return true;
}

QString PresetValues::toString() const
{
    requirePresetText(name, "name");
    QString text = QStringLiteral("name") + kPair + name + kItem + QStringLiteral("version") + kPair +
                   QStringLiteral("1.1");
    for (const Entry& e : values) {
        requirePresetText(e.value, "value");
        text += kItem + QString::number(e.code) + kPair + e.value;
    }
    return text;
}

int getPresetInt(const PresetValues& preset, quint64 code, int defaultValue)
{
    const PresetValues::Entry* e = findEntry(preset, code);
    return e ? e->value.toInt(nullptr, 10) : defaultValue;
}

void setPresetInt(PresetValues& preset, quint64 code, int value)
{
    setEntry(preset, code, QString::number(value));
}

unsigned getPresetUInt(const PresetValues& preset, quint64 code, unsigned defaultValue)
{
    const PresetValues::Entry* e = findEntry(preset, code);
    return e ? e->value.toUInt(nullptr, 10) : defaultValue;
}

void setPresetUInt(PresetValues& preset, quint64 code, unsigned value)
{
    setEntry(preset, code, QString::number(value));
}

QString getPresetString(const PresetValues& preset, quint64 code, const QString& defaultValue)
{
    const PresetValues::Entry* e = findEntry(preset, code);
    return e ? e->value : defaultValue;
}

QString getPresetString(const PresetValues& preset, quint64 code, const char* defaultValue)
{
    return getPresetString(preset, code, defaultValue ? QString::fromLatin1(defaultValue) : QString());
}

void setPresetString(PresetValues& preset, quint64 code, const QString& value)
{
    requirePresetText(value, "value");
    setEntry(preset, code, value);
}

QList<PresetValues::Entry> takeValuesOutsideText(PresetValues& preset)
{
    QList<PresetValues::Entry> taken;
    for (auto it = preset.values.begin(); it != preset.values.end();) {
        if (isPresetText(it->value)) {
            ++it;
            continue;
        }
        taken.append(*it);
        it = preset.values.erase(it);
    }
    return taken;
}

void putPresetValues(PresetValues& preset, const QList<PresetValues::Entry>& entries)
{
    for (const PresetValues::Entry& e : entries)
        setEntry(preset, e.code, e.value);
}

bool getPresetBool(const PresetValues& preset, quint64 code, bool defaultValue)
{
    const PresetValues::Entry* e = findEntry(preset, code);
    return e ? e->value.toInt(nullptr, 10) != 0 : defaultValue;
}

void setPresetBool(PresetValues& preset, quint64 code, bool value)
{
    setEntry(preset, code, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool visitPresetValues(PresetValues& preset, quint64 first, quint64 last,
                       const std::function<void(quint64& code, QString& value)>& visitor)
{
    bool started = false;
    for (PresetValues::Entry& e : preset.values) {
        if (!started) {
            if (e.code == first)
                started = true;
            else if (e.code == last)
                break;
            else
                continue;
        }
        visitor(e.code, e.value);
        if (e.code == last)
            break;
    }
    return started;
}

QString presetDisplayName(const QString& name, const char* context)
{
    if (!context || !*context || name.isEmpty())
        return name;
    QString base = name;
    QString suffix;
    if (base.endsWith(QLatin1Char('*'))) {
        base.chop(1);
        suffix = QStringLiteral("*");
        while (base.endsWith(QLatin1Char(' '))) {
            base.chop(1);
            suffix.prepend(QLatin1Char(' '));
        }
    }
    return QCoreApplication::translate(context, base.toUtf8().constData()) + suffix;
}

QString uniquePresetName(const QList<PresetValues>& presets, const QString& name)
{
    static const QRegularExpression numbered(QStringLiteral("^(.+) \\(.{1,3}\\)$"),
                                             QRegularExpression::DotMatchesEverythingOption);
    QString base = name;
    const QRegularExpressionMatch m = numbered.match(name);
    if (m.hasMatch())
        base = m.captured(1);
    for (int n = 1; n <= 1000; ++n) {
        const QString candidate = base + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
        bool taken = false;
        for (const PresetValues& p : presets)
            if (p.name == candidate) {
                taken = true;
                break;
            }
        if (!taken)
            return candidate;
    }
    return name + QStringLiteral(" [?]");
}
