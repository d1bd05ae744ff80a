/*
 * Runs a combo box of presets with import and export buttons and one action button whose meaning
 * follows m_mode: save, delete or cancel the naming. The combo begins with Default and ends with
 * Custom, with the factory and then the user presets between them, set apart by separators; much
 * of the code finds entries by these positions. Entries carry their key as user data, separators
 * carry none. A choice by the user leaves through signals that Init() ties to the owner's slots,
 * and changes of the store come back through OnPresets_changed(), which skips those this widget
 * made itself.
 */
#include "document/ui/PresetsUI.h"

#include "app/PelorApplication.h"
#include "app/ProductInfo.h"
#include "app/SignalsBlocker.h"
#include "app/VisibleText.h"
#include "document/ui/PresetsDialog.h"
#include "gui/PelorMessageBox.h"
#include "gui/style/StyleResources.h"
#include "gui/style/StyleScaling.h"
#include "gui/widgets/PopupDialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace Pelor::Document {

namespace {

// The chooser whose own call is changing the store at this moment; it has
// updated its list already and ignores the store's notification.
PresetsUI* presetsChangeOrigin = nullptr;

bool isFactoryPresetKey(const QString& key)
{
    return key.startsWith(QLatin1Char('.'));
}

QString defaultText()
{
    return QCoreApplication::translate("DocumentFilters", "Default");
}

QString customText()
{
    return QCoreApplication::translate("DocumentFilters", "Custom");
}

// The key's leading dot is cut off, and the store's name serves as disambiguation, so two stores
// may translate the same word differently. Key ".Soft" in a store named "Blur" looks up "Soft"
// with "Blur"; without a translation Qt returns "Soft" itself.
QString factoryText(const QString& key, const QString& storeName)
{
    const QByteArray source = key.mid(1).toUtf8();
    const QByteArray disambiguation = storeName.toUtf8();
    const QString withContext =
        QCoreApplication::translate("CTX:PresetTexts", source.constData(), disambiguation.constData());
    return withContext;
}

} // namespace

PresetsUI::PresetsUI(QWidget* parent) : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("Presets"));
    resize(265, 48);
    auto* vertical = new QVBoxLayout(this);
    vertical->setObjectName(QStringLiteral("verticalLayout_2"));
    vertical->setSpacing(2);
    vertical->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    vertical->addWidget(m_label);
    auto* row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(4);
    row->setContentsMargins(-1, 1, -1, 4);
    vertical->addLayout(row);
    m_combo = new QComboBox(this);
    m_combo->setObjectName(QStringLiteral("cbPresets"));
    m_combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_combo->setIconSize(QSize(0, 0));
    row->addWidget(m_combo);
    m_export = new QToolButton(this);
    m_export->setObjectName(QStringLiteral("bnExport"));
    row->addWidget(m_export);
    m_import = new QToolButton(this);
    m_import->setObjectName(QStringLiteral("bnImport"));
    row->addWidget(m_import);
    m_action = new QToolButton(this);
    m_action->setObjectName(QStringLiteral("bnCustomAction"));
    row->addWidget(m_action);
    // The combo is still empty, so this sets just the label and the tool tips; the entries get
    // their texts in fillCombo().
    Retranslate();
    if (auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance()))
        connect(app, &PelorApplication::languageChanged, this, [this] { Retranslate(); });
}

PresetsUI::~PresetsUI()
{
    // If the widget is destroyed during its own store call, its address must not stay behind as
    // the origin.
    if (presetsChangeOrigin == this)
        presetsChangeOrigin = nullptr;
}

// Meant to run once per widget: the connections are not unique, so a second call would deliver
// clicks twice. The owner's slots come as SLOT() strings, and a null one is skipped.
void PresetsUI::Init(Presets* store, QObject* owner, const char* activatedSlot, const char* getParamsSlot,
                     const char* validateSlot)
{
    m_store = store;
    if (store)
        connect(store, &Presets::changed, this, &PresetsUI::OnPresets_changed);
    if (owner && activatedSlot)
        connect(this, SIGNAL(activatedPreset(QString)), owner, activatedSlot, Qt::DirectConnection);
    // getParams and validate bring their answer back through a reference argument, so these
    // connections must be direct; a queued slot would answer after the emit had returned.
    if (owner && getParamsSlot)
        connect(this, SIGNAL(getParams(Pelor::Document::Presets::Preset::ptr_t&)), owner, getParamsSlot,
                Qt::DirectConnection);
    if (owner && validateSlot && *validateSlot)
        connect(this, SIGNAL(validate(bool, const Pelor::Document::Presets::Preset*, bool&)), owner, validateSlot,
                Qt::DirectConnection);
    m_import->setEnabled(true);
    // fillCombo() does not touch the buttons, so export stays disabled until the first setMode()
    // looks for a user preset.
    m_export->setEnabled(false);
    m_action->setEnabled(false);
    Style::setButtonIcon(m_import, "components/load", "None", QSize());
    Style::setButtonIcon(m_export, "components/save", "None", QSize());
    Style::setButtonIcon(m_action, "components/add", "None", QSize());
    connect(m_import, &QToolButton::clicked, this, &PresetsUI::OnImport_clicked);
    connect(m_export, &QToolButton::clicked, this, &PresetsUI::OnExport_clicked);
    connect(m_action, &QToolButton::clicked, this, &PresetsUI::OnBnCustomAction_clicked);
    // While a name is typed the combo is editable, and Return would otherwise add the text by
    // itself. New entries come from insertUserEntry(), which puts them in their sorted place.
    m_combo->setInsertPolicy(QComboBox::NoInsert);
    m_combo->setDuplicatesEnabled(true);
    fillCombo();
    // The activated signal comes from the user's choice and not from setCurrentIndex(), so
    // selecting an entry in code does not load a preset.
    connect(m_combo, QOverload<int>::of(&QComboBox::activated), this, &PresetsUI::OnCbPresets_activated);
    m_combo->installEventFilter(this);
}

QString PresetsUI::CurrentKey() const
{
    return m_combo->currentData(Qt::UserRole).toString();
}

// Builds the list anew. Keys ".A", ".B" and "x" give eight entries: Default, separator, A, B,
// separator, x, separator, Custom. The split works because factory keys are expected before user
// keys. Refilling makes Default current, so a caller that wants to keep the selection saves the
// key first and selects it again.
void PresetsUI::fillCombo()
{
    SignalsBlocker blocker(m_combo);
    m_combo->clear();
    m_combo->addItem(defaultText(), QStringLiteral("Default"));
    m_combo->insertSeparator(m_combo->count());
    const QStringList keys = m_store ? m_store->Keys() : QStringList();
    bool afterFactory = false;
    for (const QString& key : keys) {
        const bool factory = isFactoryPresetKey(key);
        if (!factory && afterFactory) {
            m_combo->insertSeparator(m_combo->count());
            afterFactory = false;
        }
        if (factory)
            afterFactory = true;
        m_combo->addItem(factory ? factoryText(key, m_store->Name()) : key, key);
        // The flag starts true, so without a connected slot the preset counts as valid. A preset
        // the owner turns down stays in the list but is drawn in the disabled text colour; the
        // first argument is true here and false when the user picks an entry.
        bool valid = true;
        const Presets::Preset::ptr_t preset = m_store->Find(key);
        emit validate(true, preset.get(), valid);
        if (!valid)
            m_combo->setItemData(m_combo->count() - 1, m_combo->palette().brush(QPalette::Disabled, QPalette::WindowText),
                                 Qt::ForegroundRole);
    }
    if (!keys.isEmpty())
        m_combo->insertSeparator(m_combo->count());
    m_combo->addItem(customText(), QStringLiteral("Custom"));
    m_combo->setMaxVisibleItems(std::min(m_combo->count(), 50));
}

// A key the list does not hold, for example that of a preset removed meanwhile, selects Custom,
// the last entry. Callers block the combo's signals around this call.
void PresetsUI::selectByKey(const QString& key)
{
    int index;
    if (key.isEmpty() || key == QLatin1String("Default"))
        index = 0;
    else if (key == QLatin1String("Custom"))
        index = m_combo->count() - 1;
    else {
        index = m_combo->findData(key, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index < 0)
            index = m_combo->count() - 1;
    }
    if (index != m_combo->currentIndex())
        m_combo->setCurrentIndex(index);
}

bool PresetsUI::hasUserPresetEntry() const
{
    // With no presets the list is Default, separator, Custom; count - 3 would then be Default,
    // whose key would pass for a user preset.
    if (m_combo->count() < 4)
        return false;
    // User presets come last, just above the final separator and Custom. In the eight-entry list
    // from fillCombo() this is index 5, "x"; with factory presets alone it is a factory key, and
    // the answer is false.
    const QString key = m_combo->itemData(m_combo->count() - 3, Qt::UserRole).toString();
    return !key.isEmpty() && !isFactoryPresetKey(key);
}

// Sets the action button's icon, tip and state for a mode and ends a running naming. An unchanged
// mode takes the short way, which refreshes just the selection and the export button.
void PresetsUI::setMode(CustomActionMode mode, bool selectCustom)
{
    if (mode == m_mode) {
        if (selectCustom && m_combo->currentIndex() != m_combo->count() - 1) {
            SignalsBlocker blocker(m_combo);
            m_combo->setCurrentIndex(m_combo->count() - 1);
        }
        m_export->setEnabled(hasUserPresetEntry());
        return;
    }
    // An editable combo means a name was being typed. The list becomes a plain one again, and a
    // popup around it gets its keyboard back only on the next pass of the event loop, when the key
    // press that ended the naming is over. With the popup as context, the call is dropped if the
    // popup is gone by then.
    if (m_combo->isEditable()) {
        Style::setComboBoxEditable(m_combo, false, true);
        if (auto* popup = qobject_cast<GUI::PopupDialog*>(parentWidget()))
            QTimer::singleShot(0, popup, [popup] { popup->SetEnabledKeyboard(); });
    }
    m_mode = mode;
    m_import->setEnabled(true);
    m_export->setEnabled(hasUserPresetEntry());
    switch (mode) {
    case Save:
        m_action->setToolTip(QCoreApplication::translate("DocumentFilters", "Save custom preset"));
        Style::setButtonIcon(m_action, "components/add", "None", QSize());
        m_action->setEnabled(true);
        break;
    case Delete: {
        m_action->setToolTip(QCoreApplication::translate("DocumentFilters", "Delete custom preset"));
        Style::setButtonIcon(m_action, "components/delete", "None", QSize());
        // Reads the current entry, so the caller must have selected it before asking for Delete. A
        // factory preset leaves the button disabled.
        const QString key = CurrentKey();
        m_action->setEnabled(key.isEmpty() || !isFactoryPresetKey(key));
        break;
    }
    default:
        m_action->setToolTip(QString());
        Style::setButtonIcon(m_action, "components/add", "None", QSize());
        m_action->setEnabled(false);
        break;
    }
    if (selectCustom) {
        SignalsBlocker blocker(m_combo);
        m_combo->setCurrentIndex(m_combo->count() - 1);
    }
}

void PresetsUI::updateModeFromSelection()
{
    const int index = m_combo->currentIndex();
    CustomActionMode mode = None;
    // Custom keeps the mode it had, except that Save becomes Delete if the store holds a preset
    // under that entry's key. Default and factory presets give None, user presets Delete.
    if (index == m_combo->count() - 1 && index > 0) {
        mode = m_mode;
        if (mode == Save && m_store && m_store->Find(CurrentKey()))
            mode = Delete;
    } else if (index > 0) {
        const QString key = CurrentKey();
        mode = (key.isEmpty() || !isFactoryPresetKey(key)) ? Delete : None;
    }
    setMode(mode, false);
}

// The way for code to change the selection: unlike a choice by the user it emits no
// activatedPreset, so the owner is not asked to load anything. An unknown key ends on Custom with
// the mode unchanged or turned to Delete.
void PresetsUI::ActivatePreset(QString key)
{
    {
        SignalsBlocker blocker(m_combo);
        selectByKey(key);
    }
    if (key == QLatin1String("Default"))
        setMode(None, false);
    else if (key == QLatin1String("Custom"))
        setMode(Save, true);
    else
        updateModeFromSelection();
}

void PresetsUI::OnCbPresets_activated(int index)
{
    if (m_combo->isEditable())
        return;
    // Custom stands for the current parameters, so there is nothing to load and no signal goes
    // out. Save stays on offer if it was already.
    if (index == m_combo->count() - 1) {
        setMode(m_mode == Save ? Save : None, false);
        return;
    }
    if (index == 0) {
        setMode(None, false);
        emit activatedPreset(QStringLiteral("Default"));
        return;
    }
    const QString key = m_combo->itemData(index, Qt::UserRole).toString();
    const Presets::Preset::ptr_t preset = m_store ? m_store->Find(key) : Presets::Preset::ptr_t();
    // The preset may have left the store since the list was filled. Like one the owner rejects
    // below, it moves the selection to Custom and is not activated.
    if (!preset) {
        setMode(None, true);
        return;
    }
    bool valid = true;
    emit validate(false, preset.get(), valid);
    if (!valid) {
        setMode(None, true);
        return;
    }
    // The buttons are settled before the signal, because the owner's slot runs inside the emit and
    // may call back into this widget.
    setMode(isFactoryPresetKey(key) ? None : Delete, false);
    emit activatedPreset(key);
}

// Marks this widget as the origin while the store changes, so OnPresets_changed() ignores the
// notification here, while other choosers on the same store still follow it. This needs the signal
// delivered within the call: a queued one would arrive after the mark is gone. Calls must not
// nest, since the inner one clears the mark.
void PresetsUI::storeCall(const std::function<void()>& call)
{
    presetsChangeOrigin = this;
    call();
    presetsChangeOrigin = nullptr;
}

void PresetsUI::OnBnCustomAction_clicked()
{
    switch (m_mode) {
    case Delete: {
        // The key is read before the entry goes, as the removal makes another entry current. The
        // list is put right first and the store called last, because its notification will be
        // ignored. The owner hears nothing: its parameters stay, are now shown as Custom and can
        // be saved again.
        const QString key = CurrentKey();
        {
            SignalsBlocker blocker(m_combo);
            const int index = m_combo->currentIndex();
            m_combo->removeItem(index);
            removeOrphanSeparators(index);
            setMode(Save, true);
        }
        if (m_store)
            storeCall([&] { m_store->RemovePreset(key); });
        break;
    }
    case Save: {
        m_action->setFocus(Qt::OtherFocusReason);
        // The mode is set directly, since setMode() would take its default branch and disable the
        // button, which has to work as Cancel during the naming.
        m_mode = Naming;
        m_import->setEnabled(false);
        m_export->setEnabled(false);
        m_action->setToolTip(QCoreApplication::translate("DocumentFilters", "Cancel save custom preset"));
        Style::setButtonIcon(m_action, "components/cancel", "None", QSize());
        Style::setComboBoxEditable(m_combo, true, false);
        if (auto* popup = qobject_cast<GUI::PopupDialog*>(parentWidget()))
            popup->SetIgnoreKeyboard();
        if (QLineEdit* edit = m_combo->lineEdit()) {
            // The combo's completer could fill in the name of an existing entry and so lead to an
            // overwrite the user did not type.
            edit->setCompleter(nullptr);
            edit->setText(m_store ? m_store->NewCustomName() : QString());
            edit->selectAll();
            // Naming can start many times; should the same line edit come back, a unique
            // connection keeps one Return from saving twice.
            connect(edit, &QLineEdit::returnPressed, this, &PresetsUI::OnCustomEditingFinished,
                    Qt::UniqueConnection);
        }
        m_combo->setFocus(Qt::OtherFocusReason);
        break;
    }
    case Naming:
        // Pressed during the naming the button cancels: the combo becomes a plain list again, and
        // nothing is stored.
        setMode(Save, false);
        break;
    default:
        break;
    }
}

bool PresetsUI::eventFilter(QObject* object, QEvent* event)
{
    if (object == m_combo && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool escape = key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
        // Command+Period is the cancel key on macOS, where Qt reports Command as the control
        // modifier.
        const bool commandPeriod = key->key() == Qt::Key_Period && key->modifiers() == Qt::ControlModifier;
        if ((escape || commandPeriod) && m_combo->isEditable() && m_combo->hasFocus()) {
            // The naming ends once the key's handling is over; a Return
            // handled before that (a name saved: the button now deletes)
            // leaves nothing to end, and the cancel deletes nothing.
            QTimer::singleShot(0, this, [this] {
                if (m_mode == Naming)
                    OnBnCustomAction_clicked();
            });
            event->accept();
            // The key stops here, so it does not reach the combo or go on to a parent that closes
            // on Escape.
            return true;
        }
    }
    return QWidget::eventFilter(object, event);
}

void PresetsUI::OnCustomEditingFinished()
{
    // Called directly and not by a signal, sender() is null, and the combo's own line edit is
    // used. An empty name is ignored, and the naming goes on.
    auto* edit = qobject_cast<QLineEdit*>(sender());
    if (!edit && m_combo->lineEdit())
        edit = m_combo->lineEdit();
    const QString name = edit ? edit->text() : QString();
    if (name.isEmpty() || !m_store)
        return;
    // A leading "." marks the store's factory presets: a user name of that form
    // would be listed, shadow a factory preset and never be saved.
    if (name == QLatin1String("Default") || name == QLatin1String("Custom") || name.startsWith(QLatin1Char('.'))) {
        PelorMessageBox::critical(this, productNameTranslated(),
                                  QCoreApplication::translate("DocumentFilters", "Preset name \"%1\" reservied")
                                      .arg(visibleText(name)));
        m_combo->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Looks for an entry with the same visible text, not the same key, so "Soft" also meets the
    // factory preset ".Soft" shown under that word. The search starts at 1 to pass over Default;
    // separators drop out by their empty key.
    int shown = -1;
    for (int i = 1; i < m_combo->count(); ++i)
        if (m_combo->itemText(i) == name && !m_combo->itemData(i, Qt::UserRole).toString().isEmpty()) {
            shown = i;
            break;
        }
    if (shown > 0) {
        const int answer = PelorMessageBox::question(
            this, productNameTranslated(),
            QCoreApplication::translate("DocumentFilters", "Preset name \"%1\" already exist, override ?")
                .arg(visibleText(name)));
        if (answer != QDialogButtonBox::Yes) {
            // Refusing the overwrite leaves the naming open, with the typed text still in the
            // field.
            m_combo->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    Presets::Preset::ptr_t preset;
    // The direct connection fills the pointer before emit returns. Without parameters, or with
    // default ones, there is nothing worth storing, and the naming ends with the action button
    // disabled.
    emit getParams(preset);
    if (!preset || preset->IsDefault()) {
        setMode(None, false);
        return;
    }
    // Naming ends first, so the entries below are those of the plain list.
    setMode(Save, false);
    // Three cases follow: no entry shows this name, so it is added; the store has a preset of
    // exactly this name, so it is replaced; or the text belongs to an entry with another key, so a
    // free name is made.
    if (shown < 0) {
        insertUserEntry(name);
        storeCall([&] { m_store->SetPreset(name, preset); });
    } else if (m_store->Find(name)) {
        {
            SignalsBlocker blocker(m_combo);
            m_combo->setCurrentIndex(shown);
        }
        storeCall([&] { m_store->ReplacePreset(name, preset); });
    } else {
        // The lowest free number is appended, starting at 1: "Soft", taken by a factory preset's
        // text, becomes "Soft1", or "Soft2" if the store already has "Soft1".
        QString key;
        for (int n = 1;; ++n) {
            key = name + QString::number(n);
            if (!m_store->Find(key))
                break;
        }
        insertUserEntry(key);
        storeCall([&] { m_store->SetPreset(key, preset); });
    }
    // Comes last, when the saved entry is current, because the button's state is read from the
    // current key.
    setMode(Delete, false);
}

// Adds the entry in its sorted place and makes it current. It uses the store's keys for the order,
// so these must be ascending.
void PresetsUI::insertUserEntry(const QString& name)
{
    SignalsBlocker blocker(m_combo);
    // This is the index of the final separator, so a name greater than all keys goes after the
    // last user preset. With "a" and "c" stored, "b" takes the index of "c" and pushes it down.
    int position = m_combo->count() - 2;
    for (const QString& key : m_store->Keys()) {
        if (name < key) {
            const int at = m_combo->findData(key, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (at >= 0)
                position = at;
            break;
        }
    }
    m_combo->insertItem(position, name, name);
    const QString above = position > 0 ? m_combo->itemData(position - 1, Qt::UserRole).toString() : QString();
    // The first user preset lands right under the factory ones and needs a separator between. In
    // Default, separator, A, separator, Custom the new "x" goes in at 3; the separator then takes
    // 3, and "x" moves to 4.
    if (isFactoryPresetKey(above)) {
        m_combo->insertSeparator(position);
        ++position;
    }
    m_combo->setCurrentIndex(position);
    m_combo->setMaxVisibleItems(std::min(m_combo->count(), 50));
}

// Cleans up after an entry was removed at this index, where its lower neighbour now stands.
// Separators are known by their empty text. If "x" at 4 was the only user preset, its removal
// leaves separators at 3 and 4, and the one at 4 goes.
void PresetsUI::removeOrphanSeparators(int a)
{
    if (a < 0 || m_combo->count() == 0)
        return;
    const int last = m_combo->count() - 1;
    if (a == 0) {
        if (m_combo->itemText(0).isEmpty())
            m_combo->removeItem(0);
    } else if (a >= last) {
        if (m_combo->itemText(last).isEmpty())
            m_combo->removeItem(last);
    } else if (m_combo->itemText(a - 1).isEmpty() && m_combo->itemText(a).isEmpty()) {
        m_combo->removeItem(a);
    }
}

// Follows changes made elsewhere, by another chooser or an import. Action 2 takes one entry out;
// action 0 refills the list, with a key for a single preset and without one for a change to the
// whole store. Other actions are ignored.
void PresetsUI::OnPresets_changed(QString key, int action)
{
    if (presetsChangeOrigin == this)
        return;
    if (action == 2) {
        const int at = m_combo->findData(key, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (at < 0)
            return;
        // Has to be found out before the removal, which shifts the current index.
        const bool wasCurrent = at == m_combo->currentIndex();
        {
            SignalsBlocker blocker(m_combo);
            m_combo->removeItem(at);
            removeOrphanSeparators(at);
            if (wasCurrent)
                selectByKey(QStringLiteral("Custom"));
        }
        // The parameters in use have lost their preset, so they are shown as Custom and can be
        // saved again.
        if (wasCurrent)
            setMode(Save, true);
    } else if (action == 0 && !key.isEmpty()) {
        const int at = m_combo->findData(key, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
        // The mode is worked out again only if the changed preset is the selected one; otherwise
        // the selection is just put back after the refill.
        const bool own = at > 0 && at == m_combo->currentIndex();
        const QString kept = own ? key : CurrentKey();
        fillCombo();
        {
            SignalsBlocker blocker(m_combo);
            selectByKey(kept);
        }
        if (own)
            updateModeFromSelection();
    } else if (action == 0) {
        // After a change without a key the selected preset itself may be gone; selectByKey() then
        // falls back to Custom, and the mode is derived from what ended up selected.
        const QString kept = CurrentKey();
        fillCombo();
        {
            SignalsBlocker blocker(m_combo);
            selectByKey(kept);
        }
        updateModeFromSelection();
    }
}

void PresetsUI::Retranslate()
{
    m_label->setText(QCoreApplication::translate("Presets", "Presets"));
    m_export->setToolTip(QCoreApplication::translate("Presets", "Export Preset"));
    m_import->setToolTip(QCoreApplication::translate("Presets", "Import Preset"));
    if (m_combo->count() == 0)
        return;
    // Only the texts change and the keys stay, so the selection and lookups by key are not
    // disturbed. User presets are skipped below, because their text is the name the user gave.
    m_combo->setItemText(0, defaultText());
    m_combo->setItemText(m_combo->count() - 1, customText());
    if (!m_store)
        return;
    for (int i = 1; i < m_combo->count() - 1; ++i) {
        const QString key = m_combo->itemData(i, Qt::UserRole).toString();
        if (isFactoryPresetKey(key))
            m_combo->setItemText(i, factoryText(key, m_store->Name()));
    }
}

void PresetsUI::OnExport_clicked()
{
    if (!m_store)
        return;
    // The dialog works on the store directly and runs until it is closed; an empty list closes it
    // by itself.
    ExportPresetsDialog dialog(m_store, this);
    dialog.exec();
}

void PresetsUI::OnImport_clicked()
{
    if (!m_store)
        return;
    // The list is not refreshed here: that is left to the store's changed signal. No storeCall()
    // surrounds the dialog, so this chooser reacts to the signal like the others.
    ImportPresetsDialog dialog(m_store, this);
    dialog.exec();
}

} // namespace Pelor::Document
