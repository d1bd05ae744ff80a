#pragma once

// The layered PSDs of the test data (the editor's files, the peers'
// fixtures and the damage fixtures) read as the converter reads them and
// saved as PSD as the converter saves them, directly and through the native
// format: made once per test program for the cases that judge these saves
// (what psd-tools reads of their layers, what they tell of the resources
// they leave out, their layer records side by side), which each made the
// same loads and saves before.

#include "tests/common/ShardTogether.h"
#include "tests/common/TestSupport.h"
#include "tests/fileformat/native/NativeTestSupport.h"
#include "tests/fileformat/psd/PsdTestSupport.h"

#include "datastorage/planes/PixelPlane.h"
#include "document/workspace/DocumentComposite.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace Pelor::Test::Psd {

// One file's read and saves.
struct CorpusSave {
    std::string name; // under tests/data, as "psd-peers/records-fill.psd.gz"
    QByteArray original;
    LoadedDocument loaded;
    // The rest only where the read succeeded.
    DataStorage::PixelPlane composite; // the scene graph's composite of the read
    QByteArray saved;                  // saveAsConverter of the read document
    QStringList toldDirect;            // what that save told
    QByteArray nativeFile;             // the native save of the read (its preview written)
    QStringList toldNativeFile;        // what the native save told
    Document::NamedDocumentList back;  // the native file read again
    QString backError;                 // what that read refused, if anything
    DataStorage::PixelPlane again;     // the composite of that read
    QByteArray through;                // saveAsConverter of the document read back
    QStringList toldThrough;           // what that save told
};

// The read and saves of a file's bytes, in the order the cases made them.
inline CorpusSave corpusSave(const std::string& name, const QByteArray& original)
{
    CorpusSave s;
    s.name = name;
    s.original = original;
    s.loaded = loadDocument(original, false);
    if (!s.loaded.ok)
        return s;
    s.composite = Document::CompositeDocuments(s.loaded.list);
    s.saved = saveAsConverter(s.loaded.document, s.composite, 1, &s.toldDirect);
    s.nativeFile = Native::saveDocuments(s.loaded.list, s.composite, 2, true, &s.toldNativeFile);
    s.back = Native::loadDocuments(s.nativeFile, &s.backError);
    if (s.back.documents.size() != 1)
        return s;
    s.again = Document::CompositeDocuments(s.back);
    s.through = saveAsConverter(s.back.documents.front().document, s.again, 1, &s.toldThrough);
    return s;
}

// Every *.psd and *.psd.gz of tests/data/psd-editor, psd-peers and faults,
// in that order and by name within each; made on first use.
inline const std::vector<CorpusSave>& corpusSaves()
{
    static const std::vector<CorpusSave> saves = [] {
        std::vector<CorpusSave> all;
        for (const char* folder : {"psd-editor", "psd-peers", "faults"}) {
            const QDir dir(QString::fromStdString(Pelor::Test::dataFile(folder).string()));
            for (const QString& file :
                 dir.entryList({QStringLiteral("*.psd"), QStringLiteral("*.psd.gz")}, QDir::Files, QDir::Name)) {
                const std::string name = std::string(folder) + "/" + file.toStdString();
                all.push_back(corpusSave(name, testDataBytes(name)));
            }
        }
        return all;
    }();
    return saves;
}

// The cases that judge the corpus's saves share one shard, so that one
// process makes them.
inline const ShardTogether corpusSavesShard{
    "PsdPeers.SavesGiveBackEveryRecordTheyRead", "PsdResources.ASaveNamesEveryResourceItLeavesOutAndNoOther",
    "PsdRecords.ThroughTheNativeFormatEveryLayerRecordIsTheDirectSavesByteForByte"};

} // namespace Pelor::Test::Psd
