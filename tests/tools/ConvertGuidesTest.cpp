// The document's guides through every writer the converter saves with, in
// its own process: the native file reads every guide back; a PSD and a PSB
// save hold the horizontal and vertical ones in the guides resource, which
// psd-tools reads as it reads the editor's file, and say that the angled
// one is not kept; every other writer says it keeps none. The guides are
// the editor's four (two at the page's edge) and an angled one of ours.
// (Before, the flat saves lost every guide and the PSD saves the angled
// one, without a word.)

#include "dataview/Guideline.h"
#include "document/DocumentData.h"
#include "document/core/MetaData.h"
#include "tests/fileformat/psd/PsdTestSupport.h"
#include "tools/convert/ConvertFormats.h"
#include "tools/convert/Converter.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace ConvertGuidesTestFile {

namespace {

using namespace Pelor::Document;
using Pelor::DataStorage::PixelPlane;
using Pelor::DataView::Guideline;
using Pelor::DataView::GuidelinesFromText;
using namespace Pelor::Test::Psd;
namespace Convert = Pelor::Tools::Convert;

// The guides a document holds, as their text.
QString guidesOf(const DocumentData& document)
{
    const MetaDataSection::ptr& section =
        document.GetMetaData() ? document.GetMetaData()->GetSection("/PELOR") : MetaDataSection::NullHandle();
    return section ? section->GetValue("Guidelines").toString() : QString();
}

TEST(ConvertGuides, EveryWriterKeepsTheGuidesOrSaysItDoesNot)
{
    QTemporaryDir dir;
    const QString in = writeTemp(dir, "guides.psd", testDataBytes("psd-peers/agpsd_guides_src.psd.gz"));
    NamedDocumentList documents;
    QString message;
    ASSERT_TRUE(Convert::loadDocuments(in, documents, message)) << message.toStdString();
    DocumentData* document = documents.Current();
    ASSERT_TRUE(document);
    const QString read = guidesOf(*document);
    ASSERT_EQ(GuidelinesFromText(read).size(), 4u) << read.toStdString();
    Guideline angled;
    angled.x = 40.5;
    angled.y = 30.25;
    angled.angle = 30.0f;
    const QString all = read + Pelor::DataView::GuidelineToString(angled) + QLatin1Char(';');
    MetaData::ptr metadata(new MetaData(*document->GetMetaData()));
    metadata->GetSectionRW("/PELOR")->SetValue("Guidelines", all);
    document->SetMetaData(metadata);
    PixelPlane picture;
    ASSERT_TRUE(Convert::documentPicture(documents, picture, message)) << message.toStdString();

    QStringList psdSaves;
    for (const QString& extension : Convert::writableExtensions()) {
        SCOPED_TRACE(extension.toStdString());
        const auto format = Convert::formatForExtension(extension);
        ASSERT_TRUE(format);
        const QString out = dir.filePath(QStringLiteral("saved.") + extension);
        QStringList notes;
        ASSERT_TRUE(Convert::savePicture(*format, documents, picture, out, message, {}, &notes))
            << message.toStdString();
        QStringList told;
        for (const QString& line : notes)
            if (line.contains(QLatin1String("guide")))
                told << line;
        const QString writer = told.isEmpty() ? QString() : told.front();
        if (extension == QLatin1String("pelor")) {
            EXPECT_EQ(told.join(QLatin1Char('\n')).toStdString(), "");
            NamedDocumentList back;
            ASSERT_TRUE(Convert::loadDocuments(out, back, message)) << message.toStdString();
            ASSERT_TRUE(back.Current());
            EXPECT_EQ(guidesOf(*back.Current()).toStdString(), all.toStdString());
        } else if (extension == QLatin1String("psd") || extension == QLatin1String("psb")) {
            EXPECT_EQ(told.join(QLatin1Char('\n')).toStdString(),
                      (out + QStringLiteral(": the angled guide is not kept (the PSD writer writes horizontal and "
                                            "vertical guides alone)"))
                          .toStdString());
            psdSaves << out;
        } else {
            ASSERT_EQ(told.size(), 1) << told.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(told.front().startsWith(out + QStringLiteral(": the 5 guides are not kept (the ")) &&
                        told.front().endsWith(QLatin1String(" writer writes no guides)")))
                << told.front().toStdString();
        }
    }
    ASSERT_EQ(psdSaves.size(), 2);
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to read the saves' guides";
    // psd-tools' reading of each file's guides (position in 1/32 pixel,
    // direction), in order of both.
    QByteArray out;
    ASSERT_TRUE(runPsdPython(QStringLiteral("from psd_tools import PSDImage\n"
                                            "for path in sys.argv[1:]:\n"
                                            "    g = PSDImage.open(path).image_resources.get_data(1032)\n"
                                            "    print(sorted((int(p), int(d)) for p, d in g.data))\n"),
                             QStringList{in} + psdSaves, &out));
    const QList<QByteArray> lines = out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3) << out.toStdString();
    EXPECT_EQ(lines[0].toStdString(), "[(0, 1), (32, 0), (13242, 1), (17006, 0)]");
    EXPECT_EQ(lines[1], lines[0]) << "the PSD save";
    EXPECT_EQ(lines[2], lines[0]) << "the PSB save";
}

} // namespace

} // namespace ConvertGuidesTestFile
