// libFuzzer harness of camera raw development: the input fills LibRaw's
// data record (as LibRaw leaves it after unpacking) with bounded sizes, a
// sensor layout, filter word and colour letters, X-Trans codes, black
// levels and pattern, white level, multipliers, matrices, flip, pixel
// aspect, an embedded profile and a thumbnail record, and the rest of the
// input becomes the sensor samples. The readers and the whole development
// then run on it, and the thumbnail decoder on the thumbnail record: any
// record develops or fails with a logged reason or the format's error,
// never crashing or reading out of bounds.
//
// Input layout, one field after the other (missing bytes read as 0): layout
// byte, raw width and height (1..64 each), visible width and height, left
// and top margins (0..7), filter word (4 bytes), colour letters (one of
// "RGBG", "GMCY", "RGBE", "RGBX"), colours (1..4), 36 X-Trans codes (0..3),
// black (2 bytes), 4 channel corrections, pattern rows and columns (0..3)
// with their 9 entries, white level (2 bytes), bits per sample, 4
// multipliers, 12 camera matrix values and 2 x 12 DNG matrix values (signed,
// / 64), flip, pixel aspect choice, SuperCCD and DNG flags, camera id
// choice, store-raw flag, profile length and bytes (up to 512), thumbnail
// format, width, height, colours and length (up to 4096), its bytes, then
// the samples (little-endian uint16).

#include "fileformat/raw/FileFormatLibRaw.h"

#include <libraw/libraw_types.h>

#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t u16()
    {
        const uint16_t lo = u8();
        return uint16_t(lo | uint16_t(u8()) << 8);
    }
    uint32_t u32() { return uint32_t(u16()) | uint32_t(u16()) << 16; }
    float signedScaled() { return float(int8_t(u8())) / 64.0f; }
    const uint8_t* take(size_t n, size_t& got)
    {
        got = std::min(n, size_ - at_);
        const uint8_t* p = data_ + at_;
        at_ += got;
        return p;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("*.critical=false\n*.debug=false\n*.warning=false"));
        return true;
    }();
    (void)quiet;
    using namespace Pelor::Document::FileFormat;
    Bytes in(data, size);
    auto record = std::make_unique<libraw_data_t>();
    std::memset(record.get(), 0, sizeof(libraw_data_t));
    libraw_data_t& d = *record;

    const int layout = in.u8() % 8;
    const int rawW = 1 + in.u8() % 64, rawH = 1 + in.u8() % 64;
    const int w = 1 + in.u8() % rawW, h = 1 + in.u8() % rawH;
    const int left = in.u8() % 8, top = in.u8() % 8;
    for (libraw_image_sizes_t* s : {&d.sizes, &d.rawdata.sizes}) {
        s->raw_width = ushort(rawW);
        s->raw_height = ushort(rawH);
        s->width = ushort(w);
        s->height = ushort(h);
        s->iwidth = ushort(w);
        s->iheight = ushort(h);
        s->left_margin = ushort(left);
        s->top_margin = ushort(top);
    }
    d.idata.filters = in.u32();
    static const char* const letters[4] = {"RGBG", "GMCY", "RGBE", "RGBX"};
    std::memcpy(d.idata.cdesc, letters[in.u8() % 4], 5);
    d.idata.colors = 1 + in.u8() % 4;
    for (auto& row : d.idata.xtrans)
        for (char& c : row)
            c = char(in.u8() % 4);
    d.color.black = in.u16();
    for (int k = 0; k < 4; ++k)
        d.color.cblack[k] = in.u8();
    d.color.cblack[4] = in.u8() % 4;
    d.color.cblack[5] = in.u8() % 4;
    for (int k = 0; k < 9; ++k)
        d.color.cblack[6 + k] = in.u8();
    d.color.maximum = in.u16();
    d.color.raw_bps = in.u8();
    for (float& m : d.color.cam_mul)
        m = float(in.u8()) / 32.0f;
    for (auto& row : d.color.cam_xyz)
        for (float& v : row)
            v = in.signedScaled();
    for (auto& colour : d.color.dng_color)
        for (auto& row : colour.colormatrix)
            for (float& v : row)
                v = in.signedScaled();
    for (float& a : d.color.dng_levels.analogbalance)
        a = 1.0f;
    d.sizes.flip = in.u8() % 9;
    static const double aspects[4] = {1.0, 0.5, 2.0, 0.25};
    d.sizes.pixel_aspect = aspects[in.u8() % 4];
    d.rawdata.sizes.pixel_aspect = d.sizes.pixel_aspect;
    const uint8_t flags = in.u8();
    d.rawdata.ioparams.fuji_width = (flags & 1) ? ushort(rawW) : 0;
    d.idata.dng_version = (flags & 2) ? 0x01040000u : 0;
    static const unsigned long long camIds[3] = {0, 392001, 383501};
    d.lens.makernotes.CamID = camIds[in.u8() % 3];
    const bool storeRawData = in.u8() & 1;

    size_t got = 0;
    const size_t profileLength = in.u16() % 513;
    const uint8_t* profile = in.take(profileLength, got);
    std::vector<uint8_t> profileBytes(profile, profile + got);
    d.color.profile = profileBytes.empty() ? nullptr : profileBytes.data();
    d.color.profile_length = unsigned(profileBytes.size());

    d.thumbnail.tformat = LibRaw_thumbnail_formats(in.u8() % 8);
    d.thumbnail.twidth = ushort(in.u8() % 33);
    d.thumbnail.theight = ushort(in.u8() % 33);
    d.thumbnail.tcolors = in.u8() % 5;
    const size_t thumbLength = in.u16() % 4097;
    const uint8_t* thumb = in.take(thumbLength, got);
    std::vector<char> thumbBytes(thumb, thumb + got);
    d.thumbnail.tlength = unsigned(thumbBytes.size());
    d.thumbnail.thumb = thumbBytes.empty() ? nullptr : thumbBytes.data();

    // The layouts LibRaw reports: Bayer and X-Trans mosaics, full colour,
    // monochrome, GMCY and SuperCCD (direct, two rows per row, rotated DNG).
    const size_t sites = size_t(rawW) * size_t(rawH);
    std::vector<uint16_t> samples(sites * 4, 0);
    for (uint16_t& s : samples)
        s = in.u16();
    switch (layout) {
    case 1:
        d.idata.filters = 9;
        break;
    case 2:
        d.idata.filters = 0;
        d.idata.colors = 3;
        break;
    case 3:
        d.idata.filters = 0;
        d.idata.colors = 1;
        break;
    case 4:
        d.idata.colors = 4;
        std::memcpy(d.idata.cdesc, "GMCY", 5);
        break;
    case 5:
    case 6:
        d.rawdata.ioparams.fuji_width = ushort(rawW);
        d.idata.dng_version = 0;
        d.lens.makernotes.CamID = layout == 6 ? 392001 : 0;
        break;
    case 7:
        d.rawdata.ioparams.fuji_width = ushort(rawW);
        d.idata.dng_version = 0x01040000u;
        break;
    default:
        break;
    }
    d.rawdata.raw_image = samples.data();
    if (layout == 2 && (flags & 4))
        d.rawdata.color4_image = reinterpret_cast<ushort(*)[4]>(samples.data());
    else if (layout == 2)
        d.rawdata.color3_image = reinterpret_cast<ushort(*)[3]>(samples.data());

    try {
        RawDevelopState state;
        Pelor::DataStorage::PixelPlane plane;
        Pelor::CMM::cProfile::ptr_t embedded;
        Pelor::Document::MetaData::ptr metadata(new Pelor::Document::MetaData);
        QStringList damage;
        DevelopRawImage(d, state, plane, embedded, metadata, storeRawData, damage, nullptr);
    } catch (...) {
    }
    ThumbnailToImage(d.thumbnail, 16, d.sizes.flip);
    return 0;
}
