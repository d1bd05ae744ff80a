// The process entry: diagnostic options first, then the platform application
// object; with the channel arguments the program runs as the host's slave,
// otherwise it shows the installation message and ends with -1.

#include "app/StartUp.h"
#include "app/platform/PlatformApplication.h"
#include "fileformat/raw/RawDecoder.h"
#include "gui/ApplicationHooks.h"
#include "program/SlaveMode.h"

#include <vector>

int main(int argc, char** argv)
{
    // Slave mode is decided on the argument list as the process received it,
    // before any diagnostic option was taken out of it.
    std::vector<char*> processArgs(argv, argv + argc + 1);
    const int processArgc = argc;
    // Paths are the bytes given, whatever the locale, from the first one
    // read; children's ends are the program's to wait for.
    prepareProcess();

    if (handleDiagnosticOptions(argc, argv))
        return 0;
    Pelor::GUI::installApplicationHooks();
    installPlatformApplication();
    // The camera raw decoder's limits, from the application's settings,
    // before any thread may start a decoder.
    Pelor::Document::FileFormat::loadRawDecoderSettings();
    if (processArgc > 3)
        return runSlaveMode(processArgc, processArgs.data());
    showInstallationMessage(argc, argv);
    return -1;
}
