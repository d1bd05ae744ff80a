/*
 * Runs one dialog in two modes: export writes the checked presets to a file, import shows those
 * read from a file and leaves taking them over to the caller. presets_ holds the data and
 * presetList_ shows one row for each entry in the same order, so a row number serves as the index
 * into both. loadFile fills the two in import mode; for an export the caller sets style and
 * presets first, and the first showEvent fills the list. The row check marks, the "Select all" box
 * and the OK button are kept in agreement by syncCheckBox and on_ckGlobal_clicked.
 */
#include "filter/window/PresetsUI.h"

#include "app/Locations.h"
#include "app/VisibleText.h"
#include "filter/window/PluginUISupport.h"
#include "filter/window/PresetList.h"
#include "gui/PelorMessageBox.h"
#include "gui/widgets/FileDialogNames.h"
#include "app/SaveFileCommit.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

using namespace Pelor::WindowSupport;

namespace {

// Looks the text up under the dialog's class name as translation context; a text moved to another
// context loses its translation.
QString presetsText(const char* text) { return QCoreApplication::translate("PresetsUIClass", text); }

QFrame* plainLine(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

QString fileFilter() { return QCoreApplication::translate("Canvora", "Canvora preset") + QStringLiteral(" (*.canvora)"); }

} // namespace

PresetsUI::PresetsUI(bool importMode, QWidget* parent)
    : FileOptionsDialog(parent, 29)
    , import_(importMode)
{
    // Must come first: it creates the widgets that the rest of the constructor sets up and
    // connects.
    buildForm();
    for (QWidget* w : {static_cast<QWidget*>(chkDeleteAll_), static_cast<QWidget*>(grpAction_)})
        w->setVisible(import_);
    setWindowTitle(QCoreApplication::translate("PluginUIClass", "User presets"));
    btnOk_->setText(import_ ? presetsText("Import") : presetsText("Export"));
    // Stays off until syncCheckBox finds at least one checked preset.
    btnOk_->setEnabled(false);
    connect(presetList_, &QListWidget::itemChanged, this, &PresetsUI::on_presetList_itemChanged);
    // Bound to clicked, which Qt sends for the user's clicks but not for setCheckState, so
    // syncCheckBox can set the box without setting off a change of all rows.
    connect(ckGlobal_, &QCheckBox::clicked, this, &PresetsUI::on_ckGlobal_clicked);
    connect(btnOk_, &QPushButton::clicked, this, &PresetsUI::on_btnOk_clicked);
    connect(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);
    // The toggled value goes straight into setDisabled: ticking "Delete all before import" greys
    // out the choice for names already in use, and clearing it brings the choice back.
    connect(chkDeleteAll_, &QCheckBox::toggled, grpAction_, &QWidget::setDisabled);
}

PresetsUI::~PresetsUI() = default;

void PresetsUI::buildForm()
{
    setObjectName(QStringLiteral("PresetsUIClass"));
    resize(330, 300);
    setMinimumSize(330, 300);
    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    outer->setSpacing(1);
    outer->setContentsMargins(0, 0, 0, 0);
    // Has no parent yet; outer takes it over in addLayout below.
    auto* rows = new QVBoxLayout;
    rows->setObjectName(QStringLiteral("verticalLayout"));
    rows->setSpacing(6);
    rows->setContentsMargins(7, 6, 7, 6);

    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("boxAlgorithm"));
    auto* styleRow = new QHBoxLayout(box);
    styleRow->setSpacing(4);
    styleRow->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(presetsText("Style:"), box);
    label->setObjectName(QStringLiteral("labelStr2"));
    labelAlgorithm_ = new QLabel(box);
    labelAlgorithm_->setObjectName(QStringLiteral("labelAlgorithm"));
    for (QLabel* l : {label, labelAlgorithm_}) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        styleRow->addWidget(l);
    }
    styleRow->addStretch();
    rows->addWidget(box);

    presetList_ = new QListWidget(this);
    presetList_->setObjectName(QStringLiteral("presetList"));
    rows->addWidget(presetList_);
    ckGlobal_ = new QCheckBox(presetsText("Select all"), this);
    ckGlobal_->setObjectName(QStringLiteral("ckGlobal"));
    rows->addWidget(ckGlobal_);
    QFrame* line2 = plainLine(this);
    line2->setObjectName(QStringLiteral("line_2"));
    // Hidden here and not in the constructor, because no member keeps this line. import_ is
    // already set when buildForm runs.
    line2->setVisible(import_);
    rows->addWidget(line2);
    chkDeleteAll_ = new QCheckBox(presetsText("Delete all before import"), this);
    chkDeleteAll_->setObjectName(QStringLiteral("chkDeleteAll"));
    rows->addWidget(chkDeleteAll_);
    grpAction_ = new QGroupBox(presetsText("If preset name already used, then"), this);
    grpAction_->setObjectName(QStringLiteral("grpAction"));
    auto* actionRow = new QHBoxLayout(grpAction_);
    actionRow->setSpacing(2);
    actionRow->setContentsMargins(6, 2, 2, 2);
    btnRename_ = new QRadioButton(presetsText("Rename And Add"), grpAction_);
    btnRename_->setObjectName(QStringLiteral("btnRename"));
    // One of the two is chosen from the start, and as radio buttons of one parent they exclude
    // each other, so there is always an answer for a name in use.
    btnRename_->setChecked(true);
    btnReplace_ = new QRadioButton(presetsText("Replace"), grpAction_);
    btnReplace_->setObjectName(QStringLiteral("btnReplace"));
    actionRow->addWidget(btnRename_);
    actionRow->addWidget(btnReplace_);
    rows->addWidget(grpAction_);
    outer->addLayout(rows);

    QFrame* line = plainLine(this);
    line->setObjectName(QStringLiteral("line"));
    outer->addWidget(line);
    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("hboxLayout"));
    buttons->setSpacing(4);
    buttons->setContentsMargins(7, 6, 7, 6);
    buttons->addStretch();
    btnOk_ = new QPushButton(this);
    btnOk_->setObjectName(QStringLiteral("btnOk"));
    btnCancel_ = new QPushButton(presetsText("Cancel"), this);
    btnCancel_->setObjectName(QStringLiteral("btnCancel"));
    // Return takes the box's action (Import or Export, once a preset is
    // checked); Escape and the close button cancel.
    btnOk_->setDefault(true);
    buttons->addWidget(btnOk_);
    buttons->addWidget(btnCancel_);
    outer->addLayout(buttons);
    addTitleBarMargin(outer, 29);
}

QString PresetsUI::styleName(int mode)
{
    // The mode is the index, so mode 2 gives "Pen & Ink". A new style needs its name at the
    // matching place and a higher bound in the test below.
    static const char* const names[] = {"Oil",     "Comics",  "Pen & Ink", "Linocut", "Watercolor",
                                        "Pastel",  "Gouache", "Points",    "Stencil"};
    if (mode < 0 || mode > 8)
        return QCoreApplication::translate("comboBoxMode", "Unknown");
    return QCoreApplication::translate("comboBoxMode", names[mode]);
}

QString PresetsUI::presetsFolder()
{
    // The two choosers store the path of the chosen file, not just its folder, so this may return
    // a path that ends in a file name.
    const QString stored = windowSetting(QStringLiteral("presetsFilePath")).toString();
    return stored.isEmpty() ? Locations::writable(Locations::UserPresets) : stored;
}

QString PresetsUI::chooseImportFile(QWidget* parent)
{
    QString path = Pelor::GUI::GetOpenFileName(parent, QCoreApplication::translate("Canvora", "Import presets"),
                                                presetsFolder(), fileFilter());
    // A cancelled dialog returns before the setting is written, so the last chosen path is kept.
    if (path.isEmpty())
        return QString();
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    storeWindowSetting(QStringLiteral("presetsFilePath"), path);
    return path;
}

QString PresetsUI::chooseExportFile()
{
    // The dialog gives a name typed without ".canvora" the extension.
    QString path = Pelor::GUI::GetSaveFileName(this, QCoreApplication::translate("Canvora", "Export presets"),
                                                presetsFolder(), fileFilter());
    if (path.isEmpty())
        return QString();
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Stored before anything is written to the file, so the choice is remembered even when the
    // export then fails.
    storeWindowSetting(QStringLiteral("presetsFilePath"), path);
    return path;
}

void PresetsUI::showError(const QString& text)
{
    PelorMessageBox::critical(this, QStringLiteral("Canvora"), text, QDialogButtonBox::Ok);
}

bool PresetsUI::loadFile(const QString& path, bool quiet)
{
    if (path.isEmpty())
        return false;
    // Logs in both modes and returns false, so that a failing step can report and leave in one
    // statement.
    const auto fail = [&](const QString& text) {
        qCritical("%s\n", qUtf8Printable(text));
        if (!quiet)
            showError(text);
        return false;
    };
    QFile file(path);
    // As bytes: the parser takes every line end itself, and a text-mode read,
    // which drops each byte 13, breaks a UTF-16 document.
    if (!file.open(QIODevice::ReadOnly))
        return fail(QCoreApplication::translate("PresetsUIClass", "Cannot read file %1:\n%2.")
                        .arg(Pelor::visibleText(path), file.errorString()));
    // The whole file is read into a list of its own: a damaged file changes
    // nothing here.
    PresetListReader reader;
    QList<PresetValues> read;
    int mode = -1;
    if (!reader.read(&file, read, mode))
        return fail(QCoreApplication::translate("PresetsUIClass", "Parse error in file %1 at line %2, column %3:\n%4")
                        .arg(Pelor::visibleText(path))
                        .arg(reader.lineNumber())
                        .arg(reader.columnNumber())
                        .arg(reader.errorString()));
    // Reached only after a complete read. The new presets replace the old ones, and the list is
    // rebuilt from them at once, since row numbers must go on matching presets_.
    presets_ = read;
    style_ = mode;
    labelAlgorithm_->setText(styleName(style_));
    fillPresetList();
    return true;
}

bool PresetsUI::isChecked(int i) const
{
    // item() gives null for a row outside the list, which then counts as not checked; this covers
    // an export list that has not been filled yet.
    const QListWidgetItem* item = presetList_->item(i);
    return item && item->checkState() == Qt::Checked;
}

bool PresetsUI::saveFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    // Taken from presets_ and not from the rows, whose text is only the displayable form of the
    // name. The order of the list is kept.
    QList<PresetValues> chosen;
    for (int i = 0; i < presets_.size(); ++i)
        if (isChecked(i))
            chosen.append(presets_[i]);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        showError(presetsText("Error opening %1:\n%2").arg(Pelor::visibleText(path), file.errorString()));
        return false;
    }
    PresetListWriter writer;
    // The order matters: the commit, which replaces the target, is tried only after the writer has
    // finished without an error.
    if (!writer.write(&file, chosen, 0, style_) || writer.hasError() || !Pelor::commitWhole(file)) {
        // Read before cancelWriting, which puts an error text of its own into the file object. A
        // refusal by the writer goes before the file's error.
        const QString reason = writer.refusal().isEmpty() ? file.errorString() : writer.refusal();
        file.cancelWriting();
        showError(presetsText("Error writing %1").arg(Pelor::visibleText(path)) +
                  (reason.isEmpty() ? QString() : QStringLiteral(":\n") + reason));
        return false;
    }
    return true;
}

void PresetsUI::fillPresetList()
{
    {
        // Stops itemChanged from running syncCheckBox for every row added. Only the widget's own
        // signals are blocked; its model still tells the view what to draw.
        const QSignalBlocker blocker(presetList_);
        presetList_->clear();
        for (const PresetValues& p : presets_) {
            auto* item = new QListWidgetItem(Pelor::visibleText(p.name), presetList_);
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
            item->setCheckState(Qt::Checked);
        }
    }
    // Called by hand because the signals were blocked. All rows start checked, so a list that is
    // not empty enables the OK button.
    syncCheckBox();
}

void PresetsUI::syncCheckBox()
{
    const int count = presetList_->count();
    if (count == 0) {
        ckGlobal_->setTristate(false);
        ckGlobal_->setCheckState(Qt::Unchecked);
        btnOk_->setEnabled(false);
        return;
    }
    int checked = 0;
    for (int i = 0; i < count; ++i)
        checked += isChecked(i) ? 1 : 0;
    // With 5 presets, 1 to 4 checked ones give the partial mark and an enabled button; 0 gives an
    // empty box and a disabled button, 5 a full box and an enabled one.
    if (checked > 0 && checked < count) {
        ckGlobal_->setTristate(true);
        ckGlobal_->setCheckState(Qt::PartiallyChecked);
        btnOk_->setEnabled(true);
        return;
    }
    // Back to two states, so that the next click switches straight between all and none.
    ckGlobal_->setTristate(false);
    ckGlobal_->setCheckState(checked == count ? Qt::Checked : Qt::Unchecked);
    btnOk_->setEnabled(checked > 0);
}

void PresetsUI::on_presetList_itemChanged(QListWidgetItem*)
{
    syncCheckBox();
}

void PresetsUI::on_ckGlobal_clicked()
{
    // With three states on, a click steps from partial to checked, then to unchecked, then to
    // partial again. That last step would mean nothing as a command, so it is taken as "all" and
    // the box returns to two states.
    if (ckGlobal_->checkState() == Qt::PartiallyChecked) {
        ckGlobal_->setTristate(false);
        ckGlobal_->setCheckState(Qt::Checked);
    }
    // Set here directly, since the blocked signals below keep syncCheckBox from doing it.
    btnOk_->setEnabled(ckGlobal_->checkState() != Qt::Unchecked && presetList_->count() > 0);
    const Qt::CheckState state = ckGlobal_->checkState();
    // Unblocked, each changed row would recount the list and set the "Select all" box to partial
    // on the way.
    const QSignalBlocker blocker(presetList_);
    for (int i = 0; i < presetList_->count(); ++i)
        presetList_->item(i)->setCheckState(state);
}

void PresetsUI::on_btnOk_clicked()
{
    // Import only closes the dialog with success; the caller then reads the presets, their check
    // marks and the chosen options from it.
    if (import_) {
        accept();
        return;
    }
    // An empty path from a cancelled file dialog makes saveFile return false without a message, so
    // the dialog stays open with its check marks, as it does after a failed write.
    if (saveFile(chooseExportFile()))
        accept();
}

void PresetsUI::showEvent(QShowEvent* event)
{
    FileOptionsDialog::showEvent(event);
    // Only the first show fills the list, so showing the dialog again keeps the user's check
    // marks.
    if (shown_)
        return;
    shown_ = true;
    if (!import_) {
        labelAlgorithm_->setText(styleName(style_));
        // Runs from the event loop after this event has been handled. With the dialog as context,
        // Qt drops the call if the dialog is gone by then.
        QTimer::singleShot(0, this, &PresetsUI::fillPresetList);
    }
}
