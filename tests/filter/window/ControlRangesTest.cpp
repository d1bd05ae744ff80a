// The number controls of the option panels (the nine styles and the
// Decoration's signature, canvas and frame) against what the program takes
// from a host: for every spin box of every panel, the preset code it saves
// under, the ends of its range taken as they are by the host's parameter
// readers and the numbers just past them not, so that the window offers
// exactly the values a stored option can hold.

#include "filter/postart/panels/PostFrameUI.h"
#include "filter/postart/panels/PostSignUI.h"
#include "filter/postart/panels/PostSurfUI.h"
#include "filter/styles/comics/PosterUI.h"
#include "filter/styles/gouache/GouacheUI.h"
#include "filter/styles/linocut/LinotypeUI.h"
#include "filter/styles/oil/OilstrUI.h"
#include "filter/styles/pastel/PastelUI.h"
#include "filter/styles/pen/OutlineUI.h"
#include "filter/styles/points/PointsUI.h"
#include "filter/styles/stencil/StencilUI.h"
#include "filter/styles/watercolour/WatercolorUI.h"
#include "filter/window/PresetList.h"
#include "tests/common/TestApplication.h"
#include "tools/hostemu/StyleParameters.h"

#include "app/PresetValues.h"
#include "gui/widgets/PelorParam.h"

#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>

namespace {

using Pelor::Test::widgetApplication;

struct PanelCase {
    const char* name;
    int style; // the style whose tree the options travel in
    std::function<std::unique_ptr<QWidget>()> make;
    std::function<void(const QWidget&, PresetValues&)> save;
};

template <class Panel, void (Panel::*Save)(PresetValues&) const>
PanelCase panelCase(const char* name, int style)
{
    return {name, style, [] { return std::unique_ptr<QWidget>(new Panel); },
            [](const QWidget& w, PresetValues& v) { (static_cast<const Panel&>(w).*Save)(v); }};
}

std::vector<PanelCase> panelCases()
{
    return {
        panelCase<OilstrUI, &OilstrUI::writePreset>("oil", 0),
        panelCase<PosterUI, &PosterUI::savePreset>("comics", 1),
        panelCase<OutlineUI, &OutlineUI::savePreset>("pen", 2),
        panelCase<LinotypeUI, &LinotypeUI::savePreset>("linocut", 3),
        panelCase<WatercolorUI, &WatercolorUI::writePreset>("watercolour", 4),
        panelCase<PastelUI, &PastelUI::writePreset>("pastel", 5),
        panelCase<GouacheUI, &GouacheUI::writePreset>("gouache", 6),
        panelCase<PointsUI, &PointsUI::savePreset>("points", 7),
        panelCase<StencilUI, &StencilUI::savePreset>("stencil", 8),
        panelCase<PostSignUI, &PostSignUI::writePreset>("signature", 1),
        panelCase<PostSurfUI, &PostSurfUI::writePreset>("canvas", 1),
        panelCase<PostFrameUI, &PostFrameUI::writePreset>("frame", 1),
    };
}

std::string codeText(quint64 code)
{
    return Pelor::Presets::optionId(uint32_t(code)).toStdString();
}

// The preset's options as command-line items.
std::vector<Pelor::HostEmu::StyleOption> itemsOf(const PresetValues& values)
{
    std::vector<Pelor::HostEmu::StyleOption> items;
    for (const PresetValues::Entry& e : values.values)
        items.emplace_back(codeText(e.code), e.value.toStdString());
    return items;
}

// The code whose saved value follows the spin box (none: ""), with the
// lowest and highest values the box reaches (the bounds of a pair of boxes
// hold each other in).
template <class Box>
std::string codeOfBox(const PanelCase& c, QWidget& panel, Box* box, int& low, int& high)
{
    const int was = box->value();
    box->setValue(box->minimum());
    low = int(box->value());
    PresetValues atLow;
    c.save(panel, atLow);
    box->setValue(box->maximum());
    high = int(box->value());
    PresetValues atHigh;
    c.save(panel, atHigh);
    box->setValue(was);
    for (const PresetValues::Entry& e : atHigh.values)
        if (low != high && e.value == QString::number(high) && getPresetInt(atLow, e.code, high + 1) == low)
            return codeText(e.code);
    return std::string();
}

// The whole-number boxes of a panel: the spin boxes and the double spin
// boxes without decimals (the signature's offset pad).
std::vector<QAbstractSpinBox*> numberBoxes(QWidget& panel)
{
    std::vector<QAbstractSpinBox*> boxes;
    for (QSpinBox* box : panel.findChildren<QSpinBox*>())
        boxes.push_back(box);
    for (QDoubleSpinBox* box : panel.findChildren<QDoubleSpinBox*>())
        if (box->decimals() == 0)
            boxes.push_back(box);
    return boxes;
}

std::string codeOfAnyBox(const PanelCase& c, QWidget& panel, QAbstractSpinBox* box, int& low, int& high)
{
    if (auto* whole = qobject_cast<QSpinBox*>(box))
        return codeOfBox(c, panel, whole, low, high);
    return codeOfBox(c, panel, static_cast<QDoubleSpinBox*>(box), low, high);
}

int boxMinimum(QAbstractSpinBox* box)
{
    if (auto* whole = qobject_cast<QSpinBox*>(box))
        return whole->minimum();
    return int(static_cast<QDoubleSpinBox*>(box)->minimum());
}

int boxMaximum(QAbstractSpinBox* box)
{
    if (auto* whole = qobject_cast<QSpinBox*>(box))
        return whole->maximum();
    return int(static_cast<QDoubleSpinBox*>(box)->maximum());
}

TEST(ControlRanges, EverySpinBoxOffersTheRangeTheHostReadersTake)
{
    widgetApplication();
    int checked = 0;
    for (const PanelCase& c : panelCases()) {
        std::unique_ptr<QWidget> panel = c.make();
        for (QAbstractSpinBox* box : numberBoxes(*panel)) {
            int low = 0, high = 0;
            const std::string code = codeOfAnyBox(c, *panel, box, low, high);
            const std::string where = std::string(c.name) + " " + box->parent()->objectName().toStdString() + "/" +
                                      box->objectName().toStdString() + " " + code + " " + std::to_string(low) +
                                      ".." + std::to_string(high);
            if (code.empty()) {
                ADD_FAILURE() << where << ": no code";
                continue;
            }
            PresetValues values;
            c.save(*panel, values);
            const std::string tree = Pelor::HostEmu::applyStyleParameters(std::string(), c.style, itemsOf(values));
            const auto fault = [&](int v) {
                return Pelor::HostEmu::optionItemsFault(tree, {{code, std::to_string(v)}});
            };
            EXPECT_EQ(fault(low), "") << where;
            EXPECT_EQ(fault(high), "") << where;
            if (low == boxMinimum(box)) {
                EXPECT_NE(fault(low - 1), "") << where << ": the host takes " << low - 1;
            }
            if (high == boxMaximum(box)) {
                EXPECT_NE(fault(high + 1), "") << where << ": the host takes " << high + 1;
            }
            ++checked;
        }
    }
    // Every number box of the twelve panels (109 of them; the colour dialogs, none of
    // them is a child of a panel) was found under its code.
    EXPECT_GE(checked, 109);
}

} // namespace

namespace {

// What a user types into every number box and the keys at its ends: a
// number in range is taken, one outside it, a blank, a word or a decimal
// leave the box showing what it holds (Qt refuses the keystrokes that make
// no number in range), and the value saved is always the one shown; the
// arrows and page keys stop at the ends.
TEST(ControlRanges, TypedValuesAndKeysLeaveTheShownValueSaved)
{
    widgetApplication();
    int typed = 0;
    for (const PanelCase& c : panelCases()) {
        std::unique_ptr<QWidget> panel = c.make();
        panel->show();
        for (QSpinBox* box : panel->findChildren<QSpinBox*>()) {
            int low = 0, high = 0;
            const std::string code = codeOfBox(c, *panel, box, low, high);
            if (code.empty() || !box->isEnabled())
                continue;
            const quint64 key = Pelor::Presets::optionCode(QString::fromStdString(code));
            const int mid = low + (high - low) / 2;
            const auto savedValue = [&] {
                PresetValues values;
                c.save(*panel, values);
                return getPresetInt(values, key, INT_MIN);
            };
            const QString texts[] = {QString::number(low - 1), QString::number(high + 1), QString(),
                                     QStringLiteral("  "), QString::number(mid) + QStringLiteral(".7"),
                                     QStringLiteral("abc"), QString::number(mid)};
            for (const QString& t : texts) {
                const int start = mid == high ? low : high;
                box->setValue(start);
                box->setFocus();
                box->selectAll();
                QTest::keyClicks(box, t);
                QTest::keyClick(box, Qt::Key_Return);
                const std::string where = std::string(c.name) + " " + code + " typed \"" + t.toStdString() + "\"";
                bool number = false;
                const int v = t.trimmed().toInt(&number);
                if (number && v >= low && v <= high) {
                    EXPECT_EQ(box->value(), v) << where;
                }
                if (t.trimmed().isEmpty() || t == QStringLiteral("abc")) {
                    EXPECT_EQ(box->value(), start) << where;
                }
                EXPECT_GE(box->value(), low) << where;
                EXPECT_LE(box->value(), high) << where;
                EXPECT_EQ(box->cleanText().toInt(), box->value()) << where;
                EXPECT_EQ(savedValue(), box->value()) << where;
                ++typed;
            }
            for (const auto k : {Qt::Key_PageUp, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_Down}) {
                const int end = k == Qt::Key_PageUp || k == Qt::Key_Up ? high : low;
                box->setValue(end);
                QTest::keyClick(box, k);
                EXPECT_EQ(box->value(), end) << c.name << " " << code << " key " << int(k);
                EXPECT_EQ(savedValue(), end) << c.name << " " << code << " key " << int(k);
            }
        }
    }
    EXPECT_GE(typed, 95 * 7);
}

} // namespace
