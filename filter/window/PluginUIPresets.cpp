// The painting window's preset lists: building them from the factory files
// and the settings, the presets combo, saving and deleting user presets, and
// importing and exporting preset files.

#include "filter/window/PluginUI.h"

#include "app/PelorApplication.h"
#include "app/PresetValues.h"
#include "app/ProductInfo.h"
#include "app/Settings.h"
#include "app/SettingsGroup.h"
#include "app/VisibleText.h"
#include "filter/ParameterItems.h"
#include "filter/postart/PostArtOptions.h"
#include "filter/postart/PostSurfOptions.h"
#include "filter/window/PluginUISupport.h"
#include "filter/window/PostArtPage.h"
#include "filter/window/PresetList.h"
#include "filter/window/PresetsUI.h"
#include "gui/PelorMessageBox.h"
#include "gui/widgets/PelorComboBox.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStringList>

#include <algorithm>
#include <stdexcept>
#include <vector>

using namespace Pelor;
using namespace Pelor::WindowSupport;

namespace {

const char* const kPresetGroups[PluginUI::kStyleCount] = {"Oilstr",     "Poster", "Outline", "Linotype", "Watercolor",
                                                          "Pastel",     "Gouache", "Points", "Stencil"};
const char* const kFactoryFiles[PluginUI::kStyleCount] = {"01_oilstr",     "02_poster", "03_outline",
                                                          "04_linotype",   "05_watercolor", "06_pastel",
                                                          "07_gouache",    "08_points", "09_stencil"};
const char* const kPresetContext = "CTX:PresetsCanvora";

// One counter for the process: every preset that enters a list gets the next
// number, which ties a combo item and its thumbnail to the preset.
qint32 nextSerial()
{
    static qint32 serial = 0;
    return ++serial;
}

bool endsWithStar(const QString& name) { return name.endsWith(QLatin1Char('*')); }

// Locations in an imported preset that name files on disk are not taken: a
// file shared with others must not pick what the program opens on this
// machine. Library entries and the program's own pictures stay.
void dropDiskLocations(PresetValues& preset)
{
    using Pelor::Presets::optionCode;
    const auto ownPicture = [](const QString& url) {
        return url.isEmpty() || url.startsWith(QLatin1String("zipframe://")) ||
               url.startsWith(QLatin1String("osfile://:/"));
    };
    for (const char* id : {"kSIF", "fCTe", "fOTe", "fpTe"}) {
        const uint32_t code = optionCode(QString::fromLatin1(id));
        const QString url = getPresetString(preset, code, QString());
        if (!ownPicture(url)) {
            qWarning("imported preset \"%s\": picture %s not taken\n", qUtf8Printable(visibleText(preset.name)),
                     qUtf8Printable(visibleText(url)));
            setPresetString(preset, code, QString());
        }
    }
    const uint32_t canvasFile = optionCode(QStringLiteral("kFfn"));
    const QString path = getPresetString(preset, canvasFile, QString());
    const bool library = getPresetBool(preset, optionCode(QStringLiteral("kFzp")), true);
    if (!library && !path.startsWith(QLatin1String(":/")) && !path.isEmpty()) {
        qWarning("imported preset \"%s\": canvas %s not taken\n", qUtf8Printable(visibleText(preset.name)),
                 qUtf8Printable(visibleText(path)));
        setPresetString(preset, canvasFile, QString());
        setPresetBool(preset, optionCode(QStringLiteral("kFzp")), true);
    }
}

// The decoration's texts a preset holds: the words the save's message names
// each in, the option it is kept under, the text as the panels hold it and
// as the preset holds it (a canvas keeps its path apart from whether it
// lies in the library).
struct DecorationText {
    const char* what;
    uint32_t code;
    QString shown;
    QString held;
};

std::vector<DecorationText> decorationTexts(const PostArtOptions& o)
{
    using Pelor::Filter::fourCC;
    bool library = true;
    QString canvasPath;
    splitLocation(o.surf.url, library, canvasPath);
    return {
        {"the signature's text", fourCC("kSTB"), o.sign.text, o.sign.text},
        {"the signature's font", fourCC("kSFa"), o.sign.fontFamily, o.sign.fontFamily},
        {"the signature's picture", fourCC("kSIF"), o.sign.imageUrl, o.sign.imageUrl},
        {"the canvas's picture", fourCC("kFfn"), o.surf.url, canvasPath},
        {"the classic frame's picture", fourCC("fCTe"), o.frame.classic.textureUrl, o.frame.classic.textureUrl},
        {"the objects frame's picture", fourCC("fOTe"), o.frame.pattern.textureUrl, o.frame.pattern.textureUrl},
        {"the passe-partout's frame picture", fourCC("fpTe"), o.frame.passePartout.classicFrame.textureUrl,
         o.frame.passePartout.classicFrame.textureUrl},
    };
}

// What of the decoration's texts the preset store cannot keep, in the words
// of the save's message (empty when it keeps them all): a text holding a
// separator of the one-line form is left out of the preset, which then
// gives the option's default (the product's name for the signature).
QString decorationTextPresetsCannotHold(const PostArtOptions& o)
{
    for (const DecorationText& t : decorationTexts(o))
        if (!isPresetText(t.shown))
            return QCoreApplication::translate("PluginUIClass", t.what);
    return QString();
}

// The settings group, beside a style's edit not saved ("UserScreenPreset"),
// of the values its one-line form cannot hold, each under its option's code.
const QString kScreenTextsGroup = QStringLiteral("UserScreenTexts");

} // namespace

// ---------------------------------------------------------------------------
// Lists and settings

void PluginUI::loadStylePresets(int mode)
{
    qWarning("lPr.0\n");
    PelorApplication* app = windowApplication();
    if (!app)
        return;
    PresetsUI reader(true, this);
    for (int i = 0; i < kStyleCount; ++i) {
        if (mode >= 0 && i != mode)
            continue;
        const size_t s = size_t(i);
        QList<PresetValues>& list = presets_[s];
        list.clear();
        PresetValues def = newPresetRecord();
        def.serial = nextSerial();
        list.append(def);
        const QString file = QStringLiteral(":/Resources/presets/%1.canvora").arg(QLatin1String(kFactoryFiles[s]));
        if (reader.loadFile(file, true))
            for (PresetValues p : reader.presets()) {
                p.serial = nextSerial();
                list.append(p);
            }
        std::stable_sort(list.begin() + 1, list.end(), [](const PresetValues& a, const PresetValues& b) {
            if (endsWithStar(a.name) != endsWithStar(b.name))
                return !endsWithStar(a.name);
            return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
        });
        list.append(PresetValues{QString(), QStringLiteral("1.1"), 0, 0, {}});
        factoryCount_[s] = list.size();

        const SettingsGroupRW group = app->settingsGroup(QLatin1String(kPresetGroups[s]));
        // The presets stored under "Preset1" .. "Preset<count>", in number
        // order. Only the keys there are visited: a count from a damaged
        // store (up to 2^31 - 1) must not cost a lookup for every number.
        const int count = std::max(0, group.value(QStringLiteral("UserPresetCount"), 0).toInt());
        std::vector<int> stored;
        for (const QString& key : group.childKeys()) {
            bool ok = false;
            const int k = key.startsWith(QLatin1String("Preset")) ? key.mid(6).toInt(&ok, 10) : 0;
            if (ok && k >= 1 && k <= count && key == QStringLiteral("Preset%1").arg(k))
                stored.push_back(k);
        }
        std::sort(stored.begin(), stored.end());
        if (stored.size() < size_t(count))
            qWarning("style %d: %d user presets counted, %d stored\n", i, count, int(stored.size()));
        for (const int k : stored) {
            // A stored preset that does not parse is skipped alone; those
            // after it are still read.
            PresetValues p = newPresetRecord();
            if (!p.fromString(group.value(QStringLiteral("Preset%1").arg(k)).toString())) {
                qWarning("style %d: stored user preset %d cannot be read\n", i, k);
                continue;
            }
            p.serial = nextSerial();
            list.append(p);
        }
        int current = group.value(QStringLiteral("UserCurrentPreset"), 0).toInt();
        if (current >= list.size() || current < -1)
            current = 0;
        currentPreset_[s] = current;
        changed_[s] = group.value(QStringLiteral("UserChangedPreset"), false).toBool();
        if (changed_[s]) {
            PresetValues screen = newPresetRecord();
            if (screen.fromString(group.value(QStringLiteral("UserScreenPreset")).toString())) {
                const SettingsGroupRO apart(group, kScreenTextsGroup);
                QList<PresetValues::Entry> texts;
                for (const QString& key : apart.childKeys()) {
                    bool ok = false;
                    const quint64 code = key.toULongLong(&ok, 10);
                    if (ok)
                        texts.append({code, apart.value(key).toString()});
                }
                putPresetValues(screen, texts);
                screenPresets_[s] = screen;
            }
        } else if (current < 0) {
            currentPreset_[s] = 0;
        }
        qWarning("lPr.%d\n", i + 1);
    }
    fillPresetCombo();
    qWarning("lPr.99\n");
}

void PluginUI::saveStylePresets(int mode)
{
    qWarning("sPr.0\n");
    for (int i = 0; i < kStyleCount; ++i) {
        if (mode >= 0 && i != mode)
            continue;
        saveStylePresetGroup(i, QLatin1String(kPresetGroups[size_t(i)]));
        qWarning("sPr.%d\n", i + 1);
    }
}

void PluginUI::saveStylePresetGroup(int mode, const QString& groupName)
{
    PelorApplication* app = windowApplication();
    if (!app)
        return;
    const size_t s = size_t(mode);
    SettingsGroupRW group = app->settingsGroup(groupName);
    group.remove(QString());
    const auto text = [mode](const PresetValues& p) {
        try {
            return p.toString();
        } catch (const std::invalid_argument& e) {
            qWarning("style %d: preset \"%s\" not stored: %s\n", mode, qUtf8Printable(visibleText(p.name)), e.what());
            return QString();
        }
    };
    // While the style shows what the host handed, not applied, the settings
    // keep the state it had before: OK applies the style shown, and the
    // host's edit of a style left for it is no more the user's than after
    // Cancel.
    PresetState state{currentPreset_[s], changed_[s], screenPresets_[s]};
    if (hostShown_[s] && (*result_ != 0 || mode != mode_)) {
        state = beforeHost_[s];
    } else if (changed_[s] && mode == mode_) {
        PresetValues screen = newPresetRecord();
        screen.name = ui_.comboPresets->isEditable() ? ui_.comboPresets->currentText().simplified() : QString();
        fillScreenFromPanels(mode, screen);
        screenPresets_[s] = screen;
        state.screen = screen;
    }
    if (state.changed) {
        // The name typed for an edit not saved yet is a proposal only: one
        // the store cannot hold is left out, the edit's options are kept,
        // those the one-line form cannot hold beside it.
        PresetValues screen = state.screen;
        if (!isPresetText(screen.name))
            screen.name.clear();
        const QList<PresetValues::Entry> apart = takeValuesOutsideText(screen);
        group.setValue(QStringLiteral("UserScreenPreset"), text(screen));
        for (const PresetValues::Entry& e : apart)
            group.setValue(kScreenTextsGroup + QLatin1Char('/') + QString::number(e.code), e.value);
    }
    const QList<PresetValues>& list = presets_[s];
    const int first = factoryCount_[s];
    int stored = 0;
    for (int k = first; k < list.size(); ++k) {
        const QString t = text(list[k]);
        if (!t.isEmpty())
            group.setValue(QStringLiteral("Preset%1").arg(++stored), t);
    }
    group.setValue(QStringLiteral("UserPresetCount"), stored);
    group.setValue(QStringLiteral("UserCurrentPreset"), state.current);
    group.setValue(QStringLiteral("UserChangedPreset"), state.changed);
}

// ---------------------------------------------------------------------------
// What the host handed

void PluginUI::keepStateBeforeHost(int mode)
{
    const size_t s = size_t(mode);
    if (!hostShown_[s])
        beforeHost_[s] = PresetState{currentPreset_[s], changed_[s], screenPresets_[s]};
}

void PluginUI::showingHostOptions(int mode)
{
    hostShown_[size_t(mode)] = true;
    hostMode_ = mode;
    hostDecoration_ = std::make_unique<SettingsMap>();
    SettingsGroupRW group(hostDecoration_.get(), QString());
    ui_.postArtPanel->writeSettings(group, QString());
}

void PluginUI::presetsChosenByUser(int mode)
{
    if (mode >= 0 && mode < kStyleCount)
        hostShown_[size_t(mode)] = false;
}

void PluginUI::storeDecorationSettings()
{
    PelorApplication* app = windowApplication();
    if (!app)
        return;
    SettingsGroupRW base = app->settingsGroup(QString());
    if (!hostDecoration_ || *result_ == 0) {
        ui_.postArtPanel->writeSettings(base, QString());
        return;
    }
    SettingsMap now;
    {
        SettingsGroupRW group(&now, QString());
        ui_.postArtPanel->writeSettings(group, QString());
    }
    // Each chooser keeps its keys in a group of its own ("PostCanvas/Surface").
    QStringList groups;
    for (const QString& key : now.allKeys()) {
        const QString group = key.left(key.lastIndexOf(QLatin1Char('/')) + 1);
        if (!groups.contains(group))
            groups << group;
    }
    const auto keysOf = [](const ISettings& store, const QString& group) {
        QStringList keys = SettingsGroupRO::keysUnder(store.allKeys(), group);
        keys.erase(std::remove_if(keys.begin(), keys.end(), [](const QString& k) { return k.contains(QLatin1Char('/')); }),
                   keys.end());
        return keys;
    };
    for (const QString& group : groups) {
        const QStringList keys = keysOf(now, group);
        const auto asTheHostLeftIt = [&] {
            if (keysOf(*hostDecoration_, group) != keys)
                return false;
            return std::all_of(keys.begin(), keys.end(), [&](const QString& key) {
                return hostDecoration_->value(group + key) == now.value(group + key);
            });
        };
        if (asTheHostLeftIt())
            continue;
        for (const QString& key : keys)
            base.setValue(group + key, now.value(group + key));
    }
}

void PluginUI::fillPresetFromPanels(int mode, PresetValues& values) const
{
    panelToPreset(mode, values);
    ui_.postArtPanel->writePreset(values);
}

void PluginUI::fillScreenFromPanels(int mode, PresetValues& screen) const
{
    fillPresetFromPanels(mode, screen);
    PostArtOptions decoration;
    ui_.postArtPanel->getOptions(decoration);
    QList<PresetValues::Entry> held;
    for (const DecorationText& t : decorationTexts(decoration))
        if (!isPresetText(t.held))
            held.append({t.code, t.held});
    putPresetValues(screen, held);
}

// ---------------------------------------------------------------------------
// The combo

void PluginUI::fillPresetCombo()
{
    PelorComboBox* combo = ui_.comboPresets;
    const QSignalBlocker blocker(combo);
    combo->setCurrentIndex(-1);
    combo->clear();
    const QList<PresetValues>& list = presets_[size_t(mode_)];
    const int factory = factoryCount_[size_t(mode_)];
    for (int i = 0; i < list.size(); ++i) {
        const QString text = i < factory ? presetDisplayName(list[i].name, kPresetContext) : list[i].name;
        if (text.isEmpty()) {
            combo->insertSeparator(combo->count());
            continue;
        }
        combo->addItem(QIcon(), text);
        combo->setItemData(i, list[i].serial, Qt::UserRole + 2);
    }
    // The job signals on the GUI thread, from events of its own: direct
    // calls, which the disconnection at a switch or at the window's end cuts
    // off (calls queued to the window would still come, into a window being
    // destroyed).
    connect(&thumbJob_, &Thumbnails::Job::resultReadyAt, this, &PluginUI::presetRendered, Qt::UniqueConnection);
    connect(&thumbJob_, &Thumbnails::Job::finished, this, &PluginUI::presetRenderFinished, Qt::UniqueConnection);
    connect(&thumbJob_, &Thumbnails::Job::canceled, this, &PluginUI::presetRenderCanceled, Qt::UniqueConnection);
    refreshThumbnailSource();
}

void PluginUI::disconnectThumbnailJob()
{
    disconnect(&thumbJob_, &Thumbnails::Job::resultReadyAt, this, &PluginUI::presetRendered);
    disconnect(&thumbJob_, &Thumbnails::Job::finished, this, &PluginUI::presetRenderFinished);
    disconnect(&thumbJob_, &Thumbnails::Job::canceled, this, &PluginUI::presetRenderCanceled);
}

void PluginUI::refreshPresetCombo()
{
    PelorComboBox* combo = ui_.comboPresets;
    const QSignalBlocker blocker(combo);
    combo->setCurrentIndex(-1);
    const QList<PresetValues>& list = presets_[size_t(mode_)];
    const int factory = factoryCount_[size_t(mode_)];
    for (int i = 0; i < std::max(combo->count(), list.size()); ++i) {
        if (i >= list.size()) {
            combo->removeItem(i--);
            continue;
        }
        const QString text = i < factory ? presetDisplayName(list[i].name, kPresetContext) : list[i].name;
        if (text.isEmpty())
            continue;
        if (i < combo->count()) {
            if (combo->itemData(i, Qt::UserRole + 2).toInt() != list[i].serial) {
                combo->setItemText(i, text);
                combo->setItemData(i, list[i].serial, Qt::UserRole + 2);
                combo->setItemData(i, QVariant(), Qt::UserRole + 1);
            }
        } else {
            combo->addItem(QIcon(), text);
            combo->setItemData(i, list[i].serial, Qt::UserRole + 2);
        }
    }
}

void PluginUI::retranslatePresets()
{
    const QList<PresetValues>& list = presets_[size_t(mode_)];
    const int n = std::min({factoryCount_[size_t(mode_)], ui_.comboPresets->count(), int(list.size())});
    for (int i = 0; i < n; ++i)
        if (!list[i].name.isEmpty())
            ui_.comboPresets->setItemText(i, presetDisplayName(list[i].name, kPresetContext));
}

void PluginUI::setPresetComboEditable(bool editable, const QString& text)
{
    PelorComboBox* combo = ui_.comboPresets;
    if (combo->isEditable() != editable) {
        const QSignalBlocker blocker(combo);
        const int index = combo->currentIndex();
        combo->setEditable(editable);
        combo->setCurrentIndex(index);
        if (editable)
            combo->setInsertPolicy(QComboBox::NoInsert);
    }
    if (editable && combo->lineEdit())
        combo->lineEdit()->setText(text);
}

// ---------------------------------------------------------------------------
// Saving and deleting

void PluginUI::my_savePreset_clicked()
{
    PelorComboBox* combo = ui_.comboPresets;
    if (!combo->isEditable() || !combo->lineEdit())
        return;
    QString name = combo->lineEdit()->text().simplified();
    if (name.isEmpty())
        return;
    // The settings keep each preset as one line whose separators no name can
    // hold: a preset of such a name would be gone at the next save.
    if (!isPresetText(name)) {
        PelorMessageBox::warning(this, productNameTranslated(),
                                 QCoreApplication::translate("PluginUIClass",
                                                             "A preset name cannot hold \"{;}\", \"{=}\" or "
                                                             "\";version=1.0;\": please choose another name."));
        combo->lineEdit()->selectAll();
        combo->setFocus();
        return;
    }
    PostArtOptions decoration;
    ui_.postArtPanel->getOptions(decoration);
    const QString unkept = decorationTextPresetsCannotHold(decoration);
    if (!unkept.isEmpty()) {
        PelorMessageBox::warning(this, productNameTranslated(),
                                 QCoreApplication::translate("PluginUIClass",
                                                             "The preset cannot be saved: %1 holds \"{;}\", "
                                                             "\"{=}\" or \";version=1.0;\", which the preset "
                                                             "store cannot keep. Please change it first.")
                                     .arg(unkept));
        return;
    }
    const size_t m = size_t(mode_);
    QList<PresetValues>& list = presets_[m];
    const int factory = factoryCount_[m];

    int target = -1;
    const int shown = combo->currentIndex();
    if (shown >= 0 && shown < list.size() && list[shown].name == name)
        target = shown;
    for (int i = 0; target < 0 && i < list.size(); ++i)
        if (list[i].name == name)
            target = i;
    if (target >= 0 && target < factory) {
        name = uniquePresetName(list, name);
        target = -1;
    } else if (target >= factory) {
        const QString text = QCoreApplication::translate("PluginUIClass", "Overwrite this preset?");
        const QString title = QCoreApplication::translate("PluginUIClass", "Warning");
        const int answer = ask(text, title);
        if (answer != QDialogButtonBox::Yes) {
            combo->lineEdit()->selectAll();
            combo->setFocus();
            return;
        }
    }
    if (target < 0) {
        PresetValues p = newPresetRecord();
        p.name = name;
        list.append(p);
        const QSignalBlocker blocker(combo);
        combo->addItem(QIcon(), name);
        target = list.size() - 1;
    }

    PresetValues record = newPresetRecord();
    record.name = name;
    fillPresetFromPanels(mode_, record);
    record.serial = nextSerial();
    list[target] = record;
    presetsChosenByUser(mode_);
    currentPreset_[m] = target;
    changed_[m] = false;
    setPresetComboEditable(false);
    if (combo->currentIndex() != target) {
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(target);
    }
    ui_.savePreset->setEnabled(false);
    ui_.deletePreset->setEnabled(target >= factory);
    ui_.resetParam->setEnabled(false);
    saveStylePresets(mode_);
    combo->setItemData(target, record.serial, Qt::UserRole + 2);
    queuePresetThumbnail(target);
}

void PluginUI::my_deletePreset_clicked()
{
    PelorComboBox* combo = ui_.comboPresets;
    const size_t m = size_t(mode_);
    const int index = combo->currentIndex();
    if (index < factoryCount_[m] || index >= presets_[m].size())
        return;
    const QString text = QCoreApplication::translate("PluginUIClass", "Delete this preset?");
    const QString title = QCoreApplication::translate("PluginUIClass", "Warning");
    // Only a yes deletes: Escape and the box's close button keep the preset.
    if (ask(text, title) != QDialogButtonBox::Yes)
        return;
    presets_[m].removeAt(index);
    presetsChosenByUser(mode_);
    int now;
    {
        const QSignalBlocker blocker(combo);
        combo->removeItem(index);
        now = combo->currentIndex();
    }
    if (now < 0) {
        ui_.savePreset->setEnabled(true);
        ui_.deletePreset->setEnabled(false);
        ui_.resetParam->setEnabled(true);
        setPresetComboEditable(true);
    } else {
        if (now == factoryCount_[m] - 1) {
            now -= 1;
            const QSignalBlocker blocker(combo);
            combo->setCurrentIndex(now);
        }
        selectPreset(now, true);
    }
    currentPreset_[m] = now;
    changed_[m] = false;
    saveStylePresets(mode_);
}

// ---------------------------------------------------------------------------
// Import and export

void PluginUI::my_btnLoadPresets_clicked()
{
    PresetsUI dialog(true, this);
    if (!dialog.loadFile(PresetsUI::chooseImportFile(this)))
        return;
    if (dialog.exec() != QDialog::Accepted)
        return;
    importPresets(dialog);
}

void PluginUI::importPresets(PresetsUI& dialog)
{
    const int style = dialog.style();
    if (style < 0 || style >= kStyleCount)
        return;
    if (style != mode_) {
        const int index = ui_.modeCombo->findData(style);
        ui_.modeCombo->setCurrentIndex(index);
        activateStyle(index);
    }
    const size_t m = size_t(mode_);
    QList<PresetValues>& list = presets_[m];
    const int factory = factoryCount_[m];
    QList<PresetValues> taken;
    QStringList refused;
    for (int i = 0; i < dialog.presets().size(); ++i) {
        if (!dialog.isChecked(i))
            continue;
        PresetValues p = dialog.presets()[i];
        dropDiskLocations(p);
        // A preset whose name or a value holds a separator of the stored
        // text form could not be kept past this window: it is not taken.
        try {
            (void)p.toString();
        } catch (const std::invalid_argument& e) {
            qWarning("imported preset \"%s\" not taken: %s\n", qUtf8Printable(visibleText(p.name)), e.what());
            refused << visibleText(p.name);
            continue;
        }
        taken.append(p);
    }
    // "Delete all before import" goes with an import: where no preset is
    // taken, the user's presets stay (the next save would have stored the
    // list without them).
    if (!taken.isEmpty() && dialog.deleteAll()->isChecked() && list.size() > factory)
        list.erase(list.begin() + factory, list.end());

    const int fixedLength = list.size();
    int imported = 0;
    for (PresetValues p : taken) {
        for (int k = 0; k < std::min(fixedLength, int(list.size())); ++k) {
            if (list[k].name != p.name)
                continue;
            if (dialog.renameButton()->isChecked() || k < factory)
                p.name = uniquePresetName(list, p.name);
            else
                list.removeAt(k);
            break;
        }
        p.serial = nextSerial();
        list.append(p);
        ++imported;
    }
    // Nothing taken, the panel keeps what it shows (an edit not saved
    // among it): the last preset is chosen for a preset imported alone.
    if (imported > 0) {
        refreshPresetCombo();
        const int current = list.size() - 1;
        {
            const QSignalBlocker blocker(ui_.comboPresets);
            ui_.comboPresets->setCurrentIndex(current);
        }
        selectPreset(current, true);
        saveStylePresets(mode_);
        queueMissingThumbnails();
    }
    if (!refused.isEmpty())
        PelorMessageBox::warning(
            this, productNameTranslated(),
            QCoreApplication::translate("PluginUI", "These presets were not imported: their names or options hold "
                                                    "\"{;}\", \"{=}\" or \";version=1.0;\", which the preset "
                                                    "store cannot keep:\n%1")
                .arg(refused.join(QLatin1Char('\n'))));
}

void PluginUI::my_btnSavePresets_clicked()
{
    PresetsUI dialog(false, this);
    dialog.setStyle(mode_);
    const size_t m = size_t(mode_);
    for (int k = factoryCount_[m]; k < presets_[m].size(); ++k)
        if (!presets_[m][k].name.isEmpty())
            dialog.presets().append(presets_[m][k]);
    // An empty list would leave the user guessing why nothing can be
    // exported.
    if (dialog.presets().isEmpty()) {
        qWarning("sPr: no user presets to export\n");
        const QString style = styleName(mode_);
        PelorMessageBox::information(
            this, productNameTranslated(),
            QCoreApplication::translate("PluginUI", "%1 has no presets of your own to export: edit the options and "
                                                    "keep them with Save first.")
                .arg(style));
        return;
    }
    dialog.exec();
}
