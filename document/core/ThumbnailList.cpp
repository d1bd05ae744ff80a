#include "document/core/ThumbnailList.h"

#include "cmm/planes/Thumbnail.h"

#include <algorithm>

namespace Pelor::Document {

namespace {

const QString kKeyText = QStringLiteral("Thumbnail");

int longerSide(const QImage& image)
{
    return std::max(image.width(), image.height());
}

} // namespace

void ThumbnailList::Set(const QImage& image, const QString& key)
{
    m_images.clear();
    if (image.isNull() && key.isEmpty())
        return;
    QImage stored = longerSide(image) > kStoredSide ? DataStorage::scaledToMaxSide(image, kStoredSide) : image;
    stored.setText(kKeyText, key);
    m_images.push_back(std::move(stored));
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
    for (const QImage& image : m_images) {
        if (image.isNull() || longerSide(image) == size) {
            out = image;
            return true;
        }
    }
    QImage scaled = DataStorage::scaledToMaxSide(m_images.front(), size);
    scaled.setText(kKeyText, m_images.front().text(kKeyText));
    m_images.push_back(scaled);
    out = std::move(scaled);
    return true;
}

QString ThumbnailList::Key() const
{
    return m_images.empty() ? QString() : m_images.front().text(kKeyText);
}

} // namespace Pelor::Document
