#include "filter/postart/PostArtEngine.h"

PostArtEngine::PostArtEngine() = default;

PostArtEngine::PostArtEngine(PostArtEngine& lender) : borrowed(true), library(lender.library) {}

PostArtEngine::~PostArtEngine() = default;

bool PostArtEngine::openLibrary(const QString& path)
{
    if (path.isEmpty() || !library)
        return false;
    return false;
}
