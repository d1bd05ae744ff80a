/*
 * Keeps one base picture and builds scaled copies of it on demand. Set puts the base at the front,
 * and Get either finds a held copy or scales that front image, not an earlier copy, so scaling
 * losses do not add up. Every image carries the key as its text, so a new key has to go through
 * SetKey.
 */
#include "document/core/ThumbnailList.h"

#include "cmm/planes/Thumbnail.h"

#include <algorithm>

namespace Pelor::Document {

namespace ThumbnailListDetail {
namespace {

const QString kKeyText = QStringLiteral("Thumbnail");

int longerSide(const QImage& image)
{
    return std::max(image.width(), image.height());
}

} // namespace
} // namespace ThumbnailListDetail

void ThumbnailList::Set(const QImage& image, const QString& key)
{
    Clear();
    if (image.isNull() && key.isEmpty())
        return;
    m_key = key;
    QImage stored = ThumbnailListDetail::longerSide(image) > kStoredSide ? DataStorage::scaledToMaxSide(image, kStoredSide) : image;
    stored.setText(ThumbnailListDetail::kKeyText, key);
    m_images.push_back(std::move(stored));
}

void ThumbnailList::SetKey(const QString& key)
{
    if (m_images.empty())
        return;
    m_key = key;
    for (QImage& image : m_images)
        image.setText(ThumbnailListDetail::kKeyText, key);
}

bool ThumbnailList::Get(QImage& out, int size)
{
    if (m_images.empty()) {
        out = QImage();
        return false;
    }
    if (size < 0) {
        out = m_images.front();
        return true;
    }
    // A side of 0 would be scaled to 1 and never match: asked as 1.
    size = std::max(size, 1);
    // A stored image of 200 x 100 asked for 50 matches nothing on the first call; the scaled copy
    // is appended, and the next request for 50 ends in this loop.
    for (const QImage& image : m_images) {
        if (image.isNull() || ThumbnailListDetail::longerSide(image) == size) {
            out = image;
            return true;
        }
    }
    QImage scaled = DataStorage::scaledToMaxSide(m_images.front(), size);
    if (scaled.isNull()) {
        // Too large to allocate: nothing kept, so later sizes still work.
        out = QImage();
        return false;
    }
    scaled.setText(ThumbnailListDetail::kKeyText, m_key);
    m_images.push_back(scaled);
    out = std::move(scaled);
    return true;
}

} // namespace Pelor::Document
