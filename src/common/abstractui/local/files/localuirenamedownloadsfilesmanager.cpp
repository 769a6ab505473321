/*
 * Passes a rename on to the engine's rename object once the new name has passed that class's
 * static check, and answers a refused name with an error from here. Both outcomes leave through
 * emitFinished, the engine's by way of onFinished.
 */
#include "local/files/localuirenamedownloadsfilesmanager.h"

#include "inet/qt/download/services/abstractdownloadsrenamefilesmanager.h"
#include "qtapplogstream.h"

#include <QMetaObject>
#include <QThread>

LocalUiRenameDownloadsFilesManager::LocalUiRenameDownloadsFilesManager(
    QSharedPointer<AbstractDownloadsRenameFilesManager> renamer, QObject* parent)
    : AbstractUiRenameDownloadsFilesManager(parent), m_renamer(std::move(renamer))
{
    connect(m_renamer.data(), &AbstractDownloadsRenameFilesManager::finished, this,
            &LocalUiRenameDownloadsFilesManager::onFinished);
}

LocalUiRenameDownloadsFilesManager::~LocalUiRenameDownloadsFilesManager() = default;

void LocalUiRenameDownloadsFilesManager::renameFile(qlonglong downloadId, int fileIndex, QString newName)
{
    if (!AbstractDownloadsRenameFilesManager::isAcceptableFileName(newName)) {
        // The refusal is answered in this object's thread, like every answer.
        if (QThread::currentThread() != thread()) {
            // The queued call enters renameFile from the top in the object's thread, so the name
            // is checked again there and the refusal is logged and answered once. With this as
            // context object, Qt drops the call if the object is destroyed first.
            QMetaObject::invokeMethod(this, [=, this] { renameFile(downloadId, fileIndex, newName); },
                                      Qt::QueuedConnection);
            return;
        }
        OMX_LOG_DEFAULT << "[LocalUiRenameDownloadsFilesManager]: refused a file name that is no plain name for "
                        << downloadId;
        emitFinished(downloadId, genericError(7, OMX_SOURCE));
        return;
    }
    m_renamer->renameFile(downloadId, fileIndex, newName);
}

void LocalUiRenameDownloadsFilesManager::onFinished(qint64 downloadId, AbstractError error)
{
    emitFinished(downloadId, error);
}
