#pragma once

// Blend-mode combo boxes: the catalogue's modes in groups divided by
// separators, each mode item holding its id under the user role (256) and its
// translated hint under the user role + 1 (257). The dynamic property
// "typeTag" (1 + 2 with Pass Through + 4 without Dissolve) records which list
// a combo holds, so that a later fill with the same options only reselects,
// and a fill with other options adapts the list instead of rebuilding it.
// GUI thread only.

class QComboBox;

namespace Pelor::Document {

inline constexpr int kBlendModeIdRole = 256;
inline constexpr int kBlendModeHintRole = 257;

// Fills or adapts the combo and selects currentMode (the first item when the
// list does not hold it). Selecting emits the combo's change signal when the
// index changes; rebuilding emits nothing.
void FillBlendModeCombo(QComboBox* combo, bool withPassThrough, bool withoutDissolve, int currentMode);
void FillBlendModeCombo(QComboBox* combo, bool withPassThrough, int currentMode);
// Sets every item's text and hint anew from its id (after a language change).
void RetranslateBlendModeCombo(QComboBox* combo);
// Appends one mode item: translated name, empty icon, id and hint.
void AddBlendModeItem(QComboBox* combo, int id);

} // namespace Pelor::Document
