#pragma once

// What one post-processing pipeline keeps between runs: each step's state
// (loaded pictures, rendered parts) and the texture-library archive model
// from which the canvas and frame steps load their pictures.
//
// An engine takes no lock: at most one pipeline runs on it at a time. A
// borrowing engine shares only the lender's archive model (which serialises
// its own reads); the lender must outlive it.

#include "filter/frames/FrameDispatch.h"
#include "filter/postart/PostAdjust.h"
#include "filter/postart/canvas/PostSurfEffect.h"
#include "filter/postart/signature/SignatureEffect.h"

#include <QString>

namespace Pelor {
class ZipModelTree;
}

class PostArtEngine {
public:
    PostArtEngine();
    // Borrows the lender's archive model; the states are new and empty.
    explicit PostArtEngine(PostArtEngine& lender);
    // Borrows an archive model (null: none); its owner must outlive it.
    explicit PostArtEngine(Pelor::ZipModelTree* borrowedLibrary);
    ~PostArtEngine();
    PostArtEngine(const PostArtEngine&) = delete;
    PostArtEngine& operator=(const PostArtEngine&) = delete;

    // Opens the texture library archive; false for an empty path or an
    // archive that does not open.
    bool openLibrary(const QString& path);

    bool borrowed = false;
    Pelor::ZipModelTree* library = nullptr;
    PostAdjustState adjustState;
    PostSignState signState;
    PostSurfState surfState;
    PostFrameState frameState;
};
