/*
 * Reports each result through two signals, first with the error wrapped for QML, then with the
 * plain error.
 */
#include "files/abstractuidownloadfilecryptographichash.h"

#include "abstractuierror.h"

AbstractUiDownloadFileCryptographicHash::AbstractUiDownloadFileCryptographicHash(QObject* parent) : QObject(parent) {}

AbstractUiDownloadFileCryptographicHash::~AbstractUiDownloadFileCryptographicHash() = default;

void AbstractUiDownloadFileCryptographicHash::emitFinished(qlonglong downloadId, int fileIndex, const QString& hash,
                                                           const AbstractError& error)
{
    {
        // The wrapper dies with this block, so a receiver may use its pointer only during the
        // signal and must not keep it.
        AbstractUiError uiError(error);
        emit finished(downloadId, fileIndex, hash, &uiError);
    }
    emit finished_nonQml(downloadId, fileIndex, hash, error);
}
