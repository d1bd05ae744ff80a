#include "cmm/core/MD5.h"
#include "cmm/profile/BuiltinProfiles.h"
#include "cmm/profile/Profile.h"
#include "cmm/transform/ProfileUse.h"
#include "tests/cmm/common/IccBuilder.h"
#include "tests/cmm/common/Lcms.h"
#include "tests/cmm/common/ProfileSaving.h"
#include "tests/common/TestSupport.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QSaveFile>
#include <gtest/gtest.h>

#include <cmath>

// Names of this file, apart from those of the files it is compiled with.
namespace ProfileIOTestFile {

using namespace Pelor::CMM;
using namespace Pelor::CMM::Test;

namespace {

uint32_t be32(const QByteArray& b, int at)
{
    return qFromBigEndian<quint32>(b.constData() + at);
}

cProfile::ptr_t load(const QByteArray& bytes)
{
    cProfile::ptr_t p(new cProfile);
    if (!p->LoadFromMemory(bytes.constData(), bytes.size()))
        return {};
    return p;
}

QStringList systemProfiles()
{
    QStringList list;
    for (const char* folder : {"/usr/share/color/icc", "/usr/share/color/icc/colord"}) {
        QDir dir(folder);
        for (const QString& name : dir.entryList({"*.icc", "*.ICM", "*.icm"}, QDir::Files))
            list << dir.filePath(name);
    }
    return list;
}

void expectSameTags(cProfile& ours, cmsHPROFILE lcms)
{
    const struct {
        const char* ours;
        cmsTagSignature lcms;
    } xyzTags[] = {{"wtpt", cmsSigMediaWhitePointTag}, {"bkpt", cmsSigMediaBlackPointTag},
        {"rXYZ", cmsSigRedColorantTag}, {"gXYZ", cmsSigGreenColorantTag}, {"bXYZ", cmsSigBlueColorantTag}};
    for (const auto& t : xyzTags) {
        const sCIEXYZ* a = ours.Tag<sCIEXYZ>(Sig(reinterpret_cast<const char(&)[5]>(*t.ours)));
        auto* b = static_cast<cmsCIEXYZ*>(cmsReadTag(lcms, t.lcms));
        ASSERT_EQ(a != nullptr, b != nullptr) << t.ours;
        if (a) {
            EXPECT_NEAR(a->X, b->X, 1e-4) << t.ours;
            EXPECT_NEAR(a->Y, b->Y, 1e-4) << t.ours;
            EXPECT_NEAR(a->Z, b->Z, 1e-4) << t.ours;
        }
    }
    const struct {
        const char* ours;
        cmsTagSignature lcms;
    } curveTags[] = {{"rTRC", cmsSigRedTRCTag}, {"gTRC", cmsSigGreenTRCTag}, {"bTRC", cmsSigBlueTRCTag},
        {"kTRC", cmsSigGrayTRCTag}};
    for (const auto& t : curveTags) {
        const cToneCurve* a = ours.Tag<cToneCurve>(Sig(reinterpret_cast<const char(&)[5]>(*t.ours)));
        auto* b = static_cast<cmsToneCurve*>(cmsReadTag(lcms, t.lcms));
        ASSERT_EQ(a != nullptr, b != nullptr) << t.ours;
        if (a) {
            for (uint32_t v = 0; v <= 0xFFFF; v += 257)
                ASSERT_NEAR(a->Eval(uint16_t(v)), cmsEvalToneCurve16(b, cmsUInt16Number(v)), 2.0) << t.ours << " " << v;
        }
    }
    const QString* desc = ours.Tag<QString>(Sig("desc"));
    char text[512] = {};
    if (desc && cmsGetProfileInfoASCII(lcms, cmsInfoDescription, "en", "US", text, sizeof text) > 0) {
        EXPECT_EQ(desc->toStdString(), std::string(text));
    }
}

} // namespace

TEST(ProfileIO, EmptyProfileBytes)
{
    cProfile p;
    const QByteArray b = save(p);
    ASSERT_EQ(b.size(), 132);
    EXPECT_EQ(be32(b, 0), 132u);
    EXPECT_EQ(be32(b, 4), Sig("PELR"));
    EXPECT_EQ(be32(b, 8), 0x02300000u);
    EXPECT_EQ(be32(b, 12), 0xFFFFFFFFu);
    EXPECT_EQ(be32(b, 36), Sig("acsp"));
    EXPECT_EQ(be32(b, 40), Sig("APPL"));
    EXPECT_EQ(be32(b, 48), Sig("PELR"));
    EXPECT_EQ(be32(b, 68), 0x0000F6D6u);
    EXPECT_EQ(be32(b, 72), 0x00010000u);
    EXPECT_EQ(be32(b, 76), 0x0000D32Du);
    EXPECT_EQ(be32(b, 80), Sig("PELR"));
    EXPECT_EQ(be32(b, 128), 0u);
    // A profile without tags is rejected.
    EXPECT_FALSE(load(b));
}

TEST(ProfileIO, SystemProfilesMatchLittleCMS)
{
    const QStringList files = systemProfiles();
    if (files.isEmpty())
        GTEST_SKIP() << "no system profiles";
    int loaded = 0;
    for (const QString& path : files) {
        LcmsProfile ref = lcmsOpenFile(path);
        cProfile ours;
        const bool ok = ours.LoadFromFile(path);
        if (!ref)
            continue;
        // Little CMS reads tags lazily; a profile with a tag it cannot read
        // either (colord's named-colour example) may fail our eager load.
        bool lcmsReadsAll = true;
        for (cmsInt32Number i = 0; i < cmsGetTagCount(ref.get()); ++i)
            if (!cmsReadTag(ref.get(), cmsGetTagSignature(ref.get(), cmsUInt32Number(i))))
                lcmsReadsAll = false;
        if (!lcmsReadsAll)
            continue;
        ASSERT_TRUE(ok) << path.toStdString();
        ++loaded;
        EXPECT_EQ(ours.colorSpace, uint32_t(cmsGetColorSpace(ref.get()))) << path.toStdString();
        EXPECT_EQ(ours.pcs, uint32_t(cmsGetPCS(ref.get())));
        EXPECT_EQ(ours.deviceClass, uint32_t(cmsGetDeviceClass(ref.get())));
        SCOPED_TRACE(path.toStdString());
        expectSameTags(ours, ref.get());

        // Unchanged, it is saved as the file holds it.
        EXPECT_EQ(save(ours), readAll(path));
        // Written anew, Little CMS reads the same tags from our bytes.
        const QByteArray saved = saveAnew(ours);
        LcmsProfile again = lcmsOpen(saved);
        ASSERT_TRUE(again) << "Little CMS cannot open our copy";
        cProfile reread;
        ASSERT_TRUE(reread.LoadFromMemory(saved.constData(), saved.size()));
        expectSameTags(reread, again.get());
    }
    EXPECT_GE(loaded, 20);
}

TEST(ProfileIO, Version4IdentifierIsTheMD5OfTheZeroedProfile)
{
    for (cProfile::ptr_t p : {CreateSRGBProfile(), CreateLabProfile(nullptr)}) {
        p->version = 0x04300000;
        p->flags = 0;
        const QByteArray a = save(*p);
        // Independent MD5 of the bytes with flags, intent and ID zeroed.
        QByteArray zeroed = a;
        std::fill(zeroed.begin() + 44, zeroed.begin() + 48, '\0');
        std::fill(zeroed.begin() + 64, zeroed.begin() + 68, '\0');
        std::fill(zeroed.begin() + 84, zeroed.begin() + 100, '\0');
        const QByteArray md5 = QCryptographicHash::hash(zeroed, QCryptographicHash::Md5);
        EXPECT_EQ(a.mid(84, 16), md5);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(p->profileID), 16), md5);
        // Little CMS opens it and reads the identifier back.
        LcmsProfile ref = lcmsOpen(a);
        ASSERT_TRUE(ref);
        cmsUInt8Number id[16];
        cmsGetHeaderProfileID(ref.get(), id);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(id), 16), md5);

        // Saved twice: the same ID; intent and flags do not change it.
        EXPECT_EQ(save(*p).mid(84, 16), md5);
        p->renderingIntent = 2;
        p->flags = 3;
        EXPECT_EQ(save(*p).mid(84, 16), md5);
    }
}

// A profile read goes out of the program as it came in: ProPhoto's 19,688
// bytes, with its tag order, parametric curves, languages and identifier,
// not the engine's 1,744-byte rewrite of it. A new rendering intent is set in
// those bytes (the identifier leaves it out); a change of a tag or of a
// header field has the profile written anew.
TEST(ProfileIO, AProfileReadIsSavedAsItsBytesUntilItChanges)
{
    const QByteArray file = readAll(QString::fromStdString(Pelor::Test::dataFile("colour/ProPhotoRGB.icc").string()));
    ASSERT_EQ(file.size(), 19688);
    const cProfile::ptr_t p = load(file);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->ReadBytes(), file);
    EXPECT_EQ(save(*p), file);
    cProfile copy(*p);
    EXPECT_EQ(save(copy), file) << "a copy is the same profile";

    copy.SetIntent(1);
    const QByteArray intent = save(copy);
    ASSERT_EQ(intent.size(), file.size());
    EXPECT_EQ(be32(intent, 64), 1u);
    EXPECT_EQ(intent.left(64) + intent.mid(68), file.left(64) + file.mid(68));
    LcmsProfile reread = lcmsOpen(intent);
    ASSERT_TRUE(reread);
    EXPECT_EQ(cmsGetHeaderRenderingIntent(reread.get()), 1u);

    const QByteArray anew = saveAnew(*p);
    EXPECT_NE(anew, file);
    EXPECT_LT(anew.size(), file.size()) << "the engine's own forms";
    cProfile changed(*p);
    changed.version = 0x02100000;
    EXPECT_NE(save(changed), file) << "a header field set by hand";
    EXPECT_EQ(be32(save(changed), 8), 0x02100000u);
    // A failed load keeps nothing.
    cProfile failed(*p);
    EXPECT_FALSE(failed.LoadFromMemory(file.constData(), 100));
    EXPECT_TRUE(failed.ReadBytes().isEmpty());
}

// The writers of the formats serialise into a buffer opened write-only, and
// tools into a file being saved (QSaveFile, write-only): a version 4 profile,
// whose identifier is digested from the written bytes, saves there with the
// bytes it gives a readable device, on the spot where the device stands.
TEST(ProfileIO, Version4ProfilesSaveToWriteOnlyDevices)
{
    cProfile::ptr_t built = CreateSRGBProfile();
    built->version = 0x04300000;
    const cProfile::ptr_t prophoto =
        load(readAll(QString::fromStdString(Pelor::Test::dataFile("colour/ProPhotoRGB.icc").string())));
    ASSERT_TRUE(prophoto);
    ASSERT_TRUE(prophoto->IsVersion4());
    for (const cProfile::ptr_t& p : {built, prophoto}) {
        const QByteArray reference = save(*p);
        ASSERT_GT(reference.size(), 128);
        QByteArray zeroed = reference;
        std::fill(zeroed.begin() + 44, zeroed.begin() + 48, '\0');
        std::fill(zeroed.begin() + 64, zeroed.begin() + 68, '\0');
        std::fill(zeroed.begin() + 84, zeroed.begin() + 100, '\0');
        EXPECT_EQ(reference.mid(84, 16), QCryptographicHash::hash(zeroed, QCryptographicHash::Md5));

        QByteArray written;
        QBuffer writeOnly(&written);
        ASSERT_TRUE(writeOnly.open(QIODevice::WriteOnly));
        ASSERT_TRUE(writeOnly.write("lead", 4) == 4);
        EXPECT_TRUE(p->SaveToDevice(&writeOnly));
        EXPECT_EQ(written, "lead" + reference) << "after what the device held";

        const QString path = QString::fromStdString((Pelor::Test::makeTempDir() / "profile.icc").string());
        QSaveFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_TRUE(p->SaveToDevice(&file));
        ASSERT_TRUE(file.commit());
        EXPECT_EQ(readAll(path), reference);
    }
}

TEST(ProfileIO, Version4IdentifierEqualsLittleCMSOnItsOwnBytes)
{
    // Little CMS computes the identifier of the bytes it writes; our digest
    // of those same bytes must agree.
    LcmsProfile ref(cmsCreate_sRGBProfile());
    cmsSetProfileVersion(ref.get(), 4.3);
    ASSERT_TRUE(cmsMD5computeID(ref.get()));
    cmsUInt32Number n = 0;
    cmsSaveProfileToMem(ref.get(), nullptr, &n);
    QByteArray bytes(int(n), '\0');
    cmsSaveProfileToMem(ref.get(), bytes.data(), &n);
    QByteArray zeroed = bytes;
    std::fill(zeroed.begin() + 44, zeroed.begin() + 48, '\0');
    std::fill(zeroed.begin() + 64, zeroed.begin() + 68, '\0');
    std::fill(zeroed.begin() + 84, zeroed.begin() + 100, '\0');
    sMD5Context md5;
    md5.Init();
    md5.Update(zeroed.constData(), uint32_t(zeroed.size()));
    uint8_t digest[16];
    md5.Final(digest);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(digest), 16), bytes.mid(84, 16));
    cProfile::ptr_t ours = load(bytes);
    ASSERT_TRUE(ours);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(ours->profileID), 16), bytes.mid(84, 16));
}

// A profile read goes out as its bytes, but for a version 4 identifier that
// is not their digest (a program changed the profile and left the old one
// in, as Little CMS does): that one goes out as the writer makes it, the MD5
// of the profile with flags, intent and identifier zeroed. A zero identifier
// (none computed) and the right one stay; in version 2, where the field is
// reserved, whatever it holds stays. Every other byte stays as read.
TEST(ProfileIO, AnIdentifierThatIsNotTheDigestOfTheBytesGoesOutAsTheWriterMakesOne)
{
    const auto digest = [](QByteArray bytes) {
        std::fill(bytes.begin() + 44, bytes.begin() + 48, '\0');
        std::fill(bytes.begin() + 64, bytes.begin() + 68, '\0');
        std::fill(bytes.begin() + 84, bytes.begin() + 100, '\0');
        return QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
    };
    const QByteArray none(16, '\0'), stale(16, '\x11'), other = digest(CreateSRGBProfile()->Serialized());
    for (const uint32_t version : {0x02100000u, 0x04300000u}) {
        IccBuilder b;
        b.version = version;
        b.flags = 1;
        b.renderingIntent = 1;
        b.add("wtpt", Bytes().tag("XYZ ").s15(0.9642).s15(1.0).s15(0.8249));
        b.add("kTRC", Bytes().tag("curv").u32(1).u16(0x01CD));
        b.colorSpace = sig("GRAY");
        const QByteArray plain = b.build();
        const QByteArray right = digest(plain);
        const bool v4 = version >= 0x04000000;
        const struct {
            const char* name;
            QByteArray stored, written;
        } rows[] = {
            {"none", none, none},
            {"the digest", right, right},
            {"a stale one", stale, v4 ? right : stale},
            {"another profile's", other, v4 ? right : other},
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (v4 ? ", version 4" : ", version 2"));
            const QByteArray read = plain.left(84) + row.stored + plain.mid(100);
            const cProfile::ptr_t p = load(read);
            ASSERT_TRUE(p);
            const QByteArray written = save(*p);
            ASSERT_EQ(written.size(), read.size());
            EXPECT_EQ(written.mid(84, 16).toHex(), row.written.toHex());
            EXPECT_EQ(written.left(84) + written.mid(100), read.left(84) + read.mid(100));
            EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(p->profileID), 16).toHex(), row.written.toHex());
            cProfile copy(*p);
            copy.SetIntent(3);
            EXPECT_EQ(save(copy).mid(84, 16).toHex(), row.written.toHex()) << "the intent is no part of it";
        }
    }
}

TEST(ProfileIO, Version2KeepsAZeroIdentifier)
{
    cProfile::ptr_t p = CreateSRGBProfile();
    const QByteArray a = save(*p);
    EXPECT_EQ(a.mid(84, 16), QByteArray(16, '\0'));
}

TEST(ProfileIO, TagsAreWrittenInAscendingOrderOnFourByteBoundaries)
{
    cProfile::ptr_t p = CreateSRGBProfile();
    const QByteArray b = save(*p);
    const uint32_t count = be32(b, 128);
    uint32_t previous = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t s = be32(b, int(132 + 12 * i)), offset = be32(b, int(136 + 12 * i));
        EXPECT_GT(s, previous);
        EXPECT_EQ(offset % 4, 0u);
        previous = s;
    }
    // 'desc' of a version 2 profile: the textDescription layout, size
    // without padding.
    for (uint32_t i = 0; i < count; ++i)
        if (be32(b, int(132 + 12 * i)) == Sig("desc")) {
            const uint32_t offset = be32(b, int(136 + 12 * i)), size = be32(b, int(140 + 12 * i));
            EXPECT_EQ(be32(b, int(offset)), Sig("desc"));
            EXPECT_EQ(size, 12 + 18 + 78u); // "sRGB IEC61966-2.1" + zero
        }
}

TEST(ProfileIO, IlluminantInTheRangeOf100)
{
    IccBuilder b;
    b.illuminant[0] = 96.42, b.illuminant[1] = 100.0, b.illuminant[2] = 82.49;
    b.add("wtpt", xyzTag(95.05, 100.0, 108.9));
    cProfile::ptr_t p = load(b.build());
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->illuminant.X, 0.9642, 1e-5);
    EXPECT_NEAR(p->illuminant.Z, 0.8249, 1e-5);
    EXPECT_NEAR(p->mediaWhitePoint.X, 0.9505, 1e-5);

    b.illuminant[0] = 2.5, b.illuminant[1] = 1.0, b.illuminant[2] = 2.5;
    p = load(b.build());
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->illuminant.X, 2.5, 1e-5);
}

TEST(ProfileIO, CurveTags)
{
    IccBuilder b;
    b.add("rTRC", Bytes().tag("curv").u32(0));
    b.add("gTRC", Bytes().tag("curv").u32(1).u16(0x0233));
    b.add("bTRC", Bytes().tag("para").u16(3).u16(0).s15(2.4).s15(1 / 1.055).s15(0.055 / 1.055).s15(1 / 12.92).s15(0.04045));
    const QByteArray read = b.build();
    cProfile::ptr_t p = load(read);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Tag<cToneCurve>(Sig("rTRC"))->table, (std::vector<uint16_t>{0, 0xFFFF}));
    const cToneCurve* g = p->Tag<cToneCurve>(Sig("gTRC"));
    EXPECT_EQ(g->type, 1);
    EXPECT_EQ(g->table.size(), 4096u);
    EXPECT_FLOAT_EQ(g->params[0], 2.19921875f);
    const cToneCurve* para = p->Tag<cToneCurve>(Sig("bTRC"));
    EXPECT_EQ(para->type, 4);
    EXPECT_EQ(para->table.size(), 4096u);

    // Unchanged, the profile goes out as it was read: the curves as stored.
    EXPECT_EQ(save(*p), read);
    // Written anew once a tag changes: gamma stays 'curv' count 1; the para
    // curve is a table in version 2 and 'para' in version 4.
    p->SetText(Sig("desc"), QStringLiteral("changed"));
    const QByteArray v2 = save(*p);
    auto tagBytes = [](const QByteArray& bytes, uint32_t s) {
        for (uint32_t i = 0; i < be32(bytes, 128); ++i)
            if (be32(bytes, int(132 + 12 * i)) == s)
                return bytes.mid(int(be32(bytes, int(136 + 12 * i))), int(be32(bytes, int(140 + 12 * i))));
        return QByteArray();
    };
    EXPECT_EQ(tagBytes(v2, Sig("gTRC")), Bytes().tag("curv").u32(1).u16(0x0233).data);
    EXPECT_EQ(be32(tagBytes(v2, Sig("bTRC")), 0), Sig("curv"));
    EXPECT_EQ(be32(tagBytes(v2, Sig("bTRC")), 8), 4096u);
    p->version = 0x04200000;
    const QByteArray v4 = save(*p);
    const QByteArray para4 = tagBytes(v4, Sig("bTRC"));
    EXPECT_EQ(be32(para4, 0), Sig("para"));
    EXPECT_EQ(para4.size(), 12 + 5 * 4);
}

TEST(ProfileIO, TextTags)
{
    cProfile p;
    p.deviceClass = Sig("mntr");
    p.SetText(Sig("desc"), "Abcde");
    p.SetText(Sig("cprt"), "Free");
    p.SetText(Sig("targ"), "T");
    p.SetText(Sig("dmnd"), QString::fromUtf8("Fabrique \xC3\xA9t\xC3\xA9"));
    auto tagBytes = [](const QByteArray& bytes, uint32_t s) {
        for (uint32_t i = 0; i < be32(bytes, 128); ++i)
            if (be32(bytes, int(132 + 12 * i)) == s)
                return bytes.mid(int(be32(bytes, int(136 + 12 * i))), int(be32(bytes, int(140 + 12 * i))));
        return QByteArray();
    };
    const QByteArray v2 = save(p);
    const QByteArray desc2 = tagBytes(v2, Sig("desc"));
    ASSERT_EQ(desc2.size(), 96);
    EXPECT_EQ(be32(desc2, 0), Sig("desc"));
    EXPECT_EQ(be32(desc2, 8), 6u);
    EXPECT_EQ(desc2.mid(12, 6), QByteArray("Abcde\0", 6));
    EXPECT_EQ(be32(tagBytes(v2, Sig("cprt")), 0), Sig("text"));
    EXPECT_EQ(be32(tagBytes(v2, Sig("targ")), 0), Sig("text"));

    p.version = 0x04200000;
    const QByteArray v4 = save(p);
    const QByteArray desc4 = tagBytes(v4, Sig("desc"));
    ASSERT_EQ(desc4.size(), 38);
    EXPECT_EQ(be32(desc4, 0), Sig("mluc"));
    EXPECT_EQ(be32(desc4, 20), 10u);
    EXPECT_EQ(be32(desc4, 24), 28u);
    EXPECT_EQ(be32(tagBytes(v4, Sig("cprt")), 0), Sig("mluc"));
    EXPECT_EQ(be32(tagBytes(v4, Sig("targ")), 0), Sig("text"));

    // Non-ASCII text survives both versions.
    for (const QByteArray& bytes : {v2, v4}) {
        cProfile::ptr_t back = load(bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back->Tag<QString>(Sig("dmnd")), QString::fromUtf8("Fabrique \xC3\xA9t\xC3\xA9"));
        EXPECT_EQ(*back->Tag<QString>(Sig("desc")), "Abcde");
    }
}

// A description taken from a file name's bytes that are no UTF-8 holds a
// lone surrogate (the locale codec's U+DC80 + byte): it goes out as U+FFFD
// in both versions, a pair kept whole, so every reader gets well-formed
// UTF-8 or UTF-16; the old writers stored "?" (UTF-8) and the unpaired unit
// (UTF-16).
TEST(ProfileIO, ALoneSurrogateInATextGoesOutAsTheReplacementCharacter)
{
    cProfile p;
    p.deviceClass = Sig("mntr");
    const QString read = QStringLiteral("caf") + QChar(0xDCE9) + QString::fromUtf8(" \xF0\x9F\x8E\xA8") + QChar(0xD83C);
    const QString expected = QStringLiteral("caf") + QChar(QChar::ReplacementCharacter) +
                             QString::fromUtf8(" \xF0\x9F\x8E\xA8") + QChar(QChar::ReplacementCharacter);
    p.SetText(Sig("desc"), read);
    for (const uint32_t version : {0x02100000u, 0x04200000u}) {
        p.version = version;
        const QByteArray bytes = save(p);
        cProfile::ptr_t back = load(bytes);
        ASSERT_TRUE(back) << std::hex << version;
        EXPECT_EQ(*back->Tag<QString>(Sig("desc")), expected) << std::hex << version;
    }
}

TEST(ProfileIO, MlucPicksEnglishUS)
{
    auto mluc = [](std::vector<std::pair<std::string, std::u16string>> records, uint32_t recordSize = 12) {
        Bytes b;
        b.tag("mluc").u32(uint32_t(records.size())).u32(recordSize);
        uint32_t offset = 16 + 12 * uint32_t(records.size());
        for (const auto& [lc, text] : records) {
            b.u16(uint32_t(lc[0]) << 8 | uint32_t(lc[1])).u16(uint32_t(lc[2]) << 8 | uint32_t(lc[3]));
            b.u32(uint32_t(text.size() * 2)).u32(offset);
            offset += uint32_t(text.size() * 2);
        }
        for (const auto& r : records)
            for (char16_t c : r.second)
                b.u16(c);
        return b;
    };
    struct Case {
        std::vector<std::pair<std::string, std::u16string>> records;
        uint32_t recordSize;
        const char* expected;
    } const cases[] = {
        {{{"deDE", u"Deutsch"}, {"enGB", u"British"}, {"enUS", u"American"}}, 12, "American"},
        {{{"deDE", u"Deutsch"}}, 12, "Deutsch"},
        {{{"deDE", u"Deutsch"}, {"enGB", u"British"}}, 12, "British"},
        {{{"enUS", u"American"}}, 16, ""},
    };
    for (const auto& c : cases) {
        IccBuilder b;
        b.add("desc", mluc(c.records, c.recordSize));
        b.add("wtpt", xyzTag(0.9642, 1, 0.8249));
        cProfile::ptr_t p = load(b.build());
        ASSERT_TRUE(p);
        EXPECT_EQ(p->Tag<QString>(Sig("desc"))->toStdString(), c.expected);
        EXPECT_TRUE(p->HasTag(Sig("wtpt")));
    }
}

TEST(ProfileIO, ChadSizeAndUnknownTags)
{
    Bytes chad;
    chad.tag("sf32");
    for (double v : {1.0478, 0.0229, -0.0501, 0.0295, 0.9905, -0.0171, -0.0092, 0.0150, 0.7521})
        chad.s15(v);
    const Bytes vcgt = Bytes().tag("vcgt").u32(0x12345678).u16(0xABCD).u8(7);
    IccBuilder b;
    b.add("chad", chad).add("vcgt", vcgt);
    cProfile::ptr_t p = load(b.build());
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->Tag<sMat3>(Sig("chad"))->m[2][2], 0.7521, 1e-4);
    const sUnknownTag* unknown = p->Tag<sUnknownTag>(Sig("vcgt"));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->bytes, vcgt.data);
    // Written anew and read back byte for byte.
    cProfile::ptr_t back = load(saveAnew(*p));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Tag<sUnknownTag>(Sig("vcgt"))->bytes, vcgt.data);

    // A chad whose size is no whole matrix does not read: the profile goes
    // on without it (Little CMS reads it only for the absolute intent, and
    // takes the identity where it does not read), the damage told.
    b.tags[0].size = 56;
    cProfile::ptr_t without = load(b.build());
    ASSERT_TRUE(without);
    EXPECT_FALSE(without->HasTag(Sig("chad")));
    EXPECT_EQ(without->LoadDamage(), QStringList{QStringLiteral("its chad tag does not read (Bad array size of 4 entries)")});
}

// A load that fails tells why in words that name the part of the data and
// what is wrong with it; a load that succeeds clears them. Whether pictures
// can be converted through a profile read whole is told as plainly.
TEST(ProfileIO, AFailedLoadAndAnUnusableProfileTellWhatIsWrong)
{
    IccBuilder good;
    good.add("rXYZ", xyzTag(0.4361, 0.2225, 0.0139)).add("gXYZ", xyzTag(0.3851, 0.7169, 0.0971));
    good.add("bXYZ", xyzTag(0.1431, 0.0606, 0.7141)).add("wtpt", xyzTag(0.9642, 1.0, 0.8249));
    for (const char* curve : {"rTRC", "gTRC", "bTRC"})
        good.add(curve, Bytes().tag("curv").u32(1).u16(0x0233));
    const QByteArray bytes = good.build();
    cProfile p;
    ASSERT_TRUE(p.LoadFromMemory(bytes.constData(), bytes.size()));
    EXPECT_TRUE(p.LoadProblem().isEmpty());
    EXPECT_TRUE(InputProblem(p).isEmpty());

    const struct {
        const char* name;
        IccBuilder builder;
        const char* words;
    } failures[] = {
        {"a parametric curve of type 7", IccBuilder(good).replace("gTRC", Bytes().tag("para").u16(7).u16(0).s15(1)),
         "its gTRC tag has parametric curve type 7 (the types are 0 to 4)"},
        {"a curve cut short", IccBuilder(good).replace("bTRC", Bytes().tag("curv").u32(5000).u16(1)),
         "its bTRC tag is cut short"},
        {"a colorant of another type", IccBuilder(good).replace("rXYZ", Bytes().tag("text").raw("abcdefghijkl")),
         "its rXYZ tag is of type 'text', which that tag does not take"},
    };
    // Each damaged tag is left out and told, and the profile is refused
    // for the conversion of its colours in the same words.
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        const QByteArray damaged = f.builder.build();
        cProfile q;
        ASSERT_TRUE(q.LoadFromMemory(damaged.constData(), damaged.size()));
        EXPECT_EQ(q.LoadDamage(), QStringList{QString::fromUtf8(f.words)});
        EXPECT_EQ(InputProblem(q).toStdString(), f.words);
        ASSERT_TRUE(q.LoadFromMemory(bytes.constData(), bytes.size()));
        EXPECT_TRUE(q.LoadDamage().isEmpty()) << "cleared by a load that succeeds";
        EXPECT_FALSE(q.TagDamage(Sig("rXYZ")));
    }
    QByteArray noMagic = bytes;
    noMagic.replace(36, 4, "abcd");
    EXPECT_FALSE(p.LoadFromMemory(noMagic.constData(), noMagic.size()));
    EXPECT_EQ(p.LoadProblem().toStdString(), "its header lacks the signature 'acsp'");
    // Cut inside its tags: those outside the data are left out.
    ASSERT_TRUE(p.LoadFromMemory(bytes.constData(), 300));
    EXPECT_TRUE(InputProblem(p).contains(QStringLiteral("lies outside its data"))) << InputProblem(p).toStdString();

    // Read whole, but without what a conversion needs.
    cProfile::ptr_t incomplete = load(bytes);
    incomplete->RemoveTag(Sig("bTRC"));
    incomplete->RemoveTag(Sig("rXYZ"));
    EXPECT_EQ(InputProblem(*incomplete).toStdString(), "it lacks its rXYZ and bTRC tags");
    LcmsProfile lcms = lcmsOpen(saveAnew(*incomplete));
    ASSERT_TRUE(lcms);
    LcmsProfile lcmsSRGB(cmsCreate_sRGBProfile());
    EXPECT_FALSE(cmsCreateTransform(lcms.get(), TYPE_RGB_8, lcmsSRGB.get(), TYPE_RGB_8, INTENT_PERCEPTUAL, 0))
        << "Little CMS cannot convert through it either";
    cProfile::ptr_t tableless = load(bytes);
    tableless->colorSpace = Sig("CMYK");
    EXPECT_EQ(InputProblem(*tableless).toStdString(),
              "it has no table from its colours to the connection space (A2B0)");
}

// The tag count is an unsigned number: a directory that lists none, one
// whose count runs past the bytes, and data that end inside the directory
// are refused in words that say so (Little CMS builds no conversion through
// any of them).
TEST(ProfileIO, ATagDirectoryThatDoesNotFitIsRefusedInWords)
{
    IccBuilder b;
    b.colorSpace = sig("GRAY");
    b.add("wtpt", Bytes().tag("XYZ ").s15(0.9642).s15(1.0).s15(0.8249)).add("kTRC", Bytes().tag("curv").u32(0));
    const QByteArray bytes = b.build();
    ASSERT_EQ(bytes.size(), 188);
    const auto counted = [&](uint32_t count) {
        QByteArray c = bytes;
        qToBigEndian<quint32>(count, c.data() + 128);
        return c;
    };
    const struct {
        const char* name;
        QByteArray bytes;
        const char* words;
    } rows[] = {
        {"no tags", counted(0), "its tag directory lists no tags"},
        {"six tags", counted(6), "its tag count of 6 does not fit its 188 bytes"},
        {"a count past 2^31", counted(0x80000001u), "its tag count of 2147483649 does not fit its 188 bytes"},
        {"the data ending at the count", bytes.left(130), "it ends inside its tag directory"},
    };
    LcmsProfile srgb(cmsCreate_sRGBProfile());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        cProfile p;
        EXPECT_FALSE(p.LoadFromMemory(row.bytes.constData(), row.bytes.size()));
        EXPECT_EQ(p.LoadProblem().toStdString(), row.words);
        LcmsProfile lcms = lcmsOpen(row.bytes);
        EXPECT_FALSE(lcms && LcmsTransform(cmsCreateTransform(lcms.get(), TYPE_GRAY_8, srgb.get(), TYPE_RGB_8,
                                                              INTENT_PERCEPTUAL, 0)));
    }
}

// The header's size against the bytes there are: a profile followed by
// padding goes out as the size counts it; one whose header counts more
// bytes than there are (libpng refuses such bytes whole; Little CMS reads
// what there is) is told and written anew from its tags, its size field
// the bytes written.
TEST(ProfileIO, AHeaderSizeOtherThanTheBytesPresentGoesOutAsTheBytesCounted)
{
    IccBuilder b;
    b.colorSpace = sig("GRAY");
    b.add("wtpt", Bytes().tag("XYZ ").s15(0.9642).s15(1.0).s15(0.8249)).add("kTRC", Bytes().tag("curv").u32(1).u16(0x01CD));
    const QByteArray exact = b.build();
    ASSERT_EQ(exact.size(), 192);
    const auto sized = [&](uint32_t size, int padding) {
        QByteArray c = exact + QByteArray(padding, '\0');
        qToBigEndian<quint32>(size, c.data());
        return c;
    };
    const struct {
        const char* name;
        QByteArray bytes;
        const char* damage; // null: none
        bool asRead;
    } rows[] = {
        {"the size of the bytes", exact, nullptr, true},
        {"64 bytes of padding after it", sized(192, 64), nullptr, true},
        {"a size 64 bytes past them", sized(256, 0), "its header gives a size of 256 bytes, more than the 192 there "
                                                     "are; it is written anew from its tags", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const cProfile::ptr_t p = load(row.bytes);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->LoadDamage(), row.damage ? QStringList{QString::fromUtf8(row.damage)} : QStringList());
        const QByteArray written = save(*p);
        EXPECT_EQ(be32(written, 0), uint32_t(written.size()));
        if (row.asRead) {
            EXPECT_EQ(written, exact);
        }
        LcmsProfile lcms = lcmsOpen(written);
        ASSERT_TRUE(lcms);
        auto* curve = static_cast<cmsToneCurve*>(cmsReadTag(lcms.get(), cmsSigGrayTRCTag));
        ASSERT_TRUE(curve);
        EXPECT_NEAR(cmsEstimateGamma(curve, 0.01), 1.8, 0.01);
        EXPECT_TRUE(cmsReadTag(lcms.get(), cmsSigMediaWhitePointTag));
    }
}

// A tag listed twice in the directory breaks the format's rules: Little CMS
// refuses such a profile ("Duplicate tag found"), and so does the reader,
// naming the tag and the two entries (it kept the last entry and wrote the
// profile on, which ImageMagick could not convert through).
TEST(ProfileIO, ATagListedTwiceIsRefusedAsLittleCmsRefusesIt)
{
    IccBuilder b;
    b.add("wtpt", xyzTag(0.5, 1, 0.5)).add("kTRC", gammaTag(2.2)).add("wtpt", xyzTag(0.9, 1, 0.9));
    b.colorSpace = sig("GRAY");
    const QByteArray bytes = b.build();
    EXPECT_FALSE(lcmsOpen(bytes)) << "Little CMS refuses it";
    cProfile p;
    EXPECT_FALSE(p.LoadFromMemory(bytes.constData(), bytes.size()));
    EXPECT_EQ(p.LoadProblem().toStdString(), "its wtpt tag is listed twice in its tag directory (entries 1 and 3)");
    b.tags.pop_back();
    EXPECT_TRUE(lcmsOpen(b.build()));
    EXPECT_TRUE(load(b.build())) << "listed once";
}

TEST(ProfileIO, Version4MediaWhiteIsUnadapted)
{
    // A version 4 display profile stores D50 in 'wtpt' and the adaptation
    // from its real white in 'chad'; the media white is the real one.
    cProfile::ptr_t srgb = CreateSRGBProfile();
    LcmsProfile ref(cmsCreate_sRGBProfile());
    cmsSetProfileVersion(ref.get(), 4.3);
    cmsUInt32Number n = 0;
    cmsSaveProfileToMem(ref.get(), nullptr, &n);
    QByteArray bytes(int(n), '\0');
    cmsSaveProfileToMem(ref.get(), bytes.data(), &n);
    cProfile::ptr_t p = load(bytes);
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->mediaWhitePoint.X, 0.9505, 2e-3);
    EXPECT_NEAR(p->mediaWhitePoint.Z, 1.089, 2e-3);
    (void)srgb;
}

} // namespace ProfileIOTestFile
