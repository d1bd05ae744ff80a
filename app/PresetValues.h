#pragma once

// The painting styles' presets: a named set of option values, each keyed by
// the option's four-character code and held as text, with its one-line text
// form "name{=}<name>{;}version{=}1.1{;}<code>{=}<value>..." (the old form
// "name=<name>;version=1.0;..." is read too), typed accessors and the naming
// helpers of the preset list.
//
// The text form has no escapes: a name or value holding "{;}", "{=}" or
// ";version=1.0;" cannot be stored, and is refused with std::invalid_argument
// rather than stored as something else (such values can be taken out of a
// preset and kept apart, see takeValuesOutsideText).

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

struct PresetValues {
    struct Entry {
        quint64 code = 0;
        QString value;
    };

    QString name;
    QString version;
    qint32 serial = 0;   // given by the main window to each preset it loads
    qint32 reserved = 0; // the main window's
    QList<Entry> values;

    // Parses a preset text; false for an empty or malformed text (see the
    // source for what is kept of a malformed one).
    bool fromString(const QString& text);
    // The current text form (version "1.1"). Throws std::invalid_argument when
    // the name or a value holds a separator of the form.
    QString toString() const;
};

int getPresetInt(const PresetValues& preset, quint64 code, int defaultValue);
void setPresetInt(PresetValues& preset, quint64 code, int value);
unsigned getPresetUInt(const PresetValues& preset, quint64 code, unsigned defaultValue);
void setPresetUInt(PresetValues& preset, quint64 code, unsigned value);
QString getPresetString(const PresetValues& preset, quint64 code, const QString& defaultValue);
// The same with the default as a zero-terminated ASCII string; null gives the
// empty text.
QString getPresetString(const PresetValues& preset, quint64 code, const char* defaultValue);
// Throws std::invalid_argument for a text holding a separator of the text form.
void setPresetString(PresetValues& preset, quint64 code, const QString& value);
// The entries whose value the text form cannot hold, taken out of the
// preset in their order, so that what stays can be stored; and entries put
// back into a preset, each replacing the value of its code or appended. A
// preset in memory (a style's edit not saved) may hold such values; its
// text form may not, and whoever stores it keeps them apart.
QList<PresetValues::Entry> takeValuesOutsideText(PresetValues& preset);
void putPresetValues(PresetValues& preset, const QList<PresetValues::Entry>& entries);
bool getPresetBool(const PresetValues& preset, quint64 code, bool defaultValue);
void setPresetBool(PresetValues& preset, quint64 code, bool value);

// Calls visitor(code, value) for the run of entries from the first entry with
// `first` up to and including the entry with `last` (codes compared after the
// visitor ran); an entry with `last` before `first` ends the walk. Returns
// whether `first` was found.
bool visitPresetValues(PresetValues& preset, quint64 first, quint64 last,
                       const std::function<void(quint64& code, QString& value)>& visitor);

// The name shown in the preset list: translated in the context, a trailing
// "*" (with the blanks before it) kept after the translation.
QString presetDisplayName(const QString& name, const char* context);
// "<base> (n)" with the smallest n from 1 to 1000 no preset bears, the base
// being the name without a trailing " (x)" of one to three characters.
QString uniquePresetName(const QList<PresetValues>& presets, const QString& name);

// Whether a text can be stored in the preset text form.
bool isPresetText(const QString& text);
