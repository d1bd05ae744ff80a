/*
 * Builds the engine around one archive model that it either owns or borrows; the borrowed flag
 * decides whether the destructor frees it.
 */
#include "filter/postart/PostArtEngine.h"

#include "fileformat/zip/ZipModelTree.h"

PostArtEngine::PostArtEngine() : library(new Pelor::ZipModelTree(nullptr)) {}

PostArtEngine::PostArtEngine(PostArtEngine& lender) : borrowed(true), library(lender.library) {}

PostArtEngine::PostArtEngine(Pelor::ZipModelTree* borrowedLibrary) : borrowed(true), library(borrowedLibrary) {}

PostArtEngine::~PostArtEngine()
{
    if (!borrowed)
        delete library;
}

bool PostArtEngine::openLibrary(const QString& path)
{
    // A borrowed null library also ends here.
    if (path.isEmpty() || !library)
        return false;
    return library->OpenArchive(path);
}
