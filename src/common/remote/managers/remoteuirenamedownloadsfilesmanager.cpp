/*
 * Sends a rename as one map through sendRequest and reports the engine's answer through
 * emitFinished. Nothing is stored in between, so an answer is known only by its download id.
 */
#include "remoteuirenamedownloadsfilesmanager.h"

#include <QThread>

#include "errorfromvariant.h"

RemoteUiRenameDownloadsFilesManager::RemoteUiRenameDownloadsFilesManager(QObject* parent)
    : AbstractUiRenameDownloadsFilesManager(parent)
{
}

void RemoteUiRenameDownloadsFilesManager::renameFile(qlonglong downloadId, int fileIndex, QString newName)
{
    emit sendRequest({{QStringLiteral("name"), name()},
                      {QStringLiteral("reason"), QStringLiteral("renameFile")},
                      {QStringLiteral("id"), downloadId},
                      {QStringLiteral("index"), fileIndex},
                      {QStringLiteral("newName"), newName}});
}

void RemoteUiRenameDownloadsFilesManager::processResponse(const QVariantHash& hash)
{
    // The queued call comes back in on this object's thread, where the test is false and the
    // answer is handled.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "processResponse", Qt::QueuedConnection, Q_ARG(QVariantHash, hash));
        return;
    }
    // A missing reason reads as an empty string and is dropped too.
    if (hash.value(QStringLiteral("reason")).toString() != QLatin1String("finished"))
        return;
    emitFinished(hash.value(QStringLiteral("id")).toLongLong(), errorFromVariant(hash.value(QStringLiteral("error"))));
}
