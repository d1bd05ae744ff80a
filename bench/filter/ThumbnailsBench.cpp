// Preset thumbnails on a 12-megapixel photo (4000 x 3000, the astronaut
// scaled), per style, all of the style's factory presets with their
// finishing steps (the build's texture library open):
//   thumbnails/Batch/<style>: the reduced source made from the photo, then
//     every preset painted as the window paints them, mapped on the global
//     thread pool; the time is to the last thumbnail.
//   thumbnails/Pelor/<style>: the same source and presets painted one after
//     another on the calling thread, as a single job would.
// The ratio lines read batch time / one-by-one time.

#include "cmm/planes/QImageConversion.h"
#include "filter/postart/PostArtEngine.h"
#include "filter/window/PresetList.h"
#include "filter/window/PresetThumbnails.h"
#include "tests/common/TestSupport.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QtConcurrent/QtConcurrentMap>

#include <string>

using namespace Pelor;

namespace {

const char* const kStyles[] = {"oil", "comics", "pen", "linocut", "watercolour", "pastel", "gouache", "points", "stencil"};
const char* const kFiles[] = {"01_oilstr", "02_poster", "03_outline", "04_linotype", "05_watercolor",
                              "06_pastel", "07_gouache", "08_points", "09_stencil"};

struct Shared {
    DataStorage::PixelPlane photo;
    PostArtEngine engine;
    QList<Thumbnails::CalcItem> items[9];
};

Shared& shared()
{
    static Shared* s = [] {
        auto* shared = new Shared;
        QImage photo(QStringLiteral(PELOR_BENCH_DATA_DIR "/astronaut.png"));
        DataStorage::qImageToPixelPlane(
            shared->photo, photo.scaled(4000, 3000, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), false, true);
        shared->engine.openLibrary(QStringLiteral(PELOR_BENCH_RESOURCES_DIR "/CanvoraTextureLibrary.zip"));
        for (int m = 0; m < 9; ++m) {
            QFile file(QStringLiteral(":/Resources/presets/%1.canvora").arg(QLatin1String(kFiles[m])));
            file.open(QIODevice::ReadOnly);
            QList<PresetValues> presets;
            int mode = -1;
            PresetListReader().read(&file, presets, mode);
            for (int i = 0; i < presets.size(); ++i) {
                Thumbnails::CalcItem item;
                item.preset = presets[i];
                item.preset.serial = i + 1;
                shared->items[m].append(item);
            }
        }
        return shared;
    }();
    return *s;
}

void thumbnails(benchmark::State& state, int mode, bool batch)
{
    Shared& s = shared();
    DataStorage::ProgressData progress;
    int painted = 0;
    for (auto _ : state) {
        QSize display;
        const QImage source = Thumbnails::makeSource(s.photo, display);
        const Thumbnails::CalcItemFn fn(mode, source, s.photo.size(), &progress, true, s.engine.library);
        painted = 0;
        if (batch) {
            const QList<Thumbnails::CalcItem> done = QtConcurrent::blockingMapped(s.items[mode], fn);
            for (const Thumbnails::CalcItem& d : done)
                painted += d.image.isNull() ? 0 : 1;
        } else {
            for (const Thumbnails::CalcItem& item : s.items[mode])
                painted += fn(item).image.isNull() ? 0 : 1;
        }
    }
    state.counters["presets"] = double(s.items[mode].size());
    state.counters["painted"] = double(painted);
}

const bool registered = [] {
    // The trace lines of the filters stay out of the report.
    qSetMessagePattern(QStringLiteral("%{if-critical}%{message}%{endif}"));
    for (int m = 0; m < 9; ++m)
        for (bool batch : {false, true})
            benchmark::RegisterBenchmark(
                (std::string("thumbnails/") + (batch ? "Batch/" : "Pelor/") + kStyles[m]).c_str(),
                [m, batch](benchmark::State& state) { thumbnails(state, m, batch); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(1);
    return true;
}();

} // namespace
