/*
 * Turns calls for a file's hash into messages to the engine, and its "finished" messages into
 * emitFinished. Download id and file index travel both ways, and they alone tie an answer to its
 * request.
 */
#include "remoteuidownloadfilecryptographichash.h"

#include <QThread>

#include "errorfromvariant.h"

RemoteUiDownloadFileCryptographicHash::RemoteUiDownloadFileCryptographicHash(QObject* parent)
    : AbstractUiDownloadFileCryptographicHash(parent)
{
}

void RemoteUiDownloadFileCryptographicHash::calculate(qlonglong downloadId, int fileIndex,
                                                      AbstractDownloadsUi::CryptographicHashAlgorithm alg)
{
    // The algorithm travels as its enum number, so both processes must number the values alike.
    // The signal is emitted in the caller's thread.
    emit sendRequest({{QStringLiteral("name"), name()},
                      {QStringLiteral("reason"), QStringLiteral("calculate")},
                      {QStringLiteral("downloadId"), downloadId},
                      {QStringLiteral("fileIndex"), fileIndex},
                      {QStringLiteral("alg"), int(alg)}});
}

void RemoteUiDownloadFileCryptographicHash::abortCalculate(qlonglong downloadId, int fileIndex)
{
    // Only asks the engine to stop; nothing is emitted to the caller here.
    emit sendRequest({{QStringLiteral("name"), name()},
                      {QStringLiteral("reason"), QStringLiteral("abortCalculate")},
                      {QStringLiteral("downloadId"), downloadId},
                      {QStringLiteral("fileIndex"), fileIndex}});
}

void RemoteUiDownloadFileCryptographicHash::processResponse(const QVariantHash& hash)
{
    // Answers may arrive in the connection's thread, so they are queued to this object's own
    // before anything is emitted.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "processResponse", Qt::QueuedConnection, Q_ARG(QVariantHash, hash));
        return;
    }
    if (hash.value(QStringLiteral("reason")).toString() != QLatin1String("finished"))
        return;
    emitFinished(hash.value(QStringLiteral("downloadId")).toLongLong(), hash.value(QStringLiteral("fileIndex")).toInt(),
                 hash.value(QStringLiteral("hash")).toString(), errorFromVariant(hash.value(QStringLiteral("error"))));
}

// Nothing is resent or reported as failed when the connection changes.
void RemoteUiDownloadFileCryptographicHash::onConnectChanged(bool)
{
}
