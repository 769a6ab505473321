/*
 * Turns file move calls into maps emitted through sendRequest, and turns the engine's event maps
 * back into signals. A request changes nothing here: m_pending is replaced whole, and only by a
 * downloadsWithFailedMove event.
 */
#include "remoteuimovedownloadsfilesmanager.h"

#include <QThread>

#include "errorfromvariant.h"
#include "remoteeventids.h"

RemoteUiMoveDownloadsFilesManager::RemoteUiMoveDownloadsFilesManager(QObject* parent)
    : AbstractUiMoveDownloadsFilesManager(parent)
{
}

void RemoteUiMoveDownloadsFilesManager::send(const QString& reason, qlonglong id, const QVariantHash& more)
{
    QVariantHash m = more;
    // The common keys go in after the copy of more, and insert replaces, so they win over equal
    // keys in it.
    m.insert(QStringLiteral("name"), name());
    m.insert(QStringLiteral("reason"), reason);
    m.insert(QStringLiteral("id"), id);
    emit sendRequest(m);
}

void RemoteUiMoveDownloadsFilesManager::moveFiles(qlonglong downloadId, QString newDstPath)
{
    send(QStringLiteral("moveFiles"), downloadId, {{QStringLiteral("path"), newDstPath}});
}

void RemoteUiMoveDownloadsFilesManager::abortMove(qlonglong downloadId)
{
    send(QStringLiteral("abortMove"), downloadId);
}

void RemoteUiMoveDownloadsFilesManager::retryFailedMove(qlonglong downloadId)
{
    send(QStringLiteral("retryFailedMove"), downloadId);
}

void RemoteUiMoveDownloadsFilesManager::processResponse(const QVariantHash& hash)
{
    // A call from another thread is queued to this object's own, so m_pending is written there and
    // the signals leave from there.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "processResponse", Qt::QueuedConnection, Q_ARG(QVariantHash, hash));
        return;
    }
    const QString reason = hash.value(QStringLiteral("reason")).toString();
    if (reason == QLatin1String("moveFinished")) {
        emitMoveFinished(hash.value(QStringLiteral("id")).toLongLong(),
                         errorFromVariant(hash.value(QStringLiteral("error"))));
    } else if (reason == QLatin1String("downloadsWithFailedMove")) {
        QList<double> pending;
        // The getter's element type is double, hence the conversion. Ids {5, "x", 7} end as 5 and
        // 7.
        for (qint64 id : readEventDownloadIds(hash.value(QStringLiteral("ids")), "RemoteUiMoveDownloadsFilesManager"))
            pending.append(double(id));
        m_pending = pending;
        emit pendingDownloadsIdsWithFailedMoveChanged();
    }
}
