/*
 * Reports the end of a rename through two signals in a fixed order: the one with the error object,
 * then the one with the plain error.
 */
#include "files/abstractuirenamedownloadsfilesmanager.h"

#include "abstractuierror.h"

AbstractUiRenameDownloadsFilesManager::AbstractUiRenameDownloadsFilesManager(QObject* parent) : QObject(parent) {}

AbstractUiRenameDownloadsFilesManager::~AbstractUiRenameDownloadsFilesManager() = default;

void AbstractUiRenameDownloadsFilesManager::emitFinished(qlonglong downloadId, const AbstractError& error)
{
    {
        // Lives on the stack until the closing brace, so a slot must not keep the pointer.
        AbstractUiError uiError(error);
        emit finished(downloadId, &uiError);
    }
    emit finished_nonQml(downloadId, error);
}
