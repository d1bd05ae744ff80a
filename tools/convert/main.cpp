// canvora-convert IN OUT: opens IN and saves it as OUT, each through the
// format its extension names (Converter.h). Exit 0 when both succeed; 1
// with the format's error text when loading or saving fails; 2 for a wrong
// command line or an OUT no format saves. OUT is left absent or untouched
// on failure.

#include "tools/convert/ConvertFormats.h"
#include "tools/convert/Converter.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The formats log their failures; the converter prints the reason once.
    QLoggingCategory::setFilterRules(QStringLiteral("*.critical=false\n*.warning=false\n*.debug=false"));
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() == 1 && (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"))) {
        std::printf("usage: canvora-convert IN OUT\nFormats by extension: %s\n",
                    qPrintable(Pelor::Tools::Convert::convertibleExtensions().join(QStringLiteral(" "))));
        return 0;
    }
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: canvora-convert IN OUT\n");
        return Pelor::Tools::Convert::Usage;
    }
    QString message;
    const int code = Pelor::Tools::Convert::convert(args[0], args[1], message);
    if (code != Pelor::Tools::Convert::Converted)
        std::fprintf(stderr, "canvora-convert: %s\n", message.toUtf8().constData());
    return code;
}
