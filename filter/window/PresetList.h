#pragma once

// Style preset files: XML "preset_list" documents holding named option sets
// of one painting style, optionally with the options of the four
// post-processing groups. The factory presets compiled into the program and
// the files users import and export share the format:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <!DOCTYPE preset_list>
//   <preset_list version="1.0" useStyle="Oil">
//       <preset name="Strong Strokes">
//           <oilstr_option id="1">
//               <option id="kOSi" value="9"/>
//
// Two tables drive reading and writing: the 13 groups (nine styles, then
// adjustment, canvas, signature and frame) and the 188 options with their
// value type and group. Switches are written "yes"/"no" and held as "1"/"0";
// numbers and texts are held as written.

#include "app/PresetValues.h"

#include <QList>
#include <QString>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cstdint>

class QIODevice;

namespace Pelor::Presets {

enum class OptionType : uint8_t { Number = 1, Switch = 2, Text = 3 };

struct PresetGroup {
    const char* element;
    int number;
    bool optional;
};

struct PresetOption {
    uint32_t code;
    OptionType type;
    int group;
};

// The 13 groups in table order and the 188 options in table order.
const QList<PresetGroup>& presetGroupTable();
const QList<PresetOption>& presetOptionTable();

// The file's word for a style mode 0..8 ("Oil", "Comics", "Pen & Ink",
// "Linotype", ...); empty outside 0..8. The style's group number is mode + 1.
QString styleText(int mode);
// The mode of a style word (exact comparison), -1 when unknown.
int styleMode(const QString& text);

// Four characters packed high byte first; a character above 255 gives a zero
// byte; any other length gives 0.
uint32_t optionCode(const QString& id);
QString optionId(uint32_t code);

} // namespace Pelor::Presets

class PresetListReader : public QXmlStreamReader {
public:
    PresetListReader();

    // Reads a whole document. True when it was read without an XML error (a
    // name or value holding what no XML document can, such as an unpaired
    // surrogate of a UTF-16 document, is one):
    // `presets` then holds the file's presets in file order (current version
    // text, serial 0) and `mode` the style's mode. A document Qt's XML
    // reader could not take in time (XmlReaderBound.h) is refused before it
    // is parsed. On failure errorString(),
    // lineNumber() and columnNumber() describe the problem; presets read
    // before it stay in the list.
    bool read(QIODevice* device, QList<PresetValues>& presets, int& mode);

private:
    void readPreset(QList<PresetValues>& presets);
    void readGroup(int group);
    void readOption(int group);
    void refuseUnwritableText(const QString& text);

    PresetValues* m_preset = nullptr;
};

class PresetListWriter : public QXmlStreamWriter {
public:
    PresetListWriter();

    // Writes the presets from index `first` on as a document of the style
    // `mode`; false (and nothing written) for a mode outside 0..8 and for a
    // preset whose name or a written value holds a character XML cannot
    // carry (refusal() then says which). Errors of the device are the
    // caller's to check.
    bool write(QIODevice* device, const QList<PresetValues>& presets, int first, int mode);
    // Why the last write refused its presets; empty when it did not.
    const QString& refusal() const { return m_refusal; }

    // What the lookups of an absent option return.
    static const QString& notFound();

private:
    void writeGroup(const Pelor::Presets::PresetGroup& group);

    const PresetValues* m_preset = nullptr;
    QString m_refusal;
};
