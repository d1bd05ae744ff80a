/*
 * Shows a colour as rows of integer sliders for the chosen colour model and turns slider edits
 * back into a colour. The same row widgets serve every model: setColorSpace() hides them all, then
 * labels, ranges and shows those the model uses. Colours coming in pass through inModel() and
 * shown() to the rows; an edit runs back through component() into m_current and out as
 * colorChanged. Row signals are blocked whenever the code sets values itself, so that only edits
 * take the way back.
 */
#include "gui/widgets/ColorSpaceSliders.h"

#include "cmm/manager/ManagerProfile.h"
#include "gui/widgets/ColorSet.h"
#include "gui/widgets/ColorWidget.h"
#include "gui/widgets/SliderAndSpinBox.h"
#include "gui/widgets/WidgetSettings.h"

#include <QCoreApplication>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <cmath>

namespace Pelor::GUI {

using Pelor::DataStorage::ColorExchange;

namespace ColorSpaceSlidersFile {
namespace {

// One row's label, the two end colours of its groove, and its integer range.
struct RowLook {
    const char* label;
    Qt::GlobalColor from;
    Qt::GlobalColor to;
    int minimum;
    int maximum;
};

// The rows of a model, in channel order.
std::vector<RowLook> rowsOf(int model)
{
    switch (model) {
    case DataStorage::ColorSpace_RGB:
        return {{"R", Qt::black, Qt::red, 0, 255}, {"G", Qt::black, Qt::green, 0, 255},
                {"B", Qt::black, Qt::blue, 0, 255}};
    case DataStorage::ColorSpace_CMYK:
        return {{"C", Qt::white, Qt::cyan, 0, 100}, {"M", Qt::white, Qt::magenta, 0, 100},
                {"Y", Qt::white, Qt::yellow, 0, 100}, {"K", Qt::white, Qt::black, 0, 100}};
    case DataStorage::ColorSpace_LAB:
        return {{"L", Qt::black, Qt::white, 0, 100}, {"a", Qt::green, Qt::magenta, -128, 127},
                {"b", Qt::blue, Qt::yellow, -128, 127}};
    case DataStorage::ColorSpace_Unknown:
    case DataStorage::ColorSpace_Gray: return {{"L", Qt::black, Qt::white, 0, 100}};
    default: return {};
    }
}

// The first row a model uses: the second row alone for grey.
int firstRow(int model)
{
    return model == DataStorage::ColorSpace_Unknown || model == DataStorage::ColorSpace_Gray ? 1 : 0;
}

// Rounded half away from zero; non-finite components as 0.
int shown(int model, int component, float c)
{
    const double v = std::isfinite(c) ? double(c) : 0.0;
    switch (model) {
    case DataStorage::ColorSpace_RGB: return int(std::lround(v * 255));
    case DataStorage::ColorSpace_LAB:
        return component == 0 ? int(std::lround(v * 100)) : int(std::lround(v * 255)) - 128;
    default: return int(std::lround(v * 100));
    }
}

// The inverse of shown(). For a Lab a of 0.5, shown() rounds 127.5 to 128 and displays 0; back
// here, (0 + 128) / 255 is about 0.502, which displays as 0 again.
float component(int model, int index, int v)
{
    switch (model) {
    case DataStorage::ColorSpace_RGB: return float(v) / 255.0f;
    case DataStorage::ColorSpace_LAB: return index == 0 ? float(v) / 100.0f : float(v + 128) / 255.0f;
    default: return float(v) / 100.0f;
    }
}

} // namespace
} // namespace ColorSpaceSlidersFile

ColorSpaceSliders::ColorSpaceSliders(QWidget* parent)
    : QWidget(parent), m_current(ColorExchange::fromQColor(Qt::white)), m_lastReported(DataStorage::ColorSpace_RGB)
{
    qRegisterMetaType<ColorExchange>();
    m_lastReported.values[3] = 0;
    m_layout = new QVBoxLayout(this);
    for (size_t i = 0; i < m_rows.size(); ++i) {
        m_rows[i] = new SliderAndSpinBox(this);
        m_layout->addWidget(m_rows[i]);
        connect(m_rows[i], &SliderAndSpinBox::valueChanged, this, &ColorSpaceSliders::onSliderAndSpinBoxChanged);
    }
    int model = DataStorage::ColorSpace_RGB;
    {
        // Held only for this block. If nobody else holds the set, it is built here and destroyed,
        // and so saved, at the closing brace; the foreground must therefore be copied, not kept by
        // reference.
        const std::shared_ptr<ColorSet> set = ColorSet::instance();
        const ColorExchange& foreground = set->foregroundColor();
        const int kind = foreground.colorSpace;
        if (kind >= DataStorage::ColorSpace_Gray && kind <= DataStorage::ColorSpace_LAB) {
            m_current = foreground;
            model = foreground.colorSpace;
        } else if (foreground.colorSpace == DataStorage::ColorSpace_Unknown && foreground.extraChannel != 0) {
            m_current = foreground;
            model = DataStorage::ColorSpace_Gray;
        }
    }
    setColorSpace(model);
    if (QCoreApplication* app = QCoreApplication::instance())
        if (app->metaObject()->indexOfSignal("languageChanged()") >= 0)
            connect(app, SIGNAL(languageChanged()), this, SLOT(Retranslate()));
    Retranslate();
}

// The spacers leave the layout before they are deleted, because the layout deletes the items it
// still holds when it is destroyed itself.
ColorSpaceSliders::~ColorSpaceSliders()
{
    for (QSpacerItem* spacer : m_spacers) {
        m_layout->removeItem(spacer);
        delete spacer;
    }
}

ColorExchange ColorSpaceSliders::inModel(const ColorExchange& color) const
{
    return colorInKind(color, m_model);
}

// Rebuilds the rows for a model and fills them from m_current, which stays as it is. A model
// outside the known range becomes RGB; one without rows leaves them all hidden.
void ColorSpaceSliders::setColorSpace(int model)
{
    if (model < 0 || model >= DataStorage::ColorSpace_Count)
        model = DataStorage::ColorSpace_RGB;
    m_model = model;
    // The old spacers must go first: the insert positions below count on a layout that holds only
    // the rows.
    for (QSpacerItem* spacer : m_spacers) {
        m_layout->removeItem(spacer);
        delete spacer;
    }
    m_spacers.clear();

    // Earlier blocking states are kept and restored at the end, so a block set by a caller
    // survives. Unblocked, the first setValue() would start onSliderAndSpinBoxChanged() with the
    // other rows not yet filled.
    std::array<bool, 4> blocked{};
    for (size_t i = 0; i < m_rows.size(); ++i) {
        blocked[i] = m_rows[i]->blockSignals(true);
        m_rows[i]->hide();
    }
    const std::vector<ColorSpaceSlidersFile::RowLook> looks = ColorSpaceSlidersFile::rowsOf(model);
    m_componentCount = model == DataStorage::ColorSpace_Unknown ? 1 : int(looks.size());
    const int first = ColorSpaceSlidersFile::firstRow(model);
    // A single row, as for grey, gets no spacers.
    if (looks.size() > 1) {
        auto spacerAt = [this](int index) {
            auto* spacer = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
            m_layout->insertItem(index, spacer);
            m_spacers.push_back(spacer);
        };
        // Before the first row and after each used row: layout index of row i
        // is then 2 i + 1 and its spacer 2 i + 2.
        spacerAt(0);
        for (size_t i = 0; i < looks.size(); ++i)
            spacerAt(int(2 * i + 2));
    }
    const ColorExchange shownColor = inModel(m_current);
    for (size_t i = 0; i < looks.size(); ++i) {
        SliderAndSpinBox* row = m_rows[size_t(first) + i];
        row->setText(QString::fromLatin1(looks[i].label));
        row->setColors(QColor(looks[i].from), QColor(looks[i].to));
        row->setRange(looks[i].minimum, looks[i].maximum);
        row->setValue(ColorSpaceSlidersFile::shown(model, int(i), shownColor.values[i]));
        row->show();
    }
    for (size_t i = 0; i < m_rows.size(); ++i)
        m_rows[i]->blockSignals(blocked[i]);
}

// Takes the model from the settings, or RGB when the settings cannot be opened. In grey the widget
// has no context menu of its own and Qt leaves the request to the parent; otherwise it asks for a
// custom menu.
void ColorSpaceSliders::SetSlidersAccordingColorSpace()
{
    int model = DataStorage::ColorSpace_RGB;
    Pelor::SettingsGroupRW root(nullptr, QString());
    if (widgetSettingsGroup(QString(), root)) {
        bool ok = false;
        model = root.value(QStringLiteral("colorSpaceForPopup"), DataStorage::ColorSpace_RGB).toInt(&ok);
        // Only the models 0..5 exist; anything else falls back to RGB.
        if (!ok || model < 0 || model > 5)
            model = DataStorage::ColorSpace_RGB;
    }
    setContextMenuPolicy(model == DataStorage::ColorSpace_Gray ? Qt::NoContextMenu : Qt::CustomContextMenu);
    setColorSpace(model);
}

void ColorSpaceSliders::Retranslate()
{
    for (SliderAndSpinBox* row : m_rows)
        row->setStatusTip(QCoreApplication::translate("ColorComponentClass", "ColorComponent_Sliders_HINT"));
}

void ColorSpaceSliders::setColor(ColorExchange color)
{
    m_current = color;
    onColorChanged(color);
}

// Expects a color already in m_model, because values are read by channel index.
void ColorSpaceSliders::showValues(const ColorExchange& color)
{
    const std::vector<ColorSpaceSlidersFile::RowLook> looks = ColorSpaceSlidersFile::rowsOf(m_model);
    const int first = ColorSpaceSlidersFile::firstRow(m_model);
    for (size_t i = 0; i < looks.size(); ++i) {
        SliderAndSpinBox* row = m_rows[size_t(first) + i];
        const bool was = row->blockSignals(true);
        row->setValue(ColorSpaceSlidersFile::shown(m_model, int(i), color.values[i]));
        row->blockSignals(was);
    }
}

// Only displays the colour; setColor() is what also stores it in m_current.
void ColorSpaceSliders::onColorChanged(ColorExchange color)
{
    if (m_model == DataStorage::ColorSpace_Unknown || m_model == 5)
        return;
    showValues(inModel(color));
}

// Ignores the argument and reads all used rows again, so every channel takes its displayed
// precision: in CMYK a C of 0.333 is shown as 33 and becomes 0.33 as soon as any row changes.
void ColorSpaceSliders::onSliderAndSpinBoxChanged(int)
{
    if (m_model == DataStorage::ColorSpace_Unknown || m_model == 5)
        return;
    // Starts from the converted current colour, so whatever the rows do not overwrite is carried
    // over.
    ColorExchange rebuilt = inModel(m_current);
    const int first = ColorSpaceSlidersFile::firstRow(m_model);
    for (int i = 0; i < m_componentCount; ++i)
        rebuilt.values[i] = ColorSpaceSlidersFile::component(m_model, i, m_rows[size_t(first + i)]->value());
    m_current = rebuilt;
    // Edits that give the colour reported last are not sent again.
    if (!rebuilt.isEqual(m_lastReported, true)) {
        m_lastReported = rebuilt;
        emit colorChanged(rebuilt);
    }
}

} // namespace Pelor::GUI
