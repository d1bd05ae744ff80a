/*
 * Fills a combo box with grouped blend modes and later changes that list in place when the options
 * change. FillBlendModeCombo compares a tag kept on the combo with the wanted one, then reselects,
 * adapts or rebuilds. List edits run with signals blocked and the final selection does not. The
 * tag has to match the real contents, because adapt relies on it to know which items are there.
 */
#include "document/combiner/BlendModeCombo.h"

#include "document/combiner/BlendModeCatalogue.h"

#include <QComboBox>
#include <QIcon>
#include <QVariant>

namespace Pelor::Document {

namespace {

constexpr char kTypeTag[] = "typeTag";
constexpr int kWithPassThrough = 2;
constexpr int kWithoutDissolve = 4;

// The item of the first id match, or the first item when none matches.
int indexOfMode(const QComboBox* combo, int mode)
{
    // findData gives -1 when no item carries the id, which becomes index 0 here.
    const int index = combo->findData(mode, kBlendModeIdRole);
    return index > 0 ? index : 0;
}

void insertModeItem(QComboBox* combo, int index, int id)
{
    combo->insertItem(index, QIcon(), BlendModeName(id), id);
    combo->setItemData(index, BlendModeHint(id), kBlendModeHintRole);
}

void rebuild(QComboBox* combo, bool withPassThrough, bool withoutDissolve)
{
    combo->clear();
    auto group = [combo](std::initializer_list<int> ids, bool separator) {
        for (int id : ids)
            AddBlendModeItem(combo, id);
        // A separator takes up an index of its own. The longest list therefore counts 34 entries:
        // 28 modes and 6 separators.
        if (separator)
            combo->insertSeparator(combo->count());
    };
    using namespace BlendMode;
    if (withPassThrough)
        group({PassThrough}, true);
    if (withoutDissolve)
        group({Normal}, true);
    else
        group({Normal, Dissolve}, true);
    group({Darken, Multiply, ColorBurn, LinearBurn, DarkerColor}, true);
    group({Lighten, Screen, ColorDodge, LinearDodge, LighterColor}, true);
    // Vivid Light comes before Linear Light.
    group({Overlay, SoftLight, HardLight, VividLight, LinearLight, PinLight, HardMix}, true);
    group({Difference, Exclusion, Subtract, Divide}, true);
    group({Hue, Saturation, Color, Luminosity}, false);
}

void adapt(QComboBox* combo, int storedTag, bool withPassThrough, bool withoutDissolve)
{
    if (withPassThrough && !(storedTag & kWithPassThrough)) {
        insertModeItem(combo, 0, BlendMode::PassThrough);
        combo->insertSeparator(1);
    } else if (!withPassThrough && (storedTag & kWithPassThrough)) {
        combo->removeItem(0);
        // The first removal moves the separator up to index 0, so the same call removes it too.
        combo->removeItem(0);
    }
    if (withoutDissolve && !(storedTag & kWithoutDissolve)) {
        // Dissolve and Normal are found by id because the step above may have shifted every index
        // by two.
        const int dissolve = combo->findData(int(BlendMode::Dissolve), kBlendModeIdRole);
        if (dissolve >= 0)
            combo->removeItem(dissolve);
    } else if (!withoutDissolve && (storedTag & kWithoutDissolve)) {
        const int normal = combo->findData(int(BlendMode::Normal), kBlendModeIdRole);
        if (normal >= 0)
            insertModeItem(combo, normal + 1, BlendMode::Dissolve);
    }
}

} // namespace

void AddBlendModeItem(QComboBox* combo, int id)
{
    combo->addItem(QIcon(), BlendModeName(id), id);
    combo->setItemData(combo->count() - 1, BlendModeHint(id), kBlendModeHintRole);
}

void FillBlendModeCombo(QComboBox* combo, bool withPassThrough, bool withoutDissolve, int currentMode)
{
    const int storedTag = combo->property(kTypeTag).toInt();
    // The constant 1 keeps a filled combo's tag from being 0, which is what a missing property
    // reads as. Pass Through without Dissolve gives 1 + 2 + 4 = 7.
    const int wantedTag = 1 + (withPassThrough ? kWithPassThrough : 0) + (withoutDissolve ? kWithoutDissolve : 0);
    if (storedTag == wantedTag && combo->count() > 0) {
        const int current = combo->currentIndex();
        if (current >= 0 && combo->itemData(current, kBlendModeIdRole).toInt() == currentMode)
            return;
        combo->setCurrentIndex(indexOfMode(combo, currentMode));
        return;
    }
    const bool wasBlocked = combo->blockSignals(true);
    // The count is checked as well, since a combo that was cleared elsewhere still carries its old
    // tag.
    if (storedTag == 0 || combo->count() == 0)
        rebuild(combo, withPassThrough, withoutDissolve);
    else
        adapt(combo, storedTag, withPassThrough, withoutDissolve);
    combo->setProperty(kTypeTag, wantedTag);
    combo->setMaxVisibleItems(combo->count());
    // Restoring the earlier state, not plain false, keeps a caller's own blocking in force. The
    // selection below then signals only if the index differs from where the edits left it.
    combo->blockSignals(wasBlocked);
    combo->setCurrentIndex(indexOfMode(combo, currentMode));
}

void FillBlendModeCombo(QComboBox* combo, bool withPassThrough, int currentMode)
{
    FillBlendModeCombo(combo, withPassThrough, false, currentMode);
}

// A fill with unchanged options keeps the old texts, so a language change needs this pass.
void RetranslateBlendModeCombo(QComboBox* combo)
{
    for (int i = 0; i < combo->count(); ++i) {
        // Separators carry no id and read as 0, for which name and hint are empty, so they stay
        // blank.
        const int id = combo->itemData(i, kBlendModeIdRole).toInt();
        combo->setItemText(i, BlendModeName(id));
        combo->setItemData(i, BlendModeHint(id), kBlendModeHintRole);
    }
}

} // namespace Pelor::Document
