#pragma once

// The program's own layered format, ".pelor": whole documents (layer trees
// of groups and raster layers with masks, vector masks and blend settings,
// alpha channels, paths, metadata, the ICC profile) beside a flattened
// composite image and a small preview, in the block container of
// PelorContainer.h.
//
// Reading: LoadData gives every document of the file (the active one as
// the list's current entry); LoadPlane the composite with the active
// document's profile and metadata; LoadMetaInfo, GetImageInfo,
// GetThumbnailSizes and LoadThumbnail what their names say. Metadata gets
// "/STD" resolution defaults (72 dpi, unit 2) when the section is missing
// (LoadPlane always sets them), "Width" and "Height", and "/TMP/FileHints"
// "FileFormat" = "Pelor"; older guide values "GuidelinesHorz" and
// "GuidelinesVert" of "/PELOR" become one "Guidelines" value.
//
// Saving: PrepareDocumentForSave or SetPlaneForSave fills the save option
// set, Save writes the preview (lossy), the composite (the set's codec),
// the file metadata (without the Exif family), one document block per
// document and the tile pools to the set's device. The device should be a
// QSaveFile committed by the caller only after Save succeeded.
//
// Failures: every entry point returns false (GetThumbnailSizes an empty
// list) with the error text set; LoadData, LoadPlane and Save also log it.
// Each call builds its error text for itself: it is kept per thread
// (CallError) and published to the format's shared text under a lock, so
// concurrent calls on one format object never write one text at once and
// each caller can read the reason of its own call. Every reading entry point
// gives the damage it read past as its warnings (m_warnings, one line a
// repair; none after a clean read or a failure) and what it passed over that
// is no damage as its notes (m_notes: blocks of a later version), kept and
// published the same way (CallWarnings, CallNotes).
//
// Built and tested, but not registered with the product's format manager.

#include "fileformat/core/FileFormatBase.h"

#include <QStringList>

#include <mutex>

namespace Pelor::Document::FileFormat {

class FileFormatPelor : public FileFormatBase {
public:
    int ReservedA() override { return 0; }
    const char* Extension() override { return "pelor"; }
    const char* FilterText() override { return "PELOR Document (*.pelor)"; }
    bool Probe(QIODevice* device) override;
    int Capabilities() override { return 0x7FFFFFFF; }
    int FormatId() override { return 0; }

    bool LoadData(QIODevice* device, NamedDocumentList& documents, DataStorage::ProgressData* progress) override;
    bool LoadPlane(QIODevice* device, DataStorage::PixelPlane& plane, CMM::cProfile::ptr_t& profile,
                   MetaData::ptr& metadata, QImage* preview, DataStorage::ProgressData* progress) override;
    bool LoadMetaInfo(QIODevice* device, const MetaData::ptr& metadata) override;
    bool GetImageInfo(QIODevice* device, ImageInfo& info) override;
    QList<ISize> GetThumbnailSizes(QIODevice* device) override;
    bool LoadThumbnail(QIODevice* device, QImage& image, int largestSide,
                       DataStorage::ProgressData* progress) override;

    FileSaveOptionsPtr CreateSaveOptions(int model, int depth, const ISize& size, unsigned capabilities,
                                         unsigned lost, const QString& section) override;
    FileSaveOptionsPtr CreateSaveOptionsWithPanel(int model, int depth, const ISize& size, unsigned capabilities,
                                                  unsigned lost, const QString& section) override;
    void PrepareDocumentForSave(const FileSaveOptionsPtr& options, const NamedDocumentList& documents,
                                const DataStorage::PixelPlane& plane) override;
    void SetPlaneForSave(const FileSaveOptionsPtr& options, const DataStorage::PixelPlane& plane,
                         const CMM::cProfile::ptr_t& profile, const MetaData::ptr& metadata) override;
    bool Save(const FileSaveOptionsPtr& options, DataStorage::ProgressData* progress) override;

    // The error text of the last failed call on this object, read under the
    // lock.
    QString ErrorText() const;
    // The error text of the calling thread's last failed call on any native
    // format object.
    static QString CallError();
    // The warnings of the calling thread's last reading call.
    static QStringList CallWarnings();
    // Its notes: what it passed over that is no damage (m_notes).
    static QStringList CallNotes();

private:
    // Runs an entry point: a caught error becomes the error text, logged as
    // "FileFormatPelor::<operation>() : exception caught %s" when `logged`.
    bool guarded(const char* operation, bool logged, const std::function<bool()>& body);
    void setError(const QString& text);
    // The call's warnings and notes, published as m_warnings and m_notes.
    void setWarnings(const QStringList& lines, const QStringList& notes = {});

    mutable std::mutex m_errorLock;
};

} // namespace Pelor::Document::FileFormat
