/*
 * Checks the settings store that keeps its values as XML, in a file or in a byte array. Values
 * become attribute texts and are turned back by the shape of the text; keys become nested group
 * elements with items in them, and arrays have elements of their own. Most tests fill a store
 * inside a block, because its destructor saves the document, and then open a second store on the
 * result. Failures show in the status, in an error text kept for each thread and in the log. The
 * two value tests that use the enumerated and unit types register these first.
 */
#include "app/SettingsGroup.h"
#include "app/SettingsXML.h"

#include "tests/app/QtPrinters.h"
#include "tests/common/FullDiskWrites.h"
#include "tests/common/LogCapture.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDataStream>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <sys/stat.h>

#include <thread>

// Names of this file, apart from those of the files it is compiled with.
namespace SettingsXMLTestFile {

using Pelor::colorFromString;
using Pelor::colorToString;
using Pelor::SettingsGroupRO;
using Pelor::SettingsGroupRW;
using Pelor::SettingsXML;
using Pelor::textToVariant;
using Pelor::variantToText;

namespace {

// Packs four characters with the first one highest, so "Ornt" gives 0x4F726E74. The parameter type
// admits only literals of exactly four characters, and the casts to quint8 keep characters above
// 0x7F from being sign-extended.
constexpr quint32 fourCC(const char (&s)[5])
{
    return (quint32(quint8(s[0])) << 24) | (quint32(quint8(s[1])) << 16) | (quint32(quint8(s[2])) << 8) | quint8(s[3]);
}

// Writes one value through a document and reads it back.
QVariant roundTrip(const QVariant& v, QByteArray* docOut = nullptr)
{
    QByteArray doc;
    {
        // False starts with an empty store whatever the array holds, and true below loads it.
        // Nothing calls sync() here: the end of the block writes the document.
        SettingsXML out(&doc, false);
        out.setValue("G/v", v);
    }
    if (docOut)
        *docOut = doc;
    SettingsXML in(&doc, true);
    EXPECT_EQ(in.status(), 0) << doc.toStdString();
    // The default is a text that no case stores, so a value that got lost differs from one that
    // was read back as invalid.
    return in.value("G/v", QStringLiteral("<absent>"));
}

struct RoundTripCase {
    const char* name;
    QVariant value;
    QVariant expected; // invalid: the value itself
};

TEST(SettingsXmlValues, RoundTripEveryStoredType)
{
    Pelor::registerAdobeMetaTypes();
    QVariantMap map{{"k", 1}, {"s", "x"}};
    // A bare attribute text carries no type, so the string "123" comes back as an int and "true"
    // as a bool. A string such as "5." has to stay a string although a bare 5. reads as the number
    // 5.0, so it cannot be written bare. Doubles keep six decimals, unit values one, and a float
    // comes back as a double.
    const RoundTripCase cases[] = {
        {"int", 5, {}},
        {"double", 2.0, {}},
        {"double rounded", 3.14159265, 3.141593},
        {"bool", true, {}},
        {"string", QString("plain text"), {}},
        {"at string", QString("@home"), {}},
        {"only at", QString("@"), {}},
        {"double at", QString("@@x"), {}},
        {"size", QSize(10, 20), {}},
        {"point", QPoint(-3, 4), {}},
        {"rect", QRect(1, 2, 3, 4), {}},
        {"string list", QStringList{"a", "b c", ""}, {}},
        {"byte array", QByteArray("\x00\x01\xff<&>", 6), {}},
        {"colour", QColor(10, 20, 30, 40), {}},
        {"date time", QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)), {}},
        {"list", QVariantList{1, "two", 3.5, QVariantList{true}}, {}},
        {"map", map, {}},
        {"64-bit", qlonglong(1) << 40, {}},
        {"unsigned 64-bit", qulonglong(18000000000000000000ull), {}},
        {"control characters", QString("a\x01" "b\tc"), {}},
        {"unpaired surrogates", QString(QChar(0xD800)) + "x" + QChar(0xDC00), {}},
        {"characters beyond 16 bits", QString::fromUcs4(U"a\U0001F600b"), {}},
        {"rectangle wider than an int", QRect(QPoint(-2000000000, 0), QPoint(2000000000, 5)), {}},
        {"float", 1.5f, 1.5},
        {"digits string", QString("123"), 123},
        // Texts of a number's shape whose number prints otherwise stay texts.
        {"leading zeros", QString("007"), {}},
        {"two zeros", QString("00"), {}},
        {"negative zero", QString("-0"), {}},
        {"negative leading zeros", QString("-007"), {}},
        {"trailing zero of a fraction", QString("1.50"), {}},
        {"whole fraction", QString("1.0"), {}},
        {"trailing dot", QString("5."), {}},
        {"leading dot", QString(".5"), {}},
        {"negative leading dot", QString("-.5"), {}},
        {"zero fraction", QString("0.0"), {}},
        {"leading zero of a fraction", QString("01.5"), {}},
        {"digits past 64 bits", QString("184467440737095516160"), {}},
        {"digits past 64 bits with a zero", QString("0184467440737095516160"), {}},
        {"truth text", QString("true"), true},
        {"fraction that prints itself", QString("2.25"), 2.25},
        {"negative whole", QString("-12"), -12},
        {"enum", QVariant::fromValue(AdobeEnumerated(fourCC("Ornt"), fourCC("Hrzn"))), {}},
        {"unit float", QVariant::fromValue(AdobeUntF(fourCC("#Prc"), 33.333)), QVariant::fromValue(AdobeUntF(fourCC("#Prc"), 33.3))},
    };
    for (const RoundTripCase& c : cases) {
        const QVariant expected = c.expected.isValid() ? c.expected : c.value;
        QByteArray doc;
        const QVariant back = roundTrip(c.value, &doc);
        // Compared apart from the value because QVariant's own comparison may convert: an int 2
        // equals a double 2.0.
        EXPECT_EQ(back.userType(), expected.userType()) << c.name << ": " << doc.toStdString();
        EXPECT_EQ(back, expected) << c.name << ": " << doc.toStdString();
    }
    // Stored as a text of its own, "@Invalid()", so the key is present and the default of the
    // helper is not used.
    EXPECT_FALSE(roundTrip(QVariant()).isValid());
}

TEST(SettingsXmlValues, TextForms)
{
    Pelor::registerAdobeMetaTypes();
    // An "@" starts a typed form, so a string that begins with one gets a second. A whole double
    // keeps its ".0", without which it would be read back as an int.
    const std::pair<QVariant, const char*> cases[] = {
        {QVariant(), "@Invalid()"},
        {5, "5"},
        {2.0, "2.0"},
        {1.5, "1.5"},
        {3.14159265, "3.141593"},
        {true, "true"},
        {QString("@home"), "@@home"},
        {QSize(10, 20), "@Size(10 20)"},
        {QPoint(-3, 4), "@Point(-3 4)"},
        {QRect(1, 2, 3, 4), "@Rect(1 2 3 4)"},
        {QVariant::fromValue(AdobeEnumerated(fourCC("Ornt"), fourCC("Hrzn"))), "@Enum(Ornt Hrzn)"},
        {QVariant::fromValue(AdobeUntF(fourCC("#Prc"), 33.333)), "@UntF(#Prc 33.3)"},
    };
    for (const auto& [v, text] : cases)
        EXPECT_EQ(variantToText(v), text);
    // A type without a short form is written as an encoded data stream.
    EXPECT_TRUE(variantToText(QStringList{"a"}).startsWith("@Variant("));
}

TEST(SettingsXmlValues, TextToValue)
{
    // Text that fits no form exactly comes back as a string, so reading cannot fail. A wrong count
    // of numbers is such a misfit, but a part that is no number counts as 0, as in "@Point(x 4)".
    // The first refused rectangle would have its right edge at 2147483647 + 2 - 1, one more than
    // an int holds; the second has its lower edge below the smallest int. 9999999999 is too large
    // for an int and becomes a 64-bit number.
    struct Case {
        const char* text;
        QVariant expected;
    } cases[] = {
        {"", QString("")},
        {"@Size(10 20 30)", QString("@Size(10 20 30)")},
        {"@Rect(1 2 3)", QString("@Rect(1 2 3)")},
        {"@Rect(-5 6 7 8)", QRect(-5, 6, 7, 8)},
        {"@Rect(2147483647 0 2 1)", QString("@Rect(2147483647 0 2 1)")}, // far corner beyond int
        {"@Rect(0 -2147483648 1 -1)", QString("@Rect(0 -2147483648 1 -1)")},
        {"@Point(x 4)", QPoint(0, 4)},
        {"@@", QString("@")},
        {"true", true},
        {"false", false},
        {"True", QString("True")},
        {"-12", -12},
        {"1.5", 1.5},
        {".5", 0.5},
        {"5.", 5.0},
        {"1.2.3", QString("1.2.3")},
        {"12:30", QString("12:30")},
        {"-", QString("-")},
        {"4-2", QString("4-2")},
        {"9999999999", qlonglong(9999999999)},
        {"@Variant(garbage)", QString("@Variant(garbage)")},
    };
    for (const Case& c : cases) {
        const QVariant v = textToVariant(c.text);
        EXPECT_EQ(v.userType(), c.expected.userType()) << c.text;
        EXPECT_EQ(v, c.expected) << c.text;
    }
}

QString variantText(const QByteArray& stream)
{
    return "@Variant(" + QString::fromLatin1(stream.toBase64()) + ")";
}

// QDataStream writes the highest byte first by default, so be32(9) is 00 00 00 09.
QByteArray be32(quint32 v)
{
    QByteArray b;
    QDataStream s(&b, QIODevice::WriteOnly);
    s << v;
    return b;
}

TEST(SettingsXmlValues, HostileVariantsAreTakenAsText)
{
    // Each stream starts with a type number, mostly followed by a count or a length. Taken at its
    // word, the first count would have room reserved for over four billion elements, so the
    // lengths have to be held against the bytes that are there. The last case holds a complete
    // list and is refused only for the bytes behind it.
    const QByteArray cases[] = {
        be32(9) + be32(0xffffffffu),                       // a list claiming 4 billion elements
        be32(11) + be32(0x7fffffffu) + be32(2),            // a string list claiming 2 billion texts
        be32(8) + be32(1000) + be32(0),                    // a map with too few bytes
        be32(12) + be32(0x7ffffff0u),                      // a byte array longer than the data
        be32(13) + be32(0xfffffff0u),                      // a bit array longer than the data
        be32(127) + be32(4) + QByteArray("Evil", 4),       // a user type by name
        be32(70) + be32(0),                                // an image
        be32(10) + be32(3) + QByteArray("abc"),            // a string of odd byte length
        QByteArray(),
        be32(9) + be32(1) + be32(2) + be32(7) + QByteArray("tail"), // bytes after the value
    };
    for (const QByteArray& stream : cases) {
        const QString text = variantText(stream);
        const QVariant v = textToVariant(text);
        // A refused stream comes back as the very text that was stored, so saving the settings
        // again does not lose it.
        EXPECT_EQ(v.userType(), int(QMetaType::QString)) << text.toStdString();
        EXPECT_EQ(v.toString(), text);
    }
    // Lists nested deeper than 64 levels.
    QByteArray deep;
    // Each pass opens a list with one element, the next list; the int 7 sits at the bottom of 100
    // levels.
    for (int i = 0; i < 100; ++i)
        deep += be32(9) + be32(1);
    deep += be32(2) + be32(7);
    EXPECT_EQ(textToVariant(variantText(deep)).userType(), int(QMetaType::QString));
}

TEST(SettingsXmlDocument, WorkedExampleIsWrittenAndReadBack)
{
    QByteArray doc;
    {
        SettingsXML s(&doc, false);
        s.setValue("General/Name", QString("@home"));
        s.setValue("General/Size", QSize(10, 20));
        // The marker key stands for a group without entries. It is written as an empty group
        // element, not as an item, and reading such an element brings the key back, so the group
        // still exists afterwards.
        s.setValue("Lists/" + SettingsXML::nilMarker, QString(""));
        s.setValue("Top", 5);
    }
    EXPECT_EQ(QString::fromUtf8(doc), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                      "<Pelor>\n"
                                      "    <group name=\"General\">\n"
                                      "        <item Name=\"@@home\"/>\n"
                                      "        <item Size=\"@Size(10 20)\"/>\n"
                                      "    </group>\n"
                                      "    <group name=\"Lists\"/>\n"
                                      "    <item Top=\"5\"/>\n"
                                      "</Pelor>\n");
    SettingsXML back(&doc, true);
    EXPECT_EQ(back.status(), 0);
    EXPECT_EQ(back.allKeys(), (QStringList{"General/Name", "General/Size", "Lists/@{nil}@", "Top"}));
    EXPECT_EQ(back.value("General/Name").toString(), "@home");
    EXPECT_EQ(back.value("Top").userType(), int(QMetaType::Int));
    // Loading sets values too but must not count as a change, or merely opening a document would
    // cause it to be written again.
    EXPECT_FALSE(back.isModified());
    SettingsGroupRO lists(&back, "Lists");
    EXPECT_TRUE(lists.exists());
    EXPECT_EQ(lists.childKeys(), QStringList{SettingsXML::nilMarker});
}

TEST(SettingsXmlDocument, EmptyStore)
{
    QByteArray doc;
    {
        SettingsXML s(&doc, false);
        s.clear();
    }
    EXPECT_EQ(QString::fromUtf8(doc), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Pelor/>\n");
    SettingsXML back(&doc, true);
    EXPECT_EQ(back.status(), 0);
    EXPECT_FALSE(back.hasKeys());
}

TEST(SettingsXmlDocument, ValueWithKeysBelowItComesBackWhole)
{
    QByteArray doc;
    {
        SettingsXML s(&doc, false);
        // "a/b" is a value and also the path of other keys, so it needs an item and a group under
        // the same name. "a/bx" only shares its first letters and must not end up below it.
        s.setValue("a/b", 1);
        s.setValue("a/b/c", 2);
        s.setValue("a/b/d/e", 3);
        s.setValue("a/bx", 4);
    }
    SettingsXML back(&doc, true);
    EXPECT_EQ(back.status(), 0) << doc.toStdString();
    EXPECT_EQ(back.allKeys(), (QStringList{"a/b", "a/b/c", "a/b/d/e", "a/bx"})) << doc.toStdString();
    EXPECT_EQ(back.value("a/b/c").toInt(), 2);
}

TEST(SettingsXmlDocument, KeysXmlCannotHoldAreLeftOutAndTheRestStaysReadable)
{
    QByteArray doc;
    {
        SettingsXML s(&doc, false);
        // The last part of a key becomes an attribute name and the parts before it become group
        // names. One name that XML forbids would make the whole document unreadable, so such a key
        // is dropped and the others survive.
        s.setValue("list/1", 1);     // a number is no attribute name
        s.setValue("a//b", 2);       // empty component
        s.setValue(QString("g") + QChar(0xD800) + "/Name", 3); // unpaired surrogate
        s.setValue("ok/Name", "kept");
    }
    SettingsXML back(&doc, true);
    EXPECT_EQ(back.status(), 0) << doc.toStdString();
    EXPECT_EQ(back.allKeys(), QStringList{"ok/Name"});
}

TEST(SettingsXmlDocument, KeysTooDeepForTheReaderAreLeftOut)
{
    QByteArray doc;
    QString deep, fits;
    // With the root and the item, 255 groups make 257 nested elements and 254 make 256. Writer and
    // reader have to agree on this bound: a single key too deep would otherwise cost the whole
    // document when it is read.
    for (int i = 0; i < 255; ++i)
        deep += "g/";
    for (int i = 0; i < 254; ++i)
        fits += "g/";
    {
        SettingsXML s(&doc, false);
        s.setValue(deep + "k", 1);
        s.setValue(fits + "k", 2);
    }
    SettingsXML back(&doc, true);
    EXPECT_EQ(back.status(), 0);
    EXPECT_EQ(back.allKeys(), QStringList{fits + "k"});
}

TEST(SettingsXmlDocument, ArraysAndForeignElementsAreRead)
{
    // Element names are matched without regard to case, any root name will do, and an unknown
    // element is passed through: the item inside "wrapper" belongs to the group around it.
    QByteArray doc("<Root><GROUP name=\"g\"><wrapper><Item k=\"1\"/></wrapper>"
                   "<array name=\"a\" size=\"2\"><aitem idx=\"1\" v=\"x\"/><aitem idx=\"2\" v=\"y\"/></array>"
                   "</GROUP></Root>");
    SettingsXML s(&doc, true);
    EXPECT_EQ(s.status(), 0) << SettingsXML::lastXmlError().toStdString();
    EXPECT_EQ(s.value("g/k").toInt(), 1);
    EXPECT_EQ(s.value("g/a/1/v").toString(), "x");
    EXPECT_EQ(s.value("g/a/2/v").toString(), "y");
    // The size attribute serves to check the array and does not become a key.
    EXPECT_FALSE(s.contains("g/a/size"));
    // The item lies in an element of another name: the group gets a nil key.
    EXPECT_TRUE(s.contains("g/" + SettingsXML::nilMarker));
}

// The forms a valid settings document may take read as its plain form:
// attributes in another order (an array item's value before its index was
// read as a key "idx"), single quotes and blanks around "=", comments
// and processing instructions wherever they may stand, character and
// entity references, UTF-16 with a byte-order mark and CR LF line ends.
TEST(SettingsXmlDocument, EveryFormOfADocumentReadsAsItsPlainForm)
{
    const QString plain = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Pelor>\n<group name=\"g\">\n<item k=\"Mo\u010D &amp; x\"/>\n"
        "<array name=\"a\" size=\"2\">\n<aitem idx=\"1\" v=\"x\"/>\n<aitem idx=\"2\" v=\"y\"/>\n</array>\n</group>\n</Pelor>\n");
    QString utf16 = plain;
    // The encoding named in the declaration has to change along with the bytes, or the two would
    // contradict each other.
    utf16.replace(QLatin1String("UTF-8"), QLatin1String("UTF-16")).replace(QLatin1String("\n"), QLatin1String("\r\n"));
    QByteArray utf16Bytes("\xFF\xFE", 2);
    // Each 16-bit unit goes out low byte first, as the mark FF FE announces: "<" becomes 3C 00,
    // and U+010D becomes 0D 01.
    for (const QChar c : utf16)
        utf16Bytes += QByteArray(1, char(c.unicode() & 0xFF)) + char(c.unicode() >> 8);
    const std::pair<const char*, QByteArray> forms[] = {
        {"plain", plain.toUtf8()},
        {"attributes in another order",
         QStringLiteral("<Pelor><group name='g'><item k='Mo\u010D &amp; x'/><array size='2' name='a'>"
                        "<aitem v='x' idx='1'/><aitem v = \"y\" idx = \"2\"/></array></group></Pelor>")
             .toUtf8()},
        {"comments, instructions, references",
         QByteArray("<?xml version='1.0'?><!-- c --><?pi x?><Pelor><!-- c --><group name=\"&#103;\"><?pi?>"
                    "<item k=\"Mo&#x10D; &#38; x\"/><array name=\"a\" size=\"2\"><!-- c --><aitem idx=\"1\" v=\"&#120;\"/>"
                    "<aitem idx=\"2\" v=\"y\"/></array></group></Pelor><!-- after -->")},
        {"UTF-16LE, CR LF", utf16Bytes},
    };
    for (const auto& [name, bytes] : forms) {
        SCOPED_TRACE(name);
        // The store takes a pointer to an array it may write to, so it gets a copy of the constant
        // entry.
        QByteArray doc = bytes;
        SettingsXML s(&doc, true);
        EXPECT_EQ(s.status(), 0) << SettingsXML::lastXmlError().toStdString();
        EXPECT_EQ(s.value("g/k").toString(), QStringLiteral("Mo\u010D & x"));
        EXPECT_EQ(s.value("g/a/1/v").toString(), "x");
        EXPECT_EQ(s.value("g/a/2/v").toString(), "y");
        EXPECT_FALSE(s.contains("g/a/1/idx"));
    }
}

TEST(SettingsXmlDocument, MalformedDocumentsKeepWhatWasReadAndSayWhy)
{
    // Every document sets "a" ahead of its error, which lets the loop check that values read so
    // far are kept. Code 2 marks elements that are well formed but lack something or stand in the
    // wrong place, 3 a closing tag that does not match, and 4 a document that ends too early. The
    // messages are compared letter by letter, so new wording in the store has to be carried over
    // here.
    struct Case {
        const char* doc;
        const char* message;
        int code;
    } cases[] = {
        {"<Pelor><item a=\"1\"/><aitem idx=\"1\" v=\"2\"/></Pelor>", "Invalid Array item", 2},
        {"<Pelor><item a=\"1\"/><array name=\"x\" size=\"0\"/></Pelor>", "Invalid Array Size", 2},
        {"<Pelor><item a=\"1\"/><array name=\"x\" size=\"two\"/></Pelor>", "Invalid Array Size", 2},
        {"<Pelor><item a=\"1\"/><array size=\"2\"/></Pelor>", "Expectied Array Name", 2},
        {"<Pelor><item a=\"1\"/><group other=\"x\"/></Pelor>", "Expectied Group Name", 2},
        {"<Pelor><item a=\"1\"/><item/></Pelor>", "Expectied Attributes", 2},
        {"<Pelor><item a=\"1\"/><group name=\"g\">", "", 4},
        {"<Pelor><item a=\"1\"/></Pelor", "", 4},
        {"<Pelor><item a=\"1\"/><x></y></Pelor>", "", 3},
    };
    for (const Case& c : cases) {
        QByteArray doc(c.doc);
        SettingsXML s(&doc, true);
        EXPECT_EQ(s.status(), 1) << c.doc;
        EXPECT_EQ(s.value("a").toInt(), 1) << c.doc;
        const QString err = SettingsXML::lastXmlError();
        EXPECT_TRUE(err.startsWith(QString("Error[%1]: %2").arg(c.code).arg(c.message))) << err.toStdString();
        EXPECT_TRUE(err.contains(" (L: 1, C: ")) << err.toStdString();
    }
}

TEST(SettingsXmlDocument, ErrorTextIsKeptPerThread)
{
    QByteArray bad("<Pelor><item/></Pelor>");
    SettingsXML s(&bad, true);
    // Makes sure that this thread has an error text; without it the empty text of the other thread
    // would prove nothing. Callers have to ask on the thread that opened the store.
    ASSERT_FALSE(SettingsXML::lastXmlError().isEmpty());
    QString other = "unset";
    std::thread([&] { other = SettingsXML::lastXmlError(); }).join();
    EXPECT_TRUE(other.isEmpty());
}

TEST(SettingsXmlDocument, DeepNestingIsRefused)
{
    QByteArray doc = "<Pelor>";
    for (int i = 0; i < 1000; ++i)
        doc += "<x>";
    SettingsXML s(&doc, true);
    EXPECT_EQ(s.status(), 1);
}

TEST(SettingsXmlFile, SyncCreatesTheFolderAndReplacesTheFile)
{
    const QString dir = QString::fromStdString(Pelor::Test::makeTempDir("xml").string());
    const QString path = dir + "/new/folder/test.presets";
    {
        SettingsXML s(path, true);
        // A missing file is reported by the status, but the store stays usable, and closing it
        // creates both folders and the file.
        EXPECT_EQ(s.status(), 1); // missing file
        s.setValue("k", "v");
    }
    ASSERT_TRUE(QFileInfo::exists(path));
    struct stat before, after;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    {
        SettingsXML s(path, true);
        EXPECT_EQ(s.status(), 0);
        EXPECT_EQ(s.value("k").toString(), "v");
        s.setValue("k2", 2);
        // Called directly because the status of a save made by the destructor could no longer be
        // read.
        s.sync();
        EXPECT_EQ(s.status(), 0);
    }
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
    // A new file moved over the old one has another inode number. The old file thus stays whole
    // until the new one is complete, which rewriting in place could not ensure.
    EXPECT_NE(before.st_ino, after.st_ino) << "the file was rewritten in place";
    SettingsXML again(path, true);
    EXPECT_EQ(again.value("k2").toInt(), 2);
}

TEST(SettingsXmlFile, UnchangedStoreIsNotWritten)
{
    const QString dir = QString::fromStdString(Pelor::Test::makeTempDir("xml").string());
    const QString path = dir + "/a.xml";
    {
        SettingsXML s(path, false);
        s.setValue("k", 1);
    }
    struct stat before, after;
    ::stat(QFile::encodeName(path).constData(), &before);
    {
        // Opened and closed without a change. Since a save replaces the file, an equal inode
        // number means that none took place.
        SettingsXML s(path, true);
    }
    ::stat(QFile::encodeName(path).constData(), &after);
    EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST(SettingsXmlFile, FailedWriteIsLoggedAndReported)
{
    const QString dir = QString::fromStdString(Pelor::Test::makeTempDir("xml").string());
    // A plain file under the name that the path below needs as a folder, so that creating the
    // folder fails.
    QFile blocker(dir + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QStringList warnings;
    {
        // Outlives the store in the inner block, so a warning from the store's destructor would be
        // caught as well.
        Pelor::Test::LogCapture log;
        {
            SettingsXML s(dir + "/file/below/a.xml", false); // a file where a folder must be
            s.setValue("k", 1);
            s.sync();
            EXPECT_EQ(s.status(), 1);
            // The flag is cleared even though the write failed, so the destructor does not try
            // again and just one warning is logged. Callers must look at the status, not at this
            // flag, to learn that their values were not saved.
            EXPECT_FALSE(s.isModified());
        }
        warnings = log.warnings();
    }
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith("SettingsXML::sync(" + dir + "/file/below/a.xml): ")) << warnings[0].toStdString();
}

TEST(SettingsXmlFile, ByteArraySyncLeavesExactlyTheNewDocument)
{
    // Much longer than the new document, so any old bytes left behind it would show in the ending
    // and in the size.
    QByteArray doc(5000, 'x');
    {
        SettingsXML s(&doc, false);
        s.setValue("k", 1);
    }
    EXPECT_TRUE(doc.startsWith("<?xml"));
    EXPECT_TRUE(doc.endsWith("</Pelor>\n"));
    EXPECT_LT(doc.size(), 200);
}

TEST(SettingsXmlGroups, GroupsAndArraysWriteIntoTheDocument)
{
    QByteArray doc;
    {
        SettingsXML s(&doc, false);
        // The order of declaration matters: the views are destroyed before the store, so the array
        // puts its size into the store before the store's destructor writes the document.
        SettingsGroupRW g(&s, "BlurPreset");
        Pelor::SettingsArrayRW presets(g, "presets", -1);
        presets.setArrayIndex(0);
        presets.setValue("Name", "Soft");
        SettingsGroupRW data(presets, "PresetData");
        data.setValue("Radius", 2.5);
    }
    SettingsXML back(&doc, true);
    SettingsGroupRO g(&back, "BlurPreset");
    Pelor::SettingsArrayRO presets(g, "presets");
    EXPECT_EQ(presets.size(), 1);
    presets.setArrayIndex(0);
    EXPECT_EQ(presets.value("Name").toString(), "Soft");
    // The nested group has to be opened after the index is set, since its path is fixed at that
    // moment.
    EXPECT_EQ(SettingsGroupRO(presets, "PresetData").value("Radius").toDouble(), 2.5);
}

TEST(ColourText, BothDirections)
{
    EXPECT_EQ(colorToString(QColor(255, 128, 0)), "RGB(1.00000/0.50196/0.00000)");
    // 0.50196 * 255 is 127.9998, so the channel must be rounded; cutting it off would give 127.
    EXPECT_EQ(colorFromString("RGB(1.00000/0.50196/0.00000)"), QColor(255, 128, 0));
    EXPECT_EQ(colorFromString("rgb(0/0/1)"), QColor(0, 0, 255));
    EXPECT_EQ(colorFromString("plain"), QColor(Qt::white));
    // Text without the prefix, or with too few parts, gives white rather than an invalid colour.
    EXPECT_EQ(colorFromString("RGB(0.5/0.5)"), QColor(Qt::white));
    EXPECT_EQ(colorFromString("#102030"), QColor(0x10, 0x20, 0x30));
    // In the "#" form a pair that is not hexadecimal counts as 0 and the other pairs are kept.
    EXPECT_EQ(colorFromString("#1020zz"), QColor(0x10, 0x20, 0));
    EXPECT_EQ(colorFromString("#-1"), QColor(0, 0, 0));
    // Channels are limited to 0 to 1: 2 becomes 1, and both -1 and nan become 0. The nan needs
    // care, because every ordered comparison with it is false.
    const QColor clamped = colorFromString("RGB(2/-1/nan)");
    EXPECT_TRUE(clamped.isValid());
    EXPECT_EQ(clamped, QColor(255, 0, 0));
    // QColor::name() gives "#0c2238" here, so colours saved in that form are read too.
    const QColor c = colorFromString(QColor(12, 34, 56).name());
    EXPECT_EQ(c, QColor(12, 34, 56));
}

// The store's save on a disk that fills up: told by its status, with no file
// left and the old file kept.
TEST(SettingsXmlDocument, AFullDiskFailsTheSaveWhole)
{
    const QString dir = QString::fromStdString(Pelor::Test::makeTempDir("settings-full").string());
    Pelor::Test::expectFullDiskWritesFailWhole(dir, QStringLiteral("settings.xml"), [&](const QString& path) {
        SettingsXML store(path, false);
        for (int i = 0; i < 200; ++i)
            store.setValue(QStringLiteral("Group/Key%1").arg(i), QStringLiteral("value %1").arg(i));
        // Saves ahead of the destructor, so that the result can still be read from the status and
        // handed to the helper.
        store.sync();
        return store.status() == 0;
    });
}

} // namespace

} // namespace SettingsXMLTestFile
