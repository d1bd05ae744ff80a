#pragma once

// The process-wide catalogue of 3D lookup tables: every ".cube" and ".3dl"
// file of two "LUTs" folders, the shared one (installed tables, read-only,
// named with a leading ".") and the user's (imported, saved and created
// tables, named by their file name), one parameter set per table, the table
// read on first use. Also the readers and writers of the two file formats.
//
// Names come from documents, presets and imports: after the one leading "."
// of a shared table, a name must be a single path component that does not
// begin with "." (ValidName); other names are refused and logged, never
// joined to a folder.

#include "document/adjustments/LUT3D.h"

#include <QImage>
#include <QMap>
#include <QString>

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class QIODevice;

namespace Pelor::Document {

class LUT3DLibrary {
public:
    using sParams = Adjustment_LUT3D::sParams;
    using Entry = std::shared_ptr<sParams>;

    // A library over two folders (scanned now, shared first); the
    // instance's folders are the "LUTs" folders of the presets locations.
    LUT3DLibrary(const QString& userFolder, const QString& sharedFolder);

    // The instance, made on first use; null once the process has destroyed
    // it.
    static LUT3DLibrary* Instance();

    int Revision() const;
    // The file of a library name; empty for an empty or refused name.
    QString PathOf(const QString& name) const;
    // Gives the parameters their table: kept when it has data, else the
    // entry of their name (its file read once) copied into them. True when
    // the parameters' table has data.
    bool Load(sParams& params);
    // Writes the parameters as a table of the user folder under their name
    // and registers it; refuses shared, invalid and (with mustBeNew) taken
    // names.
    bool Save(const sParams& params, bool mustBeNew);
    // Registers a copy of the parameters (sharing the table) unless the name
    // exists or is refused.
    bool Add(const sParams& params);
    // Registers a file of the user folder by name, unloaded.
    bool AddFile(const QString& name);
    // Removes a user table: its entry and its file.
    bool Remove(const QString& name);
    // The entries in name order.
    std::vector<std::pair<QString, Entry>> Entries() const;

    QString UserFolder() const { return m_user; }
    QString SharedFolder() const { return m_shared; }

    // A name the library accepts: an optional leading ".", then one path
    // component with no separator, no NUL and no leading ".".
    static bool ValidName(const QString& name);

    // The static forms, on the instance; false, empty or 0 without it.
    static bool LoadTable(sParams& params);

    // ---- Files ----

    // Reads a ".cube" or ".3dl" file (chosen by the ending, without regard
    // to case) into params: a new table and the file's texts; the name is
    // kept. On failure params holds an empty table whose ErrorText says
    // why, and the result is false.
    static bool ReadFile(const QString& path, sParams& params);
    // The readers on an open device; "cube" or "3dl" style by flag.
    static bool ReadDevice(QIODevice& device, bool cube, sParams& params);
    // Writes the table text through a save-file: an existing file is
    // replaced only when the whole text was written.
    static bool WriteFile(const sParams& params, const QString& path);
    static bool WriteCube(QIODevice& device, const sParams& params);
    static bool Write3dl(QIODevice& device, const sParams& params);

    // The Hald image of level L (2..16) for a grid of n = L * L points a
    // side: L^3 x L^3 RGB pixels, red fastest, then green, then blue; the
    // grid's values when the table has a valid grid of n, else the
    // identity. The 1D stage is never applied. Null for other levels.
    static QImage MakeHaldImage(const cLUT_1D3_3D* table, int level);
    // The image as PNG through a save-file.
    static bool WriteHaldImage(const QImage& image, const QString& path);

private:
    void ScanFolder(bool shared);

    QString m_user, m_shared;
    mutable std::mutex m_mutex;
    QMap<QString, Entry> m_map;
    int m_revision = 1;
};

} // namespace Pelor::Document
