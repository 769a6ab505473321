/*
 * Passes a rename request to the engine and sends its outcome back when the engine signals that it
 * finished. Requests with another reason are ignored.
 */
#include "lxipcuirenamedownloadsfilesmanagerserver.h"

#include "app/qt/abstracterrorkeyvalue.h"
#include "files/abstractuirenamedownloadsfilesmanager.h"

LxIpcUiRenameDownloadsFilesManagerServer::LxIpcUiRenameDownloadsFilesManagerServer(
    QSharedPointer<AbstractUiRenameDownloadsFilesManager> engine, QObject* parent)
    : QtAbstractLxIpcPart(parent), m_engine(std::move(engine))
{
    connect(m_engine.data(), &AbstractUiRenameDownloadsFilesManager::finished_nonQml, this,
            &LxIpcUiRenameDownloadsFilesManagerServer::onFinished);
}

void LxIpcUiRenameDownloadsFilesManagerServer::processLx(QVariantHash hash)
{
    // The engine's rename refuses a name that is not one file's name.
    if (hash.value(QStringLiteral("reason")).toString() == QLatin1String("renameFile")) {
        // Missing fields become 0, 0 and an empty name and are passed on as they are; nothing is
        // checked on this side.
        m_engine->renameFile(hash.value(QStringLiteral("id")).toLongLong(),
                             hash.value(QStringLiteral("index")).toInt(),
                             hash.value(QStringLiteral("newName")).toString());
    }
}

void LxIpcUiRenameDownloadsFilesManagerServer::onFinished(qint64 downloadId, AbstractError error)
{
    auto event = message(QStringLiteral("finished"));
    // The reply names the download but not the file index, so two renames within one download give
    // replies with the same id.
    event.insert(QStringLiteral("id"), qlonglong(downloadId));
    event.insert(QStringLiteral("error"), toVariantHash(error));
    emit sendLx(event);
}
