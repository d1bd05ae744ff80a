/*
 * Keeps ICC profiles in a table by name, fills it from the built-in profiles, the user's profile
 * files and an external list, and holds the working profile and ask settings. Instance makes the
 * one manager on first use, runs fill, and loads the display profiles once it is called on the
 * application's thread. Lookups pass through resolve, which turns a name into a table key,
 * directly or through the files that share a description. When AddProfile replaces a profile it
 * emits ProfileChanged, which is connected to the transform cache. The table is used under the
 * manager lock.
 */
#include "cmm/manager/ManagerProfile.h"
#include "cmm/manager/ManagerProfileReset.h"

#include "app/InterfaceHooks.h"
#include "app/Locations.h"
#include "app/PelorApplication.h"
#include "app/SettingsGroup.h"
#include "app/SettingsXML.h"
#include "app/VisibleText.h"
#include "cmm/core/Log.h"
#include "cmm/manager/ManagerLock.h"
#include "cmm/profile/BuiltinProfiles.h"
#include "cmm/profile/ProfileMatch.h"
#include "cmm/transform/ProfileUse.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QThread>
#include <QWidget>

#include <mutex>

namespace Pelor::DataStorage {

using CMM::cProfile;
using CMM::Sig;
using CMM::sCIExyY;

QRecursiveMutex& ManagerLock()
{
    // Recursive because locked methods call each other: Instance holds it while fill calls
    // AddProfile and ImportProfile, which lock it again.
    static QRecursiveMutex mutex;
    return mutex;
}

// Signatures other than these four, such as XYZ, give ColorSpace_Unknown. ColorSpace_Indexed is
// never returned, since no case stands for it.
int colorModelOf(uint32_t space)
{
    switch (space) {
    case Sig("GRAY"): return ColorSpace_Gray;
    case Sig("RGB "): return ColorSpace_RGB;
    case Sig("CMYK"): return ColorSpace_CMYK;
    case Sig("Lab "): return ColorSpace_LAB;
    default: return ColorSpace_Unknown;
    }
}

namespace {

// The single manager, destroyed at process exit.
struct Holder {
    cManagerCMM_Profile* manager = nullptr;
    bool destroyed = false;
    ~Holder()
    {
        QMutexLocker lock(&ManagerLock());
        delete manager;
        manager = nullptr;
        // Stays set for the rest of process exit, so a late Instance call returns null instead of
        // making a second manager.
        destroyed = true;
    }
};

Holder& holder()
{
    // Callers lock the manager lock before coming here, so the mutex is constructed first. Statics
    // are destroyed in reverse order, which keeps the mutex alive while ~Holder locks it.
    static Holder h;
    return h;
}

void notFound(const QString& what)
{
    if (CMM::logCategory().isCriticalEnabled())
        qCCritical(CMM::logCategory()) << "Profile:" << what << "not found\n";
}

// The hexadecimal identifier of a profile's bytes, which names its file's
// entry beside the description.
QString contentName(const cProfile& profile)
{
    const QByteArray bytes = profile.Serialized();
    // An ICC header alone takes 128 bytes. Shorter data gets no identifier, and the name
    // ImportProfile builds then ends at its "#".
    if (bytes.size() < 128)
        return QString();
    uint8_t id[16];
    CMM::ProfileDigest(bytes.constData(), bytes.size(), id);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(id), sizeof id).toHex());
}

cProfile::ptr_t grayProfile(float gamma, const char* description)
{
    sCIExyY white;
    CMM::WhitePointFromTemp(6504, white);
    CMM::cToneCurve curve;
    CMM::BuildParametricCurve(curve, 256, 1, &gamma);
    cProfile::ptr_t p = CMM::CreateGrayProfile(&white, &curve);
    p->SetText(Sig("desc"), QString::fromLatin1(description));
    return p;
}

// The flags of an "Ask" text; -1 when the text does not parse.
int parseAsk(const QString& text)
{
    // "Missing|Mismatches" gives 1 | 2 = 3, and one trailing bar is dropped, so "Missing|" gives
    // 1. An empty text splits into a single empty part, which is kept and makes the result -1.
    QStringList parts = text.split(QLatin1Char('|'));
    if (parts.size() > 1 && parts.last().isEmpty())
        parts.removeLast();
    int flags = 0;
    for (const QString& part : parts) {
        if (part == QLatin1String("Missing"))
            flags |= 1;
        else if (part == QLatin1String("Mismatches"))
            flags |= 2;
        else if (part == QLatin1String("MismatchesInGroup"))
            flags |= 4;
        else
            return -1;
    }
    return flags;
}

} // namespace

cManagerCMM_Profile* cManagerCMM_Profile::Instance()
{
    QMutexLocker lock(&ManagerLock());
    static std::once_flag types;
    // The signals carry these handles as arguments, and Qt can queue them to another thread only
    // when their types are registered under the names the signals use.
    std::call_once(types, [] {
        qRegisterMetaType<CMM::sCIELab>("Pelor::CMM::sCIELab");
        qRegisterMetaType<cProfile::ptr_t>("Pelor::CMM::cProfile::ptr_t");
        qRegisterMetaType<CMM::cXForm::ptr_t>("Pelor::CMM::cXForm::ptr_t");
    });
    Holder& h = holder();
    if (h.destroyed)
        return nullptr;
    if (!h.manager)
        h.manager = new cManagerCMM_Profile;
    cManagerCMM_Profile* m = h.manager;
    // The flag is set before the call: the lock is recursive, so an Instance call nested in fill
    // would otherwise start filling again.
    if (!m->filled_) {
        m->filled_ = true;
        m->fill();
    }
    // A first call from a worker thread, or before the application object exists, leaves the flag
    // unset, and a later call on the application's thread does the loading. Until then "*SCREEN0"
    // is not in the table.
    QCoreApplication* app = QCoreApplication::instance();
    if (!m->displaysLoaded_ && app && QThread::currentThread() == app->thread()) {
        m->displaysLoaded_ = true;
        m->LoadDisplayProfiles();
    }
    return m;
}

cManagerCMM_Profile::cManagerCMM_Profile()
{
    QMutexLocker lock(&ManagerLock());
    xforms_ = std::make_unique<cManagerCMM_XForm>();
    // Emitted on the thread the cache object lives in, ProfileChanged runs the slot before emit
    // returns; from another thread the call is queued.
    connect(this, &cManagerCMM_Profile::ProfileChanged, xforms_.get(), &cManagerCMM_XForm::ProfileChanged,
        Qt::AutoConnection);
}

cManagerCMM_Profile::~cManagerCMM_Profile() = default;

// Unlike ~Holder this leaves destroyed unset, so Instance makes a new manager. Pointers obtained
// from Instance earlier dangle afterwards.
void resetProfileManagerForTests()
{
    QMutexLocker lock(&ManagerLock());
    Holder& h = holder();
    delete h.manager;
    h.manager = nullptr;
}

// Runs once per manager, with the lock held by Instance. The settings come last because
// LoadSettings accepts a working profile only if its name already resolves in the table.
void cManagerCMM_Profile::fill()
{
    sCIExyY d50, d65;
    CMM::XYZToxyY(CMM::D50XYZ, d50);
    CMM::WhitePointFromTemp(6504, d65);
    const std::pair<const char*, cProfile::ptr_t> builtins[] = {
        {"*XYZ", CMM::CreateXYZProfile()},
        {"*sRGB", CMM::CreateSRGBProfile()},
        {"*CMYK", CMM::CreateDefaultCMYKProfile()},
        {"*Lab", CMM::CreateLabProfile(&d50)},
        {"*LabD65", CMM::CreateLabProfile(&d65)},
        {"*Gray_1.8", grayProfile(1.8f, "Gray Gamma 1.8")},
        {"*Gray_2.2", grayProfile(2.2f, "Gray Gamma 2.2")},
    };
    for (const auto& [name, profile] : builtins)
        if (profile)
            AddProfile(QString::fromLatin1(name), profile);

    // In the order of their paths, whatever order the folders list them in:
    // which file of a description is read first or last decides what its
    // names stand for (ManagerProfile.h).
    QStringList files =
        Locations::findFiles(Locations::UserPresets, QStringLiteral("/Profiles/*.icc"), Locations::ByPath);
    files.sort();
    // Kind 0 accepts a profile of any colour space.
    for (const QString& path : files)
        ImportProfile(path, QLatin1Char('+'), 0);

    const QString list = Locations::locate(Locations::UserPresets, QStringLiteral("/Profiles/external.db"));
    if (QFileInfo::exists(list)) {
        Pelor::SettingsXML xml(list, true);
        const Pelor::SettingsGroupRO group(&xml, QStringLiteral("profiles"));
        for (const QString& key : group.childKeys()) {
            const QString path = group.value(key).toString();
            // Listed files that no longer exist are skipped here without a message, while
            // ImportProfile would log them as not found.
            if (!path.isEmpty() && QFileInfo(path).isFile())
                ImportProfile(path, QLatin1Char(':'), 0);
        }
    }
    LoadSettings();
}

// Tries the name itself, then the first screen for an unknown screen name, then the "~" forms.
// Returns an empty handle when nothing matches.
cProfile::ptr_t cManagerCMM_Profile::GetProfile(const QString& name)
{
    QMutexLocker lock(&ManagerLock());
    if (name.isEmpty())
        return {};
    auto it = table_.constFind(resolve(name));
    if (it != table_.constEnd())
        return it->profile;
    // An unknown "*SCREEN3" is answered with the profile of "*SCREEN0". The test of the character
    // at index 7 excludes "*SCREEN0" itself, which would otherwise recurse without end when it is
    // missing.
    if (name.startsWith(QLatin1Char('*')) && name.contains(QLatin1String("*SCREEN"))
        && (name.size() <= 7 || name.at(7) != QLatin1Char('0')))
        return GetProfile(QStringLiteral("*SCREEN0"));
    if (!name.startsWith(QLatin1Char('~'))) {
        notFound(name);
        return {};
    }
    // "~Foo" means ":Foo" first, then the first "*" or "-" entry whose display name is Foo. The
    // map is ordered by key, so "*" entries are met before "-" ones. A miss is not logged.
    const QString text = name.mid(1);
    auto external = table_.constFind(resolve(QLatin1Char(':') + text));
    if (external != table_.constEnd())
        return external->profile;
    for (auto e = table_.constBegin(); e != table_.constEnd(); ++e)
        if ((e.key().startsWith(QLatin1Char('-')) || e.key().startsWith(QLatin1Char('*'))) && e->profile
            && e->profile->DisplayName() == text)
            return e->profile;
    return {};
}

void cManagerCMM_Profile::AddProfile(const QString& name, const cProfile::ptr_t& profile)
{
    QMutexLocker lock(&ManagerLock());
    auto it = table_.find(name);
    if (it == table_.end()) {
        table_.insert(name, Entry{profile, QString()});
        return;
    }
    // Setting the same profile again must not emit, or the cache would rebuild its transforms for
    // nothing.
    if (it->profile == profile)
        return;
    // The old handle is kept because the cache finds the affected transforms by comparing with it.
    // The table is updated before the signal, so a slot that looks the name up gets the new
    // profile.
    const cProfile::ptr_t old = it->profile;
    it->profile = profile;
    emit ProfileChanged(profile, old);
}

// Returns the name of the file's entry, or an empty string when the file is refused. The file is
// read before this method takes the lock.
QString cManagerCMM_Profile::ImportProfile(const QString& path, QChar prefix, int kind)
{
    if (path.isEmpty())
        return QString();
    cProfile::ptr_t profile(new cProfile);
    // A profile that loads without a tag its conversions need is refused
    // as one that does not load.
    if (!profile->LoadFromFile(path) || !CMM::InputProblem(*profile).isEmpty()) {
        notFound(path);
        return QString();
    }
    if (kind != 0 && colorModelOf(profile->colorSpace) != kind) {
        // Widgets may be used only on the application's thread, so elsewhere, or without a
        // QApplication, the refusal is logged instead of shown.
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (app && QThread::currentThread() == app->thread())
            Pelor::showMessageBox(QMessageBox::Critical, QCoreApplication::translate("Profiles", "Import profile"),
                                  QCoreApplication::translate("Profiles", "Incompatible profile color space"),
                                  QMessageBox::Ok, QApplication::activeWindow());
        else
            CMM::LogCritical("Import profile: incompatible profile color space");
        return QString();
    }
    const QString described = prefix + profile->DisplayName();
    QMutexLocker lock(&ManagerLock());
    Described& same = described_[described];
    QStringList& names = same.names;
    // The file read again, or another of the same colours, is the entry
    // it has; each becomes the one read last of its description.
    QString name;
    for (const QString& known : names)
        if (table_.value(known).sourcePath == path)
            name = known;
    // Runs only if no entry came from this path. Equal colours under the same description then
    // share the entry already there, and no second one is inserted.
    for (int i = 0; name.isEmpty() && i < names.size(); ++i) {
        const cProfile::ptr_t& other = table_.value(names[i]).profile;
        if (other && CMM::SameColors(*other, *profile))
            name = names[i];
    }
    if (name.isEmpty()) {
        name = described + QLatin1Char('#') + contentName(*profile);
        table_.insert(name, Entry{profile, path});
    }
    // The last name is the one resolve picks. With names A, B, reading A's file again gives B, A,
    // and the description alone then stands for A.
    names.removeAll(name);
    names.append(name);
    same.lastPath = path;
    return name;
}

// An exact table key wins over a description. The result is a key of the table or empty, so
// callers can look it up directly.
QString cManagerCMM_Profile::resolve(const QString& name) const
{
    QMutexLocker lock(&ManagerLock());
    if (table_.contains(name))
        return name;
    const auto it = described_.constFind(name);
    if (it == described_.constEnd() || it->names.isEmpty())
        return QString();
    const QString& chosen = it->names.last();
    // The name is marked before the log category is checked, so the message counts as told even
    // when logging is off.
    if (it->names.size() > 1 && !toldAmbiguous_.contains(name)) {
        toldAmbiguous_.insert(name);
        if (CMM::logCategory().isCriticalEnabled())
            qCCritical(CMM::logCategory()).noquote()
                << QStringLiteral("Profile: \"%1\" names %2 profiles of different colours; the one read last, "
                                  "from \"%3\", is used\n")
                       .arg(visibleText(name))
                       .arg(it->names.size())
                       .arg(visibleText(it->lastPath));
    }
    return chosen;
}

// Narrower than GetProfile: neither the fallback to "*SCREEN0" nor the "~" forms count here.
bool cManagerCMM_Profile::HasProfile(const QString& name) const
{
    QMutexLocker lock(&ManagerLock());
    return !name.isEmpty() && !resolve(name).isEmpty();
}

// The index must follow the order of slots_ in the header: RGB, CMYK, Gray. Indexed shares the RGB
// slot; -1 means no slot and must be checked before indexing.
int cManagerCMM_Profile::slotOf(int kind) const
{
    switch (kind) {
    case ColorSpace_RGB:
    case ColorSpace_Indexed: return 0;
    case ColorSpace_CMYK: return 1;
    case ColorSpace_Gray: return 2;
    default: return -1;
    }
}

QString cManagerCMM_Profile::WorkingProfileName(int kind) const
{
    QMutexLocker lock(&ManagerLock());
    if (kind == ColorSpace_LAB)
        return QStringLiteral("*LabD65");
    const int slot = slotOf(kind);
    return slot < 0 ? QString() : slots_[slot].name;
}

int cManagerCMM_Profile::workingAction(int kind) const
{
    QMutexLocker lock(&ManagerLock());
    const int slot = slotOf(kind);
    return slot < 0 ? 0 : slots_[slot].action;
}

QString cManagerCMM_Profile::DefaultProfileName(int kind)
{
    switch (kind) {
    case ColorSpace_Gray: return QStringLiteral("*Gray_2.2");
    case ColorSpace_RGB:
    case ColorSpace_Indexed: return QStringLiteral("*sRGB");
    case ColorSpace_CMYK: return QStringLiteral("*CMYK");
    case ColorSpace_LAB: return QStringLiteral("*LabD65");
    default: return QString();
    }
}

// A null widget, or a screen missing from Qt's list, gives "*SCREEN0"; the second screen in the
// list gives "*SCREEN1".
QString cManagerCMM_Profile::ScreenProfileName(const QWidget* widget)
{
    int number = -1;
    if (widget && widget->screen())
        number = QGuiApplication::screens().indexOf(widget->screen());
    return QStringLiteral("*SCREEN%1").arg(number < 0 ? 0 : number);
}

// Returns a copy, so the caller can walk it without the lock and does not see later changes.
QMap<QString, cManagerCMM_Profile::Entry> cManagerCMM_Profile::Table() const
{
    QMutexLocker lock(&ManagerLock());
    return table_;
}

void cManagerCMM_Profile::LoadSettings()
{
    auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    LoadSettings(app->settingsGroup(QStringLiteral("Profiles")));
}

void cManagerCMM_Profile::LoadSettings(const Pelor::SettingsGroupRO& profiles)
{
    QMutexLocker lock(&ManagerLock());
    xforms_->LoadSettings(profiles);
    const Pelor::SettingsGroupRO working(profiles, QStringLiteral("Working"));
    for (const QString& group : working.childGroups()) {
        int kind;
        if (group == QLatin1String("ColorSpace_Gray"))
            kind = ColorSpace_Gray;
        else if (group == QLatin1String("ColorSpace_RGB") || group == QLatin1String("ColorSpace_Indexed"))
            kind = ColorSpace_RGB;
        else if (group == QLatin1String("ColorSpace_CMYK"))
            kind = ColorSpace_CMYK;
        else
            continue;
        WorkingSlot& slot = slots_[slotOf(kind)];
        const Pelor::SettingsGroupRO sub(working, group);
        const QString key = sub.value(QStringLiteral("Key"), DefaultProfileName(kind)).toString();
        // The slot stores the full table key, so a setting of "+Foo" becomes "+Foo#" with its
        // identifier, and files imported later under that description do not change it. A name
        // that does not resolve leaves the slot as it was.
        const QString resolved = resolve(key);
        if (!resolved.isEmpty())
            slot.name = resolved;
        const QString action = sub.value(QStringLiteral("Action"), QStringLiteral("0")).toString();
        if (action == QLatin1String("PreserveEmbedded"))
            slot.action = 0;
        else if (action == QLatin1String("ConvertToWorking"))
            slot.action = 1;
    }
    const QVariant ask = working.value(QStringLiteral("Ask"));
    if (ask.isValid()) {
        const int flags = parseAsk(ask.toString());
        // Text that does not parse clears the flags, whereas a missing setting leaves them alone.
        askFlags_ = flags < 0 ? 0 : flags;
    }
    const QVariant last = profiles.value(QStringLiteral("LastDir"));
    if (last.isValid())
        lastDirectory_ = last.toString();
}

// Loads each active display's profile again. AddProfile reports the replaced ones, and the cached
// transforms that use them follow.
void cManagerCMM_Profile::NotifyDisplayChanged()
{
    LoadDisplayProfiles();
}

} // namespace Pelor::DataStorage
