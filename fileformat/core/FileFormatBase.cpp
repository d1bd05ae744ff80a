// Base bodies of the format interface and the shared helpers of the formats:
// colour model codes, guarded entry points, cancellation and progress,
// uniform-tile compaction and the resolution of virtual embedded profiles.

#include "fileformat/core/FileFormatBase.h"

#include "app/MemoryFailure.h"
#include "app/VisibleText.h"
#include "cmm/manager/ManagerProfile.h"
#include "cmm/profile/ProfileMatch.h"
#include "cmm/profile/TagTypes.h"
#include "cmm/transform/ProfileUse.h"
#include "datastorage/core/ProgressData.h"
#include "fileformat/core/FileFormatError.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QtGlobal>

#include <mutex>
#include <utility>
#include <vector>

namespace Pelor::Document::FileFormat {

int colorModelOfChannels(DataStorage::ChannelSet channels)
{
    switch (channels.bits() & DataStorage::kColorChannels.bits()) {
    case kGrayChannels:
        return 1;
    case 0x1C: // RGB
        return 2;
    case 0x1E0: // CMYK
        return 3;
    case kLabChannels:
        return 4;
    case kFifthModelChannels:
        return 5;
    default:
        return 0;
    }
}

int planeColorModel(const DataStorage::PixelPlane& plane)
{
    return colorModelOfChannels(plane.presentChannels(DataStorage::kColorChannels));
}

bool FileFormatBase::GetImageInfo(QIODevice*, ImageInfo&) { return false; }

QList<ISize> FileFormatBase::GetThumbnailSizes(QIODevice*) { return {}; }

bool FileFormatBase::LoadThumbnail(QIODevice*, QImage&, int, DataStorage::ProgressData*)
{
    m_error = formatText("Bad File Format");
    return false;
}

bool FileFormatBase::LoadChannel(QIODevice*, DataStorage::DataChannel::shared_ptr_t&) { return false; }

bool FileFormatBase::RunGuarded(const char* className, const char* operation, const std::function<bool()>& body)
{
    try {
        return body();
    } catch (const FileFormatError& error) {
        qCritical("%s::%s() : exception caught %s", className, operation, error.m_message.toUtf8().constData());
        m_error = error.m_message;
    } catch (...) {
        qCritical("%s::%s() : exception caught", className, operation);
        m_error = caughtFailureText();
    }
    return false;
}

QString caughtFailureText()
{
    try {
        throw;
    } catch (const FileFormatError& error) {
        return error.m_message;
    } catch (...) {
        const FailureWords failure = describeCurrentFailure();
        const QString words = QString::fromStdString(failure.text);
        if (failure.outOfMemory)
            return words;
        return textWithCause("Unknown exception", words);
    }
}

const char* FileFormatBase::FormatName()
{
    switch (FormatId()) {
    case 0: return "PELOR";
    case 1: return "BMP";
    case 2: return "PNG";
    case 3: return "JPEG";
    case 4: return "TIFF";
    case 5: return "PSD";
    case 6: return "Radiance HDR";
    case 7: return "PSB";
    case 8: return "ODI";
    case 9: return "SVG";
    case 10: return "PDF";
    case 11: return "WebP";
    case 12: return "camera RAW";
    case 15: return "TGA";
    default: return Extension();
    }
}

QString FileFormatBase::SideLimitRefusal(int64_t width, int64_t height)
{
    const int64_t limit = MaxDimension();
    if (width <= limit && height <= limit)
        return QString();
    return QCoreApplication::translate("FileFormat", "%1 stores pictures of at most %2 pixels a side; this one is "
                                                     "%3 x %4 pixels")
        .arg(QLatin1String(FormatName()))
        .arg(limit)
        .arg(width)
        .arg(height);
}

const QLoggingCategory& logCategory()
{
    static const QLoggingCategory category("lib.ff");
    return category;
}

void CheckCanceled(DataStorage::ProgressData*& progress)
{
    if (progress && progress->isCanceled())
        throwFormatError("Canceled by user");
}

void StepProgress(DataStorage::ProgressData*& progress)
{
    CheckCanceled(progress);
    if (progress)
        progress->step();
}

void CompactPlane(DataStorage::PixelPlane& plane)
{
    const DataStorage::ChannelSet present = plane.presentChannels(DataStorage::kPlaneChannels);
    for (int id = 1; id <= DataStorage::ChannelId::MaxId; ++id) {
        if (!present.contains(id))
            continue;
        DataStorage::DataChannel* channel = plane.channelForWrite(id);
        if (!channel)
            continue;
        // Row by row, with the next row's tile objects fetched ahead: a plane
        // just loaded has left them in memory, and asking one tile after
        // another would wait for each in turn.
        const Pelor::ISize tiles = channel->sizeInTiles();
        channel->prefetchTileRow(0, 0, tiles.w);
        for (int r = 0; r < tiles.h; ++r) {
            channel->prefetchTileRow(r + 1, 0, tiles.w);
            for (int c = 0; c < tiles.w; ++c)
                channel->isTileUniform(channel->tileNumber(c, r));
        }
    }
}

CMM::cProfile::ptr_t SharedProfileWithIntent(const CMM::cProfile::ptr_t& shared, uint32_t intent)
{
    if (!shared || shared->renderingIntent == intent || intent > 3)
        return shared;
    // Keyed by the shared object, which each entry holds: an entry stays for
    // its profile alone.
    static std::mutex lock;
    static std::vector<std::pair<CMM::cProfile::ptr_t, CMM::cProfile::ptr_t>> copies;
    std::lock_guard<std::mutex> guard(lock);
    for (const auto& [original, copy] : copies)
        if (original == shared && copy->renderingIntent == intent)
            return copy;
    CMM::cProfile::ptr_t copy(new CMM::cProfile(*shared));
    copy->SetIntent(intent);
    copies.emplace_back(shared, copy);
    return copy;
}

bool ResolveVirtualProfile(CMM::cProfile::ptr_t& profile, int model, int elementType)
{
    using DataStorage::cManagerCMM_Profile;
    const bool missing = !profile;
    cManagerCMM_Profile* manager = cManagerCMM_Profile::Instance();
    auto named = [&](const QString& name) { return manager ? manager->GetProfile(name) : CMM::cProfile::ptr_t(); };

    if (!profile || DataStorage::colorModelOf(profile->colorSpace) != model) {
        profile = named(cManagerCMM_Profile::DefaultProfileName(model));
        return missing;
    }
    if (model < 1 || model > 4)
        return false;
    const QString* description = profile->Tag<QString>(0x64657363u); // 'desc'
    if (!description)
        return false;
    const QString& text = *description;
    // A description names a built-in profile; the profile is taken for it
    // only when it holds its colours (the description may lie): its tone
    // curves and colorants, or what its tables give on a grid (ProfileMatch.h
    // gives the tolerances).
    const auto takeIfSame = [&](const CMM::cProfile::ptr_t& builtIn) {
        if (builtIn && CMM::SameColors(*profile, *builtIn, elementType))
            profile = SharedProfileWithIntent(builtIn, profile->renderingIntent);
        else
            qCDebug(logCategory(),
                    "The profile \"%s\" does not hold the colours of the built-in one it names (its colorants, white "
                    "point, tone curves or tables differ): it is kept",
                    qUtf8Printable(visibleText(text)));
    };
    const auto takeBuiltIn = [&](const QString& name) { takeIfSame(named(name)); };
    switch (model) {
    case 1:
        if (text == QLatin1String("Gray Gamma 2.2")) {
            takeBuiltIn(QStringLiteral("*Gray_2.2"));
        } else if (text == QLatin1String("Gray Gamma 1.8")) {
            takeBuiltIn(QStringLiteral("*Gray_1.8"));
        } else if (text == QLatin1String("Gray D50 virtual profile")) {
            // The first such profile read is shared by those that hold its
            // colours.
            const QString shared = QStringLiteral("-Gray D50 virtual profile");
            if (manager && manager->HasProfile(shared))
                takeIfSame(manager->GetProfile(shared));
            else if (manager)
                manager->AddProfile(shared, profile);
        }
        break;
    case 2:
        // Linear working spaces are named "sRGB linear ...".
        if (text.left(4) == QLatin1String("sRGB"))
            takeBuiltIn(cManagerCMM_Profile::DefaultProfileName(2));
        break;
    case 3:
        if (text == QLatin1String("CMYK virtual profile"))
            takeBuiltIn(cManagerCMM_Profile::DefaultProfileName(3));
        break;
    case 4:
        if (text == QLatin1String("Lab D50 identity"))
            takeBuiltIn(QStringLiteral("*Lab"));
        else if (text == QLatin1String("Lab D65 identity"))
            takeBuiltIn(QStringLiteral("*LabD65"));
        break;
    default:
        break;
    }
    return false;
}

namespace {

QString modelWords(int model)
{
    switch (model) {
    case 1: return QStringLiteral("grey");
    case 2: return QStringLiteral("RGB");
    case 3: return QStringLiteral("CMYK");
    case 4: return QStringLiteral("Lab");
    default: return QStringLiteral("other");
    }
}

bool otherModel(const CMM::cProfile& profile, int model)
{
    return model >= 1 && model <= 4 && DataStorage::colorModelOf(profile.colorSpace) != model;
}

// Why pictures of `model` cannot be read through the bytes' profile; empty
// when they can.
QString embeddedProfileProblem(CMM::cProfile& profile, const QByteArray& bytes, int model)
{
    if (!profile.LoadFromMemory(bytes.constData(), bytes.size()))
        return profile.LoadProblem().isEmpty() ? QStringLiteral("its data do not read") : profile.LoadProblem();
    if (otherModel(profile, model))
        return QStringLiteral("it is a profile of %1 pictures (colour space '%2'), the picture is %3")
            .arg(modelWords(DataStorage::colorModelOf(profile.colorSpace)), CMM::SignatureText(profile.colorSpace),
                 modelWords(model));
    return CMM::InputProblem(profile);
}

} // namespace

CMM::cProfile::ptr_t ReadEmbeddedProfile(const QByteArray& bytes, int model, QStringList& damage)
{
    if (bytes.isEmpty())
        return {};
    CMM::cProfile::ptr_t profile(new CMM::cProfile);
    const QString problem = embeddedProfileProblem(*profile, bytes, model);
    if (problem.isEmpty()) {
        // Damage in tags the conversion of the picture's colours does not
        // read: the colours convert through the profile as other readers
        // convert them; the damage is told.
        if (!profile->LoadDamage().isEmpty()) {
            const QString name = profile->DisplayName();
            damage << QStringLiteral("the ICC profile%1 is damaged where the conversion of its colours does not read: "
                                     "%2; its colours are converted through it")
                          .arg(name.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(visibleText(name)),
                               profile->LoadDamage().join(QStringLiteral("; ")));
            qCWarning(logCategory(), "%s", qUtf8Printable(damage.last()));
        }
        return profile;
    }
    // Whatever the reason, the picture is read exactly as one of its kind
    // without a profile (grey and RGB keep their samples, CMYK takes the
    // working CMYK), and nothing of the profile goes on to any output.
    const QString name = profile->DisplayName();
    damage << QStringLiteral("the ICC profile%1 cannot be used: %2; the picture is read as one without a profile")
                  .arg(name.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(visibleText(name)), problem);
    qCWarning(logCategory(), "%s", qUtf8Printable(damage.last()));
    return {};
}

QByteArray EmbeddedProfileBytes(const DataStorage::PixelPlane& plane, bool kept, int model,
                                const MetaData::ptr& metadata)
{
    if (!kept)
        return QByteArray();
    CMM::cProfile::ptr_t profile = CMM::profileOf(plane.profile());
    auto* manager = DataStorage::cManagerCMM_Profile::Instance();
    if (!profile && manager && !manager->WorkingProfileName(model).isEmpty())
        profile = manager->GetProfile(manager->WorkingProfileName(model));
    return ProfileBytesForSave(profile, metadata);
}

void NoteProfileAsRead(MetaData& metadata, const CMM::cProfile::ptr_t& read, const CMM::cProfile::ptr_t& resolved,
                       int model)
{
    if (!read || !resolved || read == resolved || read->ReadBytes().isEmpty() ||
        DataStorage::colorModelOf(read->colorSpace) != model ||
        DataStorage::colorModelOf(resolved->colorSpace) != model)
        return;
    metadata.GetSectionRW("/TMP/FileHints").Detach()->SetValue(kProfileAsReadHint, read->ReadBytes());
}

QByteArray ProfileBytesForSave(const CMM::cProfile::ptr_t& profile, const MetaData::ptr& metadata)
{
    const MetaDataSection::ptr& hints = metadata ? metadata->GetSection("/TMP/FileHints") : MetaDataSection::ptr();
    const QByteArray asRead = hints ? hints->GetValue(kProfileAsReadHint).toByteArray() : QByteArray();
    if (profile && !asRead.isEmpty()) {
        // The bytes stand for the profile where a read of them takes them
        // for it again: the same colour model, the same built-in profile.
        CMM::cProfile::ptr_t read(new CMM::cProfile);
        const int model = DataStorage::colorModelOf(profile->colorSpace);
        if (read->LoadFromMemory(asRead.constData(), asRead.size()) && read->LoadDamage().isEmpty() &&
            DataStorage::colorModelOf(read->colorSpace) == model) {
            CMM::cProfile::ptr_t resolved = read;
            ResolveVirtualProfile(resolved, model);
            if (resolved == profile)
                return SerializedProfile(read);
        }
    }
    return SerializedProfile(profile);
}

bool ProfileWritten(const FileSaveOptionsBase& options)
{
    return (options.m_capabilities & Profile) && (options.m_usedFeatures & Profile) && !options.m_withoutProfile;
}

QByteArray SerializedProfile(const CMM::cProfile::ptr_t& profile)
{
    if (!profile)
        return QByteArray();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!profile->SaveToDevice(&buffer) || bytes.isEmpty())
        throwFormatError("Cannot write the color profile!", QStringLiteral("its tags do not serialise"));
    // The bytes go out only when a reader of the file can use them: they
    // load by the rules of the ICC format the readers apply (those of our
    // own reader), and colours convert through them.
    CMM::cProfile written;
    const QString problem = written.LoadFromMemory(bytes.constData(), bytes.size()) ? CMM::InputProblem(written)
                                                                                     : written.LoadProblem();
    if (!problem.isEmpty()) {
        const QString name = profile->DisplayName();
        const QString cause = QStringLiteral("the ICC profile%1 cannot be used: %2")
                                  .arg(name.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(visibleText(name)),
                                       problem);
        qCWarning(logCategory(), "The profile is not written: %s", qUtf8Printable(cause));
        throwFormatError("Cannot write the color profile!", cause);
    }
    return bytes;
}

} // namespace Pelor::Document::FileFormat
