/*
 * Passes export and import requests from a peer to the engine and carries the engine's results
 * back as messages. processLx chooses the engine call by the "reason" key, while the outcome
 * travels separately, through the two finished signals and their slots, which both build their
 * message with finished(). The file name is what ties a result to its request. A settings import
 * from a peer that is not local is answered here, without reaching the engine.
 */
#include "lxipcuiexportimportserver.h"

#include "app/qt/abstracterrorkeyvalue.h"
#include "qtapplogstream.h"
#include "settings/abstractuiexportimport.h"

LxIpcUiExportImportServer::LxIpcUiExportImportServer(QSharedPointer<AbstractUiExportImport> engine, bool localPeer,
                                                     QObject* parent)
    : QtAbstractLxIpcPart(parent), m_engine(std::move(engine)), m_localPeer(localPeer)
{
    // The signals belong to the engine object, not to one request, so each server built over the
    // same engine sends a message for a finish, whichever peer asked for it.
    connect(m_engine.data(), &AbstractUiExportImport::exportFinished_nonQml, this,
            &LxIpcUiExportImportServer::onExportFinished);
    connect(m_engine.data(), &AbstractUiExportImport::importFinished_nonQml, this,
            &LxIpcUiExportImportServer::onImportFinished);
}

void LxIpcUiExportImportServer::processLx(QVariantHash hash)
{
    // A key the peer left out reads as an invalid QVariant, which converts to an empty string, an
    // empty list or false, so the calls below get those defaults.
    const QString reason = hash.value(QStringLiteral("reason")).toString();
    const QVariantList ids = hash.value(QStringLiteral("ids")).toList();
    const bool finishedOnly = hash.value(QStringLiteral("finishedOnly")).toBool();
    const QString file = hash.value(QStringLiteral("file")).toString();
    if (reason == QLatin1String("exportDownloadsAsListOfUrls")) {
        m_engine->exportDownloadsAsListOfUrls(ids, finishedOnly, file);
    } else if (reason == QLatin1String("exportDownloadsToCsv")) {
        m_engine->exportDownloadsToCsv(ids, hash.value(QStringLiteral("fields")).toInt(), finishedOnly, file);
    } else if (reason == QLatin1String("exportDownloads")) {
        m_engine->exportDownloads(ids, finishedOnly, file);
    } else if (reason == QLatin1String("importDownloads")) {
        m_engine->importDownloads(file);
    } else if (reason == QLatin1String("exportSettings")) {
        m_engine->exportSettings(file);
    } else if (reason == QLatin1String("importSettings")) {
        // This test must stay ahead of the engine call, because importSettings is given nothing
        // that tells who asked.
        if (m_localPeer) {
            m_engine->importSettings(file);
            return;
        }
        OMX_LOG_DEFAULT << "[LxIpcUiExportImportServer]: a remote peer may not import settings";
        // The refusal has the same form as an engine result, so a peer waiting for
        // "importFinished" with this file gets its end as usual.
        emit sendLx(finished(QStringLiteral("importFinished"), file,
                             genericError(1, OMX_SOURCE, "Settings can only be imported on this computer.")));
    }
}

QVariantHash LxIpcUiExportImportServer::finished(const QString& reason, const QString& file,
                                                 const AbstractError& error) const
{
    return {{QStringLiteral("name"), name()},
            {QStringLiteral("reason"), reason},
            {QStringLiteral("file"), file},
            {QStringLiteral("error"), toVariantHash(error)}};
}

void LxIpcUiExportImportServer::onExportFinished(QString file, AbstractError error)
{
    emit sendLx(finished(QStringLiteral("exportFinished"), file, error));
}

void LxIpcUiExportImportServer::onImportFinished(QString file, AbstractError error)
{
    emit sendLx(finished(QStringLiteral("importFinished"), file, error));
}
