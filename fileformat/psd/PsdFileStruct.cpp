// The PSD file structure: construction, the header and colour mode data,
// the progress engine and the bounds of outside counts.

#include "fileformat/psd/PsdFileStruct.h"

#include "datastorage/core/ProgressData.h"
#include "fileformat/codecs/PsdCodecs.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/ImageLimits.h"
#include "fileformat/psd/PsdKeys.h"

#include <QIODevice>
#include <QLocale>

#include <algorithm>
#include <cstdint>
#include <mutex>

namespace Pelor::Document::FileFormat {

// Provides the groundwork for reading a PSD: progress reports, error wording, bounds checks, the
// first two sections of the file and the choice of codec. ReadHeader has to run before
// ReadColorModeData and InternalChannelId, which rely on the colour mode and colour model it sets.
// readingPart names the section being read, and the error messages quote it. The length of the
// colour mode data is checked against the file before memory is set aside for it.
ProgressEngine::ProgressEngine(BaseReadWrite* file, DataStorage::ProgressData* progress)
    : m_file(file), m_progress(progress), m_size(file->Size())
{
    if (!m_progress)
        return;
    m_opened = !m_progress->simpleMode();
    if (m_opened)
        m_progress->openStage();
    m_progress->setTotal(100);
}

ProgressEngine::~ProgressEngine()
{
    if (m_opened)
        m_progress->closeStage();
}

// Progress just moves forward; seeking back leaves it unchanged. At byte 50,000 of 200,000 the
// percentage is 25, and with 20 already reported it steps by 5. Cancelling is checked before the
// size, so it works for an empty file too, and leaves by exception.
void ProgressEngine::Update()
{
    if (!m_progress)
        return;
    if (m_progress->isCanceled())
        throwFormatError("Canceled by user");
    if (m_size <= 0)
        return;
    const int percent = int(std::clamp<int64_t>(m_file->Pos(), 0, m_size) * 100 / m_size);
    if (percent > m_percent) {
        m_progress->stepBy(percent - m_percent);
        m_percent = percent;
    }
}

PsdFileStruct::PsdFileStruct(QIODevice* device, uint16_t fileVersion)
    : BaseReadWrite(device, kBigEndian), version(fileVersion), textEngineTree(ContainerNode::Create()),
      patternTree(ContainerNode::Create()), progressEngine(std::make_unique<BaseProgressEngine>())
{
    if (!device)
        throwFormatError("Can not create PsdFileStruct!");
    Seek(0);
}

PsdFileStruct::~PsdFileStruct() = default;

int64_t PsdFileStruct::BytesLeft() { return std::max<int64_t>(Size() - Pos(), 0); }

// The two-argument arg() fills both places in one pass, so a "%2" inside the first text is not
// taken for a placeholder.
QString PsdFileStruct::DamageLine(const QString& what, const QString& message)
{
    return QStringLiteral("%1: %2").arg(what, message);
}

// The fixed English locale groups digits alike whatever the user's settings: 30000 reads 30,000.
QString PsdFileStruct::Count(int64_t n) { return QLocale(QLocale::English).toString(qlonglong(n)); }

// Never returns, and callers count on that: the checks in ReadHeader have no return of their own
// after it.
void PsdFileStruct::Refuse(const char* words, const QString& what, const QString& cause)
{
    throw FileFormatError(QStringLiteral("%1 (%2)").arg(formatText(words), DamageLine(what, cause)));
}

// Adds the part and position just to the three bare messages. A message built by Refuse already
// carries its cause in brackets, so it equals none of them and passes unchanged.
QString PsdFileStruct::Located(const QString& message)
{
    for (const char* words : {"Read error!", "Seek error!", "Damaged file!"})
        if (message == formatText(words))
            return QStringLiteral("%1 (%2)").arg(
                message, DamageLine(readingPart, QStringLiteral("at byte %1 of the file's %2")
                                                     .arg(Count(Pos()), Count(Size()))));
    return message;
}

void PsdFileStruct::RequireBytes(uint64_t bytes, int64_t end)
{
    const int64_t limit = std::min(end, Size());
    const int64_t pos = Pos();
    // pos > limit is tested first, or the difference would be negative and wrap to a huge unsigned
    // number. Comparing with the remainder also avoids an overflow of pos + bytes. At byte 990
    // with a limit of 1,000, 10 bytes pass and 11 are refused.
    if (pos > limit || bytes > uint64_t(limit - pos))
        Refuse("Damaged file!", readingPart,
               limit < Size() ? QStringLiteral("%1 at byte %2 pass the end of their block at byte %3")
                                    .arg(countOf(int64_t(std::min<uint64_t>(bytes, INT64_MAX)), "byte", "bytes"),
                                         Count(pos), Count(limit))
                              : QStringLiteral("%1 at byte %2 pass the end of the file's %3")
                                    .arg(countOf(int64_t(std::min<uint64_t>(bytes, INT64_MAX)), "byte", "bytes"),
                                         Count(pos), Count(limit)));
}

void PsdFileStruct::ReadHeader()
{
    readingPart = "header";
    if (!Seek(0))
        throwFormatError("Seek error!");
    if (const uint32_t signature = ReadU32(); signature != fourCC("8BPS"))
        Refuse("Bad File Format", readingPart,
               QStringLiteral("the file begins with \"%1\", not \"8BPS\"").arg(fourCCText(signature)));
    version = ReadU16();
    Skip(6);
    channelCount = ReadU16();
    height = ReadU32();
    width = ReadU32();
    bitsPerSample = ReadU16();
    colorMode = ReadU16();
    // Indexed by colour mode; 0 marks a mode that is refused, as is any mode past the table. Mode
    // 2 shares model 2 with mode 3, and mode 8 shares model 1 with mode 1.
    static constexpr int kModels[] = {1, 1, 2, 2, 3, 0, 0, 0, 1, 4};
    colorModel = colorMode < std::size(kModels) ? kModels[colorMode] : 0;
    if (colorModel == 0)
        Refuse("Unsupported color space!", readingPart, QStringLiteral("colour mode %1").arg(colorMode));
    switch (bitsPerSample) {
    case 1:
    case 8: depthCode = -1; break;
    case 16: depthCode = -2; break;
    case 32: depthCode = -3; break;
    default:
        depthCode = 0;
        Refuse("Unsupported bit depth!", readingPart,
               QStringLiteral("%1 a sample").arg(countOf(bitsPerSample, "bit", "bits")));
    }
    // An indexed picture's indexes are bytes: at another depth they name
    // no palette entry (ImageMagick refuses such files too).
    if (colorMode == 2 && bitsPerSample != 8)
        Refuse("Unsupported bit depth!", readingPart,
               QStringLiteral("an indexed picture of %1 a sample, where indexes are 8 bits")
                   .arg(countOf(bitsPerSample, "bit", "bits")));
    // Nothing is allocated for a picture the format cannot hold.
    const int64_t side = IsPsb() ? kMaxImageSide : 30000;
    if (width == 0 || height == 0 || width > side || height > side || !imageSizeAccepted(width, height))
        Refuse("Damaged file!", readingPart,
               QStringLiteral("a picture of %1 x %2 pixels, where a %3 holds 1 to %4 a side and %5 in all")
                   .arg(Count(width), Count(height), QLatin1String(IsPsb() ? "PSB" : "PSD"), Count(side),
                        Count(kMaxImagePixels)));
    if (channelCount < 1 || channelCount > kMaxChannels)
        Refuse("Damaged file!", readingPart,
               QStringLiteral("%1, where the format holds 1 to %2")
                   .arg(countOf(channelCount, "channel", "channels"))
                   .arg(kMaxChannels));
}

void PsdFileStruct::ReadColorModeData(int64_t offset)
{
    readingPart = "colour mode data";
    if (!Seek(offset))
        throwFormatError("Seek error!");
    const uint32_t n = ReadU32();
    // Widened to 64 bits before adding, so a large n cannot wrap. With offset 26 and n = 768 the
    // next section starts at 798.
    imageResourcesOffset = offset + int64_t(n) + 4;
    // An indexed picture needs its whole palette.
    if (colorMode == 2 && n != 768)
        Refuse("Damaged file!", readingPart,
               QStringLiteral("an indexed picture with %1 of palette, not 768").arg(countOf(n, "byte", "bytes")));
    // Must come before the allocation below: n is taken from the file and could ask for almost 4
    // GiB.
    RequireBytes(n, Size());
    // A duotone's inks and their curves are its colour mode data: without
    // them the picture reads as grey with nothing to keep for its saves.
    if (colorMode == 8 && n == 0)
        warnDamaged("colour mode data", QStringLiteral("the file is a duotone (mode 8) that holds no colour mode "
                                                       "data, so it has no inks: it is read as grey"));
    if (n == 0)
        return;
    // A block of 768 bytes is taken as a palette whatever the mode: 256 reds, then 256 greens,
    // then 256 blues. colorModeData is not touched in that case.
    if (n == 768) {
        for (std::vector<uint8_t>* palette : {&paletteRed, &paletteGreen, &paletteBlue}) {
            palette->assign(256, 0);
            ReadBytes(palette->data(), 256);
        }
        return;
    }
    colorModeData.assign(n, 0);
    ReadBytes(colorModeData.data(), n);
}

// A codec is installed even for an unknown code: the base codec is set and the result is false.
// Code 0 sets the same codec and returns true.
bool PsdFileStruct::SetCompression(int code)
{
    switch (code) {
    case 1: SetCodec(std::make_shared<Codecs::PackBitsCodec>(this)); return true;
    case 2: SetCodec(std::make_shared<Codecs::ZipCodec>(this)); return true;
    case 3: SetCodec(std::make_shared<Codecs::ZipPredCodec>(this)); return true;
    default: SetCodec(std::make_shared<Codecs::BaseCodec>(this)); return code == 0;
    }
}

int32_t PsdFileStruct::InternalChannelId(int16_t psdChannel) const
{
    switch (psdChannel) {
    case -3: return 16;
    case -2: return 14;
    case -1: return 13;
    default: break;
    }
    static constexpr int32_t kFirst[] = {0, 1, 2, 5, 9};
    static constexpr int kCount[] = {0, 1, 3, 4, 3};
    // The model is checked first because it indexes kCount. The result 0 means that the model has
    // no such channel. Model 2 has three channels starting at 2, so channel 2 gives 4 and channel
    // 3 gives 0.
    if (colorModel < 1 || colorModel > 4 || psdChannel < 0 || psdChannel >= kCount[colorModel])
        return 0;
    return kFirst[colorModel] + psdChannel;
}

} // namespace Pelor::Document::FileFormat
