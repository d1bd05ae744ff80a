/*
 * Builds one dialog with a checkable list for both import and export, leaving the source of the
 * names and the final action to two virtual methods. Showing the dialog fills the list from
 * ListNames() with the entries checked; OK collects the names still checked and hands them to
 * Apply(), and the box closes only when that returns true. The import side keeps its path between
 * the two steps, so the file is picked once but opened twice, first for the names and then for the
 * presets. The free functions at the end run the file dialogs and remember the picked path, which
 * gives the next start folder.
 */
#include "document/ui/PresetsDialog.h"

#include "app/Locations.h"
#include "app/PelorApplication.h"
#include "app/ProductInfo.h"
#include "app/SettingsGroup.h"
#include "app/SettingsXML.h"
#include "app/SignalsBlocker.h"
#include "app/VisibleText.h"
#include "document/core/Presets.h"
#include "gui/PelorMessageBox.h"
#include "gui/widgets/FileDialogNames.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

namespace Pelor::Document {

namespace {

const QString kLastPresetsPath = QStringLiteral("Filters/LastPresetsPath");

QString presetsFilter()
{
    return QCoreApplication::translate("Presets", "presets") + QStringLiteral(" (*.presets)");
}

QString lastPresetsSetting()
{
    // Under an application object of another class the setting reads as empty, and storing it does
    // nothing.
    auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance());
    return app ? app->settingsGroup(QString()).value(kLastPresetsPath).toString() : QString();
}

void storeLastPresetsPath(const QString& path)
{
    if (auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance()))
        app->settingsGroup(QString()).setValue(kLastPresetsPath, path);
}

QFrame* presetsDialogLine(const char* name, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QString::fromLatin1(name));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setMaximumHeight(1);
    return line;
}

} // namespace

// The object names are part of the logic: connectSlotsByName() pairs lsPresets, ckGlobal and btnOk
// with the on_... slots, so renaming one of these widgets cuts its handler. The list cannot be
// filled here, because ListNames() is pure virtual and the derived object does not exist yet; that
// waits for showEvent() or FillList().
PresetsDialog::PresetsDialog(Presets* store, bool import, QWidget* parent)
    : GUI::FileOptionsDialog(parent, 0x1d), m_store(store)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("PresetsDialog"));
    resize(320, 240);
    setMinimumSize(320, 240);
    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new QVBoxLayout;
    body->setObjectName(QStringLiteral("verticalLayout"));
    body->setSpacing(0);
    body->setContentsMargins(0, 6, 0, 6);
    outer->addLayout(body);
    auto* listBox = new QVBoxLayout;
    listBox->setObjectName(QStringLiteral("verticalLayout_3"));
    listBox->setSpacing(6);
    listBox->setContentsMargins(7, 0, 7, 3);
    body->addLayout(listBox);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lsPresets"));
    listBox->addWidget(m_list);
    m_selectAll = new QCheckBox(QCoreApplication::translate("PresetsDialog", "Select all"), this);
    m_selectAll->setObjectName(QStringLiteral("ckGlobal"));
    listBox->addWidget(m_selectAll);
    QFrame* line2 = presetsDialogLine("line_2", this);
    body->addWidget(line2);
    auto* deleteBox = new QVBoxLayout;
    deleteBox->setObjectName(QStringLiteral("verticalLayout_4"));
    deleteBox->setSpacing(6);
    deleteBox->setContentsMargins(7, 3, 7, 3);
    body->addLayout(deleteBox);
    m_deleteAll = new QCheckBox(QCoreApplication::translate("PresetsDialog", "Delete all before import"), this);
    m_deleteAll->setObjectName(QStringLiteral("chkDeleteAll"));
    m_deleteAll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    deleteBox->addWidget(m_deleteAll);
    m_action = new QGroupBox(QCoreApplication::translate("PresetsDialog", "If preset name already used, then"), this);
    m_action->setObjectName(QStringLiteral("grpAction"));
    auto* actionRow = new QHBoxLayout(m_action);
    actionRow->setObjectName(QStringLiteral("horizontalLayout_2"));
    actionRow->setSpacing(6);
    actionRow->setContentsMargins(7, 6, 7, 0);
    m_rename = new QRadioButton(QCoreApplication::translate("PresetsDialog", "Rename And Add"), m_action);
    m_rename->setObjectName(QStringLiteral("btnRename"));
    m_rename->setChecked(true);
    actionRow->addWidget(m_rename);
    m_replace = new QRadioButton(QCoreApplication::translate("PresetsDialog", "Replace"), m_action);
    m_replace->setObjectName(QStringLiteral("btnReplace"));
    m_replace->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    actionRow->addWidget(m_replace);
    body->addWidget(m_action);
    outer->addWidget(presetsDialogLine("line", this));
    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("hboxLayout"));
    buttons->setSpacing(6);
    buttons->setContentsMargins(7, 6, 7, 6);
    buttons->addItem(new QSpacerItem(0, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_ok = new QPushButton(this);
    m_ok->setObjectName(QStringLiteral("btnOk"));
    m_ok->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    buttons->addWidget(m_ok);
    auto* cancel = new QPushButton(QCoreApplication::translate("PresetsDialog", "Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    // Return takes the box's action (Import or Export, once a preset is
    // checked); Escape and the close button cancel.
    m_ok->setDefault(true);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Checking "Delete all" greys out the rename or replace choice but does not reset it;
    // on_btnOk_clicked() passes both values on.
    connect(m_deleteAll, &QCheckBox::toggled, m_action, &QGroupBox::setDisabled);
    GUI::FileOptionsDialog::addTitleBarMargin(outer, 0x20);
    // Export hides these widgets but still has them, so on_btnOk_clicked() can read them in both
    // dialogs. Hidden, they keep their first state: no deletion, and rename.
    m_deleteAll->setVisible(import);
    m_action->setVisible(import);
    line2->setVisible(import);
    setWindowTitle(QCoreApplication::translate("PresetsDialogUIClass", "User presets"));
    m_ok->setText(import ? QCoreApplication::translate("PresetsDialogUIClass", "Import")
                         : QCoreApplication::translate("PresetsDialogUIClass", "Export"));
    // Stays disabled until updateSelectAll() finds a checked entry.
    m_ok->setEnabled(false);
    // Has to come after the widgets are created and named, since it looks through the children
    // that exist at this moment.
    QMetaObject::connectSlotsByName(this);
}

PresetsDialog::~PresetsDialog() = default;

void PresetsDialog::FillList()
{
    // Setting a check state makes the list emit itemChanged, which would run updateSelectAll() for
    // entries of a half-filled list. With signals held back it runs once, at the end.
    SignalsBlocker blocker(m_list);
    m_list->clear();
    for (const QString& name : ListNames()) {
        auto* item = new QListWidgetItem(name, m_list);
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(Qt::Checked);
    }
    updateSelectAll();
}

void PresetsDialog::showEvent(QShowEvent* event)
{
    // Each show event fills the list anew, so check marks set before are lost. For import this
    // call can open the file dialog and an error box before the list itself appears.
    FillList();
    GUI::FileOptionsDialog::showEvent(event);
    // Nothing to choose: the user left the file dialog, the file gave no names, or the store has
    // no user presets. The dialog is still being shown here, so the reject waits for the next pass
    // of the event loop.
    if (m_list->count() == 0)
        QTimer::singleShot(0, this, &QDialog::reject);
}

// Derives the "Select all" box and the OK button from the entries. Changing the box here does not
// emit clicked, so on_ckGlobal_clicked() does not run in answer and there is no loop.
void PresetsDialog::updateSelectAll()
{
    const int count = m_list->count();
    int checked = 0;
    for (int i = 0; i < count; ++i)
        if (m_list->item(i)->checkState() == Qt::Checked)
            ++checked;
    // With no entries, checked and count are both 0, which the next branch would take for "all
    // checked" and enable OK, so this case comes first.
    if (count == 0) {
        m_selectAll->setTristate(false);
        m_selectAll->setCheckState(Qt::Unchecked);
        m_ok->setEnabled(false);
    } else if (checked == 0 || checked == count) {
        // A uniform list needs just two states; without this a click on the box could stop at the
        // partial state.
        m_selectAll->setTristate(false);
        m_selectAll->setCheckState(checked == count ? Qt::Checked : Qt::Unchecked);
        m_ok->setEnabled(checked == count);
    } else {
        // Setting the partial state also switches the box to tristate, so no separate call is
        // needed. With 2 of 5 entries checked the code comes here, and OK is enabled.
        m_selectAll->setCheckState(Qt::PartiallyChecked);
        m_ok->setEnabled(true);
    }
}

void PresetsDialog::on_lsPresets_itemChanged(QListWidgetItem*)
{
    updateSelectAll();
}

void PresetsDialog::on_ckGlobal_clicked()
{
    // The box has already moved to its next state when clicked arrives, so this is the state the
    // user asked for.
    Qt::CheckState state = m_selectAll->checkState();
    m_ok->setEnabled(state != Qt::Unchecked);
    // A box left tristate by a mixed list goes from partial to checked at the first click, to
    // unchecked at the second and to partial at the third. A click cannot ask for "some", so that
    // third one is turned into checked, and the box has two states from then on.
    if (state == Qt::PartiallyChecked) {
        state = Qt::Checked;
        m_selectAll->setTristate(false);
        m_selectAll->setCheckState(state);
    }
    // Without the blocker the first changed entry would run updateSelectAll(), which would put the
    // box back to partial while the loop is still working.
    SignalsBlocker blocker(m_list);
    for (int i = 0; i < m_list->count(); ++i)
        m_list->item(i)->setCheckState(state);
}

void PresetsDialog::on_btnOk_clicked()
{
    // Names are gathered in list order. When Apply() returns false the dialog stays open with its
    // check marks as they were, so the user can try again.
    std::vector<QString> names;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->checkState() == Qt::Checked)
            names.push_back(m_list->item(i)->text());
    if (Apply(names, m_replace->isChecked(), m_deleteAll->isChecked()))
        accept();
}

std::vector<QString> ImportPresetsDialog::ListNames()
{
    std::vector<QString> names;
    // The choice is kept in m_path: a second fill does not ask again, and Apply() reads the same
    // file.
    if (m_path.isEmpty())
        m_path = choosePresetsFileToOpen(this, presetsFilter());
    if (m_path.isEmpty() || !m_store)
        return names;
    SettingsXML source(m_path, true);
    if (source.status() != 0) {
        // A file that did not read is no file of another effect: the words
        // say what the settings layer found.
        const QString why = SettingsXML::lastXmlError();
        PelorMessageBox::critical(
            this, productNameTranslated(),
            QCoreApplication::translate("DocumentFilters", "The presets file cannot be read") +
                (why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(visibleText(why))));
        return names;
    }
    // Names collected before the failure are dropped, so the list stays empty and showEvent()
    // closes the dialog after the message.
    if (!m_store->ReadNames(source, names)) {
        names.clear();
        PelorMessageBox::critical(this, productNameTranslated(),
                                  QCoreApplication::translate("DocumentFilters",
                                                              "The presets file is designed for another effect"));
    }
    return names;
}

bool ImportPresetsDialog::Apply(const std::vector<QString>& names, bool replace, bool removeUserPresets)
{
    if (m_path.isEmpty() || !m_store)
        return false;
    SettingsXML source(m_path, true);
    if (m_store->Import(source, names, replace, removeUserPresets))
        return true;
    // The file changed or went since its list was read.
    PelorMessageBox::critical(this, productNameTranslated(),
                              QCoreApplication::translate("DocumentFilters", "The presets file cannot be read"));
    return false;
}

std::vector<QString> ExportPresetsDialog::ListNames()
{
    std::vector<QString> names;
    // The names shown are the store's own keys, so the checked ones go back to ExportToFile()
    // without any mapping.
    if (m_store)
        for (const QString& key : m_store->UserKeys())
            names.push_back(key);
    return names;
}

bool ExportPresetsDialog::Apply(const std::vector<QString>& names, bool, bool)
{
    if (!m_store)
        return false;
    // A name picked below stays local. After a failed save the next OK asks again, while a path
    // given through SetPath() is used for every try.
    QString path = m_path;
    if (path.isEmpty())
        path = choosePresetsFileToSave(this, QStringLiteral("%1_exported").arg(m_store->Name()), presetsFilter(),
                                       QStringLiteral(".presets"));
    // The file dialog left without a name: nothing is written, and the box
    // stays for another name or its Cancel.
    if (path.isEmpty())
        return false;
    if (m_store->ExportToFile(path, names))
        return true;
    PelorMessageBox::critical(this, productNameTranslated(),
                              QCoreApplication::translate("DocumentFilters", "The presets could not be saved to %1")
                                  .arg(QDir::toNativeSeparators(path)));
    return false;
}

QString lastPresetsFolder()
{
    // The setting holds a whole file path, and its folder is what counts: "/data/a.presets" gives
    // "/data". Without a setting the writable user presets folder is used, and an exception from
    // that lookup is turned into an empty string.
    const QString last = lastPresetsSetting();
    if (!last.isEmpty())
        return QFileInfo(last).absolutePath();
    try {
        return Locations::writable(Locations::UserPresets);
    } catch (const std::exception&) {
        return QString();
    }
}

QString choosePresetsFileToOpen(QWidget* parent, const QString& filter)
{
    QString path = Pelor::GUI::GetOpenFileName(
        parent, QCoreApplication::translate("PresetsDialogUIClass", "Import presets"), lastPresetsFolder(), filter);
    if (path.isEmpty())
        return QString();
    // The path is stored with "/" separators and before anyone has read the file, so even a file
    // that turns out unreadable sets the next start folder.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    storeLastPresetsPath(path);
    return path;
}

QString normalisePresetsSaveName(const QString& chosen, const QString& extension)
{
    // Dots go before the extension is tested. With the extension ".presets", " My.set.. " becomes
    // "My.set.presets", "a.presets." becomes "a.presets" and not "a.presets..presets", and
    // "a.PRESETS" stays as it is.
    QString path = chosen.trimmed();
    while (path.endsWith(QLatin1Char('.')))
        path.chop(1);
    if (!path.toLower().endsWith(extension.toLower()))
        path += extension;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

QString choosePresetsFileToSave(QWidget* parent, const QString& defaultName, const QString& filter,
                                const QString& extension)
{
    QString start = lastPresetsFolder();
    // The folder and the suggested name are joined by hand, so a folder that already ends with a
    // separator, such as a root, must not get a second one.
    if (!start.endsWith(QLatin1Char('/')) && !start.endsWith(QLatin1Char('\\')))
        start += QLatin1Char('/');
    start += defaultName;
    const QString chosen = Pelor::GUI::GetSaveFileName(
        parent, QCoreApplication::translate("PresetsDialogUIClass", "Export presets"), start, filter);
    if (chosen.isEmpty())
        return QString();
    // The cleaned name is the one both remembered and returned, so the setting agrees with the
    // path the caller writes to.
    const QString path = normalisePresetsSaveName(chosen, extension);
    storeLastPresetsPath(path);
    return path;
}

} // namespace Pelor::Document
