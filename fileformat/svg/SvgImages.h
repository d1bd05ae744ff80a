#pragma once

// The reading side of SVG images: a device that decodes base64 text on the
// fly from a character source, and the rule for linked picture files.
//
// The device ends where the text does: at its end, at "=" or at any other
// character outside the alphabet (blanks are skipped); a last group of two
// or three characters gives one or two bytes, so reads past the data are
// short, never padded. Seeking backwards opens the source again.

#include "fileformat/svg/SvgXml.h"

#include <QIODevice>
#include <QString>

#include <functional>
#include <memory>

namespace Pelor::Document::FileFormat {

class ImageData : public QIODevice {
public:
    using Opener = std::function<std::unique_ptr<DataSource>()>;

    // The opener gives the source positioned at the first base64 character;
    // encodedLength is the text's length in characters (for size).
    ImageData(Opener opener, int64_t encodedLength);
    ~ImageData() override;

    bool isSequential() const override { return false; }
    qint64 size() const override;
    bool seek(qint64 position) override;
    bool atEnd() const override;

protected:
    qint64 readData(char* data, qint64 count) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    bool fillGroup();

    Opener m_opener;
    std::unique_ptr<DataSource> m_source;
    int64_t m_encodedLength = 0;
    uint32_t m_bits = 0;
    int m_pending = 0;
    bool m_ended = false;
};

// The picture file a reference of an SVG file read from a QFile may open:
// the reference taken in the SVG file's folder (backslashes as slashes,
// "file://" dropped), else its last component there; only an existing
// regular file whose canonical path lies inside that folder, within the
// size limit. Empty otherwise (and for any other device).
QString SvgLinkedImagePath(QIODevice* svgDevice, const QByteArray& reference);

} // namespace Pelor::Document::FileFormat
