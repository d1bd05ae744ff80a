#pragma once

// The picture of the signature panel: one picture fitted into the frame,
// loaded from disk by a double click and set back to the built-in logo by a
// right click (after a question). Pictures are held at about a quarter of a
// million pixels, and the last twenty loaded stay in a cache shared by every
// picker of the process, so switching between them decodes nothing.

#include <QFrame>
#include <QImage>
#include <QString>

namespace Pelor::GUI {

class PelorImage : public QFrame {
    Q_OBJECT
public:
    // The pixel budget of a held picture, and the count above which a
    // picture is reduced to it.
    static constexpr int kPixelBudget = 512 * 512;
    static constexpr int kReduceAbove = kPixelBudget * 9 / 4;

    explicit PelorImage(QWidget* parent = nullptr);
    ~PelorImage() override;

    // Loads a path or an "osfile://" location (an empty one opens the file
    // dialog). True when the picture was loaded; false when the placeholder
    // is shown instead (an unreadable file), or when nothing changed (another
    // scheme, a cancelled dialog).
    bool loadImage(const QString& location);
    // The location of the shown picture: "osfile://" and the path last
    // loaded, or the logo's after a reset.
    const QString& pictureUrl() const { return pictureUrl_; }
    const QString& picturePath() const { return picturePath_; }
    const QImage& currentImage() const { return currentImage_; }
    const QImage& displayImage() const { return displayImage_; }

    // Pictures held by the shared cache (for tests: its size and whether a
    // path is in it).
    static int cachedPictures();
    static bool isCached(const QString& path);

    // Why the last load showed the placeholder (the reader's words naming
    // the file); empty after a load that read its picture.
    const QString& loadFailure() const { return loadFailure_; }

signals:
    void imageChanged();
    // A file the user chose in the dialog does not read: `why` names it and
    // tells the cause. Emitted after imageChanged, once the placeholder shows.
    void chosenPictureUnread(const QString& why);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateDisplayImage();
    void commit(const QString& path);

    QImage currentImage_;
    QImage displayImage_;
    QImage defaultImage_;
    QString pictureUrl_;
    QString picturePath_;
    QString loadFailure_;
};

} // namespace Pelor::GUI
