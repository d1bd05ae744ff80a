#pragma once

// The save options of canvora-convert's command line, "--save-option
// GROUP/KEY=VALUE": each one a setting that the target format's save option
// set reads from its settings group ("Tiff/Compression", "PNG/Interlaced").
// The keys, their order, types and defaults are the set's own: the set is
// built over a store that notes every key it reads with the default it
// reads it with (a bool default makes a key of true or false, a number a
// key of whole numbers). A value goes into the store the set is built over
// as the text a stored setting holds, so the set's own rules read it (a
// quality above 100 is 100, a TIFF compression code it does not write is 1);
// where they take it as another value, a note says so.

#include "app/Settings.h"
#include "fileformat/core/FileFormatBase.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <vector>

namespace Pelor::Tools::Convert {

struct SaveOption {
    QString key;   // "Tiff/Compression"
    QString value; // "5"
};
using SaveOptions = std::vector<SaveOption>;

struct SaveOptionKey {
    QString key;
    QVariant defaultValue;
};

// "GROUP/KEY=VALUE" taken apart, the value without the spaces around it;
// false with the refusal when the text is not of that form.
bool parseSaveOption(const QString& text, SaveOption& option, QString& message);

// The keys the format's save option set reads, in the order it reads them,
// each with its default; empty for a set without settings.
std::vector<SaveOptionKey> saveOptionKeys(Document::FileFormat::FileFormatBase& format);

// A key's default as the command line writes it ("true", "6") and its kind
// ("true or false", "a whole number").
QString saveOptionText(const QVariant& value);
QString saveOptionKind(const QVariant& defaultValue);

// Whether every option is a key of the format's set with a value of the
// key's type; false with the refusal, which names the option and what the
// format takes.
bool checkSaveOptions(Document::FileFormat::FileFormatBase& format, const SaveOptions& options, QString& message);

// The settings a save's option set is built over: the options given, in
// the store the set is to read (install it with SaveOptionsStoreScope while
// the set is built, used and released), the defaults of its settings for
// every key not given. Made from the arguments of the format's
// CreateSaveOptions for the picture.
class SaveOptionSettings {
public:
    SaveOptionSettings(Document::FileFormat::FileFormatBase& format, int model, int depth, const ISize& size,
                       uint32_t capabilities, uint32_t lost, const SaveOptions& options);

    ISettings* store() { return &m_given; }
    // The features the options turn off (a "Used..." key set to false): the
    // set's used word by default without them.
    uint32_t turnedOff() const { return m_turnedOff; }
    // One line for each option that the set's rules read as another value.
    const QStringList& notes() const { return m_notes; }

private:
    SettingsMap m_given;
    uint32_t m_turnedOff = 0;
    QStringList m_notes;
};

} // namespace Pelor::Tools::Convert
