// The PSD file structure: construction, the header and colour mode data,
// the progress engine and the bounds of outside counts.

#include "fileformat/psd/PsdFileStruct.h"

#include "datastorage/core/ProgressData.h"
#include "fileformat/codecs/PsdCodecs.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/ImageLimits.h"
#include "fileformat/psd/PsdKeys.h"

#include <QIODevice>

#include <algorithm>
#include <mutex>

namespace Pelor::Document::FileFormat {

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

void PsdFileStruct::RequireBytes(uint64_t bytes, int64_t end)
{
    const int64_t limit = std::min(end, Size());
    const int64_t pos = Pos();
    if (pos > limit || bytes > uint64_t(limit - pos))
        throwFormatError("Damaged file!");
}

void PsdFileStruct::ReadHeader()
{
    if (!Seek(0))
        throwFormatError("Seek error!");
    if (ReadU32() != fourCC("8BPS"))
        throwFormatError("Bad File Format");
    version = ReadU16();
    Skip(6);
    channelCount = ReadU16();
    height = ReadU32();
    width = ReadU32();
    bitsPerSample = ReadU16();
    colorMode = ReadU16();
    static constexpr int kModels[] = {1, 1, 2, 2, 3, 0, 0, 0, 1, 4};
    colorModel = colorMode < std::size(kModels) ? kModels[colorMode] : 0;
    if (colorModel == 0)
        throwFormatError("Unsupported color space!");
    switch (bitsPerSample) {
    case 1:
    case 8: depthCode = -1; break;
    case 16: depthCode = -2; break;
    case 32: depthCode = -3; break;
    default: depthCode = 0; throwFormatError("Unsupported bit depth!");
    }
    // Nothing is allocated for a picture the format cannot hold.
    const int64_t side = IsPsb() ? kMaxImageSide : 30000;
    if (width == 0 || height == 0 || width > side || height > side || !imageSizeAccepted(width, height) ||
        channelCount < 1 || channelCount > kMaxChannels)
        throwFormatError("Damaged file!");
}

void PsdFileStruct::ReadColorModeData(int64_t offset)
{
    if (!Seek(offset))
        throwFormatError("Seek error!");
    const uint32_t n = ReadU32();
    imageResourcesOffset = offset + int64_t(n) + 4;
    // An indexed picture needs its whole palette.
    if ((colorMode == 2 && n != 768) || int64_t(n) > BytesLeft())
        throwFormatError("Damaged file!");
    if (n == 0)
        return;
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
    if (colorModel < 1 || colorModel > 4 || psdChannel < 0 || psdChannel >= kCount[colorModel])
        return 0;
    return kFirst[colorModel] + psdChannel;
}

} // namespace Pelor::Document::FileFormat
