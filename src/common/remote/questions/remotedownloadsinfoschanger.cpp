/*
 * Hands out changers for single downloads and gathers their messages into one sendRequest signal,
 * to which it adds its own message for reordering. The table of changers holds weak references
 * under a mutex, so callers alone keep a changer alive.
 */
#include "remotedownloadsinfoschanger.h"

#include <QMutexLocker>
#include <QThread>

#include "app/qt/qtqobjectstracker.h"
#include "idstovariantlist.h"
#include "qt/socket/qtthreadawaredeleter.h"
#include "remotedownloadinfochanger.h"

RemoteDownloadsInfosChanger::RemoteDownloadsInfosChanger(QObject* parent) : AbstractDownloadsInfosChanger(parent)
{
}

QSharedPointer<AbstractDownloadInfoChanger> RemoteDownloadsInfosChanger::downloadInfoChanger(qint64 id)
{
    {
        QMutexLocker lock(&m_mutex);
        // An entry whose changer is gone yields null here, just like an unknown id, and the insert
        // below then replaces it.
        if (auto alive = m_changers.value(id).toStrongRef())
            return alive;
    }
    auto changer = QtThreadAwareDeleter::share(trackQObject(new RemoteDownloadInfoChanger(id)));
    // A new object belongs to the thread that creates it, and only that thread may move it away,
    // so the move is made here, before the changer is handed out.
    if (changer->thread() != thread())
        changer->moveToThread(thread());
    {
        QMutexLocker lock(&m_mutex);
        m_changers.insert(id, changer);
    }
    connect(changer.data(), &RemoteDownloadInfoChanger::sendRequest, this, &RemoteDownloadsInfosChanger::sendRequest);
    return changer;
}

void RemoteDownloadsInfosChanger::setDownloadsOrder(QList<qint64> ids, QList<qint64> orders)
{
    // Sent as given: the engine's changer refuses lists of unequal lengths.
    emit sendRequest({{QStringLiteral("name"), QStringLiteral("downloadsInfosChanger")},
                      {QStringLiteral("reason"), QStringLiteral("changeOrders")},
                      {QStringLiteral("ids"), idsToVariantList(ids)},
                      {QStringLiteral("orders"), idsToVariantList(orders)}});
}

void RemoteDownloadsInfosChanger::processResponse(QVariantHash hash)
{
    bool ok = false;
    const qint64 id = hash.value(QStringLiteral("id")).toLongLong(&ok);
    if (!ok)
        return;
    QSharedPointer<RemoteDownloadInfoChanger> changer;
    {
        QMutexLocker lock(&m_mutex);
        // The strong reference keeps the changer alive through the call below, which runs after
        // the mutex is released.
        changer = m_changers.value(id).toStrongRef();
    }
    if (changer)
        changer->processResponse(hash);
}
