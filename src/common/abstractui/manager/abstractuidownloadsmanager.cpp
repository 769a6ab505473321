/*
 * Reports an applied file-exists action through two signals in a fixed order, so that
 * implementations of the interface need only one call.
 */
#include "manager/abstractuidownloadsmanager.h"

#include "abstractuierror.h"

AbstractUiDownloadsManager::AbstractUiDownloadsManager(QObject* parent) : QObject(parent) {}

AbstractUiDownloadsManager::~AbstractUiDownloadsManager() = default;

void AbstractUiDownloadsManager::emitFileExistsActionApplied(qlonglong downloadId, int fileIndex,
                                                             AbstractDownloadFileExistsAction action,
                                                             const AbstractError& error)
{
    {
        AbstractUiError uiError(error);
        // The cast goes by number, so both enums must give the same action the same value.
        emit fileExistsActionApplied(downloadId, fileIndex, static_cast<AbstractDownloadsUi::DownloadFileExistsAction>(action),
                                     &uiError);
    }
    emit fileExistsActionApplied_nonQml(downloadId, fileIndex, action, error);
}
