// The WebP format's entry points: the first frame through the mux and the
// decoder, saves through the encoder and the mux. Nothing throws out of an
// entry point; every library object is released on every path.

#include "fileformat/webp/FileFormatWebp.h"
#include "fileformat/core/StoredText.h"

#include "cmm/planes/PlaneConversion.h"
#include "cmm/planes/Thumbnail.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PlaneCopy.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/FileSaveOptionsWebp.h"
#include "fileformat/core/ImageLimits.h"
#include "fileformat/core/ScreenResolution.h"
#include "fileformat/metadata/ExifBlock.h"
#include "fileformat/metadata/MetadataBridge.h"
#include "fileformat/metadata/MetadataFields.h"
#include "fileformat/metadata/TagsFileStruct.h"

#include <QXmlStreamReader>
#include <QIODevice>
#include <QtEndian>

#include <webp/decode.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <tuple>
#include <vector>

namespace Pelor::Document::FileFormat {

namespace {

void webpStep(DataStorage::ProgressData* progress)
{
    if (progress)
        progress->step();
}

bool webpOpen(QIODevice* device)
{
    return device && ((device->isOpen() && device->isReadable()) || device->open(QIODevice::ReadOnly));
}

// The first frame of a file: the bytes, the mux over them, the frame's
// features and, after Decode, the decoder's RGBA buffer.
class WebpFirstFrame {
public:
    explicit WebpFirstFrame(DataStorage::ProgressData* progress) : m_progress(progress)
    {
        WebPInitDecoderConfig(&m_config);
    }
    ~WebpFirstFrame()
    {
        if (m_decoded)
            WebPFreeDecBuffer(&m_config.output);
        // The frame's bitstream is a copy that the caller owns, not the mux.
        if (m_frameFound)
            WebPDataClear(&m_frame.bitstream);
        if (m_mux)
            WebPMuxDelete(m_mux);
    }
    WebpFirstFrame(const WebpFirstFrame&) = delete;
    WebpFirstFrame& operator=(const WebpFirstFrame&) = delete;

    // Reads the device whole and creates the mux.
    bool Open(QIODevice* device)
    {
        if (!webpOpen(device))
            return fault(QStringLiteral("the file cannot be opened"));
        device->seek(0);
        m_bytes = device->readAll();
        webpStep(m_progress);
        WebPData data{reinterpret_cast<const uint8_t*>(m_bytes.constData()), size_t(m_bytes.size())};
        m_mux = WebPMuxCreate(&data, 1);
        // What the mux refuses in a file other readers read: set right and
        // told; the file as it is when even that does not parse.
        if (!m_mux) {
            const QByteArray original = m_bytes;
            const bool ended = repairContainerEnd();
            if (repairForMux() || ended) {
                data = WebPData{reinterpret_cast<const uint8_t*>(m_bytes.constData()), size_t(m_bytes.size())};
                m_mux = WebPMuxCreate(&data, 1);
            }
            if (!m_mux) {
                m_damage.clear();
                m_passedOver.clear();
                m_bytes = original;
            }
        }
        webpStep(m_progress);
        if (m_mux)
            tellChunkPastContainer();
        if (!m_mux) {
            // A RIFF size other than the file's is the likelier cause.
            const int64_t riff = m_bytes.size() >= 8 ? sizeAt(4) + 8 : -1;
            if (riff >= 0 && riff != m_bytes.size())
                return fault(QStringLiteral("the RIFF container's header gives %1 where the file holds %2")
                                 .arg(countOf(riff, "byte", "bytes"), countOf(m_bytes.size(), "byte", "bytes")));
            if (const QString canvas = canvasMismatch(); !canvas.isEmpty())
                return fault(canvas);
            return fault(QStringLiteral("the RIFF container of %1 does not parse: a chunk's size or order is "
                                        "not WebP's")
                             .arg(countOf(m_bytes.size(), "byte", "bytes")));
        }
        return true;
    }
    // What the read took as it stands, one line each (damage), and what it
    // did not keep of a sound file (notes).
    const QStringList& Damage() const { return m_damage; }
    const QStringList& PassedOver() const { return m_passedOver; }
    // The number of frames of an animation (1 for a still picture).
    int Frames() const
    {
        int frames = 0;
        return m_mux && WebPMuxNumChunks(m_mux, WEBP_CHUNK_ANMF, &frames) == WEBP_MUX_OK && frames > 1 ? frames : 1;
    }
    // The first frame's bitstream; false without one.
    bool FetchFrame()
    {
        m_frameFound = m_mux && WebPMuxGetFrame(m_mux, 1, &m_frame) == WEBP_MUX_OK;
        webpStep(m_progress);
        return m_frameFound || fault(QStringLiteral("the container holds no image frame"));
    }
    // The features of the first frame; sizes above the area cap fail.
    bool ReadFeatures()
    {
        webpStep(m_progress);
        if (!m_frameFound)
            return false;
        const VP8StatusCode status =
            WebPGetFeatures(m_frame.bitstream.bytes, m_frame.bitstream.size, &m_config.input);
        if (status != VP8_STATUS_OK)
            return fault(QStringLiteral("the first frame's header (%1) does not read: %2")
                             .arg(countOf(int64_t(m_frame.bitstream.size), "byte", "bytes"), statusText(status)));
        webpStep(m_progress);
        const int64_t w = m_config.input.width;
        const int64_t h = m_config.input.height;
        if (w < 1 || h < 1)
            return fault(QStringLiteral("the first frame's size is %1 x %2 pixels").arg(w).arg(h));
        if (!imageSizeAccepted(w, h)) {
            m_refusal = imageLimitRefusal(w, h);
            return false;
        }
        // An animation's first frame is shown on the canvas at its offset,
        // black around it, as Pillow and ImageMagick compose it: transparent
        // where the file's flags say it holds alpha, as libwebp's animation
        // decoder clears the canvas whatever the background colour says,
        // opaque where they say it holds none. A still picture fills its
        // canvas.
        int cw = 0, ch = 0;
        m_canvas = ISize(int(w), int(h));
        if (CanvasSize(cw, ch) && cw > 0 && ch > 0 && (cw != w || ch != h || m_frame.x_offset || m_frame.y_offset)) {
            if (!imageSizeAccepted(cw, ch)) {
                m_refusal = imageLimitRefusal(cw, ch);
                return false;
            }
            const IRect canvas{ISize(cw, ch)};
            const IRect placed(IPoint(m_frame.x_offset, m_frame.y_offset), ISize(int(w), int(h)));
            if (!canvas.contains(placed))
                return fault(QStringLiteral("the first frame of %1 x %2 pixels at %3, %4 lies outside the canvas "
                                            "of %5 x %6 pixels")
                                 .arg(w)
                                 .arg(h)
                                 .arg(m_frame.x_offset)
                                 .arg(m_frame.y_offset)
                                 .arg(cw)
                                 .arg(ch));
            m_canvas = ISize(cw, ch);
            uint32_t flags = 0;
            m_canvasAlpha = WebPMuxGetFeatures(m_mux, &flags) == WEBP_MUX_OK && (flags & ALPHA_FLAG);
        }
        return true;
    }
    // Why the last step failed, in words: "Bad File Format (...)", or the
    // limit sentence for a frame past the picture limits.
    QString Refusal() const
    {
        if (!m_refusal.isEmpty())
            return m_refusal;
        return m_fault.isEmpty() ? formatText("Bad File Format") : textWithCause("Bad File Format", m_fault);
    }
    // Decodes the frame whole, or scaled by the decoder to `out` (only the
    // scaled picture is ever held).
    bool Decode(const ISize& out)
    {
        // Frames without alpha decode to RGB: a quarter fewer bytes to move,
        // and the plane's alpha is filled opaque in one step.
        m_config.output.colorspace = HasAlpha() ? MODE_RGBA : MODE_RGB;
        const ISize stored(m_config.input.width, m_config.input.height);
        if (out != stored) {
            m_config.options.use_scaling = 1;
            m_config.options.scaled_width = out.w;
            m_config.options.scaled_height = out.h;
        }
        webpStep(m_progress);
        const bool ok = WebPDecode(m_frame.bitstream.bytes, m_frame.bitstream.size, &m_config) == VP8_STATUS_OK;
        m_decoded = true;
        webpStep(m_progress);
        return ok && m_config.output.u.RGBA.rgba && m_config.output.width == out.w &&
               m_config.output.height == out.h && m_config.output.u.RGBA.stride >= out.w * (HasAlpha() ? 4 : 3);
    }
    // Decodes the frame whole into a new RGBA plane (a frame without alpha
    // gets an opaque one), feeding the decoder the bitstream a piece at a
    // time and moving each band of 64 rows into the plane as soon as the
    // decoder has written it, while its rows are still in the caches.
    bool DecodePlane(DataStorage::PixelPlane& plane)
    {
        m_config.output.colorspace = HasAlpha() ? MODE_RGBA : MODE_RGB;
        webpStep(m_progress);
        WebPIDecoder* decoder = WebPIDecode(nullptr, 0, &m_config);
        if (!decoder)
            return fault(QStringLiteral("the decoder does not start"));
        m_decoded = true;
        const ISize size(m_config.input.width, m_config.input.height);
        const IPoint at = FrameOffset();
        DataStorage::PixelPlane made(DataStorage::rgba8Format, m_canvas);
        if (!CoversCanvas())
            DataStorage::fillRect(made, made.rect(), BareCanvas().data(), DataStorage::rgba8Format);
        const DataStorage::PixelFormat decoded(DataStorage::ChannelSet(HasAlpha() ? 0x201C : 0x1C),
                                               DataStorage::ElementType::UInt8);
        constexpr size_t kPiece = 32768;
        const uint8_t* bytes = m_frame.bitstream.bytes;
        const size_t total = m_frame.bitstream.size;
        int moved = 0;
        VP8StatusCode status = VP8_STATUS_SUSPENDED;
        for (size_t fed = 0; status == VP8_STATUS_SUSPENDED && fed < total;) {
            fed = std::min(total, fed + kPiece);
            status = WebPIUpdate(decoder, bytes, fed);
            if (status != VP8_STATUS_OK && status != VP8_STATUS_SUSPENDED)
                break;
            int lastRow = 0, width = 0, height = 0, stride = 0;
            const uint8_t* rgb = WebPIDecGetRGB(decoder, &lastRow, &width, &height, &stride);
            if (!rgb || width != size.w || height != size.h)
                continue;
            // Whole bands, and at the end the rest.
            const int ready = status == VP8_STATUS_OK ? lastRow : lastRow / 64 * 64;
            if (ready > moved) {
                DataStorage::setData(made, IRect(at.x, at.y + moved, at.x + size.w, at.y + ready),
                                     rgb + size_t(moved) * size_t(stride), unsigned(stride), decoded);
                moved = ready;
            }
        }
        WebPIDelete(decoder);
        webpStep(m_progress);
        // A decoder still waiting with every byte given, or one whose output
        // stopped (as a damaged alpha channel stops it): the status a decode
        // in one call gives, as dwebp tells it.
        if (status == VP8_STATUS_SUSPENDED || status == VP8_STATUS_USER_ABORT) {
            WebPDecoderConfig whole;
            WebPInitDecoderConfig(&whole);
            whole.output.colorspace = MODE_RGBA;
            status = WebPDecode(bytes, total, &whole);
            WebPFreeDecBuffer(&whole.output);
            if (status == VP8_STATUS_OK || status == VP8_STATUS_SUSPENDED || status == VP8_STATUS_USER_ABORT)
                status = VP8_STATUS_NOT_ENOUGH_DATA;
        }
        if (status != VP8_STATUS_OK || moved != size.h)
            return fault(
                QStringLiteral("the first frame's data (%1) decode to row %2 of %3: %4")
                    .arg(countOf(int64_t(total), "byte", "bytes"))
                    .arg(moved)
                    .arg(size.h)
                    .arg(status == VP8_STATUS_OK ? QStringLiteral("the rest is missing") : statusText(status)));
        if (!HasAlpha())
            made.channelForOverwrite(DataStorage::ChannelId::Alpha)->fillRectMax(IRect(at, size));
        plane.swap(made);
        return true;
    }
    // The decoded frame as an RGBA plane (the decoder writes every pixel; a
    // frame without alpha gets an opaque one).
    DataStorage::PixelPlane Plane() const
    {
        DataStorage::PixelPlane plane(DataStorage::rgba8Format,
                                      ISize(m_config.output.width, m_config.output.height));
        const DataStorage::PixelFormat decoded(DataStorage::ChannelSet(HasAlpha() ? 0x201C : 0x1C),
                                               DataStorage::ElementType::UInt8);
        DataStorage::setData(plane, plane.rect(), m_config.output.u.RGBA.rgba,
                             unsigned(m_config.output.u.RGBA.stride), decoded);
        if (!HasAlpha())
            plane.channelForOverwrite(DataStorage::ChannelId::Alpha)->fillRectMax(plane.rect());
        return plane;
    }
    // The "ICCP" payload, empty when there is none.
    QByteArray Chunk(const char* fourcc) const
    {
        WebPData chunk{nullptr, 0};
        if (!m_mux || WebPMuxGetChunk(m_mux, fourcc, &chunk) != WEBP_MUX_OK || !chunk.bytes)
            return QByteArray();
        return QByteArray(reinterpret_cast<const char*>(chunk.bytes), int(chunk.size));
    }
    // The canvas size from the container; false when the mux has none.
    bool CanvasSize(int& width, int& height) const
    {
        return m_mux && WebPMuxGetCanvasSize(m_mux, &width, &height) == WEBP_MUX_OK;
    }
    int Width() const { return m_config.input.width; }
    int Height() const { return m_config.input.height; }
    bool HasAlpha() const { return m_config.input.has_alpha != 0; }
    // The picture read: the canvas the first frame is placed on (after
    // ReadFeatures), the frame's offset on it, and whether the frame fills
    // it.
    ISize Canvas() const { return m_canvas; }
    IPoint FrameOffset() const { return m_frameFound ? IPoint(m_frame.x_offset, m_frame.y_offset) : IPoint(0, 0); }
    bool CoversCanvas() const
    {
        return m_canvas == ISize(m_config.input.width, m_config.input.height) && FrameOffset() == IPoint(0, 0);
    }
    // The RGBA pixel of the canvas where the frame leaves it bare, and
    // whether the picture read has alpha.
    std::array<uint8_t, 4> BareCanvas() const { return {0, 0, 0, uint8_t(m_canvasAlpha ? 0 : 255)}; }
    bool PictureHasAlpha() const { return HasAlpha() || (!CoversCanvas() && m_canvasAlpha); }
    void FreeDecoded()
    {
        if (m_decoded)
            WebPFreeDecBuffer(&m_config.output);
        m_decoded = false;
    }

private:
    // The little-endian 32-bit size at a place of m_bytes (four bytes there).
    int64_t sizeAt(int64_t at) const { return int64_t(qFromLittleEndian<uint32_t>(m_bytes.constData() + at)); }

    // The end of the container as libwebp's decoder (dwebp) and ImageMagick
    // take it, where the mux refuses it: bytes after the RIFF container
    // (passed over, as webpinfo warns of them),
    // a last chunk of odd size without its pad byte, and fewer bytes than a
    // chunk header after the last chunk inside the container (webpinfo
    // calls both an error). m_bytes is cut to the whole chunks, the pad
    // byte added, the RIFF size set to match. A container that claims more
    // bytes than the file holds, or a chunk that runs past its end, is left
    // as it is (the decoder refuses those too). False when nothing is set.
    bool repairContainerEnd()
    {
        const int64_t size = m_bytes.size();
        if (size < 20)
            return false;
        const int64_t end = sizeAt(4) + 8;
        if (end > size || end < 20)
            return false;
        int64_t at = 12;
        bool padMissing = false;
        while (at + 8 <= end) {
            const int64_t length = sizeAt(at + 4);
            if (at + 8 + length > end)
                return false;
            const int64_t next = at + 8 + length + (length & 1);
            padMissing = next > end;
            at = next;
        }
        if (at == 12)
            return false;
        const int64_t fragment = padMissing ? 0 : end - at;
        if (!padMissing && fragment == 0 && end == size)
            return false;
        if (end < size)
            m_passedOver << QStringLiteral("passed over: %1 after the RIFF container's end, from byte %2 "
                                           "(webpinfo warns of such bytes)")
                                .arg(countOf(size - end, "byte", "bytes"), countText(end));
        if (padMissing)
            m_damage << QStringLiteral("the last chunk, of an odd size, lacks its pad byte at the container's end; "
                                       "it is read as it stands (webpinfo: Errors detected)");
        if (fragment > 0)
            m_damage << QStringLiteral("the RIFF container ends in %1 from byte %2, too few for a chunk; "
                                       "passed over (webpinfo: Errors detected)")
                            .arg(countOf(fragment, "byte", "bytes"), countText(end - fragment));
        QByteArray kept = m_bytes.left(int(padMissing ? end : at));
        if (padMissing)
            kept += '\0';
        const uint32_t riff = uint32_t(kept.size() - 8);
        for (int b = 0; b < 4; ++b)
            kept[4 + b] = char(riff >> (8 * b));
        m_bytes = kept;
        return true;
    }

    // The refusal of a still picture whose VP8X canvas is not the size of
    // its VP8 or VP8L bitstream (the mux and the decoder, dwebp, refuse
    // it); empty when that is not the case.
    QString canvasMismatch() const
    {
        if (m_bytes.size() < 30 || m_bytes.mid(12, 4) != "VP8X" || (uint8_t(m_bytes[20]) & 0x02))
            return {};
        const auto u24 = [&](int at) {
            return int(uint8_t(m_bytes[at])) | int(uint8_t(m_bytes[at + 1])) << 8 | int(uint8_t(m_bytes[at + 2])) << 16;
        };
        const int cw = u24(24) + 1, ch = u24(27) + 1;
        for (int64_t at = 12; at + 8 <= m_bytes.size();) {
            const QByteArray fourcc = m_bytes.mid(int(at), 4);
            if (fourcc == "VP8 " || fourcc == "VP8L") {
                int w = 0, h = 0;
                const auto* bytes = reinterpret_cast<const uint8_t*>(m_bytes.constData()) + at;
                if (!WebPGetInfo(bytes, size_t(m_bytes.size() - at), &w, &h) || (w == cw && h == ch))
                    return {};
                return QStringLiteral("the VP8X chunk's canvas of %1 x %2 pixels is not the %3 x %4 pixels of the "
                                      "%5 chunk; dwebp refuses such a file too")
                    .arg(cw)
                    .arg(ch)
                    .arg(w)
                    .arg(h)
                    .arg(QString::fromLatin1(fourcc).trimmed());
            }
            at += 8 + sizeAt(at + 4) + (sizeAt(at + 4) & 1);
        }
        return {};
    }

    // A RIFF size that ends inside a chunk the file holds whole, which the
    // mux reads whole and the decoder (dwebp) refuses: told as damage.
    void tellChunkPastContainer()
    {
        const int64_t size = m_bytes.size();
        const int64_t end = sizeAt(4) + 8;
        for (int64_t at = 12; at + 8 <= std::min(end, size);) {
            const int64_t length = sizeAt(at + 4);
            if (at + 8 + length > end) {
                m_damage << QStringLiteral("the RIFF container's header gives %1, which end inside the %2 chunk "
                                           "of bytes %3 to %4; the chunk is read whole from the file (dwebp "
                                           "refuses it)")
                                .arg(countOf(end, "byte", "bytes"), QString::fromLatin1(m_bytes.mid(int(at), 4)).trimmed(),
                                     countText(at), countText(std::min(at + 8 + length, size)));
                return;
            }
            at += 8 + length + (length & 1);
        }
    }

    // What the mux refuses in a file that the decoder (dwebp), Pillow and
    // exiftool read, set right in m_bytes, each told: VP8X flags of an ICC
    // profile, EXIF data or an XMP packet that disagree with the chunks
    // that follow, an alpha flag clear over an ALPH chunk (webpinfo calls
    // both an error), and a second ICCP, EXIF or XMP chunk, which is passed
    // over as Pillow passes it over (webpinfo lets it be). Chunks are walked
    // by their sizes, each padded to an even length. False when there is
    // nothing of the kind.
    bool repairForMux()
    {
        constexpr int kFlagsAt = 20;
        const int64_t size = m_bytes.size();
        if (size < 30 || m_bytes.mid(12, 4) != "VP8X")
            return false;
        const auto flagOf = [](const QByteArray& fourcc) {
            return fourcc == "ICCP" ? 0x20 : fourcc == "ALPH" ? 0x10 : fourcc == "EXIF" ? 0x08
                                                                     : fourcc == "XMP " ? 0x04
                                                                                        : 0;
        };
        QByteArray kept = m_bytes.left(12);
        uint8_t present = 0;
        int64_t at = 12;
        while (at + 8 <= size) {
            const QByteArray fourcc = m_bytes.mid(int(at), 4);
            const int64_t length = sizeAt(at + 4);
            const int64_t next = at + 8 + length + (length & 1);
            if (next > size)
                break;
            const int flag = flagOf(fourcc);
            if (flag != 0 && flag != 0x10 && (present & flag)) {
                m_passedOver << QStringLiteral("a second %1 chunk at byte %2 is not kept; the first is read, as "
                                               "Pillow reads it")
                                    .arg(QLatin1String(flag == 0x20 ? "ICCP" : flag == 0x08 ? "EXIF" : "XMP"),
                                         countText(at));
            } else {
                present = uint8_t(present | flag);
                kept += m_bytes.mid(int(at), int(next - at));
            }
            at = next;
        }
        kept += m_bytes.mid(int(at));
        const uint8_t stored = uint8_t(m_bytes[kFlagsAt]);
        const uint8_t agreeing = uint8_t((stored & ~0x2C) | (present & 0x3C));
        for (const auto& [flag, chunk, what, some] : {std::tuple{0x20, "ICCP", "ICC profile", "an ICC profile"},
                                                      std::tuple{0x10, "ALPH", "alpha channel", "an alpha channel"},
                                                      std::tuple{0x08, "EXIF", "EXIF data", "EXIF data"},
                                                      std::tuple{0x04, "XMP", "XMP packet", "an XMP packet"}}) {
            if ((stored ^ agreeing) & flag)
                m_damage << (present & flag
                                 ? QStringLiteral("the VP8X chunk's flags say the file holds no %1, but an %2 chunk "
                                                  "is there; it is read as it stands (webpinfo: Errors detected)")
                                       .arg(QLatin1String(what), QLatin1String(chunk))
                                 : QStringLiteral("the VP8X chunk's flags say the file holds %1, but no %2 chunk is "
                                                  "there (webpinfo: Errors detected)")
                                       .arg(QLatin1String(some), QLatin1String(chunk)));
        }
        if (m_damage.isEmpty() && m_passedOver.isEmpty())
            return false;
        kept[kFlagsAt] = char(agreeing);
        // The RIFF size less the chunks passed over.
        const uint32_t riff = uint32_t(sizeAt(4) - (size - kept.size()));
        for (int b = 0; b < 4; ++b)
            kept[4 + b] = char(riff >> (8 * b));
        m_bytes = kept;
        return true;
    }
    bool fault(const QString& text)
    {
        m_fault = text;
        return false;
    }
    static QString statusText(VP8StatusCode status)
    {
        switch (status) {
        case VP8_STATUS_OUT_OF_MEMORY: return QStringLiteral("out of memory");
        case VP8_STATUS_INVALID_PARAM: return QStringLiteral("an invalid parameter");
        case VP8_STATUS_BITSTREAM_ERROR: return QStringLiteral("a bitstream error");
        case VP8_STATUS_UNSUPPORTED_FEATURE: return QStringLiteral("a feature the decoder does not have");
        case VP8_STATUS_NOT_ENOUGH_DATA: return QStringLiteral("the data end early");
        default: return QStringLiteral("decoder status %1").arg(int(status));
        }
    }

    DataStorage::ProgressData* m_progress;
    QString m_fault;
    QString m_refusal;
    QStringList m_damage;
    QStringList m_passedOver;
    QByteArray m_bytes;
    WebPMux* m_mux = nullptr;
    WebPMuxFrameInfo m_frame{};
    bool m_frameFound = false;
    WebPDecoderConfig m_config{};
    bool m_decoded = false;
    ISize m_canvas;
    bool m_canvasAlpha = false;
};

// Closes a progress stage opened with a step total.
class WebpStage {
public:
    WebpStage(DataStorage::ProgressData* progress, int total) : m_stage(progress)
    {
        if (progress)
            progress->setTotal(total);
    }

private:
    DataStorage::ProgressStage m_stage;
};

// A save the encoder refused: said in the log as the encoder's failures are.
void webpEncodeRefused()
{
    qCDebug(logCategory(), "bad webp Encode");
    qCDebug(logCategory(), "writtenBytes <=0");
}

// The encoder's settings for a save. Lossy: the asked quality, the slowest
// method, no spatial noise shaping, filter sharpness 7. Lossless: libwebp's
// default method (4) with the asked quality as the effort, as cwebp's
// -lossless -q takes it (75, the option's default, is cwebp's own): the
// slowest method at quality 100 took some twenty times as long for files no
// smaller. Both keep the RGB under transparent pixels exactly.
bool webpSaveConfig(const FileSaveOptionsWebp& job, WebPConfig& config)
{
    if (!WebPConfigInit(&config)) {
        qCDebug(logCategory(), "Bad config");
        return false;
    }
    config.lossless = job.m_lossless ? 1 : 0;
    config.quality = float(std::min(job.m_quality, 100u));
    if (!job.m_lossless)
        config.method = 6;
    config.sns_strength = 0;
    config.filter_sharpness = 7;
    config.exact = 1;
    (void)WebPValidateConfig(&config);
    return true;
}

// The plane as 8-bit RGBA rows of `stride` bytes; a plane of another colour
// model is converted, and one without alpha saves opaque, not with the blank
// channel's zeros.
std::vector<uint8_t> webpRgbaRows(const DataStorage::PixelPlane& plane, bool rgb, size_t stride)
{
    std::vector<uint8_t> rgba(stride * size_t(plane.height()), 0);
    if (rgb) {
        qCDebug(logCategory(), "colorSpace == RGB");
        DataStorage::getData(plane, plane.rect(), rgba.data(), unsigned(stride), DataStorage::rgba8Format);
        return rgba;
    }
    qCDebug(logCategory(), "colorSpace convert to RGB");
    DataStorage::PixelPlane converted(DataStorage::rgba8Format, plane.size());
    if (!plane.hasChannel(13))
        converted.channelForOverwrite(13)->fillRectMax(converted.rect());
    DataStorage::copyConverted(converted, plane, plane.rect(), IPoint(0, 0));
    DataStorage::getData(converted, converted.rect(), rgba.data(), unsigned(stride), DataStorage::rgba8Format);
    return rgba;
}

// The plane encoded into writer: the encoder's picture set up, the plane's
// RGBA rows imported into it and encoded, a progress step after each.
bool webpEncodePlane(const WebPConfig& config, const DataStorage::PixelPlane& plane, bool rgb,
                     WebPMemoryWriter& writer, DataStorage::ProgressData* progress)
{
    WebPPicture picture;
    if (!WebPPictureInit(&picture)) {
        qCDebug(logCategory(), "Bad picture init");
        return false;
    }
    std::unique_ptr<WebPPicture, void (*)(WebPPicture*)> pictureGuard(&picture, WebPPictureFree);
    picture.use_argb = 1;
    picture.width = plane.width();
    picture.height = plane.height();
    webpStep(progress);

    const size_t stride = size_t(plane.width()) * 4;
    const std::vector<uint8_t> rgba = webpRgbaRows(plane, rgb, stride);
    webpStep(progress);
    if (!WebPPictureImportRGBA(&picture, rgba.data(), int(stride))) {
        webpEncodeRefused();
        return false;
    }
    webpStep(progress);

    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    if (!WebPEncode(&config, &picture)) {
        webpEncodeRefused();
        return false;
    }
    webpStep(progress);
    return true;
}

// The metadata's XMP packet as the "XMP " chunk's bytes, well-formed UTF-8,
// of any size (a chunk holds up to 4 GiB); empty without one.
QByteArray webpXmpPacket(const MetaData& metadata)
{
    const MetaDataSection::ptr& xmp = metadata.GetSection("XMP");
    if (!xmp || !xmp->HasValue("XMLPacket"))
        return {};
    // A JPEG's extended XMP comes merged into its packet.
    return XmpPacketBytes(metadata);
}

// A chunk of the file set into the mux, which refers to the bytes (they must
// live until the file is assembled).
bool webpSetChunk(WebPMux* mux, const char* fourcc, const uint8_t* bytes, size_t size)
{
    const WebPData chunk{bytes, size};
    return WebPMuxSetChunk(mux, fourcc, &chunk, 0) == WEBP_MUX_OK;
}

bool webpSetChunk(WebPMux* mux, const char* fourcc, const QByteArray& bytes)
{
    return webpSetChunk(mux, fourcc, reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
}

// The document's metadata, with the Exif feature, as "EXIF" and "XMP "
// chunks of the bytes made into exifBytes and xmpBytes, each set only while
// nothing failed and followed by a step; the EXIF writer's diagnostics join
// `error` and the save goes on. Whether anything failed.
bool webpSetMetadataChunks(WebPMux* mux, const FileSaveOptionsWebp& job, std::vector<uint8_t>& exifBytes,
                           QByteArray& xmpBytes, bool failed, QString& error, DataStorage::ProgressData* progress)
{
    if ((job.m_usedFeatures & eFeature::ExifIptc) && job.m_metadata) {
        QString diagnostics;
        MetaDataToExifBlock(job.m_metadata, exifBytes, diagnostics, kExifConsultStd);
        error += diagnostics;
        xmpBytes = webpXmpPacket(*job.m_metadata);
    }
    if (!exifBytes.empty()) {
        failed = failed || !webpSetChunk(mux, "EXIF", exifBytes.data(), exifBytes.size());
        webpStep(progress);
    }
    if (!xmpBytes.isEmpty()) {
        failed = failed || !webpSetChunk(mux, "XMP ", xmpBytes);
        webpStep(progress);
    }
    return failed;
}

// The file assembled from the mux and written whole to device.
bool webpWriteAssembled(WebPMux* mux, QIODevice* device)
{
    WebPData assembled{nullptr, 0};
    bool written = false;
    if (WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK) {
        const qint64 count = device->write(reinterpret_cast<const char*>(assembled.bytes), qint64(assembled.size));
        written = count > 0 && count == qint64(assembled.size);
    }
    WebPDataClear(&assembled);
    return written;
}

// "/STD" names and the XMP properties that can supply them.
struct WebpStdField {
    const char* stdName;
    const char* properties[3];
};
constexpr WebpStdField kWebpStdFields[] = {
    {"Title", {"exif:ImageDescription", "dc:title", nullptr}},
    {"Make", {"exif:Make", "tiff:Make", nullptr}},
    {"Model", {"exif:Model", "tiff:Model", nullptr}},
    {"XResolution", {"exif:XResolution", "tiff:XResolution", nullptr}},
    {"YResolution", {"exif:YResolution", "tiff:YResolution", nullptr}},
    {"ResolutionUnit", {"exif:ResolutionUnit", "tiff:ResolutionUnit", nullptr}},
    {"Software", {"exif:Software", "xmp:CreatorTool", nullptr}},
    {"Author", {"exif:Artist", "dc:creator", nullptr}},
    {"Copyright", {"exif:Copyright", "dc:rights", nullptr}},
    {"CreationDate", {"exif:DateTimeOriginal", "xmp:CreateDate", "photoshop:DateCreated"}},
    {"Comment", {"exif:UserComment", "dc:description", nullptr}},
};

// The namespaces of the properties of kWebpStdFields, by the prefix the
// table names them with.
constexpr std::pair<const char*, const char*> kWebpXmpNamespaces[] = {
    {"exif", "http://ns.adobe.com/exif/1.0/"},     {"tiff", "http://ns.adobe.com/tiff/1.0/"},
    {"xmp", "http://ns.adobe.com/xap/1.0/"},       {"dc", "http://purl.org/dc/elements/1.1/"},
    {"photoshop", "http://ns.adobe.com/photoshop/1.0/"},
};
constexpr char kWebpRdfNamespace[] = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";

// A property's name as the table writes it: the table's prefix of its
// namespace, whatever prefix the packet binds to it (the prefix as written
// for another namespace).
QString webpXmpPropertyName(QStringView uri, QStringView prefix, QStringView name)
{
    for (const auto& [tablePrefix, tableUri] : kWebpXmpNamespaces)
        if (uri == QLatin1String(tableUri))
            return QLatin1String(tablePrefix) + u':' + name.toString();
    return prefix.isEmpty() ? name.toString() : prefix.toString() + u':' + name.toString();
}

// The text of the element the reader stands at the start of, to its end:
// its character data however it is written (references, CDATA sections,
// parts between comments and processing instructions). A value that is
// an RDF array (rdf:Bag, rdf:Seq, rdf:Alt) gives its item in the
// language "x-default", else its first; any other structure gives none.
QString webpXmpPropertyText(QXmlStreamReader& reader)
{
    QString text;
    QString first;
    QString chosen;
    bool structured = false;
    bool firstTaken = false;
    bool chosenTaken = false;
    int depth = 0;
    const auto isRdf = [&](const char* name) {
        return reader.namespaceUri() == QLatin1String(kWebpRdfNamespace) && reader.name() == QLatin1String(name);
    };
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            structured = true;
            if (depth == 2 && isRdf("li")) {
                const bool fallback = !firstTaken;
                const bool preferred =
                    !chosenTaken && reader.attributes().value(QLatin1String("xml:lang")) == QLatin1String("x-default");
                const QString item = webpXmpPropertyText(reader);
                --depth;
                if (fallback) {
                    first = item;
                    firstTaken = true;
                }
                if (preferred) {
                    chosen = item;
                    chosenTaken = true;
                }
            } else if (depth != 1 || !(isRdf("Bag") || isRdf("Seq") || isRdf("Alt"))) {
                reader.skipCurrentElement();
                --depth;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == 0)
                break;
            --depth;
        } else if (token == QXmlStreamReader::Characters && depth == 0) {
            text += reader.text();
        }
    }
    if (!structured)
        return text;
    return chosenTaken ? chosen : first;
}

// Standard fields the "STD" container lacks, read from the XMP packet by
// the namespaces of the properties, as elements or as attributes of an
// rdf:Description; an "exif:" value is final.
void webpXmpStandardFields(const QString& text, ContainerNode& std)
{
    if (!XmlTagsSmallEnough(text))
        return;
    QMap<QString, const WebpStdField*> wanted;
    for (const WebpStdField& row : kWebpStdFields) {
        // Data() answers an empty node for a name it does not hold.
        const DataNode::ptr present = std.Data(row.stdName);
        if ((present && !present->IsEmpty()) || std.m_attributes.contains(row.stdName))
            continue;
        for (const char* property : row.properties)
            if (property)
                wanted.insert(QString::fromLatin1(property), &row);
    }
    const auto take = [&](const QString& name, QString value) {
        const auto found = wanted.constFind(name);
        if (found == wanted.constEnd() || value.isEmpty())
            return;
        const WebpStdField* row = found.value();
        if (name.endsWith(QLatin1String("Resolution")) && value.contains(u'/')) {
            const QStringList parts = value.split(u'/', Qt::SkipEmptyParts);
            if (parts.size() == 2) {
                const float quotient = parts[0].toFloat() / parts[1].toFloat();
                // Saturating, NaN to 0.
                const double truncated = std::trunc(double(quotient));
                const qint64 whole = !(truncated == truncated) ? 0
                                     : truncated >= 9.2e18  ? std::numeric_limits<qint64>::max()
                                     : truncated <= -9.2e18 ? std::numeric_limits<qint64>::min()
                                                            : qint64(truncated);
                value = QString::number(whole);
            }
        }
        auto node = std::make_shared<DataNode>(QByteArray(row->stdName));
        node->m_values.push_back(value);
        std.AddData(node);
        if (name.startsWith(QLatin1String("exif:"))) {
            for (const char* property : row->properties)
                if (property)
                    wanted.remove(QString::fromLatin1(property));
        }
    };
    QXmlStreamReader reader(text);
    while (!reader.atEnd() && !wanted.isEmpty()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.namespaceUri() == QLatin1String(kWebpRdfNamespace) && reader.name() == QLatin1String("Description")) {
            const QXmlStreamAttributes attributes = reader.attributes();
            for (const QXmlStreamAttribute& a : attributes)
                take(webpXmpPropertyName(a.namespaceUri(), a.prefix(), a.name()), a.value().toString());
            continue;
        }
        const QString name = webpXmpPropertyName(reader.namespaceUri(), reader.prefix(), reader.name());
        if (wanted.contains(name))
            take(name, webpXmpPropertyText(reader));
    }
}

// The root's "STD" container; an empty one (the lookup's answer when there
// is none) is named and added.
ContainerNode::ptr webpStdContainer(const ContainerNode::ptr& root)
{
    ContainerNode::ptr std = root->Container(QByteArray("STD"));
    if (std->IsEmpty()) {
        std->m_name = "STD";
        root->AddContainer(std);
    }
    return std;
}

// The first directory's fields that no table names, which the EXIF block
// reader files under "EXIF" (kExifFirstDirectoryAttribute), moved to the
// first directory's ("TMP/IFD0") by the names the tag directory readers
// give them ("PrintIM", "Unknown (50000)"), as a JPEG's and a PSD's read
// files them: no save writes them, and every save names them, whether it
// keeps metadata or not.
void webpFileFirstDirectoryFields(const ContainerNode::ptr& tree)
{
    const ContainerNode::ptr exif = tree->Container(QByteArray("EXIF"));
    const auto first = [](const DataNode::ptr& node) {
        return node && node->Attribute(kExifFirstDirectoryAttribute).toBool();
    };
    if (!exif || std::none_of(exif->m_data.begin(), exif->m_data.end(), first))
        return;
    const ContainerNode::ptr kept = ContainerNode::Create(exif->m_name);
    kept->m_attributes = exif->m_attributes;
    const ContainerNode::ptr ifd0 =
        TagsFileStruct::childContainer(TagsFileStruct::childContainer(tree, "TMP"), "IFD0");
    for (const DataNode::ptr& node : exif->m_data) {
        if (!first(node)) {
            kept->AddData(node);
            continue;
        }
        const uint32_t tag = node->m_name.mid(4).toUInt(nullptr, 16);
        QByteArray name = TagsFileStruct::MainTagName(tag);
        if (name.isEmpty())
            name = "Unknown (" + QByteArray::number(tag) + ")";
        const auto moved = std::make_shared<DataNode>(*node);
        moved->m_name = name;
        ifd0->AddData(moved);
    }
    for (const ContainerNode::ptr& child : exif->m_containers)
        kept->AddContainer(child);
    tree->AddContainer(kept);
}

// The EXIF chunk's "STD" and "EXIF" tags and the first directory's other
// texts and the fields no save writes ("TMP/IFD0", named by the saves:
// kFirstDirectoryFieldsLeftOutHint), the XMP packet and its standard fields, and the canvas
// size into the metadata.
void webpLoadMuxMetaInfo(const WebpFirstFrame& frame, const MetaData::ptr& metadata)
{
    if (!metadata)
        return;
    ContainerNode::ptr root = ContainerNode::Create();
    const QByteArray exif = frame.Chunk("EXIF");
    if (!exif.isEmpty()) {
        if (ContainerNode::ptr tree =
                ExifBlockToNode(reinterpret_cast<const uint8_t*>(exif.constData()), int32_t(exif.size()))) {
            webpFileFirstDirectoryFields(tree);
            for (const char* name : {"STD", "EXIF", "TMP"}) {
                const ContainerNode::ptr child = tree->Container(QByteArray(name));
                if (!child->IsEmpty())
                    root->AddContainer(child);
            }
            AddFirstDirectoryFieldsLeftOut(root);
            // The frame is loaded as stored, not turned: its orientation
            // stays the pixels'.
            AddStoredOrientation(root, tree->Container(QByteArray("EXIF")));
        }
    }
    const QByteArray xmp = frame.Chunk("XMP ");
    if (!xmp.isEmpty()) {
        // Read as its encoding tells (a UTF-16 or UTF-32 one, which the
        // format does not allow but writers write, decoded).
        QString text = QString::fromUtf8(XmpPacketUtf8(xmp));
        const int start = text.indexOf(QLatin1String("<x:xmpmeta"));
        if (start > 0)
            text.remove(0, start);
        const QLatin1String endTag("</x:xmpmeta>");
        const int end = text.indexOf(endTag);
        if (end >= 0)
            text.truncate(end + endTag.size());
        ContainerNode::ptr packet = ContainerNode::Create("XMP");
        auto value = std::make_shared<DataNode>(QByteArray("XMLPacket"));
        value->m_values.push_back(text);
        packet->AddData(value);
        root->AddContainer(packet);
        if (!text.isEmpty()) {
            webpXmpStandardFields(text, *webpStdContainer(root));
        }
    }
    int width = 0, height = 0;
    if (frame.CanvasSize(width, height)) {
        const ContainerNode::ptr std = webpStdContainer(root);
        for (auto [name, size] : {std::pair{"Width", width}, std::pair{"Height", height}}) {
            auto node = std::make_shared<DataNode>(QByteArray(name));
            node->m_values.push_back(size);
            std->AddData(node);
        }
    }
    // Written into the caller's object in place (its sections copy on
    // write), so every holder of the metadata sees the values.
    if (!root->IsEmpty())
        NodeToSection(*metadata->GetSectionRW("/").Detach(), root);
}

} // namespace

bool FileFormatWebp::Probe(QIODevice* device)
{
    if (!device)
        return false;
    if (!device->isOpen() || !device->isReadable()) {
        if (device->isOpen())
            device->close();
        if (!device->open(QIODevice::ReadOnly)) {
            m_error = formatText("Can not open file");
            return false;
        }
    }
    if (device->isSequential()) {
        m_error = formatText("File is sequential!");
        return false;
    }
    if (device->seek(0) && device->peek(4) == "RIFF" && device->seek(8) && device->peek(4) == "WEBP") {
        device->seek(0);
        return true;
    }
    m_error = textWithCause("Bad File Format", QStringLiteral("the file does not start with \"RIFF\" and \"WEBP\" "
                                                              "at bytes 0 and 8"));
    return false;
}

bool FileFormatWebp::LoadMetaInfo(QIODevice* device, const MetaData::ptr& metadata)
{
    if (!metadata || !Probe(device))
        return false;
    WebpFirstFrame frame(nullptr);
    if (!frame.Open(device)) {
        m_error = frame.Refusal();
        return false;
    }
    webpLoadMuxMetaInfo(frame, metadata);
    return true;
}

bool FileFormatWebp::LoadPlane(QIODevice* device, DataStorage::PixelPlane& plane, CMM::cProfile::ptr_t& profile,
                               MetaData::ptr& metadata, QImage* preview, DataStorage::ProgressData* progress)
{
    m_warnings.clear();
    m_notes.clear();
    if (!device || !Probe(device))
        return false;
    return RunGuarded("FileFormatWebp", "LoadPlane", [&] {
        WebpStage stage(progress, 13);
        WebpFirstFrame frame(progress);
        DataStorage::PixelPlane decoded;
        if (!frame.Open(device) || !frame.FetchFrame() || !frame.ReadFeatures() || !frame.DecodePlane(decoded)) {
            m_error = frame.Refusal();
            // The probe took the data for a WebP file.
            m_ownKindRefused = refusedAsOtherData(m_error);
            return false;
        }
        webpStep(progress);
        m_warnings << frame.Damage();
        m_notes << frame.PassedOver();
        if (frame.Frames() > 1)
            m_notes << QStringLiteral("%1 of the animation's %2 %3 not kept: the first frame is read alone")
                           .arg(frame.Frames() - 1)
                           .arg(countOf(frame.Frames(), "frame", "frames"),
                                QLatin1String(frame.Frames() == 2 ? "is" : "are"));
        profile = ReadEmbeddedProfile(frame.Chunk("ICCP"), 2, m_warnings);
        const CMM::cProfile::ptr_t read = profile;
        const bool missing = ResolveVirtualProfile(profile, 2);
        decoded.setProfile(profile);
        webpStep(progress);
        plane = decoded;
        webpStep(progress);
        if (metadata && missing)
            metadata->GetSectionRW("/TMP/FileHints")->SetValue("MissingProfile", true);
        if (metadata)
            NoteProfileAsRead(*metadata, read, profile, 2);
        frame.FreeDecoded();
        webpStep(progress);
        webpLoadMuxMetaInfo(frame, metadata);
        webpStep(progress);
        if (preview)
            DataStorage::thumbnail(*preview, plane, 256);
        webpStep(progress);
        return true;
    });
}

bool FileFormatWebp::GetImageInfo(QIODevice* device, ImageInfo& info)
{
    if (!Probe(device))
        return false;
    WebpFirstFrame frame(nullptr);
    const bool read = frame.Open(device) && frame.FetchFrame() && frame.ReadFeatures();
    info.width = read ? frame.Canvas().w : 0;
    info.height = read ? frame.Canvas().h : 0;
    info.bitsPerSample = 8;
    info.channels = read && frame.PictureHasAlpha() ? 4 : 3;
    info.colorModel = 2;
    return info.width != 0 && info.height != 0;
}

QList<ISize> FileFormatWebp::GetThumbnailSizes(QIODevice* device)
{
    QList<ISize> sizes;
    if (!Probe(device))
        return sizes;
    WebpFirstFrame frame(nullptr);
    const bool read = frame.Open(device) && frame.FetchFrame() && frame.ReadFeatures();
    sizes.append(read ? frame.Canvas() : ISize(0, 0));
    return sizes;
}

bool FileFormatWebp::LoadThumbnail(QIODevice* device, QImage& image, int largestSide,
                                   DataStorage::ProgressData* progress)
{
    if (!Probe(device))
        return false;
    // A thumbnail needs a side of at least one pixel.
    if (largestSide < 1) {
        m_error = formatText("Bad File Format");
        return false;
    }
    try {
        WebpStage stage(progress, 11);
        webpStep(progress);
        WebpFirstFrame frame(progress);
        if (!frame.Open(device))
            return false;
        // Without a first frame the image stays untouched.
        if (!frame.FetchFrame())
            return true;
        // Decoded to about the thumbnail's size: a huge frame is never held
        // whole. An animation's first frame is scaled as its canvas is and
        // placed on it.
        if (!frame.ReadFeatures())
            return false;
        const ISize canvas = frame.Canvas();
        const ISize shown = std::max(canvas.w, canvas.h) > 2 * largestSide
                                ? DataStorage::thumbnailSize(canvas, 2 * largestSide)
                                : canvas;
        const double sx = double(shown.w) / canvas.w, sy = double(shown.h) / canvas.h;
        const IPoint at(int(frame.FrameOffset().x * sx), int(frame.FrameOffset().y * sy));
        const ISize out(std::clamp(int(std::lround(frame.Width() * sx)), 1, shown.w - at.x),
                        std::clamp(int(std::lround(frame.Height() * sy)), 1, shown.h - at.y));
        if (!frame.Decode(frame.CoversCanvas() ? shown : out))
            return false;
        DataStorage::PixelPlane plane = frame.Plane();
        if (!frame.CoversCanvas()) {
            DataStorage::PixelPlane placed(DataStorage::rgba8Format, shown);
            DataStorage::fillRect(placed, placed.rect(), frame.BareCanvas().data(), DataStorage::rgba8Format);
            DataStorage::copyRect(placed, plane, DataStorage::ChannelSet(0x201C), plane.rect(), at);
            plane.swap(placed);
        }
        webpStep(progress);
        QStringList damage;
        if (CMM::cProfile::ptr_t profile = ReadEmbeddedProfile(frame.Chunk("ICCP"), 2, damage))
            plane.setProfile(profile);
        webpStep(progress);
        const bool made = DataStorage::thumbnail(image, plane, largestSide);
        webpStep(progress);
        return made;
    } catch (...) {
        m_error = caughtFailureText();
        return false;
    }
}

FileSaveOptionsPtr FileFormatWebp::CreateSaveOptions(int model, int depth, const ISize&, unsigned capabilities,
                                                     unsigned lost, const QString& section)
{
    return FileSaveOptionsPtr(new FileSaveOptionsWebp(this, model, depth, capabilities, lost, section, false));
}

FileSaveOptionsPtr FileFormatWebp::CreateSaveOptionsWithPanel(int model, int depth, const ISize&,
                                                              unsigned capabilities, unsigned lost,
                                                              const QString& section)
{
    return FileSaveOptionsPtr(new FileSaveOptionsWebp(this, model, depth, capabilities, lost, section, true));
}

void FileFormatWebp::LostPlaneFeatures(const DataStorage::PixelPlane& plane, const CMM::cProfile::ptr_t& profile,
                                       const MetaData::ptr& metadata, uint32_t& used, uint32_t& lost)
{
    FileFormatBase::LostPlaneFeatures(plane, profile, metadata, used, lost);
    // 72 dpi, which the readers take for a file without one, needs no
    // chunk; an aspect ratio of 1 : 1 neither.
    const std::optional<StoredResolution> resolution = storedResolution(metadata);
    if (resolution && (resolution->sized() ? resolution->xPerInch() != 72.0 || resolution->yPerInch() != 72.0
                                           : resolution->x != resolution->y))
        used |= eFeature::ExifIptc;
}

bool FileFormatWebp::Save(const FileSaveOptionsPtr& options, DataStorage::ProgressData* progress)
{
    auto* job = dynamic_cast<FileSaveOptionsWebp*>(options.get());
    if (!job || !job->m_device)
        return false;
    const DataStorage::PixelPlane& plane = job->m_plane;
    // An empty plane has nothing to encode; the encoder's own side limit is
    // told in words.
    static_assert(WEBP_MAX_DIMENSION == 16383, "MaxDimension is the encoder's side limit");
    const QString refusal = SideLimitRefusal(plane.width(), plane.height());
    if (plane.width() <= 0 || plane.height() <= 0 || !refusal.isEmpty()) {
        webpEncodeRefused();
        if (!plane.size().isEmpty())
            m_error = refusal;
        return false;
    }
    try {
        WebpStage stage(progress, 14);
        const bool rgb = plane.presentChannels(DataStorage::ChannelSet(0x1FFE)).bits() == 0x1C;
        const bool withProfile = ProfileWritten(*job) && plane.profile() && rgb;

        WebPConfig config;
        if (!webpSaveConfig(*job, config))
            return false;
        webpStep(progress);
        WebPMemoryWriter writer;
        WebPMemoryWriterInit(&writer);
        std::unique_ptr<WebPMemoryWriter, void (*)(WebPMemoryWriter*)> writerGuard(&writer,
                                                                                  WebPMemoryWriterClear);
        if (!webpEncodePlane(config, plane, rgb, writer, progress))
            return false;

        std::unique_ptr<WebPMux, void (*)(WebPMux*)> mux(WebPMuxNew(), WebPMuxDelete);
        if (!mux) {
            qCDebug(logCategory(), "writtenBytes <=0");
            return false;
        }
        const WebPData image{writer.mem, writer.size};
        bool failed = WebPMuxSetImage(mux.get(), &image, 0) != WEBP_MUX_OK;
        webpStep(progress);

        // The chunks' bytes are the mux's until the file is assembled.
        std::vector<uint8_t> exifBytes;
        QByteArray xmpBytes;
        failed = webpSetMetadataChunks(mux.get(), *job, exifBytes, xmpBytes, failed, m_error, progress);
        QByteArray iccBytes;
        if (withProfile) {
            iccBytes = ProfileBytesForSave(CMM::profileOf(plane.profile()), job->m_metadata);
            webpStep(progress);
        }
        if (!iccBytes.isEmpty()) {
            failed = failed || !webpSetChunk(mux.get(), "ICCP", iccBytes);
            webpStep(progress);
        }

        failed = failed || !webpWriteAssembled(mux.get(), job->m_device);
        webpStep(progress);
        if (failed)
            qCDebug(logCategory(), "writtenBytes <=0");
        return !failed;
    } catch (const FileFormatError& error) {
        m_error = error.m_message;
    } catch (...) {
        m_error = caughtFailureText();
    }
    return false;
}

} // namespace Pelor::Document::FileFormat
