// Metadata paths from outside (documents name sections by "/"-separated
// paths): a stream of look-ups, creations, values and removals on paths made
// of the input's bytes. Nothing may crash or hang; a created section is
// found again at its path, a removed one is gone, and a copy of the tree
// taken before the writes reads as it did (copy-on-write holds).

#include "document/core/MetaData.h"
#include "tests/fuzz/document/FuzzInput.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <cstdint>

namespace {

using namespace Pelor::Document;

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

void dump(const MetaDataSection& section, QByteArray& out)
{
    out += section.Path();
    out += '{';
    for (const MetaDataSection::Entry& e : section.Values()) {
        out += e.name;
        out += '=';
        out += e.value.toString().toUtf8();
        out += ';';
    }
    for (const MetaDataSection::ptr& child : section.Subsections())
        if (child)
            dump(*child, out);
    out += '}';
}

QByteArray dump(const MetaData& data)
{
    QByteArray out;
    if (data.Root())
        dump(*data.Root(), out);
    return out;
}

// A path: up to 48 bytes of the input, with the separator and blanks
// likely.
QByteArray pathOf(Pelor::Fuzz::Input& in)
{
    QByteArray path;
    const int n = in.byte() % 48;
    for (int i = 0; i < n; ++i) {
        const uint8_t b = in.byte();
        switch (b % 8) {
        case 0:
            path += '/';
            break;
        case 1:
            path += ' ';
            break;
        case 2:
            path += char('A' + b % 3);
            break;
        default:
            path += char(b == 0 ? 'x' : b);
        }
    }
    if (in.byte() % 16 == 0)
        path += QByteArray(4100, 'L'); // beyond the component limit
    return path;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Pelor::Fuzz::Input in(data, size);
    MetaData::ptr tree(new MetaData);
    tree->GetSectionRW("/PELOR/Guides")->SetValue("Guidelines", QStringLiteral("1:2:3;"));
    const MetaData::ptr snapshot(new MetaData(*tree));
    const QByteArray before = dump(*snapshot);
    for (int step = 0; step < 64 && !in.empty(); ++step) {
        const QByteArray path = pathOf(in);
        const char* p = path.constData();
        switch (in.byte() % 6) {
        case 0: {
            MetaDataSection::ptr& s = tree->GetSectionRW(p);
            if (s && tree->GetSection(p).get() != s.get())
                __builtin_trap();
            break;
        }
        case 1:
            if (tree->RemoveSection(p) && tree->HasSection(p))
                __builtin_trap();
            break;
        case 2:
            if (MetaDataSection::ptr& s = tree->GetSectionRW(p)) {
                const QByteArray name = pathOf(in);
                if (s->SetValue(name.constData(), QVariant(int(in.int32()))) && !s->HasValue(name.constData()))
                    __builtin_trap();
            }
            break;
        case 3:
            if (const MetaDataSection::ptr& s = tree->GetSection(p)) {
                const QByteArray name = pathOf(in);
                (void)s->GetValue(name.constData());
                QStringList found;
                s->FindSectionsWithValue(name.constData(), found, true);
            }
            break;
        case 4:
            if (MetaDataSection::ptr& s = tree->GetSectionRW(p)) {
                const QByteArray name = pathOf(in);
                if (s->RemoveValue(name.constData()) && s->HasValue(name.constData()))
                    __builtin_trap();
            }
            break;
        default:
            if (const MetaDataSection::ptr& s = tree->GetSection(p))
                (void)s->GetSubsection(pathOf(in).constData());
            break;
        }
    }
    if (dump(*snapshot) != before)
        __builtin_trap();
    return 0;
}
