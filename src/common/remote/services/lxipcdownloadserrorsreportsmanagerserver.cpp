/*
 * Takes a peer's "reportError" message, passes its download id to the report manager and sends the
 * outcome back as "reportFinished". The manager's signal and the branch taken without a manager
 * both end in onReportFinished, so the peer gets one answer format either way. On each connect the
 * peer is also told, through "isSupported", whether there is a manager.
 */
#include "lxipcdownloadserrorsreportsmanagerserver.h"

#include "app/qt/abstracterrorkeyvalue.h"
#include "inet/qt/download/abstractdownloadserrorsreportsmanager.h"
#include "qtapplogstream.h"

LxIpcDownloadsErrorsReportsManagerServer::LxIpcDownloadsErrorsReportsManagerServer(
    QSharedPointer<AbstractDownloadsErrorsReportsManager> manager, QObject* parent)
    : QtAbstractLxIpcPart(parent), m_manager(std::move(manager))
{
    // A null manager is an accepted state here, so the signal is connected only when there is one
    // to connect to.
    if (m_manager) {
        connect(m_manager.data(), &AbstractDownloadsErrorsReportsManager::reportFinished, this,
                &LxIpcDownloadsErrorsReportsManagerServer::onReportFinished);
    }
}

void LxIpcDownloadsErrorsReportsManagerServer::processLx(QVariantHash hash)
{
    if (hash.value(QStringLiteral("reason")).toString() != QLatin1String("reportError"))
        return;
    // A missing or non-numeric "downloadId" reads as 0 and is passed on like any other id.
    const qint64 id = hash.value(QStringLiteral("downloadId")).toLongLong();
    if (m_manager)
        m_manager->reportError(id, true);
    else
        onReportFinished(id, genericError(2, OMX_SOURCE));
}

void LxIpcDownloadsErrorsReportsManagerServer::onConnectChanged(bool connected)
{
    QtAbstractLxIpcPart::onConnectChanged(connected);
    if (!connected)
        return;
    emit sendLx({{QStringLiteral("name"), name()},
                 {QStringLiteral("reason"), QStringLiteral("isSupported")},
                 {QStringLiteral("value"), !m_manager.isNull()}});
}

void LxIpcDownloadsErrorsReportsManagerServer::onReportFinished(qint64 downloadId, AbstractError error)
{
    emit sendLx({{QStringLiteral("name"), name()},
                 {QStringLiteral("reason"), QStringLiteral("reportFinished")},
                 {QStringLiteral("downloadId"), qlonglong(downloadId)},
                 {QStringLiteral("error"), toVariantHash(error)}});
}
