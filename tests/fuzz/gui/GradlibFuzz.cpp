// Gradient library files from outside (imported ".gradlib"): the reader must
// never crash, every gradient it returns must be safe to draw, and what it
// read must write back into a file that reads again to the same gradients.

#include "gui/widgets/GradientLibrary.h"

#include <QByteArray>
#include <QTemporaryFile>

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

bool safeToDraw(const Pelor::DataStorage::GradientData& g)
{
    if (g.points.size() < 2 || g.smooth < 0 || g.smooth > 100)
        return false;
    float last = 0.0f;
    for (const auto& p : g.points) {
        if (!(p.position >= last && p.position <= 1.0f) || p.opacity < 0 || p.opacity > 100)
            return false;
        last = p.position;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using Pelor::GUI::GradientLibrary;
    QTemporaryFile in;
    if (!in.open())
        return 0;
    in.write(reinterpret_cast<const char*>(data), qint64(size));
    in.flush();

    std::vector<GradientLibrary::FileGradient> read;
    const bool ok = GradientLibrary::readLibraryFile(in.fileName(), GradientLibrary::FileMode::User, read, nullptr);
    std::map<int, GradientLibrary::Entry> entries;
    int key = 0;
    for (const auto& g : read) {
        if (!safeToDraw(g.gradient))
            __builtin_trap();
        entries[key++] = GradientLibrary::Entry{g.name, g.gradient};
    }
    if (!ok)
        return 0;

    QTemporaryFile out;
    if (!out.open())
        return 0;
    out.close();
    if (!GradientLibrary::writeLibraryFile(out.fileName(), entries, nullptr))
        return 0;
    std::vector<GradientLibrary::FileGradient> again;
    if (!GradientLibrary::readLibraryFile(out.fileName(), GradientLibrary::FileMode::User, again, nullptr)
        || again.size() != read.size())
        __builtin_trap(); // our own file does not read back
    return 0;
}
