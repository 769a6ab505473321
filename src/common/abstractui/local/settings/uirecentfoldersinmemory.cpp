/*
 * Keeps a most-recent-first list of folders, changed in the object's own thread and readable from
 * others. A change asked for elsewhere is queued and runs the same method again there. listChanged
 * is emitted after the mutex is released: the mutex is not recursive, so a directly connected slot
 * that calls list() would otherwise deadlock.
 */
#include "settings/uirecentfoldersinmemory.h"

#include <QMutexLocker>
#include <QThread>

UiRecentFoldersInMemory::UiRecentFoldersInMemory(QStringList list, QObject* parent)
    : AbstractUiRecentFolders(parent), m_list(std::move(list))
{
}

UiRecentFoldersInMemory::~UiRecentFoldersInMemory() = default;

QStringList UiRecentFoldersInMemory::list() const
{
    QMutexLocker lock(&m_mutex);
    return m_list;
}

// True means the call was queued and the caller must return at once. The method is looked up by
// name at run time, so it must stay a slot or invokable taking one QString.
bool UiRecentFoldersInMemory::repostedToOwnThread(const char* method, const QString& folder)
{
    if (QThread::currentThread() == thread())
        return false;
    QMetaObject::invokeMethod(this, method, Qt::QueuedConnection, Q_ARG(QString, folder));
    return true;
}

void UiRecentFoldersInMemory::setList(QStringList list)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, list] { setList(list); }, Qt::QueuedConnection);
        return;
    }
    {
        QMutexLocker lock(&m_mutex);
        if (m_list == list)
            return;
        m_list = std::move(list);
    }
    emit listChanged();
}

void UiRecentFoldersInMemory::onUserChosenFolder(QString folder)
{
    if (repostedToOwnThread("onUserChosenFolder", folder) || folder.isEmpty())
        return;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_list.isEmpty() && m_list.first() == folder)
            return;
        m_list.removeOne(folder);
        // Room is made before the prepend: with 15 entries and a new folder, those from index 14
        // on go, 14 stay, and the prepend makes 15.
        if (m_list.size() >= Limit)
            m_list.erase(m_list.begin() + (Limit - 1), m_list.end());
        m_list.prepend(folder);
    }
    emit listChanged();
}

void UiRecentFoldersInMemory::removeFolder(QString folder)
{
    if (repostedToOwnThread("removeFolder", folder))
        return;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_list.removeOne(folder))
            return;
    }
    emit listChanged();
}
