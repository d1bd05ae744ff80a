/*
 * Hands out the scene graph for a workspace through a replaceable factory shared by the whole
 * process, kept behind one mutex; an empty factory, or one that answers null, leads to a
 * cSceneGraph.
 */
#include "document/workspace/SceneGraphInterface.h"

#include "document/scenegraph/SceneGraph.h"

#include <mutex>

namespace Pelor::Document::Detail {

namespace SceneGraphDetail {
namespace {

std::mutex& factoryLock()
{
    static std::mutex lock;
    return lock;
}

SceneGraphFactory& factory()
{
    static SceneGraphFactory made;
    return made;
}

} // namespace
} // namespace SceneGraphDetail

SceneGraphFactory SetSceneGraphFactory(SceneGraphFactory made)
{
    std::lock_guard lock(SceneGraphDetail::factoryLock());
    SceneGraphFactory before = std::move(SceneGraphDetail::factory());
    SceneGraphDetail::factory() = std::move(made);
    return before;
}

std::unique_ptr<ISceneGraph> CreateSceneGraph(QThread::Priority priority, bool withThumbnails)
{
    SceneGraphFactory made;
    {
        // The factory is copied under the lock and called after it, so a factory that itself calls
        // SetSceneGraphFactory cannot deadlock.
        std::lock_guard lock(SceneGraphDetail::factoryLock());
        made = SceneGraphDetail::factory();
    }
    if (made)
        if (std::unique_ptr<ISceneGraph> graph = made(priority, withThumbnails))
            return graph;
    return std::make_unique<cSceneGraph>(withThumbnails, priority);
}

} // namespace Pelor::Document::Detail
