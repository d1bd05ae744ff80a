#pragma once

// The thumbnails of one document object (a layer, its mask, an alpha
// channel, a path): the stored image first, at most 256 pixels on its longer
// side and carrying its version key in the text "Thumbnail", then the copies
// scaled to the sizes that views have asked for, each made once and kept.

#include <QImage>
#include <QString>

#include <vector>

namespace Pelor::Document {

class ThumbnailList {
public:
    static constexpr int kStoredSide = 256;

    // Empties the list; then, unless the image is null and the key empty,
    // stores the image (scaled to a longer side of 256 when larger) with the
    // key as its "Thumbnail" text.
    void Set(const QImage& image, const QString& key);
    void Clear()
    {
        m_images.clear();
        m_key.clear();
    }

    // The image whose longer side is `size` (at least 1): a negative size
    // gives the stored image; a null image met on the way is answered as it
    // is; a size not yet held is scaled from the stored image, given its key
    // and kept. False, with `out` a null image, when the list is empty or the
    // scaled copy cannot be made.
    bool Get(QImage& out, int size);

    // The key stored with the image (also for a stored null image, which
    // cannot carry a text); empty when there is none.
    QString Key() const { return m_images.empty() ? QString() : m_key; }

    bool IsEmpty() const { return m_images.empty(); }
    // Gives every stored image the key (nothing for an empty list).
    void SetKey(const QString& key);
    const std::vector<QImage>& Images() const { return m_images; }

private:
    std::vector<QImage> m_images;
    QString m_key;
};

} // namespace Pelor::Document
