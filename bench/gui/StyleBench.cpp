// The program's styles beside Qt's Fusion on one window of 200 standard
// widgets (buttons, check boxes, combo boxes, spin boxes, line edits,
// sliders, progress bars, tool buttons, scroll bars, labels):
//   ApplyStyle_<Style>/<impl>: installing a new style object of that kind on
//     the open window (palette, re-polish of every widget, rescaling, the
//     layout that follows), at scale 1;
//   Repaint_<Style>/<impl>: rendering the whole window into an image under
//     the installed style, at scale 1.
// <impl> is "Pelor" for the program's style and "Fusion" for Qt's; the
// shared benchmark main prints Fusion's time over ours for each pair. The
// "per_widget" counter gives the time per widget. Fusion does not scale, so
// our styles at scale 2 (set on the style after installing it, past the
// limit of Qt's offscreen screen, as the style gallery does) run alone
// (ApplyStyleScale2_<Style>, RepaintScale2_<Style>), with the time per pixel
// of the window beside the time per widget: a window at scale 2 has several
// times the pixels. Steady state: one window is made before the timing.

#include "gui/style/PelorStyle.h"
#include "gui/style/StyleScaling.h"
#include "gui/style/StyleSetup.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStyleFactory>
#include <QToolButton>

#include <memory>

namespace {

constexpr int kWidgets = 200;

QApplication& application()
{
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication::setDesktopSettingsAware(false);
        static int argc = 1;
        static char name[] = "bench_gui_style";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

QWidget* makeWidget(int i, QWidget* parent)
{
    switch (i % 10) {
    case 0:
        return new QPushButton(QStringLiteral("Button %1").arg(i), parent);
    case 1:
        return new QCheckBox(QStringLiteral("Check %1").arg(i), parent);
    case 2:
        return new QRadioButton(QStringLiteral("Radio %1").arg(i), parent);
    case 3: {
        auto* combo = new QComboBox(parent);
        combo->addItems({QStringLiteral("First"), QStringLiteral("Second")});
        combo->setEditable(i % 20 == 3);
        return combo;
    }
    case 4: {
        auto* spin = new QSpinBox(parent);
        spin->setRange(0, 1000);
        spin->setValue(i);
        return spin;
    }
    case 5:
        return new QLineEdit(QStringLiteral("Text %1").arg(i), parent);
    case 6: {
        auto* slider = new QSlider(Qt::Horizontal, parent);
        slider->setRange(0, 100);
        slider->setValue(i % 100);
        slider->setTickPosition(QSlider::TicksBelow);
        return slider;
    }
    case 7: {
        auto* bar = new QProgressBar(parent);
        bar->setRange(0, 100);
        bar->setValue(i % 100);
        return bar;
    }
    case 8: {
        auto* tool = new QToolButton(parent);
        tool->setText(QStringLiteral("Tool"));
        tool->setCheckable(true);
        tool->setChecked(i % 3 == 0);
        return tool;
    }
    default:
        if (i % 20 == 9)
            return new QScrollBar(Qt::Horizontal, parent);
        return new QLabel(QStringLiteral("Label %1").arg(i), parent);
    }
}

// The window of 200 widgets, 10 to a row.
std::unique_ptr<QWidget> makeWindow()
{
    auto window = std::make_unique<QWidget>();
    auto* grid = new QGridLayout(window.get());
    for (int i = 0; i < kWidgets; ++i)
        grid->addWidget(makeWidget(i, window.get()), i / 10, i % 10);
    window->show();
    QCoreApplication::sendPostedEvents();
    return window;
}

// Installs a new style object: the program's through the catalogue at the
// scale (set on the style past the screen's limit), Fusion as Qt installs it.
void install(const char* name, double scale)
{
    if (!name) {
        QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
        QApplication::setPalette(fusion->standardPalette());
        QApplication::setStyle(fusion);
    } else {
        Pelor::Style::applyStyle(Pelor::Style::createStyle(QString::fromLatin1(name)), scale);
        auto* pelor = qobject_cast<Pelor::Style::PelorStyle*>(QApplication::style());
        if (pelor && pelor->scale() != scale) {
            pelor->setScale(scale);
            for (QWidget* top : QApplication::topLevelWidgets())
                Pelor::Style::scaleWidget(top, true, scale);
        }
    }
    QCoreApplication::sendPostedEvents();
}

void perWidget(benchmark::State& state)
{
    state.counters["per_widget"] = benchmark::Counter(double(state.iterations()) * kWidgets,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// name: the program's style, or null for Fusion.
void applyStyleBench(benchmark::State& state, const char* name)
{
    application();
    const double scale = double(state.range(0));
    auto window = makeWindow();
    for (auto _ : state)
        install(name, scale);
    state.SetLabel(QStringLiteral("%1 widgets").arg(kWidgets).toStdString());
    perWidget(state);
}

void repaintBench(benchmark::State& state, const char* name)
{
    application();
    const double scale = double(state.range(0));
    auto window = makeWindow();
    install(name, scale);
    window->adjustSize();
    QCoreApplication::sendPostedEvents();
    QImage image(window->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        window->render(&painter);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(QStringLiteral("%1x%2 px").arg(image.width()).arg(image.height()).toStdString());
    perWidget(state);
    state.counters["per_pixel"] = benchmark::Counter(double(state.iterations()) * image.width() * image.height(),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

#define PELOR_STYLE_BENCH(Style)                                                                              \
    BENCHMARK_CAPTURE(applyStyleBench, Style, #Style)                                                         \
        ->Name("ApplyStyle_" #Style "/Pelor")                                                                 \
        ->Arg(1)                                                                                              \
        ->Unit(benchmark::kMillisecond);                                                                      \
    BENCHMARK_CAPTURE(applyStyleBench, Fusion, nullptr)                                                       \
        ->Name("ApplyStyle_" #Style "/Fusion")                                                                \
        ->Arg(1)                                                                                              \
        ->Unit(benchmark::kMillisecond);                                                                      \
    BENCHMARK_CAPTURE(repaintBench, Style, #Style)->Name("Repaint_" #Style "/Pelor")->Arg(1)->Unit(           \
        benchmark::kMillisecond);                                                                             \
    BENCHMARK_CAPTURE(repaintBench, Fusion, nullptr)->Name("Repaint_" #Style "/Fusion")->Arg(1)->Unit(        \
        benchmark::kMillisecond);                                                                             \
    BENCHMARK_CAPTURE(applyStyleBench, Style, #Style)                                                         \
        ->Name("ApplyStyleScale2_" #Style "/Pelor")                                                           \
        ->Arg(2)                                                                                              \
        ->Unit(benchmark::kMillisecond);                                                                      \
    BENCHMARK_CAPTURE(repaintBench, Style, #Style)->Name("RepaintScale2_" #Style "/Pelor")->Arg(2)->Unit(     \
        benchmark::kMillisecond)

PELOR_STYLE_BENCH(ModernDarkShadow);
PELOR_STYLE_BENCH(PelorStyle);

} // namespace
