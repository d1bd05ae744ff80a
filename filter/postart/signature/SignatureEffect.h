#pragma once

// The signature step of the post-processing pipeline: loads the picture of a
// picture signature, renders the signature once into a cached plane, converts
// it to the painting's format and profile, and blends it onto the picture.
// Only a change of the signature's look renders again; moving it or changing
// its opacity only repeats the blend; a new target format or profile only
// repeats the conversion; the picture is read again only when its location
// changes.

#include "app/Geometry.h"
#include "datastorage/planes/PixelPlane.h"
#include "filter/postart/PostSignOptions.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <cstdint>

namespace Pelor::DataStorage {
class ProgressData;
}

// The fields of PostSignOptions that the rendered signature depends on.
struct PostSignLook {
    bool useImage = false;
    QString fontFamily;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int32_t fontSize = 0;
    int32_t stretch = 0;
    QColor textColor = QColor(0, 0, 0, 0);
    QColor outlineColor = QColor(0, 0, 0, 0);
    QString text;
    bool outline = false;
    int32_t outlineSize = 0;
    int32_t imageScale = 0;
    int32_t imageTurn = 0;
    bool grayscale = false;
    QString imageUrl;

    static PostSignLook of(const PostSignOptions& options);
    // Whether a signature rendered from this look serves the options: the
    // same kind, and the same text fields for a text or the same picture
    // fields for a picture.
    bool serves(const PostSignOptions& options) const;
};

// The signature step's cache, one per pipeline engine, used by one run at a
// time.
struct PostSignState {
    QImage picture;     // the last picture loaded for a picture signature
    QString pictureUrl; // the location that picture records ("Url" text)
    Pelor::DataStorage::PixelPlane signPlane;     // Blue, Green, Red, Alpha bytes, no profile
    Pelor::DataStorage::PixelPlane convertedSign; // signPlane in the target's format and profile, with alpha
    PostSignLook builtLook;                       // what signPlane was rendered from
    QString failure; // why the last call failed, in the user's words, when it is known

    PostSignState();
};

// Signs the preview in place. The area (bottom-right exclusive) is the part
// of the picture the target holds; the signature is placed against
// frameSize, the whole picture, less the edge inset (x at the left and the
// right, y at the top and the bottom: the depth of a frame that will lie
// over the edges). True when done, when the
// signature is off or when it falls outside the area; false on failure or
// cancellation.
bool PostSignMakePreview(PostSignState& state, const PostSignOptions& options, const Pelor::IPoint& areaTopLeft,
                         const Pelor::IPoint& areaBottomRight, const Pelor::ISize& frameSize,
                         Pelor::DataStorage::PixelPlane& target, Pelor::DataStorage::ProgressData* progress,
                         Pelor::IPoint edgeInset = Pelor::IPoint());

// Signs the result: the area is copied from source to destination (when they
// are different planes) and the signature, placed against the source's size
// less the edge inset, blended into the destination. Nothing is written when
// the picture cannot be loaded or the signature cannot be rendered.
bool PostSignMakeResult(PostSignState& state, const PostSignOptions& options, const Pelor::IPoint& areaTopLeft,
                        const Pelor::IPoint& areaBottomRight, const Pelor::DataStorage::PixelPlane& source,
                        Pelor::DataStorage::PixelPlane& destination, Pelor::DataStorage::ProgressData* progress,
                        Pelor::IPoint edgeInset = Pelor::IPoint());
