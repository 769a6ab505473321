/*
 * Asks the engine to report a download's error and announces the outcome when the answer arrives.
 * Both slots move to the object's own thread first, so the signals are emitted there whoever
 * calls.
 */
#include "remotedownloadserrorsreportsmanager.h"

#include <QThread>

#include "errorfromvariant.h"

RemoteDownloadsErrorsReportsManager::RemoteDownloadsErrorsReportsManager(QObject* parent)
    : AbstractDownloadsErrorsReportsManager(parent)
{
}

void RemoteDownloadsErrorsReportsManager::reportError(qint64 downloadId, bool byUser)
{
    if (QThread::currentThread() != thread()) {
        // The call is looked up by name, so the method must stay a slot with these argument types.
        // On its second run the thread check passes.
        QMetaObject::invokeMethod(this, "reportError", Qt::QueuedConnection, Q_ARG(qint64, downloadId),
                                  Q_ARG(bool, byUser));
        return;
    }
    emit sendRequest({{QStringLiteral("name"), name()},
                      {QStringLiteral("reason"), QStringLiteral("reportError")},
                      {QStringLiteral("downloadId"), downloadId}});
}

void RemoteDownloadsErrorsReportsManager::processResponse(const QVariantHash& hash)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "processResponse", Qt::QueuedConnection, Q_ARG(QVariantHash, hash));
        return;
    }
    // Other reasons are ignored. An answer without a download id would be announced for id 0.
    if (hash.value(QStringLiteral("reason")).toString() != QLatin1String("reportFinished"))
        return;
    // A text is a failure too: read as a map it would be code 0, "sent".
    emit reportFinished(hash.value(QStringLiteral("downloadId")).toLongLong(),
                        errorFromVariant(hash.value(QStringLiteral("error"))));
}
