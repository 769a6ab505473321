/*
 * Maps live objects to their class names: registering adds an entry, the destroyed signal removes
 * it, and the tracker's destructor logs what is left. The installed tracker is held by a weak
 * static pointer, which does not keep it alive. One static mutex guards both that pointer and the
 * map.
 */
#include "qtqobjectstracker.h"

#include <QMutexLocker>
#include <map>
#include "qtapplogstream.h"

QWeakPointer<QtQObjectsTracker> QtQObjectsTracker::s_instance;
QMutex QtQObjectsTracker::s_mutex;

QtQObjectsTracker::QtQObjectsTracker(QObject* parent) : QObject(parent)
{
}

QtQObjectsTracker::~QtQObjectsTracker()
{
    verifyNoObjectsLeft();
}

QSharedPointer<QtQObjectsTracker> QtQObjectsTracker::instance()
{
    QMutexLocker lock(&s_mutex);
    return s_instance.toStrongRef();
}

void QtQObjectsTracker::setInstance(const QWeakPointer<QtQObjectsTracker>& tracker)
{
    QMutexLocker lock(&s_mutex);
    s_instance = tracker;
}

void QtQObjectsTracker::registerObject(QObject* obj, const char* name)
{
    if (!obj)
        return;
    {
        QMutexLocker lock(&s_mutex);
        m_objects.insert(obj, name);
    }
    // Direct, so the entry goes while the object is still being destroyed; a queued call could
    // come after a new object had taken the same address.
    connect(obj, &QObject::destroyed, this, &QtQObjectsTracker::onQObjectDestroyed, Qt::DirectConnection);
}

void QtQObjectsTracker::onQObjectDestroyed(QObject* o)
{
    // Fetched before the lock below, since instance() takes the same non-recursive mutex. It is
    // also released after that lock: were this the last reference, the destructor would need the
    // mutex.
    const auto tracker = instance();
    if (!tracker) {
        OMX_LOG_DEFAULT << "[QtQObjectsTracker]: WARNING: a monitored object outlived the tracker";
        return;
    }
    if (!o)
        o = sender();
    if (!o)
        return;
    QMutexLocker lock(&s_mutex);
    m_objects.remove(o);
}

void QtQObjectsTracker::verifyNoObjectsLeft()
{
    QMutexLocker lock(&s_mutex);
    if (m_objects.isEmpty())
        return;
    OMX_LOG_DEFAULT << "[QtQObjectsTracker]: WARNING: verifyNoObjectsLeft has failed:";
    // Grouped by pointer, not text; objects registered with the same name pointer share one line.
    std::map<const char*, int> counts;
    for (auto it = m_objects.cbegin(); it != m_objects.cend(); ++it)
        ++counts[it.value()];
    for (const auto& [name, count] : counts)
        OMX_LOG_DEFAULT << "[QtQObjectsTracker]: " << name << ": " << count << " object(s)";
}
