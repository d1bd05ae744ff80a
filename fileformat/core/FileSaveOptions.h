#pragma once

// The base of the save option sets: the reference-counted job record of one
// save. It says what the format can keep (m_capabilities, eFeature bits),
// what the user chose to keep (m_usedFeatures, eFeature bits) and what
// saving drops (m_lostFeatures, eLost bits), and carries the plane to write,
// its panel, the creating format and the output device.
//
// Feature to lost-bit pairs: Alpha 0x4 -> 0x2, Profile 0x8 -> 0x4, ExifIptc
// 0x10 -> 0x8, Layers 0x40, SpecialLayers 0x80, SmartObjects 0x100, Paths
// 0x200, AlphaChannels 0x400 (same values), OtherMetadata 0x800 -> 0x10.
// LostFeatures recomputes exactly those lost bits and keeps every other.
//
// A panel that no dialog has adopted (no parent) is deleted with the set.

#include "datastorage/core/RefCounted.h"
#include "datastorage/planes/PixelPlane.h"
#include "document/core/MetaData.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>

class QIODevice;

namespace Pelor::Document::FileFormat {

class FileFormatBase;

class FileSaveOptionsBase : public Pelor::RefCounted<Pelor::MultiThreadedLocks> {
public:
    // An empty section gives "FileOptions".
    FileSaveOptionsBase(FileFormatBase* format, uint32_t capabilities, uint32_t lost, const QString& section);
    ~FileSaveOptionsBase() override;

    void SetUsedAlpha(bool used);
    void SetUsedProfile(bool used);
    void SetUsedExif(bool used);
    void SetUsedLayers(bool used);
    void SetUsedDocPaths(bool used);
    void SetUsedAlphaChannels(bool used);
    void SetUsedOtherMetadata(bool used);

    // Sets each paired lost bit when the format can keep the feature and the
    // user does not, clears it otherwise; stores and returns the word.
    virtual uint32_t LostFeatures();

    uint32_t m_capabilities;
    uint32_t m_usedFeatures = 0;
    uint32_t m_lostFeatures;
    // The picture goes without a profile where the profile is kept: a grey
    // picture read from a file without one, whose greys every reader shows
    // as it shows such a file's (ConvertForSave; ProfileWritten).
    bool m_withoutProfile = false;
    QString m_section;
    DataStorage::PixelPlane m_plane;
    // The document's metadata to store with the plane; may be null.
    MetaData::ptr m_metadata;
    QPointer<QWidget> m_panel;
    FileFormatBase* m_format;
    QIODevice* m_device = nullptr;

private:
    void setUsed(uint32_t bit, bool used);
};

} // namespace Pelor::Document::FileFormat
