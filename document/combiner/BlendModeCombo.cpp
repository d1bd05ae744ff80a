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
        if (separator)
            combo->insertSeparator(combo->count());
    };
    if (withPassThrough)
        group({1}, true);
    if (withoutDissolve)
        group({2}, true);
    else
        group({2, 3}, true);
    group({10, 11, 12, 13, 14}, true);
    group({20, 21, 22, 23, 24}, true);
    group({30, 31, 32, 34, 33, 35, 36}, true);
    group({40, 41, 42, 43}, true);
    group({51, 52, 53, 54}, false);
}

void adapt(QComboBox* combo, int storedTag, bool withPassThrough, bool withoutDissolve)
{
    if (withPassThrough && !(storedTag & kWithPassThrough)) {
        insertModeItem(combo, 0, 1);
        combo->insertSeparator(1);
    } else if (!withPassThrough && (storedTag & kWithPassThrough)) {
        combo->removeItem(0);
        combo->removeItem(0);
    }
    if (withoutDissolve && !(storedTag & kWithoutDissolve)) {
        const int dissolve = combo->findData(3, kBlendModeIdRole);
        if (dissolve >= 0)
            combo->removeItem(dissolve);
    } else if (!withoutDissolve && (storedTag & kWithoutDissolve)) {
        const int normal = combo->findData(2, kBlendModeIdRole);
        if (normal >= 0)
            insertModeItem(combo, normal + 1, 3);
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
    const int wantedTag = 1 + (withPassThrough ? kWithPassThrough : 0) + (withoutDissolve ? kWithoutDissolve : 0);
    if (storedTag == wantedTag && combo->count() > 0) {
        const int current = combo->currentIndex();
        if (current >= 0 && combo->itemData(current, kBlendModeIdRole).toInt() == currentMode)
            return;
        combo->setCurrentIndex(indexOfMode(combo, currentMode));
        return;
    }
    const bool wasBlocked = combo->blockSignals(true);
    if (storedTag == 0 || combo->count() == 0)
        rebuild(combo, withPassThrough, withoutDissolve);
    else
        adapt(combo, storedTag, withPassThrough, withoutDissolve);
    combo->setProperty(kTypeTag, wantedTag);
    combo->setMaxVisibleItems(combo->count());
    combo->blockSignals(wasBlocked);
    combo->setCurrentIndex(indexOfMode(combo, currentMode));
}

void FillBlendModeCombo(QComboBox* combo, bool withPassThrough, int currentMode)
{
    FillBlendModeCombo(combo, withPassThrough, false, currentMode);
}

void RetranslateBlendModeCombo(QComboBox* combo)
{
    for (int i = 0; i < combo->count(); ++i) {
        const int id = combo->itemData(i, kBlendModeIdRole).toInt();
        combo->setItemText(i, BlendModeName(id));
        combo->setItemData(i, BlendModeHint(id), kBlendModeHintRole);
    }
}

} // namespace Pelor::Document
