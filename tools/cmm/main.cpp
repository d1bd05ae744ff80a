// make_cmyk_profile <characterisation.ti3> <output.icc>
// Writes the program's default CMYK profile (resources/profiles/cmyk.icc).

#include "tools/cmm/CmykCharacterization.h"
#include "app/SaveFileCommit.h"

#include <QCoreApplication>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_cmyk_profile <characterisation.ti3> <output.icc>\n");
        return 2;
    }
    QString error;
    const auto patches = Pelor::CMM::Tools::ReadTi3(QString::fromLocal8Bit(argv[1]), error);
    if (patches.empty()) {
        std::fprintf(stderr, "%s: %s\n", argv[1], qPrintable(error));
        return 1;
    }
    Pelor::CMM::cProfile::ptr_t profile = Pelor::CMM::Tools::MakeCmykProfile(patches);
    QSaveFile out(QString::fromLocal8Bit(argv[2]));
    if (!profile || !out.open(QIODevice::WriteOnly) || !profile->SaveToDevice(&out) || !Pelor::commitWhole(out)) {
        std::fprintf(stderr, "%s: cannot write the profile\n", argv[2]);
        return 1;
    }
    return 0;
}
