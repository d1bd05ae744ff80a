#pragma once
// The process-wide registry of ICC profiles by name: the built-in profiles,
// the user's profile files, the external profile list and the display
// profiles; the working and default profile names of each colour kind; and
// the owner of the transform cache.
//
// Names: "*" built-in and display profiles, "+" the user's files, ":" the
// external list, "-" names that other parts register; "~" followed by a
// display name is a lookup form only.
//
// A file's profile is named by its prefix, its description and "#" with the
// hexadecimal identifier of its bytes (ProfileDigest), so that files of one
// description are each a profile of their own under a name that other files
// do not change; files of one description whose colours are one
// (CMM::SameColors) are one profile, the first file read. The prefix and the
// description alone, the name earlier versions gave (and settings hold),
// still name the profile: when files of different colours share it, the one
// read last (as those versions let the last file replace the others; the
// folder's files are read in the order of their paths), and a message once
// says so.

#include "cmm/manager/ManagerXForm.h"
#include "cmm/profile/Profile.h"

#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

class QWidget;

namespace Pelor {
class SettingsGroupRO;
}

namespace Pelor::DataStorage {

enum ColorSpaceKind : int {
    ColorSpace_Unknown = 0,
    ColorSpace_Gray = 1,
    ColorSpace_RGB = 2,
    ColorSpace_CMYK = 3,
    ColorSpace_LAB = 4,
    ColorSpace_Indexed = 5,
    ColorSpace_Count = 6,
};

// The colour kind of an ICC colour-space signature.
int colorModelOf(uint32_t colorSpace);

class cManagerCMM_Profile : public QObject {
    Q_OBJECT
public:
    struct Entry {
        CMM::cProfile::ptr_t profile;
        QString sourcePath;
    };

    // The one manager, created and filled on first use; null once destroyed
    // at process exit.
    static cManagerCMM_Profile* Instance();

    CMM::cProfile::ptr_t GetProfile(const QString& name);
    void AddProfile(const QString& name, const CMM::cProfile::ptr_t& profile);
    QString ImportProfile(const QString& path, QChar prefix, int kind);
    bool HasProfile(const QString& name) const;
    QString WorkingProfileName(int kind) const;
    static QString DefaultProfileName(int kind);
    static QString ScreenProfileName(const QWidget* widget);
    cManagerCMM_XForm* XFormManager() const { return xforms_.get(); }

    // Reads the "Profiles" group of the application's settings (or the
    // given group) after letting the transform manager read its own.
    void LoadSettings();
    void LoadSettings(const Pelor::SettingsGroupRO& profiles);

    int askFlags() const { return askFlags_; }
    int workingAction(int kind) const;
    QString lastDirectory() const { return lastDirectory_; }
    QMap<QString, Entry> Table() const;

    ~cManagerCMM_Profile() override;

public slots:
    void NotifyDisplayChanged();

signals:
    void ProfileChanged(Pelor::CMM::cProfile::ptr_t rNewProfile, Pelor::CMM::cProfile::ptr_t rOldProfile);

private:
    cManagerCMM_Profile();
    void fill();
    void LoadDisplayProfiles();
    int slotOf(int kind) const;
    // The name of the table's entry a name stands for (itself, or the entry
    // of a file that the prefix and description alone name); empty for none.
    QString resolve(const QString& name) const;

    struct WorkingSlot {
        int kind;
        QString name;
        int action;
    };

    QMap<QString, Entry> table_;
    // The names of the files' entries by prefix and description, the entry
    // read last at the end, and the file read last; and the names of that
    // form already told to stand for more than one profile.
    struct Described {
        QStringList names;
        QString lastPath;
    };
    QMap<QString, Described> described_;
    mutable QSet<QString> toldAmbiguous_;
    WorkingSlot slots_[3] = {
        {ColorSpace_RGB, QStringLiteral("*sRGB"), 0},
        {ColorSpace_CMYK, QStringLiteral("*CMYK"), 0},
        {ColorSpace_Gray, QStringLiteral("*Gray_2.2"), 0},
    };
    int askFlags_ = 0;
    QString lastDirectory_;
    std::unique_ptr<cManagerCMM_XForm> xforms_;
    bool filled_ = false;
    bool displaysLoaded_ = false;
};

} // namespace Pelor::DataStorage

Q_DECLARE_METATYPE(Pelor::CMM::sCIELab)
