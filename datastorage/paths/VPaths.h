#pragma once

// An ordered list of shared vector paths that together form one shape: each
// path joins the shape of the paths before it by its kind (added, subtracted,
// intersected or excluded).
//
// The list keeps one combined QPainterPath of the shape, built lazily and
// current while the serials of its paths' own painter-path caches are those
// it was built from; since a path drops or renews its cache on every change,
// a change of a member path is noticed without a notification.
//
// The list is a std::vector of shared paths: callers add, remove and reach
// paths through the vector operations. Copies share paths and combined cache;
// a list is detached through its SharedPtr before a change, and translate
// detaches member paths that other lists share. The combined cache is written
// inside const operations: one list is used by one thread at a time. A slot
// that holds no path counts as an empty path.

#include "datastorage/paths/VPath.h"

#include <vector>

namespace Pelor::DataStorage {

class VPaths : public RefCounted<MultiThreadedLocks>, public Tagged, public std::vector<VPath::shared_ptr_t> {
public:
    using shared_ptr_t = SharedPtr<VPaths, CloneViaCopyConstructor>;

    class sCache : public RefCounted<MultiThreadedLocks> {
    public:
        using shared_ptr_t = SharedPtr<sCache>;

        sCache();
        sCache(const sCache& other) = default;
        ~sCache() override;

        // Per path, in list order: the serial of its painter-path cache when
        // the combined path was built.
        std::vector<int> serials;
        // The combined shape.
        QPainterPath path;
        // The bounding rectangle of the combined shape.
        DRect bounds;
    };

    VPaths();
    // Shares every path and the combined cache; takes a new tag.
    VPaths(const VPaths& other);
    VPaths& operator=(const VPaths& other) = default;
    // Releases the combined cache, then the paths from the last to the first.
    ~VPaths() override;

    // The combined shape, rebuilt when it is not current. The reference stays
    // valid until the list or one of its paths changes.
    const sCache& cache() const;
    // Whether the combined cache exists and matches the paths' caches.
    bool isCacheCurrent() const;

    // With ignoreKinds, the union of the paths' bounding rectangles. Without,
    // the bounds of the combined shape, built only when a subtraction, an
    // intersection or an exclusion can change them; `combined` says whether
    // they were (such bounds hold to the flattening of the combination,
    // kCombinedBoundsTolerance, and move with the paths' position within it).
    DRect boundingRect(bool ignoreKinds, bool* combined = nullptr) const;
    static constexpr double kCombinedBoundsTolerance = 0.5;

    // Moves every path (copying paths that are shared first) and the combined
    // cache when it is current; offsets within eps of zero do nothing.
    void translate(const DPoint& offset);

private:
    mutable sCache::shared_ptr_t cacheRef_;
};

} // namespace Pelor::DataStorage
