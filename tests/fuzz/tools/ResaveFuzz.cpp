// libFuzzer harness of the layered formats' round trip: a file read as a
// native document, a PSD or a PSB (the first byte chooses), saved through
// its own format as canvora-convert saves it, that save read and saved
// again (tests/tools/ResaveRoundTrip.h). An input that does not read is
// left; one that does must give a first save that reads back (without
// damage where the input read without) and a second save of the same
// bytes but for the time of the save, else the harness stops with what
// differs. Text layers need fonts: the harness runs Qt's GUI
// application on the offscreen platform, as the converter does.

#include "tests/fuzz/fileformat/FormatFuzzSupport.h"
#include "tests/tools/ResaveRoundTrip.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_resave";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        Pelor::Test::Fuzz::quietLogs();
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
    static QTemporaryDir folder;
    if (!folder.isValid())
        return 0;
    QString format;
    const Pelor::Test::ResaveResult result = Pelor::Test::resaveInput(data, size, folder.path(), &format);
    if (!result.fault.empty()) {
        std::fprintf(stderr, "fuzz_resave: %s: %s\n", qPrintable(format), result.fault.c_str());
        std::abort();
    }
    return 0;
}

// The font configuration library keeps a block it never frees (a known
// leak of that library, outside this program).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}
