// libFuzzer harness of the zip archive reader: any bytes open or fail
// cleanly; an archive that opens gives its tree, and every member's bytes,
// picture and time are read or refused without a crash or a huge
// allocation.

#include "fileformat/zip/ZipData.h"
#include "fileformat/zip/ZipModelTree.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace {

// Visits the subtree; the tree has one node per member, so this ends.
int countNodes(const Pelor::ZipModelTree& model, const QModelIndex& parent)
{
    int nodes = 0;
    const int rows = model.rowCount(parent);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex child = model.index(row, 0, parent);
        (void)model.data(child, Qt::DisplayRole);
        nodes += 1 + countNodes(model, child);
    }
    return nodes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The reader opens files: the input goes to a file of this process.
    static const QString path = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("*.critical=false\n*.debug=false\n*.warning=false"));
        return QDir::tempPath() + QStringLiteral("/fuzz_zip_archive_%1.zip").arg(::getpid());
    }();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.close();

    Pelor::ZipModelTree model;
    if (!model.OpenArchive(path))
        return 0;
    (void)countNodes(model, QModelIndex());

    Pelor::ZipData zip;
    if (!zip.open(path))
        return 0;
    const int members = zip.count() < 32 ? zip.count() : 32;
    for (int i = 0; i < members; ++i) {
        (void)zip.data(i, Pelor::ZipRoleBytes);
        (void)zip.data(i, Pelor::ZipRoleImage);
        (void)zip.data(i, Pelor::ZipRoleDateTime);
        (void)zip.indexOf(QString::fromUtf8(zip.storedName(i)));
    }
    return 0;
}
