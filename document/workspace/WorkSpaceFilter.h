#pragma once

// The objects that work on a workspace: a filter (one at a time, applying
// itself to the document) and a tool. Both are shared objects; the
// workspace holds the current one, attaches it to itself and passes it the
// change words it asks for.
//
// Filters are made by name only from the explicit registry of filter
// classes (RegisterWorkSpaceFilter), never from whatever type a document
// names.

#include "datastorage/core/RefCounted.h"

#include <QObject>
#include <QString>

#include <functional>

namespace Pelor {
class SettingsGroupRO;
class SettingsGroupRW;
} // namespace Pelor

namespace Pelor::Document {

class WorkSpace;

class WorkSpaceTool : public QObject, public RefCounted<MultiThreadedLocks> {
    Q_OBJECT
public:
    ~WorkSpaceTool() override = default;
    void release() const noexcept;

    virtual bool WantsBaseImage() const { return false; }
    virtual bool ShowsPaths() const { return false; }
    // Which change bits the tool wants while it is installed in a window.
    virtual int ChangeMask() const { return 0; }
    virtual void OnWorkSpaceChanges(int changes) { (void)changes; }
    virtual void Attach(WorkSpace* ws) { m_workSpace = ws; }
    virtual void Detach() { m_workSpace = nullptr; }

    WorkSpace* AttachedWorkSpace() const { return m_workSpace; }

private:
    WorkSpace* m_workSpace = nullptr;
};

class WorkSpaceFilter : public QObject, public RefCounted<MultiThreadedLocks> {
    Q_OBJECT
public:
    ~WorkSpaceFilter() override = default;
    void release() const noexcept;

    // The registered class name, and the text shown for it.
    virtual QString TypeName() const = 0;
    virtual QString DisplayName() const { return TypeName(); }
    // The sub-group of a parameter group that holds the filter's values.
    virtual QString ParamKey() const { return TypeName(); }
    virtual bool WorksOnSmartObjects() const { return true; }
    virtual bool ShowsPaths() const { return false; }
    virtual void OnWorkSpaceChanges(int changes) { (void)changes; }
    // Starts the filter's work on the workspace; a non-empty text is the
    // reason it cannot.
    virtual QString Start(WorkSpace* ws) { (void)ws; return QString(); }
    virtual void ReadParams(const SettingsGroupRO& group, bool automation) { (void)group; (void)automation; }
    virtual void WriteParams(SettingsGroupRW& group, int flags) const { (void)group; (void)flags; }
    // The view part's handler: the workspace attaches and detaches it.
    virtual void Attach(WorkSpace* ws) { m_workSpace = ws; }
    virtual void Detach() { m_workSpace = nullptr; }

    WorkSpace* AttachedWorkSpace() const { return m_workSpace; }
    bool automation = false;

private:
    WorkSpace* m_workSpace = nullptr;
};

using WorkSpaceFilterMaker = std::function<WorkSpaceFilter*()>;

// Adds a filter class to the registry under its class name (the last
// registration of a name wins).
void RegisterWorkSpaceFilter(const QString& className, WorkSpaceFilterMaker maker);
void UnregisterWorkSpaceFilter(const QString& className);
// A new filter of a registered class; null for any other name.
WorkSpaceFilter* MakeWorkSpaceFilter(const QString& className);

} // namespace Pelor::Document
