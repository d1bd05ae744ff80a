// The program's file dialogs: a name typed in a save dialog without the
// chosen filter's extension gets it (before the dialog asks about replacing
// a file), so that the open dialog of the same filter lists what was
// written and opens it, for the filter of every export; the rule as a table;
// the question about a file of that name answered each way, asked by the
// dialog or, after a dialog that takes the name as typed, by the program.

#include "gui/widgets/FileDialogNames.h"
#include "tests/common/BoxAnswers.h"
#include "tests/common/TestApplication.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>
#include <string>

// Names of this file, apart from those of the files it is compiled with.
namespace FileDialogNamesTestFile {

using namespace Pelor::Test;
using Pelor::GUI::withFilterExtension;

void app()
{
    qunsetenv("PELOR_HEADLESS");
    widgetApplication();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(FileDialogNames, ANameWithoutTheFiltersExtensionGetsIt)
{
    const QString lines = QStringLiteral("Outlines (*.direction)");
    const QString luts = QStringLiteral("3D LUTs (*.cube *.3dl)");
    // A name whose bytes are no UTF-8 reads with a lone surrogate.
    const QString latin1 = QFile::decodeName(QByteArray("/d/caf\xe9"));
    struct Case {
        QString path, filter, expected;
    };
    const Case cases[] = {
        {"/d/lines", lines, "/d/lines.direction"},
        {"/d/lines.", lines, "/d/lines.direction"},
        {"/d/lines . ", lines, "/d/lines.direction"},
        {"/d/my.lines", lines, "/d/my.lines.direction"},
        {"/d/x.direction", lines, "/d/x.direction"},
        {"/d/x.DIRECTION", lines, "/d/x.DIRECTION"},
        {"/d/x.direction.", lines, "/d/x.direction"},
        {"/d/a", luts, "/d/a.cube"},
        {"/d/a.3dl", luts, "/d/a.3dl"},
        {"/d/a", QStringLiteral("*.png"), "/d/a.png"},
        {"/d/a", QStringLiteral("All files (*)"), "/d/a"},
        {"/d/a", QString(), "/d/a"},
        {"/d/", lines, "/d/"},
        {latin1, QStringLiteral("Canvora preset (*.canvora)"), latin1 + ".canvora"},
        {latin1 + ".canvora", QStringLiteral("Canvora preset (*.canvora)"), latin1 + ".canvora"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withFilterExtension(c.path, c.filter), c.expected)
            << c.path.toStdString() << " | " << c.filter.toStdString();
}

// The filter of each export of the program: "lines" typed in its save
// dialog is saved with the extension, and its open dialog lists that file
// (and not the one named without it) and opens it.
TEST(FileDialogNames, WhatEachExportSavesItsImportListsAndOpens)
{
    app();
    const char* const filters[] = {"Outlines (*.direction)",     "Canvora preset (*.canvora)",
                                   "Gradients Library Files (*.gradlib)", "3D LUTs (*.cube *.3dl)",
                                   "3D LUTs (*.3dl)",            "Hald images (*.png)",
                                   "presets (*.presets)"};
    for (const char* filter : filters) {
        SCOPED_TRACE(filter);
        QTemporaryDir dir;
        const QString chosenFilter = QString::fromLatin1(filter);
        const QString extension = withFilterExtension(QStringLiteral("x"), chosenFilter).mid(1);
        ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("lines")), "the name without the extension"));
        QString saved;
        {
            const auto answering = answerBoxes({typeFileName(QStringLiteral("lines"))});
            saved = Pelor::GUI::GetSaveFileName(nullptr, QStringLiteral("Export"), dir.path() + QLatin1Char('/'),
                                                chosenFilter);
        }
        ASSERT_EQ(saved, dir.filePath(QStringLiteral("lines") + extension));
        ASSERT_TRUE(writeFile(saved, "written"));
        std::set<QString> listed;
        QString opened;
        {
            const auto answering = answerBoxes({typeFileName(QStringLiteral("lines") + extension, &listed)});
            opened = Pelor::GUI::GetOpenFileName(nullptr, QStringLiteral("Import"), dir.path(), chosenFilter);
        }
        EXPECT_EQ(listed, std::set<QString>{QStringLiteral("lines") + extension});
        EXPECT_EQ(opened, saved);
        EXPECT_EQ(readAll(opened), QByteArray("written"));
    }
}

// "lines" typed where "lines.direction" is: the dialog asks about replacing
// that file (it asked about none, and the file was replaced unasked). Only
// a yes replaces it; no, Escape and the box's close button leave the dialog
// open (then cancelled) and the file as it was.
TEST(FileDialogNames, TheQuestionAboutReplacingIsAboutTheFileWritten)
{
    app();
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("lines.direction"));
    const BoxAction cancel = [](QWidget& box) {
        if (auto* dialog = qobject_cast<QFileDialog*>(&box))
            dialog->reject();
        else
            box.close();
    };
    for (Answer answer : kEveryQuestionAnswer) {
        SCOPED_TRACE(answerName(answer));
        ASSERT_TRUE(writeFile(existing, "old"));
        std::vector<std::string> said;
        QString saved;
        {
            std::vector<BoxAction> actions{typeFileName(QStringLiteral("lines")), answerWith(answer)};
            if (answer != Answer::Yes)
                actions.push_back(cancel);
            const auto answering = answerBoxes(actions, &said);
            saved = Pelor::GUI::GetSaveFileName(nullptr, QStringLiteral("Export Outlines"),
                                                dir.path() + QLatin1Char('/'), QStringLiteral("Outlines (*.direction)"));
        }
        ASSERT_GE(said.size(), 2u);
        EXPECT_NE(said[1].find("lines.direction already exists"), std::string::npos) << said[1];
        EXPECT_EQ(saved, answer == Answer::Yes ? existing : QString());
        EXPECT_EQ(readAll(existing), QByteArray("old"));
    }
}

// A platform's own dialog gives the name as typed ("lines"), having asked
// about replacing a file of that name alone: the file the extension names
// is asked about then, and only a Yes gives it; with no such file there is
// no question. The dialog is ended here as such a dialog ends, with the
// name typed and no question of its own.
TEST(FileDialogNames, ADialogThatTakesTheNameAsTypedIsFollowedByTheQuestionAboutTheFileWritten)
{
    app();
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("lines.direction"));
    const BoxAction takeAsTyped = [](QWidget& box) {
        QLineEdit* edit = fileDialogNameEdit(box);
        if (!edit)
            return;
        edit->setText(QStringLiteral("lines"));
        static_cast<QDialog&>(box).done(QDialog::Accepted);
    };
    for (Answer answer : kEveryQuestionAnswer) {
        SCOPED_TRACE(answerName(answer));
        ASSERT_TRUE(writeFile(existing, "old"));
        std::vector<std::string> said;
        QString saved;
        {
            const auto answering = answerBoxes({takeAsTyped, answerWith(answer)}, &said);
            saved = Pelor::GUI::GetSaveFileName(nullptr, QStringLiteral("Export Outlines"),
                                                dir.path() + QLatin1Char('/'), QStringLiteral("Outlines (*.direction)"));
        }
        ASSERT_EQ(said.size(), 2u);
        EXPECT_NE(said[1].find("lines.direction already exists"), std::string::npos) << said[1];
        EXPECT_EQ(saved, answer == Answer::Yes ? existing : QString());
        EXPECT_EQ(readAll(existing), QByteArray("old"));
    }
    ASSERT_TRUE(QFile::remove(existing));
    std::vector<std::string> said;
    QString saved;
    {
        const auto answering = answerBoxes({takeAsTyped}, &said);
        saved = Pelor::GUI::GetSaveFileName(nullptr, QStringLiteral("Export Outlines"), dir.path() + QLatin1Char('/'),
                                            QStringLiteral("Outlines (*.direction)"));
    }
    EXPECT_EQ(said.size(), 1u);
    EXPECT_EQ(saved, existing);
}

// The open dialog for several files (the lookup-table panel's import)
// lists names that are no UTF-8 and gives them back as they are on disk.
TEST(FileDialogNames, TheDialogForSeveralFilesListsAndOpensNamesOfAnyBytes)
{
    app();
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    for (const char* name : {"/caf\xe9.cube", "/plain.cube", "/notes.txt"})
        ASSERT_TRUE(writeFile(QFile::decodeName(folder + name), "LUT_3D_SIZE 2\n"));
    const QString latin1 = QFile::decodeName(folder + "/caf\xe9.cube");
    std::set<QString> listed;
    QStringList chosen;
    {
        const auto answering =
            answerBoxes({typeFileName(QStringLiteral("\"%1\" \"plain.cube\"").arg(QFileInfo(latin1).fileName()), &listed, 2)});
        chosen = Pelor::GUI::GetOpenFileNames(nullptr, QStringLiteral("Import LUT"), dir.path(),
                                              QStringLiteral("3D LUTs (*.cube *.3dl)"));
    }
    EXPECT_EQ(listed, (std::set<QString>{QFileInfo(latin1).fileName(), QStringLiteral("plain.cube")}));
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_EQ(QFile::encodeName(chosen[0]), folder + "/caf\xe9.cube");
    EXPECT_EQ(chosen[1], dir.filePath(QStringLiteral("plain.cube")));
}

} // namespace FileDialogNamesTestFile
