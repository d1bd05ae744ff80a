#pragma once

// One picture of the texture library: its entry name inside the archive
// (folder components separated by "/", the suffix saying how it is encoded)
// and the picture itself.

#include <QImage>
#include <QString>

namespace Pelor::TextureLib {

struct LibraryPicture {
    QString entry;       // e.g. "3-Surface/001.jpg"
    QString description; // what it shows, in words, for readers of the generator
    QImage image;
};

} // namespace Pelor::TextureLib
