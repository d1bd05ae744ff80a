// Path records: runs of 26-byte records (a selector and 24 bytes) holding
// subpaths of knots in fixed point (24 fraction bits) as fractions of the
// document's height and width, vertical first; read into vector paths that
// start at (0, 0) with the offset where they lay, and written from them.

#include "fileformat/psd/PsdFileStruct.h"

#include "datastorage/paths/VPaths.h"
#include "document/DocumentData.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/psd/PsdKeys.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Pelor::Document::FileFormat {

namespace {

using DataStorage::VPath;
using DataStorage::VPaths;

struct Knot {
    DPoint preceding;
    DPoint anchor;
    DPoint leaving;
};

struct Subpath {
    int kind = 0;
    int fill = 0;
    bool closed = false;
    // A negative combine value: the subpath is one more figure of the
    // subpath before it (compound shapes, filled together by the fill rule).
    bool continues = false;
    // The knot count its length record gives.
    uint16_t claimed = 0;
    std::vector<Knot> knots;
};

// The path kind of a stored combine value and the value a kind is stored as.
int kindOfCombine(int combine) { return combine == 1 ? VPath::Add : combine == 3 ? VPath::Intersect : VPath::Subtract; }
uint16_t combineOfKind(int kind) { return kind == VPath::Add ? 1 : kind == VPath::Intersect ? 3 : 2; }

// The subpath's figure as a new path, or added to `into` when given.
VPath::shared_ptr_t makeVPath(const Subpath& subpath, double width, double height, VPath::shared_ptr_t into = {})
{
    if (subpath.knots.empty())
        return {};
    const auto place = [&](const DPoint& p) { return DPoint(p.x * width, p.y * height); };
    VPath::shared_ptr_t path = into ? into : VPath::shared_ptr_t(new VPath);
    if (!into) {
        path->setKind(subpath.kind);
        path->setWindingFill(subpath.fill != 0);
    }
    const Knot& first = subpath.knots.front();
    path->moveTo(place(first.anchor).x, place(first.anchor).y);
    DPoint control = place(first.leaving);
    for (size_t k = 1; k < subpath.knots.size(); ++k) {
        const Knot& knot = subpath.knots[k];
        path->cubicTo(control, place(knot.preceding), place(knot.anchor));
        control = place(knot.leaving);
    }
    if (subpath.closed) {
        path->cubicTo(control, place(first.preceding), place(first.anchor));
        path->setClosed(true);
    }
    return path;
}

int32_t fixedPoint(double fraction)
{
    const double v = fraction * 16777216.0;
    if (!(v == v))
        return 0;
    return int32_t(std::clamp(std::round(v), -2147483648.0, 2147483647.0));
}

} // namespace

QString PsdFileStruct::ReadPathRecords(SharedPtr<VPaths>& paths, DPoint& offset, uint64_t bytes, bool vectorMask)
{
    std::vector<Subpath> subpaths;
    int fill = 0;
    bool allPixels = false;
    uint64_t left = bytes;
    QStringList damage;
    // A subpath whose length record claims more knots than follow it has
    // lost them (more are taken: the count is only a capacity hint).
    const auto checkKnots = [&] {
        if (!subpaths.empty() && subpaths.back().knots.size() < subpaths.back().claimed)
            damage << QStringLiteral("subpath %1 claims %2 knots and %3 follow it")
                          .arg(subpaths.size())
                          .arg(subpaths.back().claimed)
                          .arg(subpaths.back().knots.size());
    };
    const auto readPoint = [this] {
        const double v = int32_t(ReadU32()) / 16777216.0;
        const double h = int32_t(ReadU32()) / 16777216.0;
        return DPoint(h, v);
    };
    for (; left >= 26; left -= 26) {
        const uint16_t selector = ReadU16();
        switch (selector) {
        case 0:
        case 3: {
            checkKnots();
            Subpath subpath;
            subpath.claimed = ReadU16();
            const int16_t combine = int16_t(ReadU16());
            subpath.kind = kindOfCombine(combine & 3);
            subpath.continues = combine < 0;
            subpath.fill = fill;
            subpath.closed = selector == 0;
            subpaths.push_back(std::move(subpath));
            Skip(20);
            break;
        }
        case 1:
        case 2:
        case 4:
        case 5: {
            Knot knot;
            knot.preceding = readPoint();
            knot.anchor = readPoint();
            knot.leaving = readPoint();
            // A knot before any subpath has nothing to join.
            if (!subpaths.empty())
                subpaths.back().knots.push_back(knot);
            break;
        }
        case 6:
            fill = ReadU16() & 3;
            Skip(22);
            break;
        case 7:
            Skip(24);
            break;
        case 8:
            allPixels = (ReadU16() & 1) != 0;
            Skip(22);
            break;
        default:
            Skip(24);
            break;
        }
    }
    checkKnots();
    // A vector mask's subpath whose knots all lie on one point encloses
    // nothing: its knots were lost (set to one value, the fixed-point
    // extremes among them).
    for (size_t k = 0; vectorMask && k < subpaths.size(); ++k) {
        const std::vector<Knot>& knots = subpaths[k].knots;
        const DPoint at = knots.empty() ? DPoint() : knots.front().anchor;
        const auto onPoint = [&at](const Knot& n) {
            return n.anchor == at && n.preceding == at && n.leaving == at;
        };
        if (!knots.empty() && std::all_of(knots.begin(), knots.end(), onPoint))
            damage << QStringLiteral("subpath %1 has its %2 knots on the one point (%3, %4) and encloses nothing")
                          .arg(k + 1)
                          .arg(knots.size())
                          .arg(at.x * width, 0, 'f', 1)
                          .arg(at.y * height, 0, 'f', 1);
    }
    // What is left of a last record is padding, zero bytes to a multiple of
    // 4; anything else is a record cut short.
    const QByteArray rest = Read(int64_t(left));
    if (left >= 4 || rest.count('\0') != rest.size())
        damage << QStringLiteral("the records end %1 bytes into a record").arg(left);
    const QString trouble = damage.join(QStringLiteral("; "));
    // A vector mask whose initial fill is every pixel starts from the whole
    // page, which its subpaths then cut or intersect (a first subpath that
    // subtracts cuts a hole in the page); without subpaths it is the page.
    // A first subpath that adds is the mask's start whatever the initial
    // fill, as the editor draws it (its masked copy of a background shows
    // only within its one added ellipse, though the record says every
    // pixel). Even-odd filled, so that a cut is a cut whatever the
    // subpath's direction.
    if (vectorMask && allPixels && (subpaths.empty() || subpaths.front().kind != VPath::Add)) {
        Subpath page;
        page.kind = VPath::Add;
        page.closed = true;
        for (const DPoint corner : {DPoint(0, 0), DPoint(1, 0), DPoint(1, 1), DPoint(0, 1)})
            page.knots.push_back(Knot{corner, corner, corner});
        subpaths.insert(subpaths.begin(), page);
    }
    if (subpaths.empty())
        return trouble;
    if (!paths)
        paths = SharedPtr<VPaths>(new VPaths);
    paths.Detach();
    DPoint corner(std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
    bool kept = false;
    for (const Subpath& subpath : subpaths) {
        if (subpath.continues && kept) {
            // The figure joins the path before it, unless that would spoil it.
            VPath::shared_ptr_t grown =
                makeVPath(subpath, width, height, VPath::shared_ptr_t(new VPath(*paths->back())));
            if (grown && grown->isValid(true, false)) {
                const DRect bounds = grown->boundingRect();
                corner.x = std::min(corner.x, bounds.left);
                corner.y = std::min(corner.y, bounds.top);
                paths->back() = grown;
            }
            continue;
        }
        VPath::shared_ptr_t path = makeVPath(subpath, width, height);
        if (!path || !path->isValid(true, false))
            continue;
        const DRect bounds = path->boundingRect();
        corner.x = std::min(corner.x, bounds.left);
        corner.y = std::min(corner.y, bounds.top);
        paths->push_back(path);
        kept = true;
    }
    // Without a kept path there is nothing to place.
    offset = kept ? corner : DPoint();
    paths->translate(DPoint(-offset.x, -offset.y));
    return trouble;
}

uint64_t PsdFileStruct::WriteSubpath(const VPath& path)
{
    // One subpath of knots per figure of the path; the figures after the
    // first carry the combine value -1, which joins them to the one before
    // (a compound shape filled together by the fill rule).
    const auto& points = path.points();
    const uint8_t zeros[24] = {};
    const double w = width, h = height;
    uint64_t n = 0;
    bool first = true;
    size_t i = 0;
    do {
        std::vector<DPoint> L;
        if (i < points.size())
            L.push_back(points[i].pos());
        size_t j = i + 1;
        for (; j < points.size() && points[j].type != VPath::MovePoint; ++j) {
            if (points[j].type == VPath::LinePoint) {
                const DPoint previous = L.back();
                L.push_back(previous);
                L.push_back(points[j].pos());
                L.push_back(points[j].pos());
            } else {
                L.push_back(points[j].pos());
            }
        }
        i = j;
        // A figure of a single point has no segment to write.
        if (L.size() < 2 && !(first && i >= points.size()))
            continue;
        std::vector<Knot> knots;
        bool closed = false;
        if (L.size() >= 2) {
            closed = std::abs(L.back().x - L.front().x) <= 1e-6 && std::abs(L.back().y - L.front().y) <= 1e-6;
            knots.push_back({closed ? L[L.size() - 2] : L[0], L[0], L[1]});
            for (size_t k = 1; 3 * k + 1 < L.size(); ++k)
                knots.push_back({L[3 * k - 1], L[3 * k], L[3 * k + 1]});
            if (!closed)
                knots.push_back({L[L.size() - 2], L.back(), L.back()});
        }
        n += WriteU16(closed ? 0 : 3);
        n += WriteU16(uint16_t(std::min<size_t>(knots.size(), 0xFFFF)));
        n += WriteU16(first ? combineOfKind(path.kind()) : 0xFFFF);
        n += WriteBytes(zeros, 20);
        for (const Knot& knot : knots) {
            n += WriteU16(closed ? 2 : 5);
            for (const DPoint& p : {knot.preceding, knot.anchor, knot.leaving}) {
                n += WriteU32(uint32_t(fixedPoint(p.y / h)));
                n += WriteU32(uint32_t(fixedPoint(p.x / w)));
            }
        }
        first = false;
    } while (i < points.size());
    return n;
}

uint64_t PsdFileStruct::WritePathRecords(const VPaths& paths, const DAffineTransform& transform)
{
    const uint8_t zeros[24] = {};
    const bool fill = !paths.empty() && paths.front() && paths.front()->isWindingFill();
    uint64_t n = WriteU16(6);
    n += WriteU16(fill ? 1 : 0);
    n += WriteBytes(zeros, 22);
    n += WriteU16(8);
    n += WriteBytes(zeros, 24);
    for (const VPath::shared_ptr_t& shared : paths) {
        VPath path = shared ? VPath(*shared) : VPath();
        path.transform(transform, false);
        n += WriteSubpath(path);
    }
    return n;
}

uint64_t PsdFileStruct::WritePathResources()
{
    uint64_t total = 0;
    uint16_t nextSaved = 2000;
    for (const DocPath::ptr_t& path : pathsToWrite) {
        if (!path || !path->Data() || !path->Data()->paths || path->Data()->paths->empty())
            continue;
        const bool workPath = path->Id() == DocumentData::kWorkPathId;
        if (!workPath && nextSaved > 2997)
            break;
        WriteU32(fourCC("8BIM"));
        WriteU16(workPath ? 1025 : nextSaved++);
        uint64_t n = 6;
        if (workPath) {
            n += WriteU16(0);
        } else {
            const QByteArray name = TruncatedLocal8Bit(path->Name(), 255);
            const int rounded = name.size() | 1;
            n += WriteU8(uint8_t(rounded));
            n += WriteBytes(name.constData(), name.size());
            for (int k = name.size(); k < rounded; ++k)
                n += WriteU8(0);
        }
        const int64_t sizeField = Pos();
        n += WriteU32(0);
        const DocPath::sDataHolder& data = *path->Data();
        DAffineTransform placement;
        placement.m31 = data.offsetX;
        placement.m32 = data.offsetY;
        const uint64_t records = WritePathRecords(*data.paths, placement);
        const int64_t end = Pos();
        if (records > 0xFFFFFFFFu || !Seek(sizeField))
            throwFormatError("Write error!");
        WriteU32(uint32_t(records));
        if (!Seek(end))
            throwFormatError("Write error!");
        total += n + records;
    }
    return total;
}

QByteArray TruncatedLocal8Bit(const QString& text, int maxBytes)
{
    QByteArray bytes = text.toLocal8Bit();
    if (bytes.size() <= maxBytes)
        return bytes;
    // The longest prefix of whole characters that fits.
    int low = 0, high = text.size();
    while (low < high) {
        const int mid = (low + high + 1) / 2;
        if (text.left(mid).toLocal8Bit().size() <= maxBytes)
            low = mid;
        else
            high = mid - 1;
    }
    if (low > 0 && text.at(low - 1).isHighSurrogate())
        --low;
    return text.left(low).toLocal8Bit();
}

} // namespace Pelor::Document::FileFormat
