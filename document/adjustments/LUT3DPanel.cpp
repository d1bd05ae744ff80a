/*
 * Builds the form for a 3D LUT adjustment and carries out its actions: choosing, importing,
 * exporting, deleting, creating and editing tables, and picking the interpolation method. The
 * user's choices go into the working set m_params, and DefferedUpdate announces them; ReadWorking
 * and WriteWorking carry that set from and to an adjustment. The combo box mirrors the library,
 * with the full library name as item data. When the catalogue gains tables, FillList must run
 * before SelectCurrent, because SelectCurrent looks the working name up in the list and resets the
 * working set if it is not there.
 */
#include "document/adjustments/LUT3DPanel.h"

#include "app/Locations.h"
#include "app/PelorApplication.h"
#include "app/ProductInfo.h"
#include "app/SettingsGroup.h"
#include "app/SignalsBlocker.h"
#include "app/VisibleText.h"
#include "document/adjustments/LUT3DEditor.h"
#include "document/adjustments/LUT3DLibrary.h"
#include "document/core/Log.h"
#include "gui/PelorMessageBox.h"
#include "gui/style/StyleResources.h"
#include "gui/widgets/FloatingLUT.h"
#include "gui/widgets/PopupDialog.h"
#include "gui/widgets/FileDialogNames.h"
#include "app/SaveFileCommit.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QScreen>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

namespace Pelor::Document {

namespace {

// Holds the path of a file, not of a folder. Import and export share it, and both take its folder
// with absolutePath, so "/a/b.cube" opens the dialog in "/a".
const QString kLutPanelLastPath = QStringLiteral("Filters/LastLUTsPath");
const QString kLutPanelGeometry = QStringLiteral("Filters/LastLUTsGeometry");

QString lutPanelText(const char* text, const char* context = "DocumentFilters")
{
    return QCoreApplication::translate(context, text);
}

// Gives an empty string both when nothing was stored and when the application object is not a
// PelorApplication; callers then start from the documents folder.
QString lutPanelSetting()
{
    auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance());
    return app ? app->settingsGroup(QString()).value(kLutPanelLastPath).toString() : QString();
}

void lutPanelStoreSetting(const QString& path)
{
    if (auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance()))
        app->settingsGroup(QString()).setValue(kLutPanelLastPath, path);
}

QString lutPanelDocuments()
{
    try {
        return Locations::locate(Locations::UserDocuments, QStringLiteral("/"));
    } catch (const std::exception&) {
        // A folder that cannot be located only costs the dialog its starting place, so the
        // exception ends here with an empty path.
        return QString();
    }
}

// Copies a file through a save-file: the target, existing or not, is
// replaced only once every byte was written.
bool lutPanelCopyReplacing(const QString& source, const QString& target)
{
    // The target's folder must exist already, as QSaveFile does not create it; OnImport_clicked
    // makes it beforehand.
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk;
    // Reads up to 1 MiB at a time, so a file of 2.5 MiB takes three writes. A short write cancels
    // the save-file and leaves the target as it was.
    while (!(chunk = in.read(1 << 20)).isEmpty()) {
        if (out.write(chunk) != chunk.size()) {
            out.cancelWriting();
            return false;
        }
    }
    // read() returns an empty array at the end of the file and on an error alike, so the error
    // state has to tell them apart before the commit; otherwise a truncated copy could replace the
    // target.
    if (in.error() != QFileDevice::NoError) {
        out.cancelWriting();
        return false;
    }
    return commitWhole(out);
}

// Keeps the enclosing popup open while a dialog of the panel runs; gives
// the panel's window the focus back on every way out.
class LutPanelPopupGuard {
public:
    // Walks up from the panel's parent to the nearest PopupDialog and sets its dynamic property
    // "IgnoreAll". Without such an ancestor, m_popup stays null and just the focus is handled.
    explicit LutPanelPopupGuard(QWidget* panel)
        : m_panel(panel)
    {
        for (QWidget* w = panel ? panel->parentWidget() : nullptr; w; w = w->parentWidget()) {
            if (auto* popup = qobject_cast<GUI::PopupDialog*>(w)) {
                m_popup = popup;
                popup->setProperty("IgnoreAll", true);
                break;
            }
        }
    }
    ~LutPanelPopupGuard()
    {
        // The panel's window is activated while the popup still carries "IgnoreAll"; the property
        // is cleared afterwards.
        if (m_panel)
            m_panel->activateWindow();
        // An invalid QVariant removes a dynamic property altogether, rather than setting it to
        // false.
        if (m_popup)
            m_popup->setProperty("IgnoreAll", QVariant());
    }
    // A copy would clear the property when it is destroyed, while the first guard is still in use.
    LutPanelPopupGuard(const LutPanelPopupGuard&) = delete;
    LutPanelPopupGuard& operator=(const LutPanelPopupGuard&) = delete;

private:
    // Neither widget is owned. Both are plain pointers used again in the destructor, so panel and
    // popup must outlive the guard.
    QWidget* m_panel = nullptr;
    QWidget* m_popup = nullptr;
};

} // namespace

BaseAutomationUI* Adjustment_LUT3D::CreateUI(Scriptable* owner)
{
    return new Adj_LUT3D_UI(owner);
}

// Returns a modifiable reference to one static set shared by the panels: replacing a function in
// it changes the dialogs of all of them. The initialisers follow the member order of Dialogs,
// which the calls below use as openFiles, saveFile, askOverride and showError.
Adj_LUT3D_UI::Dialogs& Adj_LUT3D_UI::DialogHooks()
{
    static Dialogs hooks{
        [](QWidget* parent, const QString& caption, const QString& folder, const QString& filter) {
            return Pelor::GUI::GetOpenFileNames(parent, caption, folder, filter);
        },
        [](QWidget* parent, const QString& caption, const QString& path, const QString& filter) {
            return Pelor::GUI::GetSaveFileName(parent, caption, path, filter);
        },
        [](QWidget* parent, const QString& text) {
            // Any answer other than Yes counts as a refusal.
            return PelorMessageBox::question(parent, productNameTranslated(), text,
                                             QDialogButtonBox::Yes | QDialogButtonBox::No) == QDialogButtonBox::Yes;
        },
        [](QWidget* parent, const QString& text) {
            PelorMessageBox::critical(parent, productNameTranslated(), text, QDialogButtonBox::Ok);
        }};
    return hooks;
}

Adj_LUT3D_UI::Adj_LUT3D_UI(Scriptable* owner)
    : AdjustmentPanel(owner, 14)
{
}

Adj_LUT3D_UI::~Adj_LUT3D_UI() = default;

// Creates the widgets first, then sets their texts through retranslate, fills the list and
// connects the buttons. The selection is left to SelectCurrent, which Started calls. The result is
// null because no PresetsUI is made here.
PresetsUI* Adj_LUT3D_UI::BuildForm()
{
    setObjectName(QStringLiteral("Adj_LUT3D_UIClass"));
    resize(265, 136);
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 2, 0, 0);
    auto* top = new QVBoxLayout;
    top->setSpacing(2);
    top->setContentsMargins(7, 0, 7, 4);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("label"));
    top->addWidget(m_label);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    m_cbLUTs = new QComboBox(this);
    m_cbLUTs->setObjectName(QStringLiteral("cbLUTs"));
    m_cbLUTs->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_bnExport = new QToolButton(this);
    m_bnExport->setObjectName(QStringLiteral("bnExport"));
    m_bnImport = new QToolButton(this);
    m_bnImport->setObjectName(QStringLiteral("bnImport"));
    m_bnDelete = new QToolButton(this);
    m_bnDelete->setObjectName(QStringLiteral("bnDelete"));
    row->addWidget(m_cbLUTs);
    row->addWidget(m_bnExport);
    row->addWidget(m_bnImport);
    row->addWidget(m_bnDelete);
    top->addLayout(row);
    outer->addLayout(top);
    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    outer->addWidget(line);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("sStatus"));
    m_status->setMinimumHeight(30);
    m_status->setWordWrap(true);
    m_status->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    outer->addWidget(m_status);
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("boxEditLUT"));
    auto* boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(7, 4, 7, 5);
    boxLayout->setSpacing(6);
    m_btnNewLUT = new QPushButton(box);
    m_btnNewLUT->setObjectName(QStringLiteral("btnNewLUT"));
    m_btnEditLUT = new QPushButton(box);
    m_btnEditLUT->setObjectName(QStringLiteral("btnEditLUT"));
    // This expanding spacer and its twin after the buttons share the spare width, which keeps the
    // pair centred.
    boxLayout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    boxLayout->addWidget(m_btnNewLUT);
    boxLayout->addWidget(m_btnEditLUT);
    boxLayout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    outer->addWidget(box);
    m_methodBox = new QWidget(this);
    m_methodBox->setObjectName(QStringLiteral("methodBox"));
    auto* methodLayout = new QHBoxLayout(m_methodBox);
    methodLayout->setContentsMargins(7, 0, 7, 0);
    methodLayout->setSpacing(6);
    m_methodLabel = new QLabel(m_methodBox);
    m_methodLabel->setObjectName(QStringLiteral("label_2"));
    m_radioTrilinear = new QRadioButton(m_methodBox);
    m_radioTrilinear->setObjectName(QStringLiteral("radioTrilinear"));
    m_radioTetrahedral = new QRadioButton(m_methodBox);
    m_radioTetrahedral->setObjectName(QStringLiteral("radioTetrahedral"));
    // Matches the state that ResetWorking and a newly chosen table lead to, where Trilinear is
    // false.
    m_radioTetrahedral->setChecked(true);
    methodLayout->addWidget(m_methodLabel);
    methodLayout->addWidget(m_radioTrilinear);
    methodLayout->addWidget(m_radioTetrahedral);
    methodLayout->addStretch(1);
    outer->addWidget(m_methodBox);
    // The focus chain begins at the method buttons, although they sit at the bottom of the form,
    // and then goes on from the list to the buttons.
    setTabOrder(m_radioTrilinear, m_radioTetrahedral);
    setTabOrder(m_radioTetrahedral, m_cbLUTs);
    setTabOrder(m_cbLUTs, m_bnExport);
    setTabOrder(m_bnExport, m_bnImport);
    setTabOrder(m_bnImport, m_bnDelete);
    setTabOrder(m_bnDelete, m_btnNewLUT);
    setTabOrder(m_btnNewLUT, m_btnEditLUT);
    retranslate();

    m_bnImport->setEnabled(true);
    // Export and Delete start disabled, as does Edit below, until UpdateControls finds a table in
    // m_params.
    m_bnExport->setEnabled(false);
    m_bnDelete->setEnabled(false);
    Style::setButtonIcon(m_bnExport, "components/save", "None", QSize());
    Style::setButtonIcon(m_bnImport, "components/load", "None", QSize());
    Style::setButtonIcon(m_bnDelete, "components/delete", "None", QSize());
    connect(m_bnImport, &QToolButton::clicked, this, &Adj_LUT3D_UI::OnImport_clicked);
    connect(m_bnExport, &QToolButton::clicked, this, &Adj_LUT3D_UI::OnExport_clicked);
    connect(m_bnDelete, &QToolButton::clicked, this, &Adj_LUT3D_UI::OnBnDelete_clicked);
    m_cbLUTs->setInsertPolicy(QComboBox::NoInsert);
    m_cbLUTs->setEditable(false);
    FillList();
    // activated is emitted for a choice by the user, not for setCurrentIndex, so selecting an item
    // from code does not run the handler.
    connect(m_cbLUTs, QOverload<int>::of(&QComboBox::activated), this, &Adj_LUT3D_UI::OnCbLUTs_activated);
    m_status->hide();
    m_btnEditLUT->setEnabled(false);
    connect(m_btnEditLUT, &QPushButton::clicked, this, &Adj_LUT3D_UI::On_btnEditLUT_clicked);
    connect(m_btnNewLUT, &QPushButton::clicked, this, &Adj_LUT3D_UI::On_btnNewLUT_clicked);
    m_methodGroup = new QButtonGroup(this);
    m_methodGroup->addButton(m_radioTrilinear);
    m_methodGroup->addButton(m_radioTetrahedral);
    // buttonClicked likewise reports clicks and not setChecked, so ShowWorking does not come back
    // here as a change of method.
    connect(m_methodGroup, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this,
            &Adj_LUT3D_UI::OnMethodClicked);
    return nullptr;
}

void Adj_LUT3D_UI::retranslate()
{
    // m_label is the first widget BuildForm makes, so a null pointer means that there is no form
    // to translate yet.
    if (!m_label)
        return;
    const char* ctx = "Adj_LUT3D_UIClass";
    m_label->setText(QCoreApplication::translate(ctx, "LUTs"));
    // "LUT" is the source text; the third argument just tells translators which use is meant and
    // is not displayed. The text shows while the current index is -1.
    const QString placeholder = QCoreApplication::translate(ctx, "LUT", "Choose 3DLUT file");
    // Property names are case-sensitive, so this is a dynamic property apart from Qt's own
    // placeholderText, which the next line sets.
    m_cbLUTs->setProperty("PlaceholderText", placeholder);
    m_cbLUTs->setPlaceholderText(placeholder);
    m_bnExport->setToolTip(QCoreApplication::translate(ctx, "Export LUT"));
    m_bnImport->setToolTip(QCoreApplication::translate(ctx, "Import LUT"));
    m_bnDelete->setToolTip(QCoreApplication::translate(ctx, "Delete LUT"));
    m_btnNewLUT->setText(QCoreApplication::translate(ctx, "Create"));
    m_btnEditLUT->setText(QCoreApplication::translate(ctx, "Edit"));
    m_methodBox->setToolTip(QCoreApplication::translate(ctx, "Interpolation method"));
    m_methodLabel->setText(QCoreApplication::translate(ctx, "Method"));
    m_radioTrilinear->setText(QCoreApplication::translate(ctx, "Trilinear"));
    m_radioTetrahedral->setText(QCoreApplication::translate(ctx, "Tetrahedral"));
}

// An adjustment of another type leaves the working set unchanged. The table is shared with the
// adjustment, not duplicated.
void Adj_LUT3D_UI::ReadWorking(const Adjustment& adjustment)
{
    if (const auto* lut = dynamic_cast<const Adjustment_LUT3D*>(&adjustment))
        m_params = lut->params;
}

void Adj_LUT3D_UI::WriteWorking(Adjustment& adjustment) const
{
    if (auto* lut = dynamic_cast<Adjustment_LUT3D*>(&adjustment))
        lut->params = m_params;
}

// Compares name, revision and method but not the tables. New file content under an unchanged name
// is therefore seen as a change only if Revision differs, which is why OnImport_clicked raises it.
bool Adj_LUT3D_UI::WorkingEquals(const Adjustment& adjustment) const
{
    const auto* lut = dynamic_cast<const Adjustment_LUT3D*>(&adjustment);
    return lut && lut->params.Name == m_params.Name && lut->params.Revision == m_params.Revision &&
           lut->params.Trilinear == m_params.Trilinear;
}

void Adj_LUT3D_UI::ResetWorking()
{
    m_params = Adjustment_LUT3D::sParams();
}

// Brings just the method buttons in line with m_params; the list and the other buttons belong to
// SelectCurrent and UpdateControls.
void Adj_LUT3D_UI::ShowWorking()
{
    const SignalsBlocker blocker({m_radioTrilinear, m_radioTetrahedral});
    if (m_params.Trilinear)
        m_radioTrilinear->setChecked(true);
    else
        m_radioTetrahedral->setChecked(true);
}

// Needs the list that BuildForm filled. The plane stored here is the one RunEditor hands to the
// editor; without a workspace or a plane, m_sourcePlane keeps its value.
void Adj_LUT3D_UI::Started()
{
    SelectCurrent();
    if (Workspace()) {
        const DataStorage::PixelPlane::ptr_t plane = Workspace()->ValidateSceneGraph(2);
        if (plane)
            m_sourcePlane = *plane;
    }
}

void Adj_LUT3D_UI::FillList()
{
    // Clearing and refilling moves the current index, and the blocker keeps these changes from
    // being signalled.
    const SignalsBlocker blocker(m_cbLUTs);
    m_cbLUTs->clear();
    LUT3DLibrary* library = LUT3DLibrary::Instance();
    if (!library)
        return;
    bool afterShared = false;
    for (const auto& entry : library->Entries()) {
        const QString& name = entry.first;
        if (name.startsWith(QLatin1Char('.'))) {
            afterShared = true;
            // The text drops the marking dot but the data keeps it: ".Film.cube" is shown as
            // "Film.cube", and the shared and the user table of that name remain distinct.
            m_cbLUTs->addItem(QIcon(), name.mid(1), name);
        } else {
            // The separator goes in when a user table follows a shared one, so a list with one
            // kind alone gets none.
            if (afterShared) {
                m_cbLUTs->insertSeparator(m_cbLUTs->count());
                afterShared = false;
            }
            m_cbLUTs->addItem(QIcon(), name, name);
        }
    }
}

// Finds the item of m_params.Name, loads its table and updates the buttons. A name that is not
// listed resets the working set to its defaults, so the list must be current before this is
// called.
void Adj_LUT3D_UI::SelectCurrent()
{
    int index = -1;
    if (!m_params.Name.isEmpty()) {
        for (int i = 0; i < m_cbLUTs->count(); ++i) {
            const QVariant data = m_cbLUTs->itemData(i);
            // Separators carry no item data, so isValid passes over them.
            if (data.isValid() && data.toString() == m_params.Name) {
                index = i;
                break;
            }
        }
    }
    if (index != m_cbLUTs->currentIndex()) {
        const SignalsBlocker blocker(m_cbLUTs);
        m_cbLUTs->setCurrentIndex(index);
    }
    if (index < 0)
        ResetWorking();
    else
        LUT3DLibrary::LoadTable(m_params);
    UpdateControls();
}

// Tests whether there is a table object, not whether it has data. A file that could not be read
// still yields a table, whose ErrorText goes to the status label. Shared tables cannot be deleted,
// so a leading dot keeps Delete disabled.
void Adj_LUT3D_UI::UpdateControls()
{
    const bool table = bool(m_params.Table);
    m_bnExport->setEnabled(table);
    m_btnEditLUT->setEnabled(table);
    m_bnDelete->setEnabled(table && !m_params.Name.startsWith(QLatin1Char('.')));
    if (table)
        m_status->setText(m_params.Table->ErrorText);
    else
        m_status->setText(lutPanelText("Empty LUT"));
}

void Adj_LUT3D_UI::OnCbLUTs_activated(int index)
{
    QString chosen;
    if (index >= 0) {
        const QVariant data = m_cbLUTs->itemData(index);
        if (data.isValid())
            chosen = data.toString();
    }
    // Choosing the same table again changes nothing and so keeps the method the user picked.
    if (chosen == m_params.Name)
        return;
    m_params.Name = chosen;
    // Load returns at once when the parameters already have data, so without this reset the old
    // table would stay under the new name.
    m_params.Table.reset();
    LUT3DLibrary::LoadTable(m_params);
    UpdateControls();
    // Set after loading, because a successful load overwrites the whole set. A newly chosen table
    // thus starts with the tetrahedral method.
    m_params.Trilinear = false;
    {
        const SignalsBlocker blocker(m_radioTetrahedral);
        m_radioTetrahedral->setChecked(true);
    }
    emit DefferedUpdate();
}

void Adj_LUT3D_UI::OnMethodClicked(QAbstractButton* button)
{
    const bool trilinear = button == m_radioTrilinear;
    if (trilinear == m_params.Trilinear)
        return;
    m_params.Trilinear = trilinear;
    // Without a table name the choice is remembered, but there is nothing to recompute.
    if (!m_params.Name.isEmpty())
        emit DefferedUpdate();
}

// Copies the chosen files into the user folder and registers them. The first one that gets through
// becomes the working table; later ones are just added to the list. With a.cube and b.cube chosen
// and the replacement of a.cube declined, b.cube is selected.
void Adj_LUT3D_UI::OnImport_clicked()
{
    const LutPanelPopupGuard guard(this);
    LUT3DLibrary* library = LUT3DLibrary::Instance();
    if (!library)
        return;
    QString last = lutPanelSetting();
    const QString folder = last.isEmpty() ? lutPanelDocuments() : QFileInfo(last).absolutePath();
    const QString filter = lutPanelText("3D LUTs", "Adjustment_LUT3D") + QStringLiteral(" (*.cube *.3dl)");
    const QStringList files = DialogHooks().openFiles(this, lutPanelText("Import LUT"), folder, filter);
    if (files.isEmpty())
        return;
    lutPanelStoreSetting(QString(files.first()).replace(QLatin1Char('\\'), QLatin1Char('/')));
    // Kept for the test at the end, as loading the imported table overwrites both values in
    // m_params.
    const QString nameBefore = m_params.Name;
    const int revisionBefore = m_params.Revision;
    bool imported = false;
    for (const QString& source : files) {
        const QString fileName = QFileInfo(source).fileName();
        // A leading dot is refused here although ValidName allows it, because the library would
        // take such a name for a shared table.
        if (!LUT3DLibrary::ValidName(fileName) || fileName.startsWith(QLatin1Char('.'))) {
            qCWarning(logCategory()) << "3D LUT import: refused file name" << fileName;
            continue;
        }
        const QString target =
            QString(library->UserFolder() + QLatin1Char('/') + fileName).replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (QFileInfo::exists(target)) {
            // Declining skips this file alone, whereas a failed copy further down ends the whole
            // import.
            if (!DialogHooks().askOverride(
                    this, lutPanelText("3D LUT \"%1\"\nalready exist, override ?").arg(visibleText(target))))
                continue;
        } else {
            QDir().mkpath(QFileInfo(target).absolutePath());
        }
        // The old file goes only when the new one is complete.
        if (!lutPanelCopyReplacing(source, target)) {
            DialogHooks().showError(
                this,
                lutPanelText("Error copy the LUT file to:\n\"%1\"").arg(visibleText(QFileInfo(target).absolutePath())));
            return;
        }
        if (!imported) {
            m_params.Name = fileName;
            // Makes SelectCurrent load the imported file instead of keeping the table in hand.
            m_params.Table.reset();
        }
        imported = true;
        // Registering a name that exists replaces its entry with an unloaded one, so the next load
        // reads the new content.
        library->AddFile(fileName);
    }
    if (!imported)
        return;
    FillList();
    SelectCurrent();
    // Must follow SelectCurrent, where loading sets Revision to 0. Importing over the table in
    // use, with revision 0 before, ends at 1, and WorkingEquals then reports a difference.
    if (m_params.Name == nameBefore)
        m_params.Revision = revisionBefore + 1;
    emit DefferedUpdate();
}

// Copies the library's file byte for byte; the working table in memory is not written out.
void Adj_LUT3D_UI::OnExport_clicked()
{
    const LutPanelPopupGuard guard(this);
    LUT3DLibrary* library = LUT3DLibrary::Instance();
    if (!library || m_params.Name.isEmpty())
        return;
    const QString source = library->PathOf(m_params.Name);
    if (source.isEmpty() || !QFileInfo::exists(source))
        return;
    QString last = lutPanelSetting();
    QString folder = QFileInfo(last.isEmpty() ? lutPanelDocuments() : last).absolutePath();
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    // Takes the ending with its letter case from the source: "Film.CUBE" gives ".CUBE".
    const QString ext = QLatin1Char('.') + source.mid(source.lastIndexOf(QLatin1Char('.')) + 1);
    const QString filter = lutPanelText("3D LUTs", "Adjustment_LUT3D") + QStringLiteral(" (*%1)").arg(ext);
    QString chosen =
        DialogHooks().saveFile(this, lutPanelText("Export LUT"), folder + QFileInfo(source).fileName(), filter);
    if (chosen.isEmpty())
        return;
    // The copy keeps the format of its source, so its ending has to match, as the library's reader
    // goes by the ending. For a ".cube" source, "out" becomes "out.cube", "out.CUBE" stays, and
    // "out.3dl" becomes "out.3dl.cube".
    if (!chosen.endsWith(ext, Qt::CaseInsensitive))
        chosen += ext;
    chosen.replace(QLatin1Char('\\'), QLatin1Char('/'));
    lutPanelStoreSetting(chosen);
    // The file dialog confirmed an existing file: it is replaced, through a
    // save-file, so a failed copy keeps it as it was.
    if (!lutPanelCopyReplacing(source, chosen))
        DialogHooks().showError(this, lutPanelText("Error copy the LUT file to:\n\"%1\"").arg(visibleText(chosen)));
}

void Adj_LUT3D_UI::OnBnDelete_clicked()
{
    if (m_params.Name.isEmpty() || m_params.Name.startsWith(QLatin1Char('.'))) {
        m_bnDelete->setEnabled(false);
        return;
    }
    {
        const SignalsBlocker blocker(m_cbLUTs);
        const int current = m_cbLUTs->currentIndex();
        if (current >= 0) {
            const bool wasLast = current == m_cbLUTs->count() - 1;
            m_cbLUTs->removeItem(current);
            // If the last user table goes, the separator before it would be left at the end. With
            // a shared table, a separator and one user table, removing index 2 of 3 leaves the
            // separator last; its empty text identifies it.
            if (wasLast && m_cbLUTs->count() > 0 && m_cbLUTs->itemText(m_cbLUTs->count() - 1).isEmpty())
                m_cbLUTs->removeItem(m_cbLUTs->count() - 1);
        }
        m_cbLUTs->setCurrentIndex(-1);
    }
    // Comes before ResetWorking, which clears the name that is needed here.
    if (LUT3DLibrary* library = LUT3DLibrary::Instance())
        library->Remove(m_params.Name);
    ResetWorking();
    UpdateControls();
    emit DefferedUpdate();
}

// The editor has already written to m_params, so the method buttons are refreshed and no
// DefferedUpdate is emitted.
void Adj_LUT3D_UI::OnLutEditUpdated()
{
    ShowWorking();
}

void Adj_LUT3D_UI::On_btnEditLUT_clicked()
{
    if (m_params.Name.isEmpty()) {
        m_btnEditLUT->setEnabled(false);
        return;
    }
    RunEditor(false);
}

void Adj_LUT3D_UI::On_btnNewLUT_clicked()
{
    RunEditor(true);
}

// Runs the editor modally inside a floating frame. With create false, accepting under a new name
// counts as a rename and removes the old table; with create true, the old one stays.
void Adj_LUT3D_UI::RunEditor(bool create)
{
    const QString nameBefore = m_params.Name;
    const LutPanelPopupGuard guard(this);
    // The editor writes its tables into the working parameters; the
    // document follows once it was accepted.
    auto* editor = new Adj_LUTedit_UI(create, nullptr);
    editor->setWindowFlag(Qt::FramelessWindowHint);
    // The editor receives pointers to members of this panel, so the panel must exist until exec
    // returns.
    editor->Setup(&m_params, &m_sourcePlane);
    editor->setAttribute(Qt::WA_TranslucentBackground);
    QWidget* top = this;
    while (top->parentWidget())
        top = top->parentWidget();
    auto* floating = new GUI::FloatingLUT(top);
    floating->addWidget(editor);
    floating->setTitle(editor->windowTitle());
    floating->setMoving(false);
    auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance());
    const QByteArray geometry =
        app ? app->settingsGroup(QString()).value(kLutPanelGeometry).toByteArray() : QByteArray();
    // No stored geometry, or one that Qt rejects, leads to the centre of the screen. The +1 rounds
    // halves up: on a screen 1920 wide with left edge 0, a hint of 401 gives (1920 - 401 + 1) / 2
    // = 760.
    if (geometry.isEmpty() || !floating->restoreGeometry(geometry)) {
        if (QScreen* screen = floating->screen()) {
            const QRect area = screen->geometry();
            const QSize hint = floating->sizeHint();
            floating->move(area.left() + (area.width() - hint.width() + 1) / 2,
                           area.top() + (area.height() - hint.height() + 1) / 2);
        }
    }
    floating->raise();
    floating->show();
    connect(editor, &Adj_LUTedit_UI::DefferedUpdate, this, &Adj_LUT3D_UI::OnLutEditUpdated);
    const int result = editor->exec();
    disconnect(editor, &Adj_LUTedit_UI::DefferedUpdate, this, &Adj_LUT3D_UI::OnLutEditUpdated);
    // Stored before the result is looked at, so a cancelled editor also keeps its place and size.
    if (app)
        app->settingsGroup(QString()).setValue(kLutPanelGeometry, floating->saveGeometry());
    floating->hide();
    floating->deleteLater();
    editor->deleteLater();
    if (result != QDialog::Accepted)
        return;
    emit DefferedUpdate();
    // Editing "a.cube" and accepting it as "b.cube" deletes a.cube. If the old name is a shared
    // one, Remove refuses it, so the installed table stays beside the user's edited one.
    if (!create && m_params.Name != nameBefore) {
        if (LUT3DLibrary* library = LUT3DLibrary::Instance())
            library->Remove(nameBefore);
    }
    // Rebuilds the list from the changed catalogue first, so that SelectCurrent can find the name
    // the editor left in m_params.
    FillList();
    SelectCurrent();
}

} // namespace Pelor::Document
