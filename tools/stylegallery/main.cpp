// pelor-stylegallery: draws every standard control and every custom style
// element in every state, under each style of the catalogue, into one PNG
// sheet per style and scale (<out>/<Style>-<scale>.png), and lists the cells
// whose control drew nothing or drew outside its rectangle.
//
//   pelor-stylegallery [--out DIR] [--style NAME]... [--scale S]...
//
// Without --style every catalogue style and "PelorOldStyle" is drawn; without
// --scale the scales 1 and 2. Runs under any Qt platform, the offscreen one
// included (chosen when there is no display). Exits non-zero when a sheet
// cannot be written, a name is unknown, or a cell hangs.

#include "tools/stylegallery/GallerySheet.h"

#include "gui/style/StyleSetup.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImageWriter>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

// A cell that takes longer than this is taken to hang: the program names it
// and stops, rather than leaving a script waiting.
constexpr auto kCellTimeLimit = std::chrono::seconds(30);

std::mutex g_cellMutex;
std::string g_cell;
std::chrono::steady_clock::time_point g_cellStart;

void observeCell(const QString& control, const QString& state)
{
    std::lock_guard<std::mutex> lock(g_cellMutex);
    g_cell = (control + QStringLiteral(" / ") + state).toStdString();
    g_cellStart = std::chrono::steady_clock::now();
}

class Watchdog {
public:
    Watchdog()
        : m_thread([this] {
              std::unique_lock<std::mutex> lock(m_mutex);
              while (!m_stop) {
                  m_wake.wait_for(lock, std::chrono::seconds(1));
                  std::lock_guard<std::mutex> cellLock(g_cellMutex);
                  if (!g_cell.empty() && std::chrono::steady_clock::now() - g_cellStart > kCellTimeLimit) {
                      std::fprintf(stderr, "pelor-stylegallery: drawing hangs in %s (%s)\n", g_cell.c_str(),
                                   m_sheet.c_str());
                      std::fflush(stderr);
                      std::_Exit(3);
                  }
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    void setSheet(const std::string& sheet)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sheet = sheet;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::string m_sheet;
    std::thread m_thread;
};

// Qt's warnings while a sheet is drawn (a missing skin image, a control the
// style does not handle), each told once per sheet after the sheet's faults.
QStringList g_messages;
QtMessageHandler g_previousHandler = nullptr;

void collectMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    if (type == QtFatalMsg && g_previousHandler) {
        g_previousHandler(type, context, message);
        return;
    }
    if (!g_messages.contains(message))
        g_messages << message;
}

int usage(const char* message)
{
    if (message)
        std::fprintf(stderr, "pelor-stylegallery: %s\n", message);
    std::fprintf(stderr, "usage: pelor-stylegallery [--out DIR] [--style NAME]... [--scale S]...\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // Without a display, draw on Qt's offscreen platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The arguments are read before the application object takes its own
    // ("-style" among them) out of argv.
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    QGuiApplication::setDesktopSettingsAware(false);
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);

    QString outDir = QStringLiteral("gallery");
    QStringList styles;
    QList<double> scales;
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h"))
            return usage(nullptr);
        if (i + 1 >= args.size())
            return usage("an option lacks its value");
        const QString value = args[++i];
        if (arg == QLatin1String("--out")) {
            outDir = value;
        } else if (arg == QLatin1String("--style")) {
            styles << value;
        } else if (arg == QLatin1String("--scale")) {
            bool ok = false;
            const double scale = value.toDouble(&ok);
            if (!ok || !(scale >= 1.0 && scale <= 3.0))
                return usage("a scale is a number from 1 to 3");
            scales << scale;
        } else {
            return usage("unknown option");
        }
    }
    const QStringList known = Pelor::Style::styleNames() << QStringLiteral("PelorOldStyle");
    if (styles.isEmpty())
        styles = known;
    for (const QString& style : styles)
        if (!known.contains(style)) {
            std::fprintf(stderr, "pelor-stylegallery: unknown style %s (one of %s)\n", qPrintable(style),
                         qPrintable(known.join(QStringLiteral(", "))));
            return 2;
        }
    if (scales.isEmpty())
        scales = {1.0, 2.0};
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "pelor-stylegallery: cannot make %s\n", qPrintable(outDir));
        return 1;
    }

    Watchdog watchdog;
    Pelor::StyleGallery::setCellObserver(observeCell);
    g_previousHandler = qInstallMessageHandler(collectMessage);
    int faults = 0;
    for (const QString& style : styles) {
        for (double scale : scales) {
            const QString path = QDir(outDir).filePath(QStringLiteral("%1-%2.png").arg(style, QString::number(scale)));
            watchdog.setSheet(path.toStdString());
            const Pelor::StyleGallery::Sheet sheet = Pelor::StyleGallery::renderSheet(style, scale);
            {
                std::lock_guard<std::mutex> lock(g_cellMutex);
                g_cell.clear();
            }
            QImageWriter writer(path, "png");
            // The sheet is opaque: written without an alpha channel.
            if (!writer.write(sheet.image.convertToFormat(QImage::Format_RGB32))) {
                std::fprintf(stderr, "pelor-stylegallery: cannot write %s: %s\n", qPrintable(path),
                             qPrintable(writer.errorString()));
                return 1;
            }
            std::printf("%s: %d cells to review\n", qPrintable(path), int(sheet.faults.size()));
            for (const auto& fault : sheet.faults)
                std::printf("  %s / %s: %s\n", qPrintable(fault.control), qPrintable(fault.state),
                            qPrintable(fault.what));
            faults += int(sheet.faults.size());
            for (const QString& message : qAsConst(g_messages))
                std::printf("  Qt: %s\n", qPrintable(message));
            g_messages.clear();
        }
    }
    std::printf("%d sheets, %d cells to review\n", int(styles.size() * scales.size()), faults);
    return 0;
}
