#pragma once

// What the option-panel tests share: presets drawn inside the widgets'
// ranges, the user's edits of every kind of control the panels hold, and
// the check that each edit is reported exactly once.

#include "app/PresetValues.h"
#include "filter/ParameterItems.h"
#include "gui/widgets/ColorButton.h"
#include "gui/widgets/PelorDualParam.h"
#include "gui/widgets/PelorParam.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QSet>
#include <QSignalSpy>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace Pelor::Test {

// One integer option of a panel: its code and the range its widget holds.
struct PanelOption {
    const char* code;
    int low, high;
};

inline quint64 codeOf(const char* text)
{
    return quint64(uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
                   uint32_t(uint8_t(text[2])) << 8 | uint32_t(uint8_t(text[3])));
}

// A preset with every option at a value inside its widget's range: the
// lows, the highs, or values drawn from the generator.
enum class Draw { Low, High, Random };
inline PresetValues drawPreset(const std::vector<PanelOption>& options, Draw draw, std::mt19937& rng)
{
    PresetValues p;
    for (const PanelOption& o : options) {
        const int v = draw == Draw::Low    ? o.low
                      : draw == Draw::High ? o.high
                                           : std::uniform_int_distribution<int>(o.low, o.high)(rng);
        setPresetInt(p, codeOf(o.code), v);
    }
    return p;
}

// The user's edits: a typed number confirmed in a parameter's field, a
// number typed into a spin box, a new lower bound of a dual range, a click
// on a check box, a check group switched, a colour picked, an entry chosen.
inline void userEdit(PelorParam* p, int v)
{
    p->spinBox()->setValue(v);
    p->ParamBoxEndEditing();
}
inline void userEdit(PelorDualParam* d, int low)
{
    d->minBox()->setValue(low);
    QMetaObject::invokeMethod(d->minBox(), "editingFinished");
}

// Every enabled control of the panel edited once by the user, each edit
// reported by exactly one valueChanged(); the check boxes and groups last,
// since switching them off disables the controls they hold.
template <class Panel>
void expectOneReportPerEdit(Panel& panel)
{
    QSignalSpy spy(&panel, &Panel::valueChanged);
    int expected = 0;
    const auto edited = [&](const QObject* what) {
        ++expected;
        EXPECT_EQ(spy.count(), expected) << what->objectName().toStdString();
        spy.clear();
        expected = 0;
    };
    for (PelorParam* p : panel.template findChildren<PelorParam*>()) {
        if (!p->isEnabled())
            continue;
        const int v = p->value() == p->spinBox()->maximum() ? p->spinBox()->minimum() : p->value() + 1;
        userEdit(p, v);
        edited(p);
        // The same value again is no change.
        userEdit(p, v);
        EXPECT_EQ(spy.count(), 0) << p->objectName().toStdString();
    }
    for (PelorDualParam* d : panel.template findChildren<PelorDualParam*>()) {
        if (!d->isEnabled())
            continue;
        const auto [low, high] = d->values();
        userEdit(d, low > d->minBox()->minimum() ? low - 1 : low + 1);
        edited(d);
        (void)high;
    }
    QSet<QSpinBox*> owned;
    for (PelorParam* p : panel.template findChildren<PelorParam*>())
        owned.insert(p->spinBox());
    for (PelorDualParam* d : panel.template findChildren<PelorDualParam*>())
        owned << d->minBox() << d->maxBox();
    for (QSpinBox* s : panel.template findChildren<QSpinBox*>()) {
        if (!s->isEnabled() || owned.contains(s))
            continue;
        s->setValue(s->value() == s->maximum() ? s->minimum() : s->value() + 1);
        edited(s);
    }
    for (Pelor::GUI::colorButton* b : panel.template findChildren<Pelor::GUI::colorButton*>()) {
        b->setColor(b->color() == QColor(12, 34, 56) ? QColor(200, 100, 50) : QColor(12, 34, 56));
        edited(b);
    }
    for (QComboBox* c : panel.template findChildren<QComboBox*>()) {
        if (!c->isEnabled())
            continue;
        c->setCurrentIndex((c->currentIndex() + 1) % c->count());
        QMetaObject::invokeMethod(c, "activated", Q_ARG(int, c->currentIndex()));
        edited(c);
    }
    for (QCheckBox* c : panel.template findChildren<QCheckBox*>()) {
        if (!c->isEnabled())
            continue;
        c->click();
        edited(c);
    }
    for (QGroupBox* g : panel.template findChildren<QGroupBox*>()) {
        if (!g->isCheckable())
            continue;
        g->setChecked(!g->isChecked());
        edited(g);
    }
}

// Floats of records compared within a relative tolerance: the widgets map
// positions in double precision, the record readers in their own order.
inline bool near(double a, double b)
{
    return std::abs(a - b) <= 1e-5 * std::max(1.0, std::abs(b));
}

} // namespace Pelor::Test
