/*
 * Forwards move, abort and retry requests to the engine and reports finished moves and the set of
 * failed ones. Requests name a download by "id", and moveFinished carries the same id back. The
 * failed ids are always sent as a full list, both on a change and on connect, so a peer replaces
 * its list and needs no history.
 */
#include "lxipcuimovedownloadsfilesmanagerserver.h"

#include "app/qt/abstracterrorkeyvalue.h"
#include "files/abstractuimovedownloadsfilesmanager.h"

LxIpcUiMoveDownloadsFilesManagerServer::LxIpcUiMoveDownloadsFilesManagerServer(
    QSharedPointer<AbstractUiMoveDownloadsFilesManager> engine, QObject* parent)
    : QtAbstractLxIpcPart(parent), m_engine(std::move(engine))
{
    using Self = LxIpcUiMoveDownloadsFilesManagerServer;
    connect(m_engine.data(), &AbstractUiMoveDownloadsFilesManager::moveFinished_nonQml, this, &Self::onMoveFinished);
    connect(m_engine.data(), &AbstractUiMoveDownloadsFilesManager::pendingDownloadsIdsWithFailedMoveChanged, this,
            &Self::onPendingDownloadsIdsWithFailedMoveChanged);
}

void LxIpcUiMoveDownloadsFilesManagerServer::processLx(QVariantHash hash)
{
    const QString reason = hash.value(QStringLiteral("reason")).toString();
    const qlonglong id = hash.value(QStringLiteral("id")).toLongLong();
    if (reason == QLatin1String("moveFiles"))
        m_engine->moveFiles(id, hash.value(QStringLiteral("path")).toString());
    else if (reason == QLatin1String("abortMove"))
        m_engine->abortMove(id);
    else if (reason == QLatin1String("retryFailedMove"))
        m_engine->retryFailedMove(id);
}

void LxIpcUiMoveDownloadsFilesManagerServer::onConnectChanged(bool connected)
{
    QtAbstractLxIpcPart::onConnectChanged(connected);
    // Calling the change handler directly gives a new peer the present list, even an empty one,
    // without waiting for the next change.
    if (connected)
        onPendingDownloadsIdsWithFailedMoveChanged();
}

void LxIpcUiMoveDownloadsFilesManagerServer::onMoveFinished(qint64 downloadId, AbstractError error)
{
    auto event = message(QStringLiteral("moveFinished"));
    event.insert(QStringLiteral("id"), qlonglong(downloadId));
    event.insert(QStringLiteral("error"), toVariantHash(error));
    emit sendLx(event);
}

void LxIpcUiMoveDownloadsFilesManagerServer::onPendingDownloadsIdsWithFailedMoveChanged()
{
    QVariantList ids;
    // The engine lists the ids as doubles; they are turned back into integers for the message,
    // which is exact for ids up to 2^53.
    for (double id : m_engine->pendingDownloadsIdsWithFailedMove())
        ids.append(qint64(id));
    auto event = message(QStringLiteral("downloadsWithFailedMove"));
    event.insert(QStringLiteral("ids"), ids);
    emit sendLx(event);
}
