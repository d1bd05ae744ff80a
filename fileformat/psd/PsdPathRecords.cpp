// Path records: runs of 26-byte records (a selector and 24 bytes) holding
// subpaths of knots in fixed point (24 fraction bits) as fractions of the
// document's height and width, vertical first; read into vector paths that
// start at (0, 0) with the offset where they lay, and written from them.

#include "fileformat/psd/PsdFileStruct.h"

#include "app/VisibleText.h"
#include "datastorage/paths/VPaths.h"
#include "document/DocumentData.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/StoredText.h"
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
    // The fill rule: non-zero winding, or even-odd.
    bool winding = false;
    bool closed = false;
    // A negative combine value: the subpath is one more figure of the
    // subpath before it (compound shapes, filled together by the fill rule).
    bool continues = false;
    // The knot count its length record gives.
    uint16_t claimed = 0;
    std::vector<Knot> knots;
};

// What the records of one run hold.
struct PathRecordsRead {
    std::vector<Subpath> subpaths;
    // The initial-fill record asks for every pixel.
    bool allPixels = false;
    QStringList damage;
};

// The path kind of a stored combine value and the value a kind is stored as:
// 0 exclude, 1 add (combine), 2 subtract, 3 intersect.
int kindOfCombine(int combine)
{
    switch (combine) {
    case 0: return VPath::Exclude;
    case 1: return VPath::Add;
    case 3: return VPath::Intersect;
    default: return VPath::Subtract;
    }
}

uint16_t combineOfKind(int kind)
{
    switch (kind) {
    case VPath::Exclude: return 0;
    case VPath::Add: return 1;
    case VPath::Intersect: return 3;
    default: return 2;
    }
}

// The whole page as a subpath (fractions of the page), even-odd filled, so
// that a cut is a cut whatever the cutting subpath's direction.
Subpath pageSubpath()
{
    Subpath page;
    page.kind = VPath::Add;
    page.closed = true;
    for (const DPoint corner : {DPoint(0, 0), DPoint(1, 0), DPoint(1, 1), DPoint(0, 1)})
        page.knots.push_back(Knot{corner, corner, corner});
    return page;
}

// The subpath's figure as a new path, or added to `into` when given.
VPath::shared_ptr_t makeVPath(const Subpath& subpath, double width, double height, VPath::shared_ptr_t into = {})
{
    if (subpath.knots.empty())
        return {};
    const auto place = [&](const DPoint& p) { return DPoint(p.x * width, p.y * height); };
    VPath::shared_ptr_t path = into ? into : VPath::shared_ptr_t(new VPath);
    if (!into) {
        path->setKind(subpath.kind);
        path->setWindingFill(subpath.winding);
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

// A subpath's fill rule as its length record stores it after the knot count
// and the combine value: 2 non-zero winding, 1 even-odd (as the editor and
// ag-psd write and read it; a subpath joined to the one before, combine
// value -1, holds 0 and is filled with it). Other values, 0 among them, are
// the rule the fill-rule record gave: this program's older saves wrote 0
// there and the rule, 1 for winding, into the fill-rule record's first word.
bool windingOfSubpath(uint16_t rule, bool fillRuleRecord)
{
    return rule == 2 || (rule != 1 && fillRuleRecord);
}

// The 26-byte records of the run, up to its last whole record: subpaths with
// their knots and fill rules, and the initial fill. A subpath whose length
// record claims more knots than follow it has lost them (more are taken:
// the count is only a capacity hint).
PathRecordsRead readRecords(PsdFileStruct& file, uint64_t& left)
{
    PathRecordsRead read;
    std::vector<Subpath>& subpaths = read.subpaths;
    bool fillRuleRecord = false;
    const auto checkKnots = [&] {
        if (!subpaths.empty() && subpaths.back().knots.size() < subpaths.back().claimed)
            read.damage << QStringLiteral("subpath %1 claims %2 and %3 follow it")
                               .arg(subpaths.size())
                               .arg(countOf(subpaths.back().claimed, "knot", "knots"))
                               .arg(subpaths.back().knots.size());
    };
    const auto readPoint = [&file] {
        const double v = int32_t(file.ReadU32()) / 16777216.0;
        const double h = int32_t(file.ReadU32()) / 16777216.0;
        return DPoint(h, v);
    };
    for (; left >= 26; left -= 26) {
        const uint16_t selector = file.ReadU16();
        switch (selector) {
        case 0:
        case 3: {
            checkKnots();
            Subpath subpath;
            subpath.claimed = file.ReadU16();
            const int16_t combine = int16_t(file.ReadU16());
            subpath.kind = kindOfCombine(combine & 3);
            subpath.continues = combine < 0;
            subpath.winding = windingOfSubpath(file.ReadU16(), fillRuleRecord);
            subpath.closed = selector == 0;
            subpaths.push_back(std::move(subpath));
            file.Skip(18);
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
            fillRuleRecord = (file.ReadU16() & 3) != 0;
            file.Skip(22);
            break;
        case 8:
            read.allPixels = (file.ReadU16() & 1) != 0;
            file.Skip(22);
            break;
        default:
            file.Skip(24);
            break;
        }
    }
    checkKnots();
    return read;
}

// Appends the subpaths to the list as paths (a continuing subpath as one
// more figure of the path before it, unless that would spoil it); returns
// the top-left corner of what was kept, or false when nothing was.
bool appendPaths(const std::vector<Subpath>& subpaths, double width, double height, VPaths& paths, DPoint& corner)
{
    corner = DPoint(std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
    const auto include = [&](const VPath& path) {
        const DRect bounds = path.boundingRect();
        corner.x = std::min(corner.x, bounds.left);
        corner.y = std::min(corner.y, bounds.top);
    };
    bool kept = false;
    for (const Subpath& subpath : subpaths) {
        if (subpath.continues && kept) {
            VPath::shared_ptr_t grown = makeVPath(subpath, width, height, VPath::shared_ptr_t(new VPath(*paths.back())));
            if (grown && grown->isValid(true, false)) {
                include(*grown);
                paths.back() = grown;
            }
            continue;
        }
        VPath::shared_ptr_t path = makeVPath(subpath, width, height);
        if (!path || !path->isValid(true, false))
            continue;
        include(*path);
        paths.push_back(path);
        kept = true;
    }
    return kept;
}

// The page a vector mask starts from: the whole page for an initial fill of
// every pixel, which the subpaths then cut, exclude or intersect; the whole
// page too under a first subpath that subtracts, which cuts its shape out
// of the page (the editor draws it so). A first subpath that adds is the
// mask's start whatever the initial fill, as the editor draws it (its
// masked copy of a background shows only within its one added ellipse,
// though the record says every pixel): the page then intersects it, placed
// after it. Marked as the initial fill it stands for, so that the records
// are written back as they were read.
VPath::shared_ptr_t startingPage(const PathRecordsRead& read, const VPaths& paths, double width, double height)
{
    const int firstKind = !paths.empty() && paths.front() ? paths.front()->kind() : -1;
    if (!read.allPixels && firstKind != VPath::Subtract)
        return {};
    VPath::shared_ptr_t page = makeVPath(pageSubpath(), width, height);
    page->setInitialFill(read.allPixels ? VPath::InitialFillEveryPixel : VPath::InitialFillUnderSubtraction);
    if (read.allPixels && firstKind == VPath::Add)
        page->setKind(VPath::Intersect);
    return page;
}

// The page under a first subpath that adds: an initial fill of every pixel
// that the editor draws intersecting the added subpath alone, so it comes
// after it.
bool isPageUnderAnAddition(const VPath& path)
{
    return path.initialFill() == VPath::InitialFillEveryPixel && path.kind() == VPath::Intersect;
}

// A vector mask's subpath of several knots that all lie on one point
// encloses nothing: its knots were lost (set to one value, the fixed-point
// extremes among them). A subpath of one knot is a lone anchor.
void noteKnotsOnOnePoint(const std::vector<Subpath>& subpaths, double width, double height, QStringList& damage)
{
    for (size_t k = 0; k < subpaths.size(); ++k) {
        const std::vector<Knot>& knots = subpaths[k].knots;
        const DPoint at = knots.empty() ? DPoint() : knots.front().anchor;
        const auto onPoint = [&at](const Knot& n) {
            return n.anchor == at && n.preceding == at && n.leaving == at;
        };
        if (knots.size() >= 2 && std::all_of(knots.begin(), knots.end(), onPoint))
            damage << QStringLiteral("subpath %1 has its %2 on the one point (%3, %4) and encloses nothing")
                          .arg(k + 1)
                          .arg(countOf(knots.size(), "knot", "knots"))
                          .arg(at.x * width, 0, 'f', 1)
                          .arg(at.y * height, 0, 'f', 1);
    }
}

// Whether the path is a page the reader put under a vector mask, still
// lying over the whole page once placed.
bool isStartingPage(const VPath& path, const DAffineTransform& transform, double width, double height)
{
    if (!path.isInitialFill())
        return false;
    VPath placed(path);
    placed.transform(transform, false);
    const DRect b = placed.boundingRect();
    constexpr double kTolerance = 1e-3;
    return std::abs(b.left) <= kTolerance && std::abs(b.top) <= kTolerance && std::abs(b.right - width) <= kTolerance &&
           std::abs(b.bottom - height) <= kTolerance;
}

} // namespace

QString PsdFileStruct::ReadPathRecords(SharedPtr<VPaths>& paths, DPoint& offset, uint64_t bytes, bool vectorMask)
{
    uint64_t left = bytes;
    PathRecordsRead read = readRecords(*this, left);
    if (vectorMask)
        noteKnotsOnOnePoint(read.subpaths, width, height, read.damage);
    // What is left of a last record is padding, zero bytes to a multiple of
    // 4; anything else is a record cut short.
    const QByteArray rest = Read(int64_t(left));
    if (left >= 4 || rest.count('\0') != rest.size())
        read.damage << QStringLiteral("the records end %1 into a record").arg(countOf(left, "byte", "bytes"));
    const QString trouble = read.damage.join(QStringLiteral("; "));
    if (read.subpaths.empty() && !(vectorMask && read.allPixels))
        return trouble;
    VPaths kept;
    DPoint corner;
    const bool any = appendPaths(read.subpaths, width, height, kept, corner);
    const VPath::shared_ptr_t page = vectorMask ? startingPage(read, kept, width, height) : VPath::shared_ptr_t();
    if (!paths)
        paths = SharedPtr<VPaths>(new VPaths);
    paths.Detach();
    if (page)
        corner = any ? DPoint(std::min(corner.x, 0.0), std::min(corner.y, 0.0)) : DPoint(0, 0);
    const bool afterTheAddition = page && isPageUnderAnAddition(*page);
    if (page && !afterTheAddition)
        paths->push_back(page);
    paths->insert(paths->end(), kept.begin(), kept.end());
    if (afterTheAddition)
        paths->insert(paths->begin() + 1, page);
    // Without a kept path there is nothing to place.
    offset = any || page ? corner : DPoint();
    paths->translate(DPoint(-offset.x, -offset.y));
    return trouble;
}

uint64_t PsdFileStruct::WriteSubpath(const VPath& path)
{
    // One subpath of knots per figure of the path; the figures after the
    // first carry the combine value -1, which joins them to the one before
    // (a compound shape filled together by the fill rule). The first length
    // record carries the path's fill rule, 2 non-zero winding or 1
    // even-odd, and the ones joined to it 0, as the editor writes them.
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
        } else if (L.size() == 1) {
            // A figure of one point (its knots drawn together): one knot
            // there, so that what it encloses, nothing, comes back.
            closed = path.isClosed();
            knots.push_back({L[0], L[0], L[0]});
        }
        n += WriteU16(closed ? 0 : 3);
        n += WriteU16(uint16_t(std::min<size_t>(knots.size(), 0xFFFF)));
        n += WriteU16(first ? combineOfKind(path.kind()) : 0xFFFF);
        n += WriteU16(!first ? 0 : path.isWindingFill() ? 2 : 1);
        n += WriteBytes(zeros, 18);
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
    // A page the reader put under the paths (or after a first addition)
    // goes back as what it came from: the initial-fill record, or nothing
    // under a first subtraction.
    size_t pageAt = 0;
    if (paths.size() >= 2 && paths[1] && isPageUnderAnAddition(*paths[1]))
        pageAt = 1;
    const VPath* page = pageAt < paths.size() ? paths[pageAt].get() : nullptr;
    if (page && !isStartingPage(*page, transform, width, height))
        page = nullptr;
    const bool allPixels = page && page->initialFill() == VPath::InitialFillEveryPixel;
    const size_t first = page && pageAt == 0 ? 1 : 0;
    // The fill-rule record holds no data (each subpath carries its rule).
    const uint8_t zeros[24] = {};
    uint64_t n = WriteU16(6);
    n += WriteBytes(zeros, 24);
    n += WriteU16(8);
    n += WriteU16(allPixels ? 1 : 0);
    n += WriteBytes(zeros, 22);
    for (size_t k = first; k < paths.size(); ++k) {
        if (page && k == pageAt)
            continue;
        VPath path = paths[k] ? VPath(*paths[k]) : VPath();
        path.transform(transform, false);
        n += WriteSubpath(path);
    }
    return n;
}

uint64_t PsdFileStruct::WritePathResources()
{
    uint64_t total = 0;
    uint16_t nextSaved = 2000;
    // The saved paths' resources are numbered 2000 to 2997: the paths past
    // them are named in one line, as are the names cut to a Pascal string.
    QStringList leftOut;
    for (const DocPath::ptr_t& path : pathsToWrite) {
        if (!path || !path->Data() || !path->Data()->paths || path->Data()->paths->empty())
            continue;
        const bool workPath = path->Id() == DocumentData::kWorkPathId;
        if (!workPath && nextSaved > 2997) {
            leftOut << visibleText(path->Name());
            continue;
        }
        WriteU32(fourCC("8BIM"));
        WriteU16(workPath ? 1025 : nextSaved++);
        uint64_t n = 6;
        if (workPath) {
            n += WriteU16(0);
        } else {
            // The Pascal string's length byte counts the name alone; a
            // pad byte after it makes the field's size even.
            const QByteArray name = MacRomanBytes(path->Name(), 255);
            if (MacRomanBytes(path->Name()).size() > name.size())
                saveNotes << QStringLiteral("the path '%1' is saved with the first 255 characters of its name: a "
                                            "PSD's path names are Pascal strings")
                                 .arg(visibleText(path->Name()));
            n += WriteU8(uint8_t(name.size()));
            n += WriteBytes(name.constData(), name.size());
            if (name.size() % 2 == 0)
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
    if (!leftOut.isEmpty())
        saveNotes << QStringLiteral("the %1 %2 %3 not saved: a PSD holds at most 998 saved paths")
                         .arg(QLatin1String(leftOut.size() == 1 ? "path" : "paths"),
                              QLatin1Char('\'') + leftOut.join(QStringLiteral("', '")) + QLatin1Char('\''),
                              QLatin1String(leftOut.size() == 1 ? "is" : "are"));
    return total;
}

} // namespace Pelor::Document::FileFormat
