/*
 * Reports the end of a move twice. A receiver that needs the error later must take it from the
 * second signal, because uiError dies with the inner block.
 */
#include "files/abstractuimovedownloadsfilesmanager.h"

#include "abstractuierror.h"

AbstractUiMoveDownloadsFilesManager::AbstractUiMoveDownloadsFilesManager(QObject* parent) : QObject(parent) {}

AbstractUiMoveDownloadsFilesManager::~AbstractUiMoveDownloadsFilesManager() = default;

void AbstractUiMoveDownloadsFilesManager::emitMoveFinished(qlonglong downloadId, const AbstractError& error)
{
    {
        AbstractUiError uiError(error);
        emit moveFinished(downloadId, &uiError);
    }
    emit moveFinished_nonQml(downloadId, error);
}
