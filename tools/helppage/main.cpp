// The help page the Help action opens: the page on the painting window
// (docs/window.md) as HTML, from its title up to the comment that ends the
// help page (else the next title), with the pictures it shows beside it.
//   make_help_page <docs/window.md> <output folder>
// writes <output folder>/index.html and copies each picture the page shows
// (a path below the page's folder, "window/oil.png") into the output folder
// under the same relative path. The Markdown is read by Qt's own reader
// (GitHub dialect). Exit 0 when everything was written, else 1 with the
// reason.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextDocument>

#include <cstdio>

namespace {

const QString kSection = QStringLiteral("# The window");
const QString kEnd = QStringLiteral("<!-- The help page the program installs ends here. -->");

int fail(const QString& text)
{
    std::fprintf(stderr, "make_help_page: %s\n", qUtf8Printable(text));
    return 1;
}

// The section's lines, from its title to the help page's end or the next
// title.
QString section(const QString& readme)
{
    const QStringList lines = readme.split(QLatin1Char('\n'));
    QStringList out;
    bool inside = false;
    for (const QString& line : lines) {
        if (line == kSection) {
            inside = true;
            continue;
        }
        if (inside && (line.startsWith(QLatin1String("# ")) || line.trimmed() == kEnd))
            break;
        if (inside)
            out << line;
    }
    return inside ? out.join(QLatin1Char('\n')) : QString();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return fail(QStringLiteral("usage: make_help_page <window.md> <output folder>"));
    QFile file(args[1]);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1").arg(args[1]));
    const QString body = section(QString::fromUtf8(file.readAll()));
    if (body.trimmed().isEmpty())
        return fail(QStringLiteral("%1 has no section \"%2\"").arg(args[1], kSection.mid(2)));
    const QDir source = QFileInfo(args[1]).absoluteDir();
    const QDir output(args[2]);
    if (!output.mkpath(QStringLiteral(".")))
        return fail(QStringLiteral("cannot make %1").arg(args[2]));

    // Pictures: copied beside the page under the paths the page gives them.
    static const QRegularExpression picture(QStringLiteral("!\\[([^\\]]*)\\]\\(([^)\\s]+)\\)"));
    QStringList copied;
    QRegularExpressionMatchIterator it = picture.globalMatch(body);
    while (it.hasNext()) {
        const QString path = it.next().captured(2);
        if (path.contains(QLatin1String("://")) || path.startsWith(QLatin1Char('/')) || path.contains(QLatin1String("..")))
            return fail(QStringLiteral("the picture %1 is not a file below the page's folder").arg(path));
        if (!copied.contains(path)) {
            const QString to = output.filePath(path);
            output.mkpath(QFileInfo(path).path());
            QFile::remove(to);
            if (!QFile::copy(source.filePath(path), to))
                return fail(QStringLiteral("cannot copy %1 to %2").arg(source.filePath(path), to));
            copied << path;
        }
    }

    QTextDocument document;
    document.setMarkdown(QStringLiteral("# Canvora: the painting window\n\n") + body,
                         QTextDocument::MarkdownDialectGitHub);
    QString html = document.toHtml(QByteArrayLiteral("utf-8"));
    // The browser's own font rather than the build machine's, and pictures
    // that fit the browser's width.
    static const QRegularExpression bodyStyle(QStringLiteral("<body style=\"[^\"]*\">"));
    html.replace(bodyStyle, QStringLiteral("<body>"));
    html.replace(QStringLiteral("</head>"),
                 QStringLiteral("<title>Canvora: the painting window</title>\n"
                                "<style>img { max-width: 100%; height: auto; }</style>\n</head>"));
    QSaveFile page(output.filePath(QStringLiteral("index.html")));
    if (!page.open(QIODevice::WriteOnly) || page.write(html.toUtf8()) < 0 || !page.commit())
        return fail(QStringLiteral("cannot write %1").arg(page.fileName()));
    return 0;
}
