/*
 * Checks the text form of presets, typed access to their values and the naming of presets, then
 * the helpers that write, read and clear property trees of parameters. The preset tests set values
 * through the accessors, turn them into text and parse that text into a second object. The tree
 * tests compare the exact INFO text, read it back, and feed the reader directives and nesting past
 * its bound. Both halves use numeric codes as keys, written in decimal in the preset text and in
 * hexadecimal in the trees.
 */
#include "app/ParameterTree.h"
#include "app/PresetValues.h"

#include "tests/app/QtPrinters.h"

#include <gtest/gtest.h>

#include <boost/property_tree/info_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <sstream>
#include <stdexcept>

// Names of this file, apart from those of the files it is compiled with.
namespace PresetValuesTestFile {

namespace {

// Equal to 0x6B4F5361, the four character bytes with the first one highest, as the key tests below
// use it.
constexpr quint64 kOSa = 1800360801; // 'kOSa'

TEST(PresetText, WriteAndReadTheCurrentForm)
{
    PresetValues p;
    p.name = "Soft";
    EXPECT_EQ(p.toString(), "name{=}Soft{;}version{=}1.1");
    setPresetInt(p, kOSa, 5);
    EXPECT_EQ(p.toString(), "name{=}Soft{;}version{=}1.1{;}1800360801{=}5");

    PresetValues back;
    ASSERT_TRUE(back.fromString(p.toString()));
    EXPECT_EQ(back.name, "Soft");
    EXPECT_EQ(back.version, "1.1");
    ASSERT_EQ(back.values.size(), 1);
    EXPECT_EQ(back.values[0].code, kOSa);
    EXPECT_EQ(back.values[0].value, "5");

    // A name with place markers has to come out unchanged. If the text were put together by
    // chained QString::arg calls, a later call would fill the markers inside the name.
    PresetValues named;
    named.name = "100%1 %2";
    EXPECT_EQ(named.toString(), "name{=}100%1 %2{;}version{=}1.1");
}

TEST(PresetText, OldFormAndFailures)
{
    // The version read stays "1.0" in the object, yet toString() writes 1.1, so it does not take
    // the number from that member.
    PresetValues p;
    ASSERT_TRUE(p.fromString("name=A;version=1.0;1800360801=5"));
    EXPECT_EQ(p.name, "A");
    EXPECT_EQ(p.version, "1.0");
    ASSERT_EQ(p.values.size(), 1);
    EXPECT_EQ(getPresetInt(p, kOSa, 0), 5);
    // Written again in the current form.
    EXPECT_EQ(p.toString(), "name{=}A{;}version{=}1.1{;}1800360801{=}5");

    // A faulty head must leave the object as it was. The list holds an old form without any value,
    // a missing version, misspelt head names and an entry with two separators.
    PresetValues untouched;
    untouched.name = "keep";
    for (const char* bad : {"", "name=A;version=1.0", "name{=}A", "nam{=}A{;}version{=}1.1", "name{=}A{;}versio{=}1",
                            "name{=}A{=}B{;}version{=}1.1"}) {
        EXPECT_FALSE(untouched.fromString(bad)) << bad;
        EXPECT_EQ(untouched.name, "keep") << bad;
    }

    // Once the head is accepted, a failure no longer leaves the object unchanged: name, version
    // and the value before the bad entry are kept, and code 8 after it is not reached. A caller
    // has to look at the result before it uses the object.
    PresetValues partial;
    EXPECT_FALSE(partial.fromString("name{=}B{;}version{=}1.1{;}7{=}x{;}no separator{;}8{=}y"));
    EXPECT_EQ(partial.name, "B");
    EXPECT_EQ(partial.version, "1.1");
    EXPECT_EQ(partial.values.size(), 1);

    PresetValues empty;
    // Three entries follow the head: "7{=}" has an empty value and is kept, the empty entry
    // between two separators is skipped, and "abc{=}z" is kept under code 0.
    ASSERT_TRUE(empty.fromString("name{=}C{;}version{=}1.1{;}7{=}{;}{;}abc{=}z"));
    ASSERT_EQ(empty.values.size(), 2);
    EXPECT_EQ(empty.values[0].value, "");
    EXPECT_EQ(empty.values[1].code, 0u); // not a number
}

TEST(PresetText, SeparatorsInNamesAndValuesAreRefused)
{
    PresetValues p;
    EXPECT_THROW(setPresetString(p, 1, "a{;}b"), std::invalid_argument);
    EXPECT_THROW(setPresetString(p, 1, "a{=}b"), std::invalid_argument);
    EXPECT_THROW(setPresetString(p, 1, "x;version=1.0;y"), std::invalid_argument);
    // The setter checks before it stores, so a refused text leaves no entry behind.
    EXPECT_TRUE(p.values.isEmpty());
    p.name = "bad{;}name";
    EXPECT_THROW(p.toString(), std::invalid_argument);
    p.name = "ok";
    // Appended directly, past the check in the setter; toString() has to check the values again,
    // or its text would be split in the wrong place when read.
    p.values.append({2, "raw{=}value"});
    EXPECT_THROW(p.toString(), std::invalid_argument);
    // Near misses are kept.
    PresetValues q;
    // The text then holds "name{=}{;{;}version", so the parser must pass the partial separator and
    // find the whole one right behind it. The value ";}=}{" shows that a lone ";" or "=" is
    // allowed.
    q.name = "{;";
    setPresetString(q, 1, "{=");
    setPresetString(q, 2, ";}=}{");
    PresetValues back;
    ASSERT_TRUE(back.fromString(q.toString()));
    EXPECT_EQ(back.name, "{;");
    EXPECT_EQ(getPresetString(back, 1, ""), "{=");
    EXPECT_EQ(getPresetString(back, 2, ""), ";}=}{");
}

TEST(PresetAccessors, TypedGetAndSet)
{
    PresetValues p;
    setPresetInt(p, 1, -3);
    // Larger than a signed 32-bit number can hold, so a detour through int would change it.
    setPresetUInt(p, 2, 4000000000u);
    setPresetBool(p, 3, true);
    setPresetString(p, 4, "text");
    setPresetInt(p, 1, 7); // replaces, no second entry
    EXPECT_EQ(p.values.size(), 4);
    EXPECT_EQ(getPresetInt(p, 1, 0), 7);
    EXPECT_EQ(getPresetUInt(p, 2, 0), 4000000000u);
    EXPECT_EQ(getPresetString(p, 3, ""), "1");
    EXPECT_TRUE(getPresetBool(p, 3, false));
    EXPECT_EQ(getPresetString(p, 9, "dflt"), "dflt");
    // The default stands in for an absent code only. A stored text that is no number gives 0, not
    // 5, and the same entry read as a bool below gives false although the default is true.
    EXPECT_EQ(getPresetInt(p, 4, 5), 0); // not a number
    setPresetString(p, 5, "2");
    EXPECT_TRUE(getPresetBool(p, 5, false));
    EXPECT_FALSE(getPresetBool(p, 4, true));
    EXPECT_TRUE(getPresetBool(p, 99, true));
}

TEST(PresetAccessors, StringWithPlainCharacterDefault)
{
    PresetValues p;
    setPresetString(p, 4, "RGB(1/0/0)");
    EXPECT_EQ(getPresetString(p, 4, "RGB(0/0/0)"), QStringLiteral("RGB(1/0/0)"));
    EXPECT_EQ(getPresetString(p, 5, "RGB(1/1/1)"), QStringLiteral("RGB(1/1/1)"));
    // A null default is accepted and gives an empty string.
    const char* none = nullptr;
    EXPECT_TRUE(getPresetString(p, 5, none).isEmpty());
}

TEST(PresetAccessors, VisitRunsFromFirstToLast)
{
    PresetValues p;
    for (quint64 c : {1, 2, 3, 4, 5})
        setPresetInt(p, c, int(c));
    QList<quint64> seen;
    // The visitor gets references into the preset, so what it assigns stays there: codes 2 to 4
    // now hold "v", and code 5 keeps "5".
    EXPECT_TRUE(visitPresetValues(p, 2, 4, [&](quint64& code, QString& value) {
        seen.append(code);
        value = "v";
    }));
    EXPECT_EQ(seen, (QList<quint64>{2, 3, 4}));
    EXPECT_EQ(p.values[1].value, "v");
    EXPECT_EQ(p.values[4].value, "5");

    // The last code before the first stops the walk.
    seen.clear();
    // Code 1 is met on the way to code 5, so the walk ends with false before the visitor is
    // called.
    EXPECT_FALSE(visitPresetValues(p, 5, 1, [&](quint64& code, QString&) { seen.append(code); }));
    EXPECT_TRUE(seen.isEmpty());
    // Compared after the visitor: renaming to the last code ends the run.
    seen.clear();
    // If the code were compared before the visitor ran, 1 would not match 103 and the walk would
    // go on to the entries behind it.
    EXPECT_TRUE(visitPresetValues(p, 1, 103, [&](quint64& code, QString&) {
        seen.append(code);
        if (code == 1)
            code = 103;
        else
            code += 100;
    }));
    EXPECT_EQ(seen, QList<quint64>{1});
}

TEST(PresetNames, UniqueNames)
{
    auto named = [](const char* n) {
        PresetValues p;
        p.name = n;
        return p;
    };
    const QList<PresetValues> list{named("Sketch (1)"), named("Sketch (2)")};
    // A number in brackets at the end is taken off before a free one is sought: "Sketch (2)"
    // becomes "Sketch", 1 and 2 are taken, so 3 is used. "(long)" is no number and stays, and "
    // (1)" stays whole because nothing would be left of the name.
    EXPECT_EQ(uniquePresetName(list, "Sketch (2)"), "Sketch (3)");
    EXPECT_EQ(uniquePresetName(list, "Sketch"), "Sketch (3)");
    EXPECT_EQ(uniquePresetName({}, "Sketch"), "Sketch (1)");
    EXPECT_EQ(uniquePresetName({}, "A (long)"), "A (long) (1)");
    EXPECT_EQ(uniquePresetName({}, " (1)"), " (1) (1)");
    QList<PresetValues> full;
    for (int i = 1; i <= 1000; ++i)
        full.append(named(qPrintable(QString("X (%1)").arg(i))));
    // With the numbers 1 to 1000 all taken the search gives up and marks the name instead, so the
    // result is not unique in that case.
    EXPECT_EQ(uniquePresetName(full, "X (5)"), "X (5) [?]");
}

TEST(PresetNames, DisplayNameKeepsTheStarSuffix)
{
    EXPECT_EQ(presetDisplayName("Soft  *", "CTX:PresetsCanvora"), "Soft  *");
    EXPECT_EQ(presetDisplayName("Soft", nullptr), "Soft");
    EXPECT_EQ(presetDisplayName("", "ctx"), "");
    EXPECT_EQ(presetDisplayName("Soft*", "ctx"), "Soft*");
}

TEST(ParameterTree, KeyTexts)
{
    EXPECT_EQ(keyToString(0x6B4F5361), "0x6B4F5361");
    EXPECT_EQ(keyToString(1), "0x00000001");
    EXPECT_EQ(keyFromString("0x6B4F5361"), 0x6B4F5361u);
    EXPECT_EQ(keyFromString("kOSa"), 0x6B4F5361u);
    // A text that is neither four characters long nor a valid hexadecimal form gives 0, which
    // callers cannot tell from a key of 0.
    EXPECT_EQ(keyFromString("kOSab"), 0u);
    EXPECT_EQ(keyFromString("0x"), 0u);
    EXPECT_EQ(keyFromString("0xzzz"), 0u);
    EXPECT_EQ(keyFromString("0x1f"), 0x30783166u); // four characters
    EXPECT_EQ(keyFromString(""), 0u);
    // The length is passed because the text holds a zero byte. The first byte must be widened as
    // unsigned; sign extension would spoil the bytes combined with it.
    EXPECT_EQ(keyFromString(std::string("\xff\x00\x01\x02", 4)), 0xff000102u);
}

TEST(ParameterTree, ItemsAreAppendedInOrderWithTheirFields)
{
    boost::property_tree::ptree tree;
    // All items share the child name "z", so they must be appended: storing by path would replace
    // the earlier item, and only their order tells the items apart by position.
    putDescriptorInteger(tree, 0x6B4F5361, -5);
    putDescriptorBoolean(tree, 0x41424344, true);
    putDescriptorText(tree, 0x54455854, "a b");
    std::ostringstream info;
    boost::property_tree::write_info(info, tree);
    EXPECT_EQ(info.str(), "z\n{\n    v -5\n    n 0x6B4F5361\n    t 0x6C6F6E67\n    f 0\n}\n"
                          "z\n{\n    v true\n    n 0x41424344\n    t 0x626F6F6C\n    f 0\n}\n"
                          "z\n{\n    v \"a b\"\n    n 0x54455854\n    t 0x54455854\n    f 0\n}\n");
    boost::property_tree::ptree back;
    std::istringstream in(info.str());
    boost::property_tree::read_info(in, back);
    EXPECT_EQ(back, tree);
}

TEST(ParameterTree, Base64Values)
{
    const QString text = QString::fromUtf8("/Users/\xc3\xa9t\xc3\xa9/Frames/cadre \xe2\x80\x94 1.png");
    char field[400];
    // The last argument is the size of the whole field. The 35 UTF-8 bytes of this text become 48
    // characters, so 56 bytes are used with prefix and end mark.
    toBase64Value(field, text, int(sizeof field));
    EXPECT_EQ(std::string(field, 7), "base64:");
    EXPECT_EQ(fromBase64Value(field, -1), text);
    EXPECT_EQ(fromBase64Value("", -1), "");
    // Without the prefix the field is read as plain UTF-8. A length of -1 takes the text up to its
    // end mark, and 5 cuts it after five bytes.
    EXPECT_EQ(fromBase64Value("plain \xc3\xa9", -1), QString::fromUtf8("plain \xc3\xa9"));
    EXPECT_EQ(fromBase64Value("plain text", 5), "plain");
    EXPECT_EQ(fromBase64Value(nullptr, -1), "");

    // An exact fit and one byte too little.
    const std::string form = "base64:" + QByteArray("abc").toBase64().toStdString();
    // "base64:YWJj" has 11 characters and needs 12 bytes with its end mark. In a field of 11 the
    // size must be checked before the first byte is written, as the last expectation shows.
    std::vector<char> exact(form.size() + 1, 'x');
    toBase64Value(exact.data(), "abc", int(exact.size()));
    EXPECT_EQ(std::string(exact.data()), form);
    std::vector<char> tight(form.size(), 'x');
    EXPECT_THROW(toBase64Value(tight.data(), "abc", int(tight.size())), std::length_error);
    EXPECT_EQ(tight[0], 'x') << "the field was changed";
}

} // namespace

namespace {

boost::property_tree::ptree readTree(const std::string& text)
{
    std::istringstream in(text);
    boost::property_tree::ptree tree;
    readParameterTree(in, tree);
    return tree;
}

TEST(ParameterTreeReader, ReadsWhatTheItemsWrite)
{
    boost::property_tree::ptree tree;
    putDescriptorInteger(tree, 0x6B4F5361, 12);
    putDescriptorText(tree, 0x54455854, "base64:YWJj");
    std::ostringstream out;
    boost::property_tree::write_info(out, tree);
    EXPECT_EQ(readTree(out.str()), tree);
}

TEST(ParameterTreeReader, RefusesDirectivesAndDeepNesting)
{
    using boost::property_tree::info_parser::info_parser_error;
    // In Boost's INFO format "#include" pulls in another file, so a stored tree could make the
    // reader open any path. Blanks and tabs ahead of the "#" must not hide it, and unknown
    // directives are refused too.
    const std::string includes[] = {"#include \"/etc/passwd\"\n", "a 1\n   \t#include \"/dev/zero\"\n",
                                    "a 1\n#other\n"};
    for (const std::string& text : includes)
        EXPECT_THROW(readTree(text), info_parser_error) << text;
    // "#" after other text is data, not a directive.
    EXPECT_EQ(readTree("a \"#include\"\n").get<std::string>("a"), "#include");

    // The two sides of the bound: 65 open levels are refused and 64 are read.
    std::string deep;
    for (int i = 0; i < 65; ++i)
        deep += "k {\n";
    for (int i = 0; i < 65; ++i)
        deep += "}\n";
    EXPECT_THROW(readTree(deep), info_parser_error);
    std::string fine;
    for (int i = 0; i < 64; ++i)
        fine += "k {\n";
    for (int i = 0; i < 64; ++i)
        fine += "}\n";
    EXPECT_NO_THROW(readTree(fine));

    // A deep unterminated tree fails without exhausting the stack.
    std::string unterminated;
    for (int i = 0; i < 200000; ++i)
        unterminated += "k {\n";
    EXPECT_THROW(readTree(unterminated), info_parser_error);
    std::string tooDeep;
    for (int i = 0; i < 200000; ++i)
        tooDeep += "k {\n";
    for (int i = 0; i < 200000; ++i)
        tooDeep += "}\n";
    EXPECT_THROW(readTree(tooDeep), info_parser_error);

    // The host's stored tree that once overflowed the stack: one child 60,000
    // deep, then a sibling. It is refused before a tree is built, at the line
    // where the bound is passed; braces in quoted texts and comments do not nest.
    std::string deepThenSibling;
    for (int i = 0; i < 60000; ++i)
        deepThenSibling += "k {\n";
    for (int i = 0; i < 60000; ++i)
        deepThenSibling += "}\n";
    deepThenSibling += "b 1\n";
    try {
        readTree(deepThenSibling);
        ADD_FAILURE() << "a tree 60,000 deep was read";
    } catch (const info_parser_error& e) {
        EXPECT_EQ(e.line(), 65u);
        EXPECT_NE(std::string(e.what()).find("nested deeper than 64 levels"), std::string::npos) << e.what();
    }
    std::string bracesInTexts = "a \"{{{{\"\n";
    // Each line has an escaped quote and a brace inside its text, then four braces behind the ";"
    // that starts a comment. Counted as nesting they would pass 64 levels at once; read properly
    // they give 100 children next to "a".
    for (int i = 0; i < 100; ++i)
        bracesInTexts += "b \"\\\"{\" ; {{{{\n";
    EXPECT_EQ(readTree(bracesInTexts).size(), 101u);
}

TEST(ParameterTreeReader, ClearsAnyTreeWithoutRecursion)
{
    // Built in code, where no reader bounds it: a deep chain with siblings at
    // the top, whose subtrees a growing list of pending subtrees would copy.
    boost::property_tree::ptree tree;
    boost::property_tree::ptree* node = &tree;
    // push_back returns the place of the new child, and the next pass goes down into it, so the
    // chain is built without recursion.
    for (int i = 0; i < 200000; ++i)
        node = &node->push_back({"k", boost::property_tree::ptree()})->second;
    for (int i = 0; i < 8; ++i)
        tree.push_back({"b", boost::property_tree::ptree("1")});
    // Has to come before the tree goes out of scope: the destructor of a ptree recurses once per
    // level, and 200,000 levels would exhaust the stack.
    clearParameterTree(tree);
    EXPECT_TRUE(tree.empty());
    EXPECT_TRUE(tree.data().empty());
}

} // namespace

} // namespace PresetValuesTestFile
