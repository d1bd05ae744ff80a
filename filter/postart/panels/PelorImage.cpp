/*
 * Shows one picture scaled to fit a framed widget and keeps up to twenty recent pictures in a list
 * shared by the process. A load resolves its location to a path, tries the cache, then decodes and
 * shrinks the picture, or puts a placeholder in its place. Both outcomes end in commit(), which
 * records the path, refits the picture and emits the change signal; a reset does the same work
 * itself. The full held picture and its fitted copy are kept apart, so painting only draws and
 * resizing starts again from the held one.
 */
#include "filter/postart/panels/PelorImage.h"

#include "app/VisibleText.h"
#include "fileformat/FileFormatManager.h"
#include "filter/postart/library/LibraryImage.h"
#include "gui/PelorMessageBox.h"
#include "gui/style/StyleScaling.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <list>
#include <mutex>
#include <utility>

namespace Pelor::GUI {

namespace {

const QString kLogoPath = QStringLiteral(":/images/pelor-logo.png");
const QString kNotFoundPath = QStringLiteral(":/images/NotFound.png");
const QString kDiskScheme = QStringLiteral("osfile");
constexpr int kCacheCapacity = 20;

// Least recently used first; GUI thread only once made.
class PictureCache {
public:
    bool find(const QString& path, QImage& image)
    {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->first == path) {
                // Moves the node to the back, marking it most recently used; splice copies nothing
                // and keeps the iterator valid.
                entries_.splice(entries_.end(), entries_, it);
                image = entries_.back().second;
                return true;
            }
        }
        return false;
    }
    void insert(const QString& path, const QImage& image)
    {
        // An older entry for the path goes first, so reloading a picture in a full cache replaces
        // it instead of evicting another one.
        entries_.remove_if([&](const auto& e) { return e.first == path; });
        if (int(entries_.size()) >= kCacheCapacity)
            entries_.pop_front();
        // The deep copy gives the cache pixels of its own, shared with no widget.
        entries_.emplace_back(path, image.copy());
    }
    int size() const { return int(entries_.size()); }
    // Leaves the order alone, so asking does not protect an entry from eviction.
    bool contains(const QString& path) const
    {
        for (const auto& e : entries_)
            if (e.first == path)
                return true;
        return false;
    }

private:
    std::list<std::pair<QString, QImage>> entries_;
};

// The lock covers creation only, not later use of the list. The cache is never deleted, so its
// images are not destroyed during static teardown.
PictureCache& pictureCache()
{
    static std::mutex creation;
    static PictureCache* cache = nullptr;
    std::lock_guard<std::mutex> lock(creation);
    if (!cache)
        cache = new PictureCache;
    return *cache;
}

// The factor that brings w x h to the pixel budget, and a side scaled by it.
double budgetFactor(qint64 pixels)
{
    // The factor applies to both sides, so the pixel count changes by its square; hence the root.
    // For 4000 x 3000 it is sqrt(262144 / 12000000), about 0.148, giving 591 x 443.
    return std::sqrt(double(PelorImage::kPixelBudget) / double(pixels));
}
int scaledSide(int side, double t)
{
    return int(std::lround(side * t));
}

} // namespace

PelorImage::PelorImage(QWidget* parent)
    : QFrame(parent)
{
    // The tag is set before the copy so that both images carry it. If the logo does not load, the
    // images stay null and only the frame is painted.
    if (defaultImage_.load(kLogoPath)) {
        defaultImage_.setText(QStringLiteral("Url"), QStringLiteral("osfile://") + kLogoPath);
        currentImage_ = defaultImage_;
        pictureUrl_ = defaultImage_.text(QStringLiteral("Url"));
    }
}

PelorImage::~PelorImage() = default;

int PelorImage::cachedPictures()
{
    return pictureCache().size();
}

bool PelorImage::isCached(const QString& path)
{
    return pictureCache().contains(path);
}

bool PelorImage::loadImage(const QString& location)
{
    // Stays empty for an empty location, which skips the cache and leads to the file dialog below.
    QString path;
    if (!location.isEmpty()) {
        const QStringList parts = location.split(QStringLiteral("://"), Qt::KeepEmptyParts, Qt::CaseSensitive);
        if (parts.size() >= 2) {
            if (parts[0] != kDiskScheme)
                return false;
            path = parts[1];
        } else {
            path = location;
        }
        QImage cached;
        if (pictureCache().find(path, cached)) {
            qWarning("Cache thumnail copying: %s", qUtf8Printable(visibleText(path)));
            currentImage_ = cached;
            commit(path);
            return true;
        }
    }
    bool loaded = false;
    bool chosen = false;
    QString why;
    if (path.startsWith(QStringLiteral(":/")) && path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) {
        qWarning("Disk file loading (by Qt): %s", qUtf8Printable(visibleText(path)));
        loaded = currentImage_.load(path);
    } else {
        if (path.isEmpty()) {
            const QStringList parts = pictureUrl_.split(QStringLiteral("://"), Qt::KeepEmptyParts, Qt::CaseSensitive);
            // The dialog starts at the location shown now, falling back to the last path when
            // there is no disk location.
            const QString start = parts.size() >= 2 && parts[0] == kDiskScheme ? parts[1] : picturePath_;
            Pelor::Document::FileFormat::FileFormatManager manager;
            const QStringList files = manager.GetOpenFileNames(this, start, true, QString());
            window()->activateWindow();
            if (files.isEmpty())
                return false;
            path = files.first();
            chosen = true;
        }
        // The picture is decoded by the library's reader, which checks the
        // file and reduces very large pictures while decoding; then it is
        // brought to the pixel budget here.
        qWarning("Disk file loading: %s", qUtf8Printable(visibleText(path)));
        QImage image;
        // The explicit scheme makes even a name starting with "1-Classic" a disk location, so no
        // library model is needed. The reader leaves `image` alone on failure.
        if (loadImageByUrl(nullptr, QStringLiteral("osfile://") + path, image, PictureLimits(), &why)) {
            const qint64 pixels = qint64(image.width()) * image.height();
            // Pictures between the budget (262144 pixels) and this threshold (589824) are kept at
            // their size, which spares them a slight resampling.
            if (pixels > kReduceAbove) {
                const double t = budgetFactor(pixels);
                image = image.scaled(scaledSide(image.width(), t), scaledSide(image.height(), t), Qt::IgnoreAspectRatio,
                                     Qt::SmoothTransformation);
            }
            currentImage_ = image;
            loaded = true;
        }
    }
    if (loaded) {
        // Only pictures that were read are cached; after a failure the next attempt goes to the
        // file again.
        pictureCache().insert(path, currentImage_);
        why.clear();
    } else {
        currentImage_.load(kNotFoundPath);
    }
    // Set before commit(), whose signal may lead a listener to ask for the reason.
    loadFailure_ = why;
    commit(path);
    // The placeholder alone would leave the user guessing why the picture
    // chosen does not show.
    if (!loaded && chosen)
        emit chosenPictureUnread(why);
    return loaded;
}

// Runs for the placeholder too, so the recorded location is then that of the file that failed. The
// state and the fitted picture are complete before the signal goes out.
void PelorImage::commit(const QString& path)
{
    picturePath_ = path;
    pictureUrl_ = QStringLiteral("osfile://%1").arg(path);
    currentImage_.setText(QStringLiteral("Url"), pictureUrl_);
    setToolTip(path);
    updateDisplayImage();
    update();
    emit imageChanged();
}

void PelorImage::mousePressEvent(QMouseEvent* event)
{
    QFrame::mousePressEvent(event);
    // A plain left press is let through, leaving the double click free to open the dialog.
    const bool reset = (event->buttons() & Qt::RightButton) ||
                       ((event->buttons() & Qt::LeftButton) && (event->modifiers() & Qt::ControlModifier));
    // QImage compares contents, not text tags, so a loaded picture identical to the logo also
    // counts as already reset.
    if (!reset || currentImage_.isNull() || currentImage_ == defaultImage_)
        return;
    const int answer = WarningDlg::question(this, QCoreApplication::translate("Edgelune", "Texture will be clean, you certain?"),
                                            QCoreApplication::translate("Pelor::GUI::PelorImage", "Warning"));
    if (answer != 0x4000)
        return;
    // Done without commit(), which would show the logo's resource path as the tooltip.
    currentImage_ = defaultImage_;
    pictureUrl_ = defaultImage_.text(QStringLiteral("Url"));
    setToolTip(QString());
    updateDisplayImage();
    update();
    emit imageChanged();
}

void PelorImage::mouseDoubleClickEvent(QMouseEvent*)
{
    loadImage(QString());
}

// Must run after every change of the held picture or of the widget's size, since painting uses
// only its result.
void PelorImage::updateDisplayImage()
{
    if (currentImage_.isNull()) {
        displayImage_ = QImage();
        return;
    }
    QSize room = size();
    if (frameShape() != QFrame::NoFrame) {
        // Leaves room for the frame and a gap that grows with the interface scale, on both sides.
        const int inset = 2 * (frameWidth() + int(std::lround(Pelor::Style::uiScale())));
        room -= QSize(inset, inset);
    }
    const QSize picture = currentImage_.size();
    // Smaller pictures are shown at their own size, never enlarged.
    if (picture.width() <= room.width() && picture.height() <= room.height()) {
        displayImage_ = currentImage_;
        return;
    }
    // The tighter direction decides, keeping the proportions: a 400 x 300 picture in a 200 x 100
    // room takes min(0.5, 0.333) and becomes 133 x 100.
    const float factor = std::min(float(room.width()) / float(picture.width()),
                                  float(room.height()) / float(picture.height()));
    displayImage_ = currentImage_.scaled(int(std::lround(picture.width() * factor)),
                                         int(std::lround(picture.height() * factor)), Qt::IgnoreAspectRatio,
                                         Qt::SmoothTransformation);
}

void PelorImage::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    if (displayImage_.isNull())
        return;
    QPainter painter(this);
    QRect area = rect();
    if (frameShape() != QFrame::NoFrame) {
        const int w = frameWidth();
        area.adjust(w, w, -w, -w);
        // Keeps the picture from being drawn over the frame.
        painter.setClipRect(area);
    }
    const QPoint corner = area.topLeft() + QPoint((area.width() - displayImage_.width()) / 2,
                                                  (area.height() - displayImage_.height()) / 2);
    if (!isEnabled())
        painter.setOpacity(0.4);
    painter.drawImage(corner, displayImage_);
}

void PelorImage::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    updateDisplayImage();
}

} // namespace Pelor::GUI
