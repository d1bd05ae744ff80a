#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

namespace {

struct ProgramRun {
    int exitCode = 0;
    QString out;
};

ProgramRun runProgram(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(PELOR_PROGRAM), args);
    EXPECT_TRUE(p.waitForFinished(30000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput())};
}

} // namespace

TEST(Program, VersionPrintsTheFullVersionLine)
{
    ProgramRun r = runProgram({"--version"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "15.1.2340.31027 plugin\n");
}
