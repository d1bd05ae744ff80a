/*
 * Reads and writes preset XML by means of two static tables, one of group elements and one of
 * option codes with their value type and group. The reader checks document type, version and style
 * first, then descends from preset to group to option, filling the record m_preset points at and
 * skipping elements it does not know. The writer chooses the groups of each preset and tests their
 * texts before any output, then follows table order. Values are not checked against ranges in
 * either direction; only switches are converted.
 */
#include "filter/window/PresetList.h"

#include "app/SettingsXML.h"
#include "app/VisibleText.h"
#include "app/XmlReaderBound.h"
#include "filter/styles/StyleCodes.h"

#include <QCoreApplication>
#include <QIODevice>

#include <algorithm>

namespace Pelor::Presets {

namespace {

// The array reference of five takes exactly four characters and the terminator, so a literal of
// another length does not compile. The uint8_t casts keep a negative char from spreading its sign
// into the higher bytes.
constexpr uint32_t cc(const char (&t)[5])
{
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
           uint32_t(uint8_t(t[3]));
}

constexpr OptionType N = OptionType::Number;
constexpr OptionType S = OptionType::Switch;
constexpr OptionType T = OptionType::Text;

QString tr(const char* text)
{
    return QCoreApplication::translate("PresetListReader", text);
}

} // namespace

const QList<PresetGroup>& presetGroupTable()
{
    // The row order is the order of the group elements in a written preset. The nine style rows
    // must keep number = mode + 1, which writtenGroups relies on; the optional ones can accompany
    // any style.
    static const QList<PresetGroup> table = {
        {"oilstr_option", 1, false},    {"comics_option", 2, false},    {"outline_option", 3, false},
        {"linotype_option", 4, false},  {"watercolor_option", 5, false}, {"pastel_option", 6, false},
        {"gouache_option", 7, false},   {"points_option", 8, false},    {"stencil_option", 9, false},
        {"postart_option", 10, true},   {"surface_option", 11, true},   {"artsign_option", 12, true},
        {"postframe_option", 13, true},
    };
    return table;
}

const QList<PresetOption>& presetOptionTable()
{
    // Codes must be unique, as findOption returns the first match, and they are case-sensitive:
    // "kSSh" and "kSSH" are two options. Within a group the order matters too: rows are written in
    // this order, and the first row of an optional group ("aJMe", "kSap", "kFap", "fPap") decides
    // in writtenGroups whether the group is written at all.
    static const QList<PresetOption> table = {
        // oil
        {cc("kOSi"), N, 1}, {cc("kOCr"), N, 1}, {cc("kOLn"), N, 1}, {cc("kOTh"), N, 1}, {cc("kOIn"), N, 1},
        {cc("kODn"), N, 1}, {cc("kOCo"), N, 1}, {cc("kOSa"), N, 1}, {cc("kORl"), N, 1},
        // comics
        {cc("kPDD"), N, 2}, {cc("kPCD"), N, 2}, {cc("kPLP"), N, 2}, {cc("kPSS"), N, 2}, {cc("kPiE"), S, 2},
        {cc("kPDe"), N, 2}, {cc("kPSe"), N, 2}, {cc("kPTh"), N, 2}, {cc("kPRe"), N, 2}, {cc("kPSA"), N, 2},
        // pen and ink
        {cc("kLDe"), N, 3}, {cc("kLSe"), N, 3}, {cc("kLTh"), N, 3}, {cc("kLRe"), N, 3}, {cc("kLSA"), N, 3},
        {cc("kLFo"), T, 3}, {cc("kLBa"), T, 3},
        // linocut
        {cc("kTLP"), N, 4}, {cc("kTDe"), N, 4}, {cc("kTTh"), N, 4}, {cc("kTWB"), N, 4}, {cc("kTTA"), N, 4},
        {cc("kTFo"), T, 4}, {cc("kTBa"), T, 4},
        // watercolour
        {cc("kWrg"), N, 5}, {cc("kWsr"), N, 5}, {cc("kWds"), N, 5}, {cc("kWbs"), N, 5}, {cc("kWdf"), S, 5},
        {cc("kWhh"), N, 5}, {cc("kWsh"), N, 5},
        // pastel
        {cc("kAWS"), N, 6}, {cc("kAMa"), N, 6}, {cc("kAMi"), N, 6}, {cc("kASS"), N, 6}, {cc("kALS"), N, 6},
        {cc("kANS"), N, 6}, {cc("kASe"), N, 6},
        // gouache
        {cc("kGNK"), N, 7}, {cc("kGXK"), N, 7}, {cc("kGLK"), N, 7}, {cc("kGWK"), N, 7}, {cc("kGNP"), N, 7},
        {cc("kGXP"), N, 7}, {cc("kGLP"), N, 7}, {cc("kGWP"), N, 7}, {cc("kGBZ"), N, 7}, {cc("kGDR"), N, 7},
        // points
        {cc("k0NP"), N, 8}, {cc("k0SP"), N, 8}, {cc("k0Sa"), N, 8}, {cc("k0Rn"), N, 8}, {cc("k0Rf"), N, 8},
        {cc("k0Ra"), N, 8}, {cc("k0dH"), N, 8},
        // stencil
        {cc("kSFr"), T, 9}, {cc("kSBk"), T, 9}, {cc("kSPP"), S, 9}, {cc("kSBl"), N, 9}, {cc("kSDs"), N, 9},
        {cc("kSLg"), N, 9}, {cc("kSSh"), N, 9}, {cc("kSMd"), N, 9}, {cc("kSiE"), S, 9}, {cc("kSXt"), N, 9},
        {cc("kSAc"), N, 9}, {cc("kSiH"), S, 9}, {cc("kSSH"), N, 9}, {cc("kSTH"), N, 9}, {cc("kSPs"), N, 9},
        {cc("kSiC"), S, 9}, {cc("kSRn"), N, 9}, {cc("kSiP"), S, 9}, {cc("kSrT"), N, 9}, {cc("kSrP"), S, 9},
        {cc("kSrS"), N, 9}, {cc("kSrZ"), N, 9},
        // adjustment
        {cc("aJMe"), N, 10}, {cc("aJOp"), N, 10}, {cc("kPA1"), N, 10}, {cc("kPA2"), N, 10}, {cc("kPA3"), N, 10},
        // signature (stands before the canvas rows)
        {cc("kSap"), S, 12}, {cc("kSOp"), N, 12}, {cc("kSAS"), T, 12}, {cc("kSAT"), T, 12}, {cc("kSAx"), N, 12},
        {cc("kSAy"), N, 12}, {cc("kSB9"), N, 12}, {cc("kSTB"), T, 12}, {cc("kSFa"), T, 12}, {cc("kSBo"), S, 12},
        {cc("kSIt"), S, 12}, {cc("kSpS"), N, 12}, {cc("kSSr"), T, 12}, {cc("kSTC"), T, 12}, {cc("kSGC"), T, 12},
        {cc("kSiG"), S, 12}, {cc("kSGS"), N, 12}, {cc("kSUI"), S, 12}, {cc("kSIs"), N, 12}, {cc("kSI9"), N, 12},
        {cc("kSIg"), S, 12}, {cc("kSIF"), T, 12},
        // canvas
        {cc("kFap"), S, 11}, {cc("kFzp"), S, 11}, {cc("kFfn"), T, 11}, {cc("kFsc"), N, 11}, {cc("kFgn"), N, 11},
        {cc("kFpx"), N, 11}, {cc("kFpy"), N, 11}, {cc("kFba"), N, 11}, {cc("kFdf"), N, 11}, {cc("kFds"), N, 11},
        // frame
        {cc("fPap"), S, 13}, {cc("fPty"), N, 13},
        {cc("fCTe"), T, 13}, {cc("fCBr"), N, 13}, {cc("fCSz"), N, 13}, {cc("fCVe"), S, 13}, {cc("fCSc"), S, 13},
        {cc("fCMi"), S, 13}, {cc("fCAv"), S, 13}, {cc("fC3D"), S, 13}, {cc("fCAz"), N, 13}, {cc("fCAl"), N, 13},
        {cc("fCSh"), N, 13}, {cc("fCCx"), N, 13}, {cc("fCTC"), N, 13},
        {cc("fOTe"), T, 13}, {cc("fOBr"), N, 13}, {cc("fOSz"), N, 13}, {cc("fOVe"), S, 13}, {cc("fOHo"), S, 13},
        {cc("fOSd"), S, 13}, {cc("fOCo"), S, 13}, {cc("fORU"), S, 13}, {cc("fORC"), N, 13}, {cc("fORS"), N, 13},
        {cc("fSFi"), N, 13}, {cc("fSAl"), S, 13}, {cc("fSSz"), N, 13}, {cc("fSWd"), N, 13}, {cc("fSNm"), N, 13},
        {cc("fSLn"), N, 13}, {cc("fSSd"), N, 13}, {cc("fSOp"), N, 13},
        {cc("fVCo"), N, 13}, {cc("fVAm"), N, 13}, {cc("fVMp"), N, 13}, {cc("fVRn"), N, 13}, {cc("fVFe"), N, 13},
        {cc("fVSH"), N, 13}, {cc("fVSV"), N, 13},
        {cc("fPFC"), N, 13}, {cc("fPFW"), N, 13}, {cc("fPSS"), N, 13}, {cc("fPSW"), N, 13}, {cc("fPSP"), N, 13},
        {cc("fPSC"), N, 13}, {cc("fPCR"), S, 13}, {cc("fPCF"), S, 13}, {cc("fPCS"), N, 13}, {cc("fPAz"), N, 13},
        {cc("fPAl"), N, 13}, {cc("fPSc"), S, 13}, {cc("fPAd"), S, 13},
        {cc("fpTe"), T, 13}, {cc("fpBr"), N, 13}, {cc("fpSz"), N, 13}, {cc("fpVe"), S, 13}, {cc("fpMi"), S, 13},
        {cc("fpAv"), S, 13}, {cc("fp3D"), S, 13}, {cc("fpAz"), N, 13}, {cc("fpAl"), N, 13}, {cc("fpSh"), N, 13},
        {cc("fpCx"), N, 13}, {cc("fpTC"), N, 13},
    };
    return table;
}

QString styleText(int mode)
{
    const char* name = Filter::styleName(mode);
    return name ? QString::fromLatin1(name) : QString();
}

int styleMode(const QString& text)
{
    for (int m = 0; m < 9; ++m)
        if (text == QLatin1String(Filter::styleName(m)))
            return m;
    return -1;
}

uint32_t optionCode(const QString& id)
{
    // Zero doubles as "no code": readOption tests for it before it searches the table.
    if (id.size() != 4)
        return 0;
    uint32_t code = 0;
    // "kOSi" grows through 0x6B, 0x6B4F and 0x6B4F53 to 0x6B4F5369, the value cc() gives, so ids
    // from a file compare directly with the table. No table code contains a zero byte, so an id
    // with a character above 255 matches nothing.
    for (const QChar c : id)
        code = code << 8 | (c.unicode() > 255 ? 0u : uint32_t(c.unicode()));
    return code;
}

QString optionId(uint32_t code)
{
    QString id;
    // Takes the bytes from the top, at shifts 24, 16, 8 and 0. The counter must be signed, since
    // the loop ends when it reaches -8.
    for (int shift = 24; shift >= 0; shift -= 8)
        id += QChar(char16_t((code >> shift) & 0xff));
    return id;
}

namespace {

// The pointer refers to the static table, so it stays valid after the call; null means an unknown
// code.
const PresetOption* findOption(uint32_t code)
{
    for (const PresetOption& o : presetOptionTable())
        if (o.code == code)
            return &o;
    return nullptr;
}

// Group numbers start at 1, which leaves 0 free to mean an unknown element.
int groupOfElement(QStringView name)
{
    for (const PresetGroup& g : presetGroupTable())
        if (name == QLatin1String(g.element))
            return g.number;
    return 0;
}

// The record's entry for the code replaced, or a new one appended. Values
// from files are taken as they are: whether they fit the one-line preset
// text form is the concern of whoever stores them that way.
void putValue(PresetValues& preset, uint32_t code, const QString& value)
{
    // An option that occurs twice in a file therefore keeps one entry, at its first position and
    // with its last value: "9" followed by "5" leaves "5".
    for (PresetValues::Entry& e : preset.values)
        if (e.code == code) {
            e.value = value;
            return;
        }
    preset.values.append({code, value});
}

} // namespace

} // namespace Pelor::Presets

using namespace Pelor::Presets;

PresetListReader::PresetListReader() = default;

bool PresetListReader::read(QIODevice* device, QList<PresetValues>& presets, int& mode)
{
    // The whole file, counted before the stream reader takes it.
    const QByteArray bytes = device ? device->readAll() : QByteArray();
    // Drops the data and the error state of an earlier document, so one reader can be used for
    // several files in turn.
    clear();
    addData(bytes);
    m_preset = nullptr;
    const QString bound = Pelor::xmlReaderBoundCause(bytes);
    if (!bound.isEmpty()) {
        raiseError(tr("The file is not read: %1.").arg(bound));
        return false;
    }
    // Stops at the root element, at the end or on an error. A document type is not required, but
    // one that is present must be named "preset_list".
    while (!atEnd() && readNext() != StartElement) {
        if (tokenType() == DTD && dtdName() != QLatin1String("preset_list")) {
            raiseError(tr("The file is not a 'preset_list' file."));
            return false;
        }
    }
    // The version is compared as text, so "1" or "1.00" is refused just like "2.0".
    if (tokenType() != StartElement || name() != QLatin1String("preset_list") ||
        attributes().value(QLatin1String("version")) != QLatin1String("1.0")) {
        // Only our own message: an empty or element-less input is no preset
        // list either, whatever the stream reader thinks of it.
        raiseError(tr("The file is not a 'preset_list' version 1.0 file."));
        return false;
    }
    const QString style = attributes().value(QLatin1String("useStyle")).toString();
    // Assigned before the test, so an unknown style leaves -1 in the caller's variable, while the
    // earlier refusals do not touch it.
    mode = styleMode(style);
    if (mode < 0) {
        raiseError(tr("Unsupported mode '%1'.").arg(Pelor::visibleText(style)));
        return false;
    }
    // The caller's list is emptied only here, once the header has been accepted; a refusal above
    // leaves its contents alone.
    presets.clear();
    // The call returns false at the parent's end tag and also on an error, hence the hasError test
    // afterwards. Each branch must consume its element up to the end tag, or the next call would
    // continue inside it and mistake its children for siblings. The loops in readPreset and
    // readGroup follow the same rule.
    while (readNextStartElement()) {
        if (name() == QLatin1String("preset"))
            readPreset(presets);
        else
            skipCurrentElement();
    }
    return !hasError();
}

void PresetListReader::readPreset(QList<PresetValues>& presets)
{
    PresetValues preset;
    preset.name = attributes().value(QLatin1String("name")).toString();
    refuseUnwritableText(preset.name);
    // The version of the preset record, separate from the document version "1.0" that read()
    // checks.
    preset.version = QStringLiteral("1.1");
    preset.serial = 0;
    // Points at a local variable so that readOption can store into it. It is set back to null
    // before the record is moved into the list, so it never outlives the record.
    m_preset = &preset;
    while (readNextStartElement()) {
        // The element's name alone selects the group; its "id" attribute, which the writer adds,
        // is not read.
        const int group = groupOfElement(name());
        if (group > 0)
            readGroup(group);
        else
            skipCurrentElement();
    }
    m_preset = nullptr;
    // Kept also when the document broke off inside it, with what was read.
    presets.append(std::move(preset));
}

// An error already present keeps its message. A newly raised one makes the next
// readNextStartElement return false, so the nested loops end by themselves; the text just checked
// is still stored in the record.
void PresetListReader::refuseUnwritableText(const QString& text)
{
    // The stream reader passes unpaired surrogates of a document in UTF-16
    // or another encoding; no XML document holds them, nor could one hold
    // the preset written again.
    if (!hasError() && !Pelor::Detail::isXmlText(text))
        raiseError(tr("A name or value holds characters that XML cannot carry."));
}

void PresetListReader::readGroup(int group)
{
    while (readNextStartElement()) {
        if (name() == QLatin1String("option"))
            readOption(group);
        else
            skipCurrentElement();
    }
}

void PresetListReader::readOption(int group)
{
    const uint32_t code = optionCode(attributes().value(QLatin1String("id")).toString());
    const PresetOption* option = code ? findOption(code) : nullptr;
    // An option is taken only inside its own group: "kOSi" belongs to group 1, so within
    // "comics_option" (group 2) it is passed over without an error. Its element is still consumed
    // below.
    if (option && option->group == group) {
        QString value = attributes().value(QLatin1String("value")).toString();
        refuseUnwritableText(value);
        // Exactly "yes", "true" and "1" mean on. Everything else, including "Yes" and a missing
        // attribute, becomes "0", so records filled here hold just the two forms.
        if (option->type == OptionType::Switch)
            value = value == QLatin1String("yes") || value == QLatin1String("true") || value == QLatin1String("1")
                        ? QStringLiteral("1")
                        : QStringLiteral("0");
        putValue(*m_preset, code, value);
    }
    // The rest of the element may hold text only; a child element is an error.
    readElementText(ErrorOnUnexpectedElement);
}

PresetListWriter::PresetListWriter()
{
    setAutoFormatting(true);
    setAutoFormattingIndent(4);
}

const QString& PresetListWriter::notFound()
{
    // Absence needs a marker of its own because an empty string is a value an option can hold, and
    // such an option is still written. Lookups compare with this text.
    static const QString marker = QStringLiteral("***Not Found***");
    return marker;
}

namespace {

// The groups a preset is written with in a document of the style `mode`:
// the style's own, then each optional group whose first option it holds.
QList<PresetGroup> writtenGroups(const PresetValues& preset, int mode)
{
    QList<PresetGroup> groups;
    for (const PresetGroup& group : presetGroupTable()) {
        // The style's own group is listed even when the preset holds none of its options, and the
        // other styles' groups are left out. For mode 0, a preset that also holds "kSap" gets
        // groups 1 and 12.
        if (!group.optional) {
            if (group.number == mode + 1)
                groups.append(group);
            continue;
        }
        // The result is dereferenced without a test, so an optional group in the group table needs
        // at least one row in the option table.
        const auto firstOption = std::find_if(presetOptionTable().begin(), presetOptionTable().end(),
                                              [&](const PresetOption& o) { return o.group == group.number; });
        if (getPresetString(preset, firstOption->code, PresetListWriter::notFound()) != PresetListWriter::notFound())
            groups.append(group);
    }
    return groups;
}

// Why the preset cannot be written as it is (empty when it can): a name or
// a value the document holds must consist of characters XML can carry. The
// stream writer would drop control characters unnoticed and, at an unpaired
// surrogate, lose the rest of the document.
QString unwritableText(const PresetValues& preset, const QList<PresetGroup>& groups)
{
    const auto refusal = [&](const QString& what) {
        return QCoreApplication::translate("PresetListWriter",
                                           "The preset \"%1\" cannot be written: its %2 holds characters a preset "
                                           "file cannot store.")
            .arg(Pelor::visibleText(preset.name), what);
    };
    if (!Pelor::Detail::isXmlText(preset.name))
        return refusal(QCoreApplication::translate("PresetListWriter", "name"));
    // Only groups that will be written are tested, so a bad text elsewhere in the record does not
    // block the export. Switches are exempt because they go out as a fixed "yes" or "no", never as
    // their stored text.
    for (const PresetGroup& group : groups)
        for (const PresetOption& option : presetOptionTable())
            if (option.group == group.number && option.type != OptionType::Switch &&
                !Pelor::Detail::isXmlText(getPresetString(preset, option.code, QString())))
                return refusal(QCoreApplication::translate("PresetListWriter", "option %1").arg(optionId(option.code)));
    return QString();
}

} // namespace

bool PresetListWriter::write(QIODevice* device, const QList<PresetValues>& presets, int first, int mode)
{
    // Cleared before the mode is tested, so a false result with an empty refusal points to an
    // unknown mode.
    m_refusal.clear();
    const QString style = styleText(mode);
    if (style.isEmpty())
        return false;
    QList<QList<PresetGroup>> groups;
    // A first pass over all presets, so that a bad one at the end is found before the device has
    // received anything. A negative `first` counts as 0; one beyond the end gives a document
    // without presets.
    for (int i = std::max(first, 0); i < presets.size(); ++i) {
        groups.append(writtenGroups(presets[i], mode));
        m_refusal = unwritableText(presets[i], groups.last());
        if (!m_refusal.isEmpty())
            return false;
    }
    // Attached only after the checks, so a refused write leaves the device untouched.
    setDevice(device);
    writeStartDocument();
    writeDTD(QStringLiteral("<!DOCTYPE preset_list>"));
    writeStartElement(QStringLiteral("preset_list"));
    writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    writeAttribute(QStringLiteral("useStyle"), style);
    for (int i = std::max(first, 0); i < presets.size(); ++i) {
        writeStartElement(QStringLiteral("preset"));
        writeAttribute(QStringLiteral("name"), presets[i].name);
        // Borrowed from the caller's list for the writeGroup calls and cleared right after them.
        m_preset = &presets[i];
        // The group lists start at 0 while the presets start at `first`: with first = 2, preset 3
        // uses groups[1].
        for (const PresetGroup& group : groups[i - std::max(first, 0)])
            writeGroup(group);
        m_preset = nullptr;
        writeEndElement();
    }
    // Also closes the root element, which is still open here.
    writeEndDocument();
    return true;
}

void PresetListWriter::writeGroup(const PresetGroup& group)
{
    writeStartElement(QString::fromLatin1(group.element));
    writeAttribute(QStringLiteral("id"), QString::number(group.number));
    // Walks the table, not the record, so options come out in table order however they were
    // stored, and record entries whose code the table lacks are not written.
    for (const PresetOption& option : presetOptionTable()) {
        if (option.group != group.number)
            continue;
        // An absent option is left out, not written with a default, so reading the file back
        // leaves it absent again.
        const QString value = getPresetString(*m_preset, option.code, notFound());
        if (value == notFound())
            continue;
        // The attributes that follow attach to this element until the next one is started, so no
        // end call belongs to it.
        writeEmptyElement(QStringLiteral("option"));
        writeAttribute(QStringLiteral("id"), optionId(option.code));
        // Only the stored form "1" gives "yes"; other text, even "true", goes out as "no". Code
        // that fills records without the reader must store switches as "1" or "0".
        if (option.type == OptionType::Switch)
            writeAttribute(QStringLiteral("value"), value == QLatin1String("1") ? QStringLiteral("yes")
                                                                               : QStringLiteral("no"));
        else
            writeAttribute(QStringLiteral("value"), value);
    }
    writeEndElement();
}
