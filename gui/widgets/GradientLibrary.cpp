/*
 * Keeps a list of named gradients in a widget, stores the user's own in the application settings
 * and reads or writes them as XML library files. Entries live in a map by id, mirrored by list
 * items that carry the id in Qt::UserRole; ids below zero are presets read from their own file,
 * ids from zero up are the user's. New and Delete change the map, write the store, then notify a
 * signaller shared by the widgets of the process, whose ReloadLib reads the store again. A stamp
 * saved with the store lets a widget skip a reload of contents it already holds.
 */
#include "gui/widgets/GradientLibrary.h"

#include "app/Locations.h"
#include "app/PelorApplication.h"
#include "app/Settings.h"
#include "app/SettingsGroup.h"
#include "app/SettingsXML.h"
#include "app/XmlReaderBound.h"
#include "app/VisibleText.h"
#include "gui/PelorMessageBox.h"
#include "gui/style/StyleResources.h"
#include "gui/widgets/GradientsDelegate.h"
#include "gui/widgets/WidgetSettings.h"
#include "gui/widgets/FileDialogNames.h"
#include "app/SaveFileCommit.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScrollBar>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace Pelor::GUI {
namespace GradientLibraryDetail {
namespace {

using DataStorage::GradientData;

const char* const kGroup = "GradientLibrary";
// Import and export share this key, so each dialog starts at the path last chosen in either.
const char* const kLastFileKey = "lastGradientsLibraryFile";
const char* const kSuffix = ".gradlib";

// One signaller serves all GradientLibrary widgets: the first constructor creates it and the last
// destructor deletes it, so it is null while no widget exists.
Signaller* g_signaller = nullptr;
int g_instances = 0;

// A token that differs between every write of every process: the stored
// seconds alone let two writes within one second look the same.
QString newWriterToken()
{
    // Drawn once per process, so two processes writing in the same millisecond still differ; the
    // counter tells apart the writes within one process.
    static const quint64 process = QRandomGenerator::global()->generate64();
    static std::atomic<quint64> counter{0};
    return QStringLiteral("%1-%2-%3")
        .arg(QDateTime::currentMSecsSinceEpoch())
        .arg(process, 0, 16)
        .arg(++counter);
}

// Joins both stored values into one text to compare, such as "100/ab" for seconds 100 and writer
// "ab". saveState and loadState must both build it here, or a widget would not recognise its own
// write.
QString stampOf(quint32 seconds, const QString& writer)
{
    return QStringLiteral("%1/%2").arg(seconds).arg(writer);
}

// Reads the numeric attribute; a missing one gives the default, one that is
// present but no finite number marks the file as damaged.
double numberAttribute(const QXmlStreamAttributes& attributes, const char* name, double defaultValue, bool* bad)
{
    // The flag behind `bad` is set on damage and never cleared here, so one flag can collect the
    // result of many reads; the caller starts it as false.
    const QLatin1String key(name);
    if (!attributes.hasAttribute(key))
        return defaultValue;
    bool ok = false;
    const double v = attributes.value(key).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) {
        *bad = true;
        return defaultValue;
    }
    return v;
}

// Reads through double, so "2.9" gives 2 and "-2.9" gives -2. A missing attribute gives 0.
int intAttribute(const QXmlStreamAttributes& attributes, const char* name, bool* bad)
{
    const double v = numberAttribute(attributes, name, 0.0, bad);
    // Clamped before the cast, because converting a double outside the range of int is undefined
    // behaviour: 1e12 becomes 2147483647.
    return int(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

QString fileFilter()
{
    return QCoreApplication::translate("Gradient", "Gradients Library Files") + QStringLiteral(" (*.gradlib)");
}

} // namespace
} // namespace GradientLibraryDetail

using namespace GradientLibraryDetail;

// Translated at each call, so it follows the current language. It doubles as the name shown while
// no entry is selected.
QString GradientLibrary::newGradientName()
{
    return QCoreApplication::translate("Gradient", "New Gradient");
}

// Pads to at least five digits, so 7 gives "Item_00007" and text order equals number order up to
// 99999. A longer id keeps all its digits, and loadState reads either form.
QString GradientLibrary::itemGroupName(int id)
{
    return QStringLiteral("Item_%1").arg(id, 5, 10, QLatin1Char('0'));
}

// The settings group that holds the stored library and the last file path.
SettingsGroupRW GradientLibrary::applicationGroup()
{
    SettingsGroupRW group(nullptr, QString());
    if (widgetSettingsGroup(QStringLiteral("Gradient"), group))
        return group;
    // Static, because the returned group works on this map through a pointer after the function
    // has ended. What is written here lasts for later calls in the same process, but not beyond
    // it.
    static SettingsMap fallback;
    return SettingsGroupRW(&fallback, QStringLiteral("Gradient"));
}

QString GradientLibrary::presetStorePath()
{
    return Locations::locate(Locations::Presets, QStringLiteral("gradient.presets"));
}

// Parses a library file and appends each completed gradient to `out`. On failure the gradients
// before the damaged place stay in `out`: importLibrary then drops them, while readPresets still
// uses them. `error` may be null.
bool GradientLibrary::readLibraryFile(const QString& path, FileMode mode, std::vector<FileGradient>& out,
                                      QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    QFile file(path);
    // As bytes: the parser takes every line end itself, and a text-mode read,
    // which drops each byte 13, breaks a UTF-16 document.
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    // The whole file, counted before Qt's reader takes it.
    const QByteArray bytes = file.readAll();
    const QString bound = xmlReaderBoundCause(bytes);
    if (!bound.isEmpty())
        return fail(bound);

    QXmlStreamReader xml(bytes);
    bool rootSeen = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::DTD) {
            if (xml.dtdName() != QLatin1String("GradientLibrary"))
                return fail(QStringLiteral("not a gradients library (document type %1)").arg(xml.dtdName()));
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        // The first start element is the root and must be GradientLibrary. Later elements with
        // unknown names are stepped over, but the loop still visits their children.
        if (!rootSeen) {
            rootSeen = true;
            if (xml.name() != QLatin1String("GradientLibrary"))
                return fail(QStringLiteral("not a gradients library (root element %1)").arg(xml.name()));
            continue;
        }
        if (xml.name() != QLatin1String("Gradient"))
            continue;

        // Collects damage from the gradient's own attributes and from all its points; the test
        // after the point loop turns it into one failure for the whole file.
        bool bad = false;
        FileGradient g;
        const QXmlStreamAttributes attributes = xml.attributes();
        g.name = attributes.value(QLatin1String("Name")).toString();
        // The parser passes half a surrogate pair of a UTF-16 document, which
        // no XML document holds, nor could the library write again.
        if (!Pelor::Detail::isXmlText(g.name))
            return fail(QStringLiteral("a gradient's name holds characters XML cannot carry (line %1)")
                            .arg(xml.lineNumber()));
        g.id = intAttribute(attributes, "Id", &bad);
        // Moves preset ids 0 to 999 to -1000 to -1, so they cannot meet a user id: 5 becomes -995.
        // An id outside that range becomes 0, which readPresets skips because it takes negative
        // ids only.
        if (mode == FileMode::Preset)
            g.id = g.id >= 0 && g.id <= 999 ? g.id - 1000 : 0;
        g.gradient.smooth = intAttribute(attributes, "Smooth", &bad);
        // Drops whatever points a new GradientData starts with, so that only those of the file
        // count.
        g.gradient.points.clear();
        bool closed = false;
        // Reads on to the end tag of this gradient. The loop also ends at the first damaged value
        // or when the document ends or breaks off, and `closed` tells these cases from a complete
        // gradient.
        while (!xml.atEnd() && !bad) {
            const QXmlStreamReader::TokenType t = xml.readNext();
            if (t == QXmlStreamReader::EndElement && xml.name() == QLatin1String("Gradient")) {
                closed = true;
                break;
            }
            if (t != QXmlStreamReader::StartElement || xml.name() != QLatin1String("Point"))
                continue;
            const QXmlStreamAttributes a = xml.attributes();
            GradientData::Point point;
            point.position = float(numberAttribute(a, "Position", 0.0, &bad));
            point.colorEnabled = intAttribute(a, "ColorEnabled", &bad) != 0;
            point.opacityEnabled = intAttribute(a, "OpacityEnabled", &bad) != 0;
            point.opacity = intAttribute(a, "Opacity", &bad);
            // A point without a Color attribute keeps the default colour of Point and is not
            // counted as damage.
            if (a.hasAttribute(QLatin1String("Color"))) {
                // Three whole numbers are expected: "300;-5;20" is clamped to 255, 0, 20. Empty
                // parts are skipped, so "1;;2" has only two parts and marks the file as damaged;
                // parts after the third are ignored.
                const QStringList parts =
                    a.value(QLatin1String("Color")).toString().split(QLatin1Char(';'), Qt::SkipEmptyParts);
                int rgb[3] = {0, 0, 0};
                for (int i = 0; i < 3; ++i) {
                    bool ok = false;
                    if (i < parts.size())
                        rgb[i] = std::clamp(parts[i].trimmed().toInt(&ok), 0, 255);
                    if (!ok)
                        bad = true; // missing parts stay 0
                }
                point.color = DataStorage::ColorExchange::fromQColor(QColor(rgb[0], rgb[1], rgb[2]));
            }
            g.gradient.points.push_back(point);
        }
        if (bad)
            return fail(QStringLiteral("gradient \"%1\" holds a value that is not a number (line %2)")
                            .arg(visibleText(g.name))
                            .arg(xml.lineNumber()));
        if (!closed)
            break; // cut off: the XML error below says where
        g.gradient.sanitize();
        out.push_back(std::move(g));
    }
    // Tested after the loop because atEnd() is also true once the parser has met an error, so a
    // cut-off file would otherwise pass as read.
    if (xml.hasError())
        return fail(QStringLiteral("%1 (line %2)").arg(xml.errorString()).arg(xml.lineNumber()));
    if (!rootSeen)
        return fail(QStringLiteral("not a gradients library (no root element)"));
    return true;
}

// Writes all entries it is given, in ascending id order, so presets with their negative ids come
// first. Names are checked before the file is opened, so a refused name leaves an existing file as
// it was.
bool GradientLibrary::writeLibraryFile(const QString& path, const std::map<int, Entry>& entries, QString* error)
{
    // A name with a character no XML document may hold (a control character,
    // U+FFFE, U+FFFF, half a surrogate pair) is refused in words: the
    // writer would drop it, or lose the rest of the file.
    for (const auto& [id, entry] : entries)
        if (!Pelor::Detail::isXmlText(entry.name)) {
            if (error)
                *error = QStringLiteral("the gradient \"%1\" cannot be written: its name holds characters a "
                                        "library file cannot store")
                             .arg(visibleText(entry.name));
            return false;
        }
    // QSaveFile writes to a temporary file and replaces the target only on commit; each return
    // before that leaves the old file in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("GradientLibrary"));
    for (const auto& [id, entry] : entries) {
        xml.writeStartElement(QStringLiteral("Gradient"));
        xml.writeAttribute(QStringLiteral("Name"), entry.name);
        xml.writeAttribute(QStringLiteral("Id"), QString::number(id));
        xml.writeAttribute(QStringLiteral("Smooth"), QString::number(entry.gradient.smooth));
        for (const GradientData::Point& p : entry.gradient.points) {
            // Colours go out as 8-bit red, green and blue, the form that readLibraryFile splits at
            // the semicolons.
            const QColor c = p.color.toQColor();
            xml.writeStartElement(QStringLiteral("Point"));
            // Six significant digits: a position of one third is written as 0.333333.
            xml.writeAttribute(QStringLiteral("Position"), QString::number(double(p.position), 'g', 6));
            xml.writeAttribute(QStringLiteral("ColorEnabled"), QString::number(p.colorEnabled ? 1 : 0));
            xml.writeAttribute(QStringLiteral("OpacityEnabled"), QString::number(p.opacityEnabled ? 1 : 0));
            xml.writeAttribute(QStringLiteral("Opacity"), QString::number(p.opacity));
            xml.writeAttribute(QStringLiteral("Color"),
                               QStringLiteral("%1;%2;%3").arg(c.red()).arg(c.green()).arg(c.blue()));
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    // The writer's own error is tested first, so a document that failed midway is never committed
    // over the old file.
    if (xml.hasError() || !Pelor::commitWhole(file)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

// Builds the widgets and connections but reads no store: the list stays empty until Update,
// ReloadLib, an import or addGradient fills it.
GradientLibrary::GradientLibrary(QWidget* parent) : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("GradientLibrary"));
    resize(642, 428);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(2);
    layout->setContentsMargins(0, 2, 0, 2);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("gradientList"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(m_list);
    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setObjectName(QStringLiteral("nameEdit"));
    layout->addWidget(m_nameEdit);
    auto* row = new QHBoxLayout();
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(5);
    // Buttons join the row in call order; the expanding spacer added between the two pairs keeps
    // New and Delete left, Import and Export right.
    auto makeButton = [this, row](const char* name) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        row->addWidget(b);
        return b;
    };
    m_btnNew = makeButton("btnNew");
    m_btnDelete = makeButton("btnDelete");
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_btnImport = makeButton("btnImport");
    m_btnExport = makeButton("btnExport");
    layout->addLayout(row);

    Style::setButtonIcon(m_btnNew, "components/add", "None", QSize());
    Style::setButtonIcon(m_btnDelete, "components/delete", "None", QSize());
    Style::setButtonIcon(m_btnImport, "components/load", "None", QSize());
    Style::setButtonIcon(m_btnExport, "components/save", "None", QSize());
    Style::setButtonShape(m_list->verticalScrollBar(), "ScrollMini");

    m_delegate = new GradientsDelegate(this);
    m_list->setItemDelegate(m_delegate);

    // Must come before the connection to g_signaller below, which needs the object to exist.
    if (g_instances++ == 0)
        g_signaller = new Signaller();

    // itemClicked fires for the user's clicks only, so selecting a row from code does not run
    // OnItemChanged or emit GradientSelected.
    connect(m_list, &QListWidget::itemClicked, this, &GradientLibrary::OnItemChanged);
    connect(m_nameEdit, &QLineEdit::textChanged, this, &GradientLibrary::OnEditFinished);
    connect(m_nameEdit, &QLineEdit::returnPressed, this, &GradientLibrary::OnNameChanged);
    connect(m_btnNew, &QToolButton::clicked, this, &GradientLibrary::OnNewClicked);
    connect(m_btnExport, &QToolButton::clicked, this, &GradientLibrary::OnExportClicked);
    connect(m_btnImport, &QToolButton::clicked, this, &GradientLibrary::OnImportClicked);
    connect(m_btnDelete, &QToolButton::clicked, this, &GradientLibrary::OnDeleteClicked);
    if (auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance()))
        connect(app, &PelorApplication::languageChanged, this, &GradientLibrary::Retranslate);
    connect(g_signaller, &Signaller::notify, this, &GradientLibrary::ReloadLib);

    // The name is set before the text field is filled, so the textChanged signal from setText
    // finds both equal and OnEditFinished has nothing to copy.
    m_currentName = newGradientName();
    Retranslate();
    m_nameEdit->setText(m_currentName);
    updateDeleteButton();
}

GradientLibrary::~GradientLibrary()
{
    if (--g_instances == 0) {
        delete g_signaller;
        g_signaller = nullptr;
    }
}

void GradientLibrary::Retranslate()
{
    setWindowTitle(QCoreApplication::translate("GradientLibrary", "Form"));
    m_btnNew->setToolTip(QCoreApplication::translate("GradientLibrary", "New Gradient"));
    m_btnDelete->setToolTip(QCoreApplication::translate("GradientLibrary", "Delete Gradient"));
    m_btnImport->setToolTip(QCoreApplication::translate("GradientLibrary", "Import Library"));
    m_btnExport->setToolTip(QCoreApplication::translate("GradientLibrary", "Export Library"));
    for (QToolButton* b : {m_btnNew, m_btnDelete, m_btnImport, m_btnExport})
        b->setText(QString());
}

// Returns the current gradient for an unknown id. The reference points into this object: for a
// stored entry it ends when that entry is erased, which a reload or an import does to all of them.
const GradientData& GradientLibrary::gradient(int id) const
{
    const auto it = m_entries.find(id);
    return it != m_entries.end() ? it->second.gradient : m_currentGradient;
}

// Since 0 is a valid id, `ok` alone tells whether a row is current. The pointer is written without
// a test, so the caller must pass one.
int GradientLibrary::currentId(bool* ok) const
{
    QListWidgetItem* item = m_list->currentItem();
    *ok = item != nullptr;
    return item ? item->data(Qt::UserRole).toInt() : 0;
}

// Presets have ids below zero and cannot be deleted, so the button is enabled for a current user
// entry only. Call it after each change of the selection or the entries.
void GradientLibrary::updateDeleteButton()
{
    bool ok = false;
    const int id = currentId(&ok);
    m_btnDelete->setEnabled(!m_entries.empty() && ok && id >= 0);
}

// Adds an entry or replaces the one with the same id, and keeps the map and the list in step. An
// empty name means that one is derived from the current name.
void GradientLibrary::addGradient(const GradientData& gradient, const QString& name, bool select, int id)
{
    bool hasCurrent = false;
    // The name of the selected entry is taken first, because removing an old item below may change
    // the current row.
    const int refId = currentId(&hasCurrent);
    const QString reference = hasCurrent && m_entries.count(refId) ? m_entries[refId].name : QString();

    // m_nextId stays above each user id in the map: adding id 7 while it is 3 moves it to 8.
    // Presets leave it alone.
    if (id == kNextId)
        id = m_nextId++;
    else if (id >= 0)
        m_nextId = std::max(m_nextId, id + 1);

    // An entry of the same id is overwritten: its old list item goes too, so
    // that no item shows a gradient it no longer has.
    if (m_entries.count(id)) {
        // Walks from the last row up, since takeItem shifts the rows after the removed one.
        // takeItem also hands the item to the caller, hence the delete.
        for (int row = m_list->count() - 1; row >= 0; --row)
            if (m_list->item(row)->data(Qt::UserRole).toInt() == id)
                delete m_list->takeItem(row);
    }

    QString finalName = name;
    if (finalName.isEmpty()) {
        // When the name field still shows the selected entry's name, the new entry gets a counter:
        // "Blue" gives "Blue (1)" and "Blue (3)" gives "Blue (4)". A name the user has typed over
        // it is taken unchanged.
        if (reference == m_currentName) {
            static const QRegularExpression counter(QStringLiteral("\\((\\d+)\\)$"));
            const QRegularExpressionMatch m = counter.match(m_currentName);
            finalName = m_currentName;
            if (m.hasMatch())
                finalName.replace(m.capturedStart(1), m.capturedLength(1),
                                  QString::number(m.captured(1).toLongLong() + 1));
            else
                finalName += QStringLiteral(" (1)");
        } else {
            finalName = m_currentName;
        }
    }

    // Constructing the item with the list as parent appends it and makes the list its owner.
    auto* item = new QListWidgetItem(m_list);
    item->setData(Qt::UserRole, id);
    item->setData(Qt::ToolTipRole, finalName);
    Entry& entry = m_entries[id];
    entry.name = finalName;
    entry.gradient = gradient;

    if (select) {
        m_list->setCurrentItem(item);
        // Set before setText, as in the constructor, so the text signal does not alter it.
        m_currentName = finalName;
        m_nameEdit->setText(m_currentName);
        updateDeleteButton();
    }
}

// Empties the map and the list together and restarts the ids at 0. The current gradient and name
// stay, so callers that want a fresh name set it themselves.
void GradientLibrary::clearLibrary()
{
    m_list->clear();
    m_entries.clear();
    m_nextId = 0;
}

// Presets are optional: the result of the read is ignored, and without a readable file the library
// simply has none.
void GradientLibrary::readPresets()
{
    std::vector<FileGradient> presets;
    readLibraryFile(presetStorePath(), FileMode::Preset, presets, nullptr);
    for (const FileGradient& g : presets)
        if (g.id < 0)
            addGradient(g.gradient, g.name, false, g.id);
}

// Takes over the gradient and selects the first entry equal to it. The map runs in ascending id
// order, so a preset wins over a user entry with the same contents. With no match the selection is
// cleared and the name returns to the default.
void GradientLibrary::setCurrentGradient(const GradientData& gradient)
{
    m_currentGradient.points = gradient.points;
    m_currentGradient.smooth = gradient.smooth;
    for (const auto& [id, entry] : m_entries) {
        if (entry.gradient == m_currentGradient) {
            // OnGradientSelected does not change m_entries, so calling it inside this loop leaves
            // the iteration valid.
            OnGradientSelected(id);
            updateDeleteButton();
            return;
        }
    }
    m_currentName = newGradientName();
    {
        const QSignalBlocker blocker(m_list);
        m_list->selectionModel()->reset();
        m_list->setCurrentItem(nullptr);
    }
    m_nameEdit->setText(m_currentName);
    updateDeleteButton();
}

void GradientLibrary::saveState(SettingsGroupRW& group)
{
    // The old group goes first; otherwise entries deleted since the last save would remain in the
    // store and return on the next load.
    group.remove(QLatin1String(kGroup));
    SettingsGroupRW lib(group, QLatin1String(kGroup));
    const quint32 seconds = quint32(QDateTime::currentSecsSinceEpoch());
    const QString writer = newWriterToken();
    lib.setValue(QStringLiteral("Timestamp"), seconds);
    lib.setValue(QStringLiteral("Writer"), writer);
    // Remembering the stamp just written makes this widget's next loadState return early, so its
    // own notification does not rebuild its list or lose its selection.
    m_rememberedStamp = stampOf(seconds, writer);
    for (const auto& [id, entry] : m_entries) {
        // Presets are not stored; loadState reads them from their own file each time.
        if (id < 0)
            continue;
        SettingsGroupRW item(lib, itemGroupName(id));
        item.setValue(QStringLiteral("Name"), entry.name);
        entry.gradient.save(item);
    }
}

// Rebuilds the library from the store unless the stamp shows that this state was already loaded or
// written here. A rebuild clears the list and with it the selection.
void GradientLibrary::loadState(const SettingsGroupRO& group)
{
    const SettingsGroupRO lib(group, QLatin1String(kGroup));
    const quint32 seconds = lib.value(QStringLiteral("Timestamp"), 0).toUInt();
    const QString stamp = stampOf(seconds, lib.value(QStringLiteral("Writer")).toString());
    // The remembered stamp is empty before the first load, so that load runs in full even on an
    // empty store and still brings in the presets.
    if (m_rememberedStamp && *m_rememberedStamp == stamp)
        return;
    m_rememberedStamp = stamp;
    clearLibrary();
    readPresets();
    static const QRegularExpression itemName(QStringLiteral("Item_(\\d+)$"));
    for (const QString& child : lib.childGroups()) {
        const QRegularExpressionMatch m = itemName.match(child);
        if (!m.hasMatch())
            continue;
        bool ok = false;
        const qlonglong number = m.captured(1).toLongLong(&ok);
        const SettingsGroupRO item(lib, child);
        GradientData gradient;
        gradient.load(item);
        gradient.sanitize();
        // "Item_00012" gives id 12. A number too long for 64 bits or above kMaxUserId gets the
        // next free id instead, so the gradient is kept.
        const int id = ok && number <= kMaxUserId ? int(number) : kNextId;
        addGradient(gradient, item.value(QStringLiteral("Name"), QString()).toString(), false, id);
    }
    updateDeleteButton();
}

void GradientLibrary::writeStore()
{
    SettingsGroupRW group = applicationGroup();
    saveState(group);
}

void GradientLibrary::Update()
{
    bool ok = false;
    // Read before loadState, which may delete the list items. The selection is then restored by
    // id, since rows can change.
    const int id = currentId(&ok);
    loadState(applicationGroup());
    if (ok) {
        OnGradientSelected(id);
    } else {
        m_currentName = newGradientName();
        m_nameEdit->setText(m_currentName);
    }
}

// Selects the row of an id and shows its name, without emitting GradientSelected or changing
// m_currentGradient. An id that is not in the list changes nothing.
void GradientLibrary::OnGradientSelected(int id)
{
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem* item = m_list->item(row);
        if (item->data(Qt::UserRole).toInt() != id)
            continue;
        // Keeps the list from announcing a selection made by code; the earlier blocking state is
        // put back afterwards in case a caller had already blocked it.
        const bool wasBlocked = m_list->blockSignals(true);
        m_list->setCurrentItem(item);
        m_list->blockSignals(wasBlocked);
        const auto it = m_entries.find(id);
        m_currentName = it != m_entries.end() ? it->second.name : QString();
        m_nameEdit->setText(m_currentName);
        updateDeleteButton();
        return;
    }
}

void GradientLibrary::ReloadLib()
{
    loadState(applicationGroup());
}

void GradientLibrary::OnItemChanged(QListWidgetItem* item)
{
    if (item) {
        const int id = item->data(Qt::UserRole).toInt();
        const auto it = m_entries.find(id);
        if (it != m_entries.end()) {
            m_currentName = it->second.name;
            // Name and gradient are updated before GradientSelected goes out, so a directly
            // connected slot that asks this widget sees the new values.
            m_currentGradient = it->second.gradient;
        } else {
            m_currentName.clear();
        }
        emit GradientSelected(id);
    } else {
        m_currentName = newGradientName();
    }
    m_nameEdit->setText(m_currentName);
    updateDeleteButton();
}

void GradientLibrary::OnNewClicked()
{
    // The empty name asks addGradient to derive one, and the new entry becomes the selected one.
    addGradient(m_currentGradient, QString(), true, kNextId);
    // The store must be written before notify, because the other widgets read it from their slot.
    // This widget receives the signal too, but finds its own stamp and returns.
    writeStore();
    emit LibraryChanged();
    if (g_signaller)
        emit g_signaller->notify();
}

void GradientLibrary::OnDeleteClicked()
{
    bool ok = false;
    const int id = currentId(&ok);
    const auto it = m_entries.find(id);
    // Presets are refused here as well as by the disabled button.
    if (!ok || id < 0 || it == m_entries.end())
        return;
    const int answer = PelorMessageBox::question(
        this, QCoreApplication::translate("Gradient", "Warning"),
        QCoreApplication::translate("Gradient", "Do you want to delete %1?").arg(it->second.name),
        QDialogButtonBox::Yes | QDialogButtonBox::No);
    if (answer != QDialogButtonBox::Yes)
        return;
    m_entries.erase(it);
    delete m_list->currentItem();
    // Removing the item can make a neighbouring row current, perhaps a preset, so the button state
    // is worked out again.
    updateDeleteButton();
    writeStore();
    emit LibraryChanged();
    if (g_signaller)
        emit g_signaller->notify();
}

// Runs at each change of the text, not only at the end of editing. It updates just the pending
// name; the stored entry is renamed when Return reaches OnNameChanged.
void GradientLibrary::OnEditFinished()
{
    if (m_nameEdit->text() != m_currentName)
        m_currentName = m_nameEdit->text();
    updateDeleteButton();
}

void GradientLibrary::OnNameChanged()
{
    bool ok = false;
    const int id = currentId(&ok);
    if (ok) {
        if (id < 0) {
            // A preset cannot be renamed: Return on one adds a user entry instead, with the typed
            // name and the current gradient, and the preset stays.
            addGradient(m_currentGradient, m_currentName, true, kNextId);
        } else if (m_entries.count(id)) {
            m_entries[id].name = m_currentName;
            m_list->currentItem()->setData(Qt::ToolTipRole, m_currentName);
        }
        updateDeleteButton();
        writeStore();
        emit LibraryChanged();
    }
    m_nameEdit->clearFocus();
}

bool GradientLibrary::exportLibrary(const QString& path, QString* error)
{
    return writeLibraryFile(path, m_entries, error);
}

// Replaces the user's gradients with those of the file rather than merging them, then saves the
// result to the store.
bool GradientLibrary::importLibrary(const QString& chosen, QString* error)
{
    // The suffix is added only when the path as chosen names no file.
    QString path = chosen;
    // With "warm" chosen and only "warm.gradlib" present, the latter is read. If neither exists
    // the path stays as chosen, so the error concerns that name.
    if (!QFile::exists(path) && !path.endsWith(QLatin1String(kSuffix), Qt::CaseInsensitive)
        && QFile::exists(path + QLatin1String(kSuffix)))
        path += QLatin1String(kSuffix);

    std::vector<FileGradient> parsed;
    // The file is parsed in full before anything is cleared, so a damaged one leaves the library
    // untouched.
    if (!readLibraryFile(path, FileMode::User, parsed, error))
        return false;

    clearLibrary();
    m_currentName = newGradientName();
    m_nameEdit->setText(m_currentName);
    // Presets go in before the file's entries, because the loop compares negative ids with the
    // presets already in the map.
    readPresets();
    for (const FileGradient& g : parsed) {
        int id = g.id;
        if (id < 0) {
            // A preset exported with the library comes back as that preset;
            // anything else under a negative id becomes a user gradient.
            const auto it = m_entries.find(id);
            if (it != m_entries.end() && it->second.name == g.name && it->second.gradient == g.gradient)
                continue;
            // A repeated id is renumbered, not overwritten: file ids 0, 5, 5, 6 become 0, 5, 6, 7,
            // since the second 5 takes 6 and the last entry then finds 6 in use.
            id = kNextId;
        } else if (id > kMaxUserId || m_entries.count(id)) {
            id = kNextId;
        }
        addGradient(g.gradient, g.name, false, id);
    }
    updateDeleteButton();
    SettingsGroupRW group = applicationGroup();
    // Stores the path as chosen, without an added suffix; the same rule finds the file again next
    // time.
    group.setValue(QLatin1String(kLastFileKey), chosen);
    saveState(group);
    emit LibraryChanged();
    return true;
}

void GradientLibrary::OnImportClicked()
{
    const QString start = applicationGroup().value(QLatin1String(kLastFileKey), QString()).toString();
    const QString path = GetOpenFileName(
        this, QCoreApplication::translate("Gradient", "Import Gradients Library"), start, fileFilter());
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    QString error;
    if (!importLibrary(path, &error))
        PelorMessageBox::critical(this, QStringLiteral("Gradients Library"),
                                  QStringLiteral("Cannot read file %1:\n%2.").arg(visibleText(path), error));
}

void GradientLibrary::OnExportClicked()
{
    SettingsGroupRW group = applicationGroup();
    const QString start = group.value(QLatin1String(kLastFileKey), QString()).toString();
    const QString path = GetSaveFileName(
        this, QCoreApplication::translate("Gradient", "Export Gradients Library"), start, fileFilter());
    if (path.isEmpty())
        return;
    // Remembered before the write, so the next dialog starts here even when the export fails.
    group.setValue(QLatin1String(kLastFileKey), path);
    QString error;
    if (!exportLibrary(path, &error))
        PelorMessageBox::critical(this, QStringLiteral("Gradients Library"),
                                  QStringLiteral("Cannot write file %1:\n%2.").arg(visibleText(path), error));
}

} // namespace Pelor::GUI
